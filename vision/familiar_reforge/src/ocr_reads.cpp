// The three reads: each borrows one engine for exactly one call and turns its
// result into plain values after the engine is given back.

#include <algorithm>
#include <cmath>

#include "familiar_reforge/detail/ocr_pool.h"
#include "familiar_reforge/ocr.h"

namespace familiar_reforge {

namespace {

// Runs one engine call under a slot; none when there is no engine or the
// call fails. The slot is released before the caller looks at the result.
template <typename Call>
auto with_engine(Call call) -> std::optional<decltype(call(std::declval<OcrEngine&>()))> {
  detail::_count_read();
  detail::OcrSlot slot = detail::_acquire_ocr_slot();
  if (!slot.engine) return std::nullopt;
  try {
    auto result = call(*slot.engine);
    slot.lock.unlock();
    return result;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<PatchLine> to_patch_line(const OcrItem& item) {
  if (item.outline.empty()) return std::nullopt;
  PatchLine line;
  line.text = item.text;
  double sx = 0.0, sy = 0.0;
  line.x1 = line.y1 = INFINITY;
  line.x2 = line.y2 = -INFINITY;
  for (const cv::Point2d& p : item.outline) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    sx += p.x;
    sy += p.y;
    line.x1 = std::min(line.x1, p.x);
    line.y1 = std::min(line.y1, p.y);
    line.x2 = std::max(line.x2, p.x);
    line.y2 = std::max(line.y2, p.y);
  }
  auto n = static_cast<double>(item.outline.size());
  line.cx = sx / n;
  line.cy = sy / n;
  return line;
}

}  // namespace

std::string ocr_text(const cv::Mat& patch) {
  if (patch.empty()) return {};
  auto items = with_engine([&](OcrEngine& e) { return e.detect_and_read(patch); });
  if (!items) return {};
  std::string out;
  for (const OcrItem& item : *items) out += item.text;
  return out;
}

std::vector<PatchLine> ocr_lines(const cv::Mat& patch) {
  if (patch.empty()) return {};
  auto items = with_engine([&](OcrEngine& e) { return e.detect_and_read(patch); });
  std::vector<PatchLine> lines;
  if (!items) return lines;
  for (const OcrItem& item : *items)
    if (auto line = to_patch_line(item)) lines.push_back(std::move(*line));
  return lines;
}

RecResult ocr_rec_only(const cv::Mat& patch) {
  if (patch.empty()) return {};
  auto items = with_engine([&](OcrEngine& e) { return e.read_line(patch); });
  if (!items || items->empty()) return {};
  std::string text;
  std::optional<double> lowest;
  for (const RecItem& item : *items) {
    text += item.text;
    if (item.score && !std::isnan(*item.score)) lowest = std::min(lowest.value_or(*item.score), *item.score);
  }
  return RecResult{text, lowest.value_or(0.0)};
}

}  // namespace familiar_reforge
