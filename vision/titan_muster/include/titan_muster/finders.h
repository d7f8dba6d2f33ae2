#pragma once
// Searches over one frame's OCR lines: a text inside a region of the game
// picture, and the game's two notices that stop a rally (stamina short, no
// free march queue).

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/geometry.h"
#include "common/ocr_line.h"

namespace titan_muster {

inline constexpr common::FracRegion WHOLE_PICTURE{0.0, 0.0, 1.0, 1.0};
// Tab row of the queue sidebar, with its labels "城镇" and "野外".
inline constexpr common::FracRegion QUEUE_TAB_BAND{0.0, 0.18, 0.65, 0.26};

inline constexpr std::array<std::string_view, 6> STAMINA_WORDS = {"体力不足", "体力不够", "补充体力",
                                                                  "恢复体力", "购买体力", "体力已用完"};
inline constexpr std::array<std::string_view, 5> QUEUE_FULL_WORDS = {"行军队列已满", "无空闲队列", "队列已满",
                                                                     "队列不足", "没有空闲行军队列"};
inline constexpr std::array<std::string_view, 4> QUEUE_UPGRADE_WORDS = {"研究科技", "额外队列", "前往激活", "前往购买"};

using TextTest = std::function<bool(const std::string&)>;

// Bounds included.
bool _in(double fx, double fy, common::FracRegion region);
// Centre of the first line, in OCR order, inside `region` whose text passes
// `pred`; `pred` is never asked about a line outside the region.
std::optional<common::FracPoint> find_text(const common::OcrLines& lines, const TextTest& pred,
                                           common::FracRegion region = WHOLE_PICTURE);
// Some line inside `region` contains `word` (plain substring).
bool _has(const common::OcrLines& lines, std::string_view word, common::FracRegion region = WHOLE_PICTURE);
// Both sidebar tab labels stand in the tab band.
bool _has_queue_tabs(const common::OcrLines& lines);

// The text (as read) of the first line naming a stamina notice, or none.
std::optional<std::string> find_stamina_warning(const common::OcrLines& lines);
// A line's text or a table word when the lines say that no march queue is
// free, also when the notice was split over several lines; none otherwise.
std::optional<std::string> find_queue_full_warning(const common::OcrLines& lines);

}  // namespace titan_muster
