#pragma once
// Synthetic shop pictures and a scripted OCR for the shop tests: what the
// game draws where the recognisers look (pills, tab strip, refresh button,
// dialog panel and button) and the texts a read of a region gives.

#include <string>
#include <vector>

#include "common/ocr_line.h"
#include "market_runner/shop_layout.h"
#include "market_runner/shop_vision.h"
#include "testing/synthetic.h"

namespace shoptest {

using common::FracRegion;
using market_runner::PILL_CLICK_CENTERS;
using market_runner::REFRESH_BTN_CLICK;
using testkit::Color;

inline const Color DARK{40, 30, 30};
inline const Color WHITE{250, 250, 250};
inline const Color GREY{120, 120, 120};
inline const Color BLUE{255, 150, 0};  // hue 102
inline const Color RED{0, 0, 255};
inline const Color GREEN{0, 200, 0};     // hue 60
inline const Color YELLOW{0, 200, 255};  // hue 23
inline const Color PANEL{235, 235, 235};

enum class Pill { sold_out, resource, diamond, red_resource };

struct Slot {
  Pill pill = Pill::resource;
  Color card{90, 60, 60};  // the card's own colour: a purchase changes it
};

inline void draw_pill(common::Frame& f, int slot, Pill pill) {
  const FracRegion p = market_runner::pill_region(slot);
  if (pill == Pill::sold_out) {
    testkit::fill(f, p, GREY);
    return;
  }
  testkit::fill(f, p, WHITE);
  const double w = p.x2 - p.x1;
  if (pill == Pill::diamond) testkit::fill(f, {p.x1 + 0.1 * w, p.y1, p.x1 + 0.3 * w, p.y2}, BLUE);
  if (pill == Pill::red_resource) testkit::fill(f, {p.x1 + 0.5 * w, p.y1, p.x1 + 0.9 * w, p.y2}, RED);
}

inline void draw_card(common::Frame& f, int slot, const Slot& s) {
  const FracRegion c = market_runner::card_region(slot);
  testkit::fill(f, c, s.card);
  draw_pill(f, slot, s.pill);
}

enum class Refresh { free, diamond, diamond_red, none };

inline void draw_refresh(common::Frame& f, Refresh r) {
  const FracRegion b = market_runner::REFRESH_BTN_REGION;
  if (r == Refresh::free) testkit::fill(f, b, GREEN);
  if (r == Refresh::diamond || r == Refresh::diamond_red) testkit::fill(f, b, YELLOW);
  if (r == Refresh::diamond_red) testkit::fill(f, {b.x1, (b.y1 + b.y2) / 2, b.x2, b.y2}, RED);
  if (r == Refresh::none) testkit::fill(f, b, GREY);
}

// The merchant tab: bright first tab, six cards, the refresh button.
inline common::Frame merchant_page(const std::vector<Slot>& slots, Refresh r, bool merchant_tab = true) {
  common::Frame f = testkit::blank(540, 960, DARK);
  testkit::fill(f, market_runner::BOTTOM_BAR_REGION, {70, 50, 50});
  testkit::fill(f, market_runner::TAB_PATCH, merchant_tab ? Color(240, 240, 240) : Color(80, 60, 60));
  for (int i = 0; i < static_cast<int>(slots.size()) && i < 6; ++i) draw_card(f, i, slots[i]);
  draw_refresh(f, r);
  return f;
}

inline common::Frame home_page() {
  common::Frame f = testkit::blank(540, 960, {60, 90, 60});
  testkit::fill(f, market_runner::BOTTOM_BAR_REGION, {50, 70, 50});
  return f;
}

// A dialog over a dimmed page: light panel, yellow confirm button.
inline common::Frame dialog_over(common::Frame base, bool yellow_button = true) {
  base = base * 0.4;
  testkit::fill(base, {0.06, 0.3, 0.94, 0.7}, PANEL);
  if (yellow_button) testkit::fill(base, {0.36, 0.6, 0.64, 0.66}, YELLOW);
  return base;
}

// A region OCR over texts placed on the frame (ratios of the whole frame).
inline market_runner::OcrFn ocr_of(std::function<common::OcrLines()> lines) {
  market_runner::OcrFn fn;
  fn.region = [lines = std::move(lines)](const common::Frame&, FracRegion r) {
    std::vector<market_runner::ScanItem> out;
    for (const auto& l : lines())
      if (r.contains({l.x, l.y})) out.push_back({l.text, common::FracPoint{l.x, l.y}, std::nullopt});
    return out;
  };
  return fn;
}
inline market_runner::OcrFn ocr_of(common::OcrLines lines) {
  return ocr_of([lines] { return lines; });
}

inline const common::OcrLines MERCHANT_BAR = {{"游荡商人", 0.137, 0.965}, {"神秘商店", 0.35, 0.965}};
inline const common::OcrLines HOME_BAR = {{"城镇", 0.1, 0.97}, {"商店", 0.584, 0.985}, {"联盟", 0.8, 0.97}};

}  // namespace shoptest
