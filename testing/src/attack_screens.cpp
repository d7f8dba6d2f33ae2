#include "testing/attack_screens.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "testing/synthetic.h"

namespace testkit {

namespace {

constexpr int LABEL_PX = 20;
const Color WHITE(255, 255, 255);
const Color PAGE(40, 34, 30);
const common::FracPoint TOWER_AT{0.9, 0.4};
const common::FracPoint FLAG_AT{0.9, 0.28};
constexpr int BADGE_RADIUS_PX = 24;
constexpr int MAX_CHARGES = 3;
// The attack's row on the intel list (its status line).
constexpr double THREAT_Y = 0.3;
const char* const ARRIVAL = "00:05:00";
const char* const ATTACKER = "敌军甲";

cv::Point px(const common::Frame& f, common::FracPoint p) {
  return {static_cast<int>(p.x * f.cols), static_cast<int>(p.y * f.rows)};
}

void tower_icon(common::Frame& f, cv::Point c) {
  const cv::Scalar white(255, 255, 255);
  cv::circle(f, c, BADGE_RADIUS_PX, cv::Scalar(30, 30, 220), -1);
  cv::rectangle(f, cv::Rect(c.x - 5, c.y - 6, 11, 18), white, -1);
  const std::vector<cv::Point> roof = {{c.x - 10, c.y - 6}, {c.x + 10, c.y - 6}, {c.x, c.y - 16}};
  cv::fillConvexPoly(f, roof, white);
  cv::rectangle(f, cv::Rect(c.x - 9, c.y + 12, 19, 4), white, -1);
}

void flag_icon(common::Frame& f, cv::Point c) {
  const cv::Scalar white(255, 255, 255);
  cv::circle(f, c, BADGE_RADIUS_PX, cv::Scalar(30, 30, 220), -1);
  cv::rectangle(f, cv::Rect(c.x - 10, c.y - 15, 3, 30), white, -1);
  cv::rectangle(f, cv::Rect(c.x - 7, c.y - 15, 17, 12), white, -1);
}

void red_edges(common::Frame& f) {
  const int ew = f.cols / 20;
  const int eh = f.rows / 30;
  const cv::Scalar red(20, 20, 235);
  cv::rectangle(f, cv::Rect(0, 0, ew, f.rows), red, cv::FILLED);
  cv::rectangle(f, cv::Rect(f.cols - ew, 0, ew, f.rows), red, cv::FILLED);
  cv::rectangle(f, cv::Rect(0, 0, f.cols, eh), red, cv::FILLED);
  cv::rectangle(f, cv::Rect(0, f.rows - eh, f.cols, eh), red, cv::FILLED);
}

std::string pair_text(std::pair<int, int> c) { return std::to_string(c.first) + "," + std::to_string(c.second); }

}  // namespace

AttackScreens::AttackScreens(std::pair<int, int> town, int charges, bool refill) : state_(std::make_shared<State>()) {
  state_->town = town;
  state_->charges = std::min(charges, MAX_CHARGES);
  state_->refill = refill;
}

void AttackScreens::set_attacked(bool on) {
  state_->on = on;
  if (!on) return;
  // A new attack finds the old shield run out, and the charge-type shield
  // one charge fuller (the game refills it over the hours between).
  state_->shielded = false;
  if (state_->refill && state_->charges.load() < MAX_CHARGES) ++state_->charges;
}

void AttackScreens::glow(common::Frame& f) { red_edges(f); }

bool AttackScreens::attacked() const { return state_->on.load() && !state_->shielded.load(); }

AttackScreens::Badge AttackScreens::badge_pictures() {
  common::Frame f = blank(540, 960, Color(160, 60, 30));
  tower_icon(f, px(f, TOWER_AT));
  flag_icon(f, px(f, FLAG_AT));
  auto cut = [&f](common::FracPoint at, int half) {
    const cv::Point c = px(f, at);
    return common::Frame(f(cv::Rect(c.x - half, c.y - half, 2 * half, 2 * half)).clone());
  };
  return {cut(TOWER_AT, 20), cut(TOWER_AT, 26), cut(FLAG_AT, 26)};
}

void AttackScreens::install(SimulatedDevice& device) const {
  const std::shared_ptr<State> s = state_;
  const std::string town = pair_text(s->town);
  auto live = [s] { return s->on.load() && !s->shielded.load(); };

  // The glow over every screen, the badge over the map screens.
  device.overlay([s, live](common::Frame& f) {
    if (!live()) return;
    red_edges(f);
    if (!s->on_map.load() || s->badge_hidden.load()) return;
    flag_icon(f, px(f, FLAG_AT));
    tower_icon(f, px(f, TOWER_AT));
    text(f, ARRIVAL, {TOWER_AT.x, TOWER_AT.y + 0.05}, LABEL_PX, WHITE);
  });
  device.on_enter(
      [s](const std::string& screen) { s->on_map = screen == "home" || screen == "map" || screen == "attack_map"; });
  for (const char* main_screen : {"home", "map"}) device.on_tap(main_screen, {0.86, 0.37, 0.94, 0.43}, "intel");

  SimScreen intel{"intel",
                  {{"军情", {0.25, 0.04}, LABEL_PX},
                   {"个人", {0.2, 0.09}, LABEL_PX},
                   {"活动", {0.5, 0.09}, LABEL_PX},
                   {"全部忽略", {0.5, 0.93}, LABEL_PX}},
                  PAGE,
                  {}};
  intel.paint = [live, town](common::Frame& f) {
    if (!live()) return;
    text(f, ATTACKER, {0.3, THREAT_Y - 0.04}, LABEL_PX, WHITE);
    text(f, "出征中 目标 " + town, {0.45, THREAT_Y}, LABEL_PX, WHITE);
    text(f, std::string("抵达时间 ") + ARRIVAL, {0.5, THREAT_Y + 0.04}, LABEL_PX, WHITE);
  };
  device.screen(std::move(intel));
  device.on_tap("intel", {0.85, THREAT_Y - 0.03, 0.95, THREAT_Y + 0.05}, "attack_detail");
  device.on_key("intel", 4, "home");

  device.screen({"attack_detail",
                 {{"军情详情", {0.5, 0.04}, LABEL_PX},
                  {"目标：" + town, {0.4, 0.12}, LABEL_PX},
                  {"部队总计：5,000", {0.5, 0.2}, LABEL_PX}},
                 PAGE,
                 {}});
  device.on_tap("attack_detail", {0.25, 0.09, 0.55, 0.15}, "attack_map");
  device.on_key("attack_detail", 4, "intel");

  // The world map centred on the target tile.
  device.screen({"attack_map", {{"世界", {0.5, 0.95}, LABEL_PX}}, Color(60, 110, 70), {}});
  device.on_tap("attack_map", {0.44, 0.44, 0.56, 0.54}, "town_tile");
  device.on_key("attack_map", 4, "home");

  device.screen(
      {"town_tile",
       {{"(" + std::to_string(s->town.first) + ", " + std::to_string(s->town.second) + ")", {0.5, 0.4}, LABEL_PX},
        {"冰雪骑士", {0.5, 0.45}, LABEL_PX},
        {"城镇增益", {0.6, 0.7}, LABEL_PX}},
       Color(50, 70, 60),
       {}});
  device.on_tap("town_tile", {0.52, 0.67, 0.68, 0.73}, "town_boost");
  device.on_key("town_tile", 4, "attack_map");

  const std::vector<SimLabel> boost = {{"城镇增益", {0.3, 0.05}, LABEL_PX}, {"防护罩", {0.3, 0.2}, LABEL_PX}};
  SimScreen page{"town_boost", boost, PAGE, {}};
  // A shield up shows its countdown at the entry.
  page.paint = [s](common::Frame& f) {
    if (s->shielded.load()) text(f, "07:59:59", {0.7, 0.2}, LABEL_PX, WHITE);
  };
  device.screen(page);
  device.on_tap("town_boost", {0.85, 0.17, 0.95, 0.23}, "shield_items");
  device.on_key("town_boost", 4, "home");

  SimScreen items{"shield_items", boost, PAGE, {}};
  items.labels.push_back({"充能型防护罩", {0.3, 0.4}, LABEL_PX});
  items.labels.push_back({"2小时防护罩", {0.3, 0.5}, LABEL_PX});
  items.labels.push_back({"使用", {0.85, 0.5}, LABEL_PX});
  items.labels.push_back({"8小时防护罩", {0.3, 0.6}, LABEL_PX});
  items.labels.push_back({"使用", {0.85, 0.6}, LABEL_PX});
  items.paint = [s](common::Frame& f) {
    text(f, "剩余：" + std::to_string(s->charges.load()) + "/3", {0.86, 0.4}, LABEL_PX, WHITE);
  };
  device.screen(std::move(items));
  device.on_tap("shield_items", {0.76, 0.37, 0.96, 0.43}, "shield_charge");
  device.on_tap("shield_items", {0.78, 0.47, 0.92, 0.63}, "out_of_stock");
  device.on_key("shield_items", 4, "home");
  // The charge used: the boost page with the new shield's countdown.
  SimScreen used = page;
  used.name = "shield_charge";
  device.screen(std::move(used));
  device.on_key("shield_charge", 4, "home");

  device.screen({"out_of_stock",
                 {{"2小时防护罩", {0.5, 0.3}, LABEL_PX},
                  {"购买并使用", {0.75, 0.3}, LABEL_PX},
                  {"获取更多", {0.5, 0.5}, LABEL_PX}},
                 PAGE,
                 {}});
  device.on_tap("out_of_stock", {0.62, 0.27, 0.88, 0.33}, "purchase");
  device.on_key("out_of_stock", 4, "shield_items");
  device.screen({"purchase", {{"购买确认", {0.5, 0.4}, LABEL_PX}, {"1,200", {0.5, 0.6}, LABEL_PX}}, PAGE, {}});
  device.on_tap("purchase", {0.4, 0.56, 0.6, 0.64}, "diamonds_spent");
  device.on_key("purchase", 4, "out_of_stock");
  SimScreen bought = page;
  bought.name = "diamonds_spent";
  device.screen(std::move(bought));
  device.on_key("diamonds_spent", 4, "home");

  device.on_enter([s](const std::string& screen) {
    const bool charge = screen == "shield_charge" && s->charges.load() > 0;
    if (charge) --s->charges;
    if (screen == "diamonds_spent") ++s->spent;
    if ((charge || screen == "diamonds_spent") && s->on.load() && !s->shielded.load()) {
      s->shielded = true;
      ++s->raised;
    }
  });
}

}  // namespace testkit
