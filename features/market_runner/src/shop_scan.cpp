// Shop templates, fractional crops and region OCR.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include <opencv2/imgproc.hpp>

#include "common/paths.h"
#include "common/text.h"
#include "familiar_reforge/ocr.h"
#include "market_runner/shop_layout.h"
#include "market_runner/shop_vision.h"
#include "matcher/assets.h"

namespace market_runner {

namespace {

std::mutex assets_mutex;
std::optional<std::filesystem::path> assets_override;

// One matcher per template name for the life of the process, one built from
// a missing picture included.
std::mutex MATCHER_LOCK;
std::map<std::string, std::shared_ptr<matcher::NormalizedTemplateMatcher>> MATCHER_CACHE;

int round_px(double v) { return static_cast<int>(common::round_half_even_int(v)); }

}  // namespace

common::FracRegion card_region(int slot) {
  const auto& c = CARD_COLS.at(slot % 3);
  const auto& r = CARD_ROWS.at(slot / 3);
  return {c[0], r[0], c[1], r[1]};
}
common::FracRegion icon_region(int slot) {
  const auto& c = ICON_COLS.at(slot % 3);
  const auto& r = ICON_ROWS.at(slot / 3);
  return {c[0], r[0], c[1], r[1]};
}
common::FracRegion pill_region(int slot) {
  const auto& c = PILL_COLS.at(slot % 3);
  const auto& r = PILL_ROWS.at(slot / 3);
  return {c[0], r[0], c[1], r[1]};
}

void set_shop_assets_dir(std::optional<std::filesystem::path> dir) {
  std::lock_guard lock(assets_mutex);
  assets_override = std::move(dir);
}

std::filesystem::path _shop_asset_path(const std::string& name) {
  std::lock_guard lock(assets_mutex);
  const auto dir = assets_override ? *assets_override : matcher::assets_dir() / "shop";
  return dir / common::utf8_path(name);
}

std::shared_ptr<matcher::NormalizedTemplateMatcher> _get_matcher(const std::string& name) {
  std::lock_guard cache_lock(MATCHER_LOCK);
  // Keyed by the file: the folder is fixed in the program, and tests move it.
  const std::string path = common::path_utf8(_shop_asset_path(name));
  auto& kept = MATCHER_CACHE[path];
  if (!kept) kept = matcher::NormalizedTemplateMatcher::shared(path, REF_WIDTH, 0.8, 1.22, 7);
  return kept;
}

Crop _crop_frac(const cv::Mat& frame, common::FracRegion region) {
  if (frame.empty()) return {};
  const int h = frame.rows, w = frame.cols;
  const int px1 = std::clamp(round_px(region.x1 * w), 0, w - 1);
  const int py1 = std::clamp(round_px(region.y1 * h), 0, h - 1);
  const int px2 = std::max(px1 + 1, std::min(w, round_px(region.x2 * w)));
  const int py2 = std::max(py1 + 1, std::min(h, round_px(region.y2 * h)));
  if (px2 - px1 < 2 || py2 - py1 < 2) return {};
  return {frame(cv::Rect(px1, py1, px2 - px1, py2 - py1)), px1, py1};
}

common::OcrLines _scan_region(const cv::Mat& frame, common::FracRegion region, const OcrFn& ocr_fn, double scale) {
  common::OcrLines out;
  if (frame.empty()) return out;
  const double w = frame.cols, h = frame.rows;
  const Crop crop = _crop_frac(frame, region);
  if (crop.patch.empty()) return out;
  if (!ocr_fn) {
    cv::Mat input = crop.patch;
    if (scale != 1.0) cv::resize(crop.patch, input, cv::Size(), scale, scale, cv::INTER_CUBIC);
    // The text as the engine read it: every caller compacts it for its own test.
    for (const auto& l : familiar_reforge::ocr_lines(input))
      out.push_back({l.text, (crop.px1 + l.cx / scale) / w, (crop.py1 + l.cy / scale) / h});
    return out;
  }
  const auto items = ocr_fn.region ? ocr_fn.region(frame, region) : ocr_fn.patch(crop.patch);
  for (const auto& item : items) {
    if (item.at) {
      out.push_back({item.text, item.at->x, item.at->y});
    } else if (item.box) {
      double cx = 0, cy = 0;
      for (const auto& p : *item.box) cx += p.x, cy += p.y;
      const double n = item.box->empty() ? 1.0 : static_cast<double>(item.box->size());
      cx /= n, cy /= n;
      if (cx > 1.0 || cy > 1.0)
        out.push_back({item.text, (crop.px1 + cx) / w, (crop.py1 + cy) / h});
      else
        out.push_back({item.text, cx, cy});
    } else {
      out.push_back({item.text, (region.x1 + region.x2) / 2, (region.y1 + region.y2) / 2});
    }
  }
  return out;
}

std::string _compact(std::string_view text) { return common::remove_spaces(text); }

}  // namespace market_runner
