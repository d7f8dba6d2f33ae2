#pragma once
// A small wandering merchant for the runner tests: it draws the page the
// game would show, answers region reads with the texts on it and reacts to
// taps (purchases, dialogs, refreshes), counting every diamond it charges.
// A refresh may draw its new goods late, as a device does; a tap on the
// button before then refreshes (and charges) once more.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "common/clock.h"
#include "shop_frames.h"
#include "testing/temp_dir.h"

namespace shoptest {

struct GameSlot {
  Pill pill = Pill::resource;
  bool teleport = false;
  bool commander_exp = false;
  std::string price;                     // the pill's text ("100" for a diamond price)
  std::optional<long long> dialog_cost;  // commander experience: the price its dialog names
  std::string dialog_digits;             // that price as printed, when longer than any integer
};

inline GameSlot slot_of(Pill pill) {
  GameSlot s;
  s.pill = pill;
  return s;
}

struct RefreshStep {
  bool free = true;
  std::string button_text;                // what the button reads ("" for no digits)
  std::optional<long long> confirm_cost;  // the confirmation's amount; none: unreadable
  std::string confirm_digits;             // the amount as printed, when longer than any integer
  long long charge = 0;                   // what confirming really costs
  std::vector<GameSlot> next;             // the new goods
};

struct Dialog {
  common::OcrLines lines;
  std::function<void()> on_confirm;
  bool yellow = true;
  bool stays_after_confirm = false;
};

// The two product icons, drawn into a slot's icon box.
inline void draw_teleport_icon(common::Frame& f, int slot) {
  const FracRegion r = market_runner::icon_region(slot);
  testkit::fill(f, r, {200, 80, 160});
  testkit::circle(f, r.center(), 0.04, {30, 220, 250});
  testkit::fill(f, {r.x1 + 0.02, r.y1 + 0.01, r.x1 + 0.06, r.y1 + 0.04}, {250, 250, 40});
}
inline void draw_commander_icon(common::Frame& f, int slot) {
  const FracRegion r = market_runner::icon_region(slot);
  testkit::fill(f, r, {30, 120, 40});
  testkit::fill(f, {r.x1 + 0.07, r.y1, r.x1 + 0.1, r.y2}, {240, 240, 250});
  testkit::fill(f, {r.x1, r.y1 + 0.04, r.x2, r.y1 + 0.06}, {20, 20, 200});
}

// Both icons cut from a drawn page into a folder the shop reads for the test.
struct IconTemplates {
  testkit::TempDir dir;
  IconTemplates() {
    common::Frame f = merchant_page(std::vector<Slot>(6), Refresh::free);
    draw_teleport_icon(f, 0);
    draw_commander_icon(f, 1);
    cv::imwrite((dir / market_runner::TELEPORT_ICON).string(),
                market_runner::_crop_frac(f, market_runner::icon_region(0)).patch.clone());
    cv::imwrite((dir / market_runner::COMMANDER_EXP_ICON).string(),
                market_runner::_crop_frac(f, market_runner::icon_region(1)).patch.clone());
    market_runner::set_shop_assets_dir(dir.path());
  }
  ~IconTemplates() { market_runner::set_shop_assets_dir(std::nullopt); }
};

class ShopGame {
 public:
  std::string page = "home";  // "home", "shop_other", "merchant", "wild" (no shop, no home bar)
  std::vector<GameSlot> slots = std::vector<GameSlot>(6);
  std::vector<RefreshStep> refreshes;
  std::optional<Dialog> dialog;
  std::vector<common::FracPoint> taps;
  long long diamonds_charged = 0;
  int purchases = 0;
  int refreshes_done = 0;
  int confirm_taps = 0;
  int grabs = 0;
  int fail_grabs_after_confirm = 0;  // grabs that fail after the next confirm tap
  std::function<void(ShopGame&, common::FracPoint)> on_tap_hook;
  std::function<void(ShopGame&)> on_grab_hook;
  // Seconds on the program clock from a refresh to its new goods on screen.
  double redraw_delay = 0;

