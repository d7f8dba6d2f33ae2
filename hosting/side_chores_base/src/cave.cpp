#include "side_chores/cave.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>

#include <opencv2/imgproc.hpp>

#include "common/text.h"
#include "side_chores/templates.h"
#include "side_chores/toolkit.h"

namespace side_chores {
namespace {

const cv::Size REFERENCE{407, 724};
const cv::Rect AREA{20, 72, 364, 548};
constexpr double SCALES[] = {0.92, 1.0, 1.08};
constexpr int MIN_SIDE = 4;
constexpr int PEAK_TRIES = 6;
constexpr double MIN_SCORE = 0.68;
constexpr double MIN_YELLOW = 0.22;
constexpr double SAME_BADGE = 0.045;

std::mutex prepared_mutex;
std::optional<std::vector<MaskedTemplate>> prepared;

struct Candidate {
  double score;
  double x;
  double y;
};

}  // namespace

std::optional<common::FracPoint> cave_hub(const common::OcrLines& rows) {
  return point(rows, {"地心探险"}, {0.055, 0.005, 0.42, 0.08});
}

std::optional<MaskedTemplate> cave_mask(const cv::Mat& badge) {
  if (badge.empty() || badge.type() != CV_8UC3) return std::nullopt;
  cv::Mat hsv;
  cv::cvtColor(badge, hsv, cv::COLOR_BGR2HSV);
  cv::Mat yellow;
  cv::inRange(hsv, cv::Scalar(15, 110, 140), cv::Scalar(38, 255, 255), yellow);
  cv::Mat labels;
  cv::Mat stats;
  cv::Mat centroids;
  const int count = cv::connectedComponentsWithStats(yellow, labels, stats, centroids, 8);
  cv::Mat fg = cv::Mat::zeros(yellow.size(), CV_8UC1);
  for (int i = 1; i < count; ++i) {
    if (stats.at<int>(i, cv::CC_STAT_AREA) >= 12) fg.setTo(255, labels == i);
  }
  cv::Mat mask;
  cv::dilate(fg, mask, cv::Mat::ones(3, 3, CV_8UC1));
  const cv::Rect box = cv::boundingRect(mask);
  if (box.empty()) return std::nullopt;
  return MaskedTemplate{badge(box).clone(), mask(box).clone()};
}

std::vector<MaskedTemplate> cave_masked_templates() {
  {
    std::lock_guard<std::mutex> lock(prepared_mutex);
    if (prepared) return *prepared;
  }
  std::vector<MaskedTemplate> out;
  for (const char* name : {CAVE_BADGE, CAVE_BADGE_ALT}) {
    // A picture the installation lacks is an error of the run, not "no badge".
    const auto badge = template_image(name);
    if (!badge) throw std::runtime_error(std::string("缺少或无法读取图片 ") + name);
    auto m = cave_mask(*badge);
    if (!m) throw std::runtime_error(std::string("图片 ") + name + " 中没有可用的黄色感叹号");
    out.push_back(std::move(*m));
  }
  std::lock_guard<std::mutex> lock(prepared_mutex);
  prepared = out;
  return out;
}

bool cave_same_badge(common::FracPoint p, common::FracPoint q) {
  return std::abs(p.x - q.x) < SAME_BADGE && std::abs(p.y - q.y) < SAME_BADGE;
}

std::vector<common::FracPoint> cave_badges(const std::optional<common::Frame>& frame) {
  std::optional<common::Frame> input = frame;
  if (input && !input->empty() && input->channels() == 4) cv::cvtColor(*frame, *input, cv::COLOR_BGRA2BGR);
  const auto scaled = resize(input, REFERENCE);
  if (!scaled || scaled->channels() != 3) return {};
  const std::vector<MaskedTemplate> templates = cave_masked_templates();
  const cv::Mat area = (*scaled)(AREA);
  std::vector<Candidate> candidates;
  for (const auto& [tb, tm] : templates) {
    for (double scale : SCALES) {
      const int tw = std::max(MIN_SIDE, static_cast<int>(common::round_half_even_int(tb.cols * scale)));
      const int th = std::max(MIN_SIDE, static_cast<int>(common::round_half_even_int(tb.rows * scale)));
      if (tw > AREA.width || th > AREA.height) continue;
      cv::Mat sb;
      cv::resize(tb, sb, cv::Size(tw, th), 0, 0, cv::INTER_AREA);
      cv::Mat sm;
      cv::resize(tm, sm, cv::Size(tw, th), 0, 0, cv::INTER_NEAREST);
      sm = sm != 0;
      cv::Mat mask3;
      cv::merge(std::vector<cv::Mat>{sm, sm, sm}, mask3);
      cv::Mat scores;
      cv::matchTemplate(area, sb, scores, cv::TM_CCOEFF_NORMED, mask3);
      // Flat windows have no variance: their scores are not numbers.
      scores.forEach<float>([](float& v, const int*) {
        if (!std::isfinite(v)) v = -1.0f;
      });
      for (int attempt = 0; attempt < PEAK_TRIES; ++attempt) {
        double score = 0.0;
        cv::Point at;
        cv::minMaxLoc(scores, nullptr, &score, nullptr, &at);
        if (score < MIN_SCORE) break;
        const cv::Range rr(std::max(0, at.y - th), std::min(scores.rows, at.y + th));
        const cv::Range cc(std::max(0, at.x - tw), std::min(scores.cols, at.x + tw));
        scores(rr, cc).setTo(-1.0);
        const double cx = AREA.x + at.x + tw / 2.0;
        const double cy = AREA.y + at.y + th / 2.0;
        // The top-right corner holds the page's own buttons.
        if (cx >= 352 && cy <= 230) continue;
        cv::Mat hsv;
        cv::cvtColor(area(cv::Rect(at.x, at.y, tw, th)), hsv, cv::COLOR_BGR2HSV);
        cv::Mat yellow;
        cv::inRange(hsv, cv::Scalar(14, 100, 140), cv::Scalar(40, 255, 255), yellow);
        if (cv::countNonZero(yellow) < MIN_YELLOW * tw * th) continue;
        candidates.push_back({score, cx / REFERENCE.width, cy / REFERENCE.height});
      }
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  std::vector<common::FracPoint> hits;
  for (const Candidate& c : candidates) {
    const bool near = std::any_of(hits.begin(), hits.end(), [&](const common::FracPoint& h) {
      return cave_same_badge({c.x, c.y}, h);
    });
    if (near) continue;
    hits.push_back({c.x, c.y});
    if (static_cast<int>(hits.size()) >= CAVE_MAX_BADGES) break;
  }
  std::stable_sort(hits.begin(), hits.end(),
                   [](const common::FracPoint& a, const common::FracPoint& b) { return a.y < b.y; });
  return hits;
}

namespace detail {
void reset_cave_templates() {
  std::lock_guard<std::mutex> lock(prepared_mutex);
  prepared.reset();
}
}  // namespace detail

}  // namespace side_chores
