#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "autopilot/feature_pages_alliance.h"
#include "common/tally.h"
#include "common/json_values.h"
#include "common/text.h"

namespace autopilot {
namespace {

const common::Regex NUMBER_OR_COUNT(R"(\d+(?:[/／]\d+)?)");
const common::Regex LEVEL_COUNT(R"(\s*(\d+)\s*[/／]\s*(\d+)\s*)");
const common::Regex NOT_A_NAME(R"([\d/／:：.%]+)");

// n >= m for two digit strings of any length.
bool count_at_least(const std::string& n, const std::string& m) {
  auto trim = [](std::string s) {
    s = common::ascii_digits(s);
    const size_t first = s.find_first_not_of('0');
    return first == std::string::npos ? std::string() : s.substr(first);
  };
  const std::string a = trim(n), b = trim(m);
  return a.size() != b.size() ? a.size() > b.size() : a >= b;
}

// What a level badge says: maxed, an icon centre above it, or nothing.
std::optional<SavedTechPos> badge_verdict(const OcrRow& badge) {
  if (common::contains(common::remove_spaces(badge.text), "满级")) return SavedTechPos{std::nullopt, true};
  if (auto m = LEVEL_COUNT.fullmatch(badge.text)) {
    if (count_at_least(m->group(1), m->group(2))) return SavedTechPos{std::nullopt, true};
    return SavedTechPos{common::FracPoint{badge.x, badge.y - 0.045}, false};
  }
  return std::nullopt;
}

double position_value(const nlohmann::json& v) {
  if (const std::optional<double> d = common::json_float(v)) return *d;
  throw std::invalid_argument("remembered tech position is not a number: " + v.dump());
}

}  // namespace

std::optional<int> alliance_tech_active_tab(const common::Frame& frame) {
  if (!common::is_frame(frame)) return std::nullopt;
  const int h = frame.rows;
  const int w = frame.cols;
  const int y1 = common::frac_to_px(0.19, h);
  const int y2 = common::frac_to_px(0.245, h);
  if (y2 <= y1) return std::nullopt;
  std::optional<int> lit;
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    const double tx = ALLIANCE_TECH_TABS[static_cast<size_t>(i)];
    const int x1 = std::max(0, common::frac_to_px(tx - 0.08, w));
    const int x2 = std::min(w, common::frac_to_px(tx + 0.08, w));
    if (x2 <= x1) continue;
    cv::Mat hsv;
    cv::cvtColor(frame(cv::Range(y1, y2), cv::Range(x1, x2)), hsv, cv::COLOR_BGR2HSV);
    const cv::Scalar mean = cv::mean(hsv);
    if (mean[1] < 65.0 && mean[2] > 195.0) {
      lit = i;
      ++count;
    }
  }
  return count == 1 ? lit : std::nullopt;
}

