// Which page a frame shows: a dialog, the merchant tab, another shop tab, home.
#include <array>
#include <string_view>

#include <opencv2/imgproc.hpp>

#include "common/text.h"
#include "market_runner/shop_layout.h"
#include "market_runner/shop_vision.h"

namespace market_runner {

namespace {

constexpr std::array<std::string_view, 5> SHOP_TABS = {"游荡商人", "神秘商店", "竞技商店", "统帅商店", "统帅市"};
constexpr std::string_view WANDERING = "游荡";
constexpr std::array<std::string_view, 6> HOME_PEERS = {"探险", "英雄", "背包", "联盟", "野外", "城镇"};
constexpr std::string_view SHOP_WORD = "商店";

std::optional<common::FracPoint> first_with(const common::OcrLines& items, std::string_view word) {
  for (const auto& it : items)
    if (common::contains(it.text, word)) return common::FracPoint{it.x, it.y};
  return std::nullopt;
}

}  // namespace

bool _has_shop_tab(const common::OcrLines& items) {
  for (const auto& it : items)
    if (common::contains_any(it.text, SHOP_TABS) || common::contains(it.text, WANDERING)) return true;
  return false;
}

bool _has_home_peer(const common::OcrLines& items) {
  for (const auto& it : items)
    if (common::contains_any(it.text, HOME_PEERS)) return true;
  return false;
}

std::optional<common::FracPoint> _find_shop_entry_xy(const common::OcrLines& items) {
  return first_with(items, SHOP_WORD);
}

PageInfo detect_page(const cv::Mat& frame, const OcrFn& ocr_fn) {
  PageInfo p;
  if (frame.empty()) return p;
  DialogInfo dlg = detect_dialog(frame, ocr_fn);
  if (dlg.present) {
    p.page = "dialog";
    p.dialog = std::move(dlg);
    return p;
  }
  common::OcrLines items = _scan_region(frame, BOTTOM_BAR_REGION, ocr_fn, 2.0);
  for (auto& it : items) it.text = _compact(it.text);
  if (_has_shop_tab(items)) {
    p.tab_xy = first_with(items, WANDERING).value_or(WANDERING_TAB_FALLBACK);
    const Crop tab = _crop_frac(frame, TAB_PATCH);
    bool selected = false;
    if (!tab.patch.empty()) {
      cv::Mat hsv;
      cv::cvtColor(tab.patch, hsv, cv::COLOR_BGR2HSV);
      const cv::Scalar m = cv::mean(hsv);
      selected = m[2] >= 185.0 && m[1] <= 55.0;
    }
    p.page = selected ? "wandering_merchant" : "shop_other";
    return p;
  }
  const auto shop = _find_shop_entry_xy(items);
  if (shop && _has_home_peer(items)) {
    p.page = "home";
    p.shop_xy = common::FracPoint{shop->x, std::max(0.935, std::min(0.975, shop->y - 0.024))};
  }
  return p;
}

}  // namespace market_runner