  Refresh button_look() const {
    if (refreshes.empty()) return Refresh::none;
    return refreshes.front().free ? Refresh::free : Refresh::diamond;
  }

  common::Frame frame() {
    settle();
    common::Frame f;
    if (page == "home" || page == "wild") {
      f = home_page();
    } else {
      std::vector<Slot> drawn;
      for (int i = 0; i < 6; ++i)
        drawn.push_back(
            {slots[i].pill, testkit::Color(60 + 20 * i + 7 * purchases_on(i), 60 + 11 * refreshes_done, 90)});
      f = merchant_page(drawn, button_look(), page == "merchant");
      for (int i = 0; i < 6; ++i) {
        if (slots[i].pill == Pill::sold_out) continue;
        if (slots[i].teleport) draw_teleport_icon(f, i);
        if (slots[i].commander_exp) draw_commander_icon(f, i);
      }
    }
    if (dialog) f = dialog_over(f, dialog->yellow);
    if (draw_texts)
      for (const auto& l : lines()) testkit::text(f, l.text, {l.x, l.y}, 22, {20, 20, 20});
    return f;
  }

  // Draw the texts into the frame as the game does, for the real OCR.
  bool draw_texts = false;

  std::optional<common::Frame> grab() {
    ++grabs;
    if (on_grab_hook) on_grab_hook(*this);
    if (fail_grabs_pending_ > 0) {
      --fail_grabs_pending_;
      return std::nullopt;
    }
    return frame();
  }

  common::OcrLines lines() {
    settle();
    common::OcrLines out;
    if (dialog) return dialog->lines;
    if (page == "home") return HOME_BAR;
    if (page == "wild") return out;
    out = MERCHANT_BAR;
    if (!refreshes.empty())
      out.push_back({refreshes.front().free ? "免费" : refreshes.front().button_text, 0.83, 0.205});
    for (int i = 0; i < 6; ++i)
      if (!slots[i].price.empty())
        out.push_back({slots[i].price, PILL_CLICK_CENTERS[i].x + 0.03, PILL_CLICK_CENTERS[i].y});
    return out;
  }

  market_runner::OcrFn ocr() {
    return ocr_of([this] { return lines(); });
  }

  // The same texts for the OCR service's own path: a read patch is told by
  // its size (each region the shop reads has its own), and the texts inside
  // that region come back as ratios of the patch.
  std::function<common::OcrLines(const cv::Mat&)> patch_answer() {
    return [this](const cv::Mat& patch) {
      std::vector<FracRegion> regions = {market_runner::BOTTOM_BAR_REGION, market_runner::REFRESH_BTN_REGION,
                                         market_runner::DIALOG_TEXT_REGION};
      for (int i = 0; i < 6; ++i) regions.push_back(market_runner::pill_region(i));
      const common::Frame f = frame();
      common::OcrLines out;
      for (const auto& r : regions) {
        const auto crop = market_runner::_crop_frac(f, r);
        if (crop.patch.cols * 2 != patch.cols || crop.patch.rows * 2 != patch.rows) continue;
        const double x1 = double(crop.px1) / f.cols, y1 = double(crop.py1) / f.rows;
        const double w = double(crop.patch.cols) / f.cols, h = double(crop.patch.rows) / f.rows;
        for (const auto& l : lines())
          if (r.contains({l.x, l.y})) out.push_back({l.text, (l.x - x1) / w, (l.y - y1) / h});
        break;
      }
      return out;
    };
  }

  bool tap(common::FracPoint p) {
    settle();
    taps.push_back(p);
    if (on_tap_hook) on_tap_hook(*this, p);
    if (dialog) {
      if (FracRegion{0.36, 0.6, 0.64, 0.66}.contains(p)) {
        ++confirm_taps;
        fail_grabs_pending_ = fail_grabs_after_confirm;
        auto confirm = dialog->on_confirm;
        if (!dialog->stays_after_confirm) dialog.reset();
        if (confirm) confirm();
      } else if (std::abs(p.x - 0.907) < 0.03 && std::abs(p.y - 0.336) < 0.03) {
        dialog.reset();
      }
      return true;
    }
    if (page == "home" && std::abs(p.x - 0.584) < 0.05 && p.y > 0.93)
      page = "shop_other";
    else if (page == "shop_other" && std::abs(p.x - 0.137) < 0.05 && p.y > 0.93)
      page = "merchant";
    else if (page == "merchant")
      tap_merchant(p);
    return true;
  }

