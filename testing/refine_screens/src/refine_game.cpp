#include "testing/refine_game.h"

#include <cmath>

#include "familiar_reforge/refine_screen.h"

namespace testkit::refine {
namespace {

constexpr double RATIO[] = {0.15, 0.3, 0.5, 0.7, 1.0};
constexpr const char* TIERS[] = {"white", "green", "blue", "purple", "orange"};

bool near(common::FracPoint p, common::FracPoint b) {
  return std::abs(p.x - b.x) < 0.09 && std::abs(p.y - b.y) < 0.035;
}

double round2(double v) { return std::round(v * 100.0) / 100.0; }

}  // namespace

std::pair<std::string, double> tier_and_cap(double full, double cur) {
  if (cur >= full - 1e-9) return {"orange_max", round2(full)};
  for (int i = 0; i < 5; ++i)
    if (cur <= round2(full * RATIO[i]) + 1e-9) return {TIERS[i], round2(full * RATIO[i])};
  return {"orange", round2(full)};
}

RefineGame::RefineGame(std::vector<double> full, std::vector<double> cur, std::optional<long long> stones)
    : full_(std::move(full)), cur_(std::move(cur)), stones_(stones) {}

Screen RefineGame::screen_locked() const {
  static const char* names[] = {"盾兵穿透力", "盾兵生命值", "矛兵穿透力", "矛兵生命值", "射手穿透力", "射手生命值"};
  Screen s;
  for (std::size_t i = 0; i < cur_.size(); ++i) {
    Row r;
    r.name = names[i % 6];
    r.cur = round2(cur_[i]);
    auto [tier, cap] = tier_and_cap(full_[i], cur_[i]);
    r.tier = tier;
    r.cap = cap;
    if (page_ == "result" && i < shown_.size()) r.delta = shown_[i];
    s.rows.push_back(r);
  }
  if (stones_ && !(hide_stones_at_zero && *stones_ <= 0)) s.low_stones = stones_;
  s.high_stones = 12;
  s.buttons = page_ == "result" ? Buttons::Result : initial;
  if (dialog_) s.dialog = Dialog::Replace;
  return s;
}

common::Frame RefineGame::frame() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (drawn_version_ != version_) {
    cache_ = draw(screen_locked());
    drawn_version_ = version_;
  }
  return cache_.clone();
}

void RefineGame::next_roll_locked() {
  if (roll_ < static_cast<int>(rolls.size()))
    shown_ = rolls[static_cast<std::size_t>(roll_)];
  else
    shown_.assign(cur_.size(), -0.01 - 0.01 * (roll_ % 3));
  ++roll_;
  if (stones_) *stones_ -= 1;
  page_ = "result";
}

void RefineGame::tap(common::FracPoint p) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (dead) return;
  const auto b = familiar_reforge::buttons_calibrated();
  ++version_;
  if (dialog_) {
    if (near(p, b.dlg_ok) || near(p, b.dlg_cancel)) dialog_ = false;
    return;
  }
  const bool has_stone = !stones_ || *stones_ > 0;
  if (page_ == "initial" && near(p, familiar_reforge::BTN_REFINE)) {
    ++refine_taps_;
    if (has_stone) next_roll_locked();
  } else if (page_ == "result" && near(p, familiar_reforge::BTN_REROLL)) {
    ++reroll_taps_;
    if (has_stone) next_roll_locked();
  } else if (page_ == "result" && near(p, familiar_reforge::BTN_REPLACE)) {
    ++replace_taps_;
    if (replace_ignored) return;
    for (std::size_t i = 0; i < cur_.size() && i < shown_.size(); ++i)
      if (shown_[i]) cur_[i] = std::clamp(cur_[i] + *shown_[i], 0.1, full_[i]);
    ++replaced_;
    shown_.clear();
    page_ = "initial";
    if (dialog_after_replace) dialog_ = true;
  }
}

void RefineGame::show_dialog() {
  std::lock_guard<std::mutex> lock(mutex_);
  dialog_ = true;
  ++version_;
}

void RefineGame::show_roll() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++version_;
  next_roll_locked();
}

bool RefineGame::dialog() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dialog_;
}

std::string RefineGame::page() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return page_;
}
int RefineGame::refine_taps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refine_taps_;
}
int RefineGame::reroll_taps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reroll_taps_;
}
int RefineGame::replace_taps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return replace_taps_;
}
int RefineGame::rolls_shown() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return roll_;
}
int RefineGame::replacements() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return replaced_;
}
std::optional<long long> RefineGame::stones() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stones_;
}
std::vector<double> RefineGame::values() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cur_;
}
std::string RefineGame::tier_of(int row) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tier_and_cap(full_[static_cast<std::size_t>(row)], cur_[static_cast<std::size_t>(row)]).first;
}

}  // namespace testkit::refine
