#include "warp_finder/fast_matcher.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/image_io.h"
#include "common/paths.h"
#include "common/text.h"

namespace warp_finder {
namespace {

std::string resolve_mode(const FastButtonOptions& o) {
  std::string mode = o.color_mode ? *o.color_mode : (o.require_blue ? "blue" : "");
  return mode == "blue" || mode == "orange" ? mode : std::string();
}

int rnd(double v) { return static_cast<int>(common::round_half_even_int(v)); }

// Any depth the file has: each of the first three channels against the
// top-left pixel's.
bool single_colour(const cv::Mat& img) {
  std::vector<cv::Mat> planes;
  cv::split(img, planes);
  for (std::size_t c = 0; c < std::min<std::size_t>(planes.size(), 3); ++c) {
    cv::Mat plane;
    planes[c].convertTo(plane, CV_64F);
    if (cv::countNonZero(plane != plane.at<double>(0, 0)) > 0) return false;
  }
  return true;
}

MatchResult miss(double score = 0.0) {
  MatchResult r;
  r.ok = false;
  r.score = score;
  return r;
}

}  // namespace

FastButtonMatcher::FastButtonMatcher(std::string path, std::pair<double, double> ref, FastButtonOptions o)
    : image_path(std::move(path)),
      click_y_offset_ratio(o.click_y_offset_ratio),
      color_mode(resolve_mode(o)),
      require_blue(color_mode == "blue"),
      max_side(o.max_side) {
  auto read = common::read_image(common::utf8_path(image_path), cv::IMREAD_UNCHANGED);
  if (!read) return;
  // A template of another depth than the frames' makes a ready matcher whose
  // grey stage fails on every frame, so each match is a miss without score.
  // A conversion the image library refuses leaves the matcher not ready.
  try {
    cv::Mat img;
    if (read->channels() == 1) {
      cv::cvtColor(*read, img, cv::COLOR_GRAY2BGR);
    } else if (read->channels() == 4) {
      cv::cvtColor(*read, img, cv::COLOR_BGRA2BGR);
    } else {
      img = *read;
    }
    base_h = img.rows;
    base_w = img.cols;
    if (base_w <= 0 || base_h <= 0) return;
    if (!std::isfinite(ref.first) || !std::isfinite(ref.second) || std::fabs(ref.first) > 1e9 ||
        std::fabs(ref.second) > 1e9)
      return;
    const int rw = static_cast<int>(std::trunc(ref.first));
    const int rh = static_cast<int>(std::trunc(ref.second));
    if (rw <= base_w || rh <= base_h) return;
    reference_size = {rw, rh};
    const double s = std::min(1.0, static_cast<double>(max_side) / std::max(rw, rh));
    canvas_size = {std::max(1, rnd(rw * s)), std::max(1, rnd(rh * s))};
    const int tw = rnd(static_cast<double>(base_w) * canvas_size.first / rw);
    const int th = rnd(static_cast<double>(base_h) * canvas_size.second / rh);
    if (tw < MIN_BUTTON_W || th < MIN_BUTTON_H) return;
    if (single_colour(img)) return;
    if (tw == base_w && th == base_h) {
      tpl_bgr_ = img.clone();
    } else {
      cv::resize(img, tpl_bgr_, cv::Size(tw, th), 0, 0, cv::INTER_AREA);
    }
    cv::cvtColor(tpl_bgr_, tpl_gray_, cv::COLOR_BGR2GRAY);
  } catch (const cv::Exception&) {
    return;
  }
  ok_ = true;
}

bool FastButtonMatcher::supports(int width, int height) const {
  if (!ok_ || width <= 0 || height <= 0) return false;
  const auto [rw, rh] = reference_size;
  const bool size_ok = static_cast<double>(base_w) * width / rw >= MIN_BUTTON_W &&
                       static_cast<double>(base_h) * height / rh >= MIN_BUTTON_H;
  const double aspect = (static_cast<double>(width) * rh) / (static_cast<double>(height) * rw);
  return size_ok && std::fabs(aspect - 1.0) <= MAX_ASPECT_CHANGE;
}

FastButtonMatcher::Prepared FastButtonMatcher::_prepare(const cv::Mat& screen) const {
  const auto [cw, ch] = canvas_size;
  cv::Mat base = screen;
  if (screen.cols != cw || screen.rows != ch) {
    const bool enlarge = screen.cols < cw || screen.rows < ch;
    cv::resize(screen, base, cv::Size(cw, ch), 0, 0, enlarge ? cv::INTER_CUBIC : cv::INTER_AREA);
  }
  Prepared p;
  if (base.channels() == 1) {
    p.gray = base;
    cv::cvtColor(base, p.bgr, cv::COLOR_GRAY2BGR);
  } else if (base.channels() == 4) {
    cv::cvtColor(base, p.bgr, cv::COLOR_BGRA2BGR);
    cv::cvtColor(p.bgr, p.gray, cv::COLOR_BGR2GRAY);
  } else {
    p.bgr = base;
    cv::cvtColor(base, p.gray, cv::COLOR_BGR2GRAY);
  }
  return p;
}

namespace {

// A flat area gives NaN; it must never win a peak.
void drop_nan(cv::Mat& res) {
  for (int y = 0; y < res.rows; ++y) {
    float* row = res.ptr<float>(y);
    for (int x = 0; x < res.cols; ++x)
      if (!std::isfinite(row[x])) row[x] = 0.0f;
  }
}

}  // namespace

MatchResult FastButtonMatcher::_match_prepared(const Prepared& prep, int w, int h, double conf) const {
  const auto [cw, ch] = canvas_size;
  const int th = tpl_gray_.rows, tw = tpl_gray_.cols;
  if (th > ch || tw > cw) return miss();
  cv::Mat res;
  try {
    cv::matchTemplate(prep.gray, tpl_gray_, res, cv::TM_CCOEFF_NORMED);
  } catch (const cv::Exception&) {
    return miss();
  }
  drop_nan(res);
  double gray_score = 0.0;
  cv::Point loc;
  cv::minMaxLoc(res, nullptr, &gray_score, nullptr, &loc);
  if (gray_score < conf) return miss(gray_score);
  const int px = loc.x, py = loc.y;
  const cv::Mat patch = prep.bgr(cv::Rect(px, py, tw, th));
  const cv::Scalar mean = cv::mean(patch);
  if (color_mode == "blue") {
    if (mean[0] - mean[2] < MIN_BLUE_DIFF) return miss(0.0);
  } else if (color_mode == "orange") {
    if (mean[2] < MIN_ORANGE_RED) return miss(0.0);
    if (mean[2] - mean[0] < MIN_ORANGE_DIFF) return miss(0.0);
  }
  double color_score = 0.0;
  try {
    cv::Mat one;
    cv::matchTemplate(patch, tpl_bgr_, one, cv::TM_CCOEFF_NORMED);
    color_score = one.at<float>(0, 0);
  } catch (const cv::Exception&) {
    return miss(0.0);
  }
  if (!std::isfinite(color_score)) color_score = 0.0;
  const double score = std::min(gray_score, color_score);
  if (score < conf) return miss(score);
  MatchResult r;
  r.ok = true;
  r.score = score;
  r.cx = std::min(w - 1.0, std::max(0.0, (px + tw / 2.0) * w / cw));
  r.cy = std::min(h - 1.0, std::max(0.0, (py + th * (0.5 + click_y_offset_ratio)) * h / ch));
  r.scale = static_cast<double>(h) / reference_size.second;
  r.box = common::Rect{rnd(static_cast<double>(px) * w / cw), rnd(static_cast<double>(py) * h / ch),
                       rnd(static_cast<double>(tw) * w / cw), rnd(static_cast<double>(th) * h / ch)};
  return r;
}

MatchResult FastButtonMatcher::match(const cv::Mat& screen, double conf) const {
  if (!ok_ || screen.empty() || !std::isfinite(conf) || conf <= 0.0 || conf > 1.0) return miss();
  if (screen.depth() != CV_8U) return miss();
  if (!supports(screen.cols, screen.rows)) return miss();
  return _match_prepared(_prepare(screen), screen.cols, screen.rows, conf);
}

// ---- the relocation buttons

MoveMatcher::MoveMatcher(std::string path)
    : FastButtonMatcher(std::move(path), MOVE_REFERENCE_SIZE, {0.0, true, std::nullopt, MAX_SIDE}) {}

AdvancedMatcher::AdvancedMatcher(std::string path)
    : FastButtonMatcher(std::move(path), ADVANCED_REFERENCE_SIZE,
                        {ADVANCED_CLICK_Y_OFFSET, true, std::nullopt, MAX_SIDE}) {}

TerritoryMatcher::TerritoryMatcher(std::string path)
    : FastButtonMatcher(std::move(path), TERRITORY_REFERENCE_SIZE,
                        {TERRITORY_CLICK_Y_OFFSET, true, std::nullopt, MAX_SIDE}) {}

TeleportConfirmMatcher::TeleportConfirmMatcher(std::string advanced_path, std::string territory_path) {
  advanced = std::make_shared<AdvancedMatcher>(std::move(advanced_path));
  if (!territory_path.empty()) territory = std::make_shared<TerritoryMatcher>(std::move(territory_path));
  _entries.push_back({"advanced", "高级迁城", advanced.get()});
  if (territory) _entries.push_back({"territory", "领地迁城", territory.get()});
  ok_ = std::all_of(_entries.begin(), _entries.end(), [](const Entry& e) { return e.matcher->ok(); });
}

bool TeleportConfirmMatcher::supports(int width, int height) const {
  return std::any_of(_entries.begin(), _entries.end(),
                     [&](const Entry& e) { return e.matcher->supports(width, height); });
}

MatchResult TeleportConfirmMatcher::match(const cv::Mat& screen, double conf) const {
  if (!ok_ || screen.empty() || !std::isfinite(conf) || conf <= 0.0 || conf > 1.0) return miss();
  if (screen.depth() != CV_8U) return miss();
  const int h = screen.rows, w = screen.cols;
  std::map<std::pair<int, int>, FastButtonMatcher::Prepared> prepared;
  std::optional<MatchResult> best_hit, best_miss;
  const Entry* best_entry = nullptr;
  for (const Entry& e : _entries) {
    if (!e.matcher->ok() || !e.matcher->supports(w, h)) continue;
    auto key = e.matcher->canvas_size;
    auto it = prepared.find(key);
    if (it == prepared.end()) it = prepared.emplace(key, e.matcher->_prepare(screen)).first;
    MatchResult hit = e.matcher->_match_prepared(it->second, w, h, conf);
    if (hit.ok) {
      if (!best_hit || hit.score > best_hit->score) {
        best_hit = hit;
        best_entry = &e;
      }
    } else if (!best_miss || hit.score > best_miss->score) {
      best_miss = hit;
    }
  }
  if (best_hit) {
    last_kind_ = best_entry->kind;
    last_label_ = best_entry->label;
    return *best_hit;
  }
  return best_miss ? *best_miss : miss();
}

}  // namespace warp_finder