  int purchases_on(int i) const { return bought_[i]; }
  // Refreshes the game carried out (and charged for), drawn or not.
  int refreshes_charged = 0;

 private:
  void show(const RefreshStep& step) {
    refreshes.erase(refreshes.begin());
    slots = step.next;
    slots.resize(6);
    ++refreshes_done;
  }
  // The refresh drawn late comes on screen once its time has come.
  void settle() {
    if (drawn_at_ && common::monotonic() >= *drawn_at_ && !refreshes.empty()) {
      drawn_at_.reset();
      show(refreshes.front());
    }
  }

  void sell(int i) {
    slots[i].pill = Pill::sold_out;
    slots[i].price.clear();
    ++bought_[i];
    ++purchases;
  }

  void tap_merchant(common::FracPoint p) {
    if (std::abs(p.x - market_runner::REFRESH_BTN_CLICK.x) < 0.05 &&
        std::abs(p.y - market_runner::REFRESH_BTN_CLICK.y) < 0.03) {
      if (refreshes.empty()) return;
      RefreshStep step = refreshes.front();
      auto apply = [this, step] {
        diamonds_charged += step.charge;
        ++refreshes_charged;
        if (redraw_delay <= 0) return show(step);
        drawn_at_ = common::monotonic() + redraw_delay;
      };
      if (step.free) {
        apply();
        return;
      }
      Dialog d;
      d.lines = {{"确认刷新", 0.5, 0.4}};
      if (step.confirm_cost)
        d.lines.push_back({"花费" + std::to_string(*step.confirm_cost) + "钻石刷新商品", 0.5, 0.45});
      if (!step.confirm_digits.empty()) d.lines.push_back({"花费" + step.confirm_digits + "钻石刷新商品", 0.5, 0.45});
      d.on_confirm = apply;
      dialog = d;
      return;
    }
    for (int i = 0; i < 6; ++i) {
      const auto c = PILL_CLICK_CENTERS[i];
      if (std::abs(p.x - c.x) > 0.05 || std::abs(p.y - c.y) > 0.02) continue;
      GameSlot& s = slots[i];
      if (s.pill == Pill::sold_out || s.pill == Pill::red_resource) return;
      if (s.pill == Pill::diamond && s.commander_exp) {
        Dialog item;
        item.lines = {{"统帅经验", 0.5, 0.4}, {"使用后可获得统帅经验", 0.5, 0.45}};
        if (s.dialog_cost) item.lines.push_back({std::to_string(*s.dialog_cost), 0.5, 0.63});
        const long long cost = s.dialog_cost.value_or(0);
        const std::string asked = s.dialog_digits.empty() ? std::to_string(cost) : s.dialog_digits;
        item.on_confirm = [this, i, cost, asked] {
          Dialog second;
          second.lines = {{"是否要花费" + asked + "钻石购买", 0.5, 0.45}};
          second.on_confirm = [this, i, cost] {
            diamonds_charged += cost;
            sell(i);
          };
          dialog = second;
        };
        dialog = item;
        return;
      }
      if (s.pill == Pill::diamond) {
        // A diamond good: the game asks, and charges on confirm.
        Dialog d;
        d.lines = {{"是否要花费" + s.price + "钻石购买", 0.5, 0.45}};
        const long long cost = std::stoll(s.price.empty() ? "0" : s.price);
        d.on_confirm = [this, i, cost] {
          diamonds_charged += cost;
          sell(i);
        };
        dialog = d;
        return;
      }
      sell(i);
      return;
    }
  }

  int bought_[6] = {0, 0, 0, 0, 0, 0};
  int fail_grabs_pending_ = 0;
  std::optional<double> drawn_at_;
};

}  // namespace shoptest