std::string _tech_name_near(const OcrRows& rows, double hx, double hy) {
  std::vector<std::pair<double, std::string>> cands;
  for (const OcrRow& r : rows) {
    const double dy = r.y - hy;
    if (!(std::abs(r.x - hx) < 0.12) || dy < 0.055 || dy > 0.125) continue;
    std::string text = common::strip(r.text);
    const std::string compact = common::remove_spaces(text);
    if (compact.empty() || common::contains(compact, "满级") || NUMBER_OR_COUNT.fullmatch(compact)) continue;
    cands.emplace_back(std::abs(dy - 0.082), std::move(text));
  }
  std::stable_sort(cands.begin(), cands.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return cands.empty() ? std::string() : cands.front().second;
}

SavedTechPos _find_saved_tech_pos(const common::OcrLines& lines, const nlohmann::json& saved_tech) {
  const OcrRows rows = _as_rows(lines);
  const bool none = saved_tech.is_null() || saved_tech.empty();
  if (!none && !saved_tech.is_object())
    throw std::invalid_argument("remembered tech is not a record: " + saved_tech.dump());

  std::string name_target;
  if (!none && saved_tech.contains("name")) {
    const nlohmann::json& n = saved_tech["name"];
    // None and an empty value are no name; false and 0 are the texts they print.
    if (!n.is_null() && !((n.is_string() || n.is_array() || n.is_object()) && n.empty()))
      name_target = common::python_text(n);
  }
  name_target = common::remove_spaces(name_target);

  if (!name_target.empty()) {
    const int target_len = common::cp_len(name_target);
    std::optional<std::pair<double, double>> best;  // the first exact match, else the first partial one
    bool best_exact = false;
    for (const OcrRow& r : rows) {
      if (!(r.y > 0.26 && r.y < 0.95)) continue;
      const std::string compact = common::remove_spaces(r.text);
      if (compact.empty()) continue;
      const bool exact = compact == name_target;
      const bool partial =
          target_len >= 2 && (common::contains(compact, name_target) || common::contains(name_target, compact));
      if (!exact && !partial) continue;
      if (!best || (exact && !best_exact)) {
        best = {r.x, r.y};
        best_exact = exact;
      }
    }
    if (best) {
      const auto [nx, ny] = *best;
      const OcrRow* badge = nullptr;
      double key = 0.0;
      for (const OcrRow& r : rows) {
        const double d = ny - r.y;
        if (!(std::abs(r.x - nx) < 0.08) || d < 0.012 || d > 0.055) continue;
        const double k = std::abs(d - 0.028);
        if (!badge || k < key) {
          badge = &r;
          key = k;
        }
      }
      if (badge)
        if (auto v = badge_verdict(*badge)) return *v;
      return {common::FracPoint{nx, ny - 0.075}, false};
    }
  }

  if (!none && saved_tech.contains("pos")) {
    const nlohmann::json& pos = saved_tech["pos"];
    if (pos.is_array() && pos.size() == 2) {
      const double sx = position_value(pos[0]);
      const double sy = position_value(pos[1]);
      const OcrRow* badge = nullptr;
      double key = 0.0;
      for (const OcrRow& r : rows) {
        const double dx = std::abs(r.x - sx);
        const double dy = std::abs(r.y - (sy + 0.045));
        if (!(dx < 0.09 && dy < 0.06)) continue;
        if (!badge || dx + dy < key) {
          badge = &r;
          key = dx + dy;
        }
      }
      if (badge)
        if (auto v = badge_verdict(*badge)) return *v;
    }
  }
  return {std::nullopt, false};
}

std::optional<ThumbTech> find_alliance_thumb_tech(const common::Frame& frame, const common::OcrLines& lines) {
  if (!common::is_frame(frame)) return std::nullopt;
  const int W = frame.cols;
  const int H = frame.rows;
  const int x1 = common::frac_to_px(0.04, W), x2 = common::frac_to_px(0.92, W);
  const int y1 = common::frac_to_px(0.25, H), y2 = common::frac_to_px(0.93, H);
  if (x2 <= x1 || y2 <= y1) return std::nullopt;

  cv::Mat hsv, mask;
  cv::cvtColor(frame(cv::Range(y1, y2), cv::Range(x1, x2)), hsv, cv::COLOR_BGR2HSV);
  cv::inRange(hsv, cv::Scalar(48, 120, 140), cv::Scalar(78, 255, 255), mask);
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);

  // Bounds are shares of the whole frame, not of the search region.
  const double pixels = static_cast<double>(W) * static_cast<double>(H);
  const long long least = std::max(16LL, static_cast<long long>(pixels * 0.0002));
  const long long most = static_cast<long long>(pixels * 0.004);
  std::optional<common::FracPoint> badge;
  int best_area = 0;
  for (int i = 1; i < n; ++i) {
    const int bx = stats.at<int>(i, cv::CC_STAT_LEFT);
    const int by = stats.at<int>(i, cv::CC_STAT_TOP);
    const int bw = stats.at<int>(i, cv::CC_STAT_WIDTH);
    const int bh = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    const int area = stats.at<int>(i, cv::CC_STAT_AREA);
    if (area < least || area > most) continue;
    const double wr = static_cast<double>(bw) / W, hr = static_cast<double>(bh) / H;
    const double aspect = static_cast<double>(bw) / std::max(1, bh);
    if (wr < 0.018 || wr > 0.1 || hr < 0.01 || hr > 0.065 || aspect < 0.45 || aspect > 1.9) continue;
    // The white thumb glyph tells the badge from other green.
    const int pad_x = std::max(2, bw / 5), pad_y = std::max(2, bh / 5);
    const cv::Mat box = hsv(cv::Range(std::max(0, by - pad_y), std::min(hsv.rows, by + bh + pad_y)),
                            cv::Range(std::max(0, bx - pad_x), std::min(hsv.cols, bx + bw + pad_x)));
    int white = 0;
    for (int r = 0; r < box.rows; ++r)
      for (int c = 0; c < box.cols; ++c) {
        const cv::Vec3b& p = box.at<cv::Vec3b>(r, c);
        if (p[1] < 70 && p[2] > 190) ++white;
      }
    if (static_cast<double>(white) / static_cast<double>(box.total()) < 0.06) continue;
    if (!badge || area > best_area) {
      badge = common::FracPoint{(x1 + centroids.at<double>(i, 0)) / W, (y1 + centroids.at<double>(i, 1)) / H};
      best_area = area;
    }
  }
  if (!badge) return std::nullopt;
  const double tx = badge->x, ty = badge->y;
  double hx = std::min(0.9, tx + 0.06);
  double hy = std::min(0.9, ty + 0.032);
  const double hx0 = hx, hy0 = hy;
  std::string name;

  if (!lines.empty()) {
    const OcrRows rows = _as_rows(lines);
    const OcrRow* level = nullptr;
    double level_d = 0.0;
    for (const OcrRow& r : rows) {
      const double dy = r.y - ty;
      if (std::abs(r.x - tx) > 0.13 || dy < 0.02 || dy > 0.145) continue;
      if (!common::contains(common::remove_spaces(r.text), "满级") && !LEVEL_COUNT.fullmatch(r.text)) continue;
      const double d = std::abs(r.x - hx0) + std::abs(r.y - (hy0 + 0.05));
      if (!level || d < level_d) {
        level = &r;
        level_d = d;
      }
    }
    if (level) {
      if (common::contains(common::remove_spaces(level->text), "满级")) return std::nullopt;
      auto m = LEVEL_COUNT.fullmatch(level->text);
      if (count_at_least(m->group(1), m->group(2))) return std::nullopt;
      hx = level->x;
      hy = level->y - 0.045;
    }
    name = _tech_name_near(rows, hx, hy);
    if (!level && name.empty()) {
      const OcrRow* best = nullptr;
      double best_d = 0.0;
      for (const OcrRow& r : rows) {
        const double dy = r.y - ty;
        if (std::abs(r.x - tx) > 0.13 || dy < 0.04 || dy > 0.165) continue;
        const std::string compact = common::remove_spaces(r.text);
        if (common::cp_len(compact) < 2 || NOT_A_NAME.fullmatch(compact)) continue;
        const double d = std::abs(r.x - hx0) + std::abs(r.y - (hy0 + 0.075));
        if (!best || d < best_d) {
          best = &r;
          best_d = d;
        }
      }
      if (best) {
        name = common::strip(best->text);
        hx = best->x;
        hy = std::max(0.25, best->y - 0.075);
      }
    }
  }
  return ThumbTech{{common::round4(hx), common::round4(hy)}, {common::round4(tx), common::round4(ty)}, name};
}

}  // namespace autopilot
