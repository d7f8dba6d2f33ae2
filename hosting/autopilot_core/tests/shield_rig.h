#pragma once
// The screens the shield flow walks, over a screen script: the home screen
// with the incoming badge, the intel list, attack details, the world map with
// tile popups, the town-boost page with its shield list and the purchase
// dialog. Tests add or replace screens for their case.

#include <map>
#include <string>
#include <vector>

#include "autopilot/attack_pages.h"
#include "badge_frames.h"
#include "session_rig.h"

namespace autopilot::test {

struct Threat {
  std::string name;
  TileCoord target;
  int arrive;  // seconds
};

inline std::string hms(int s) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  return buf;
}

struct ShieldRig : SessionRig {
  ShieldTemplates templates;
  int painted = 0;

  ShieldRig() {
    badge_screen("home", home_rows());
    script.screen("calm", home_rows());
  }

  // A screen that shows the badge and its countdown (home or world map).
  void badge_screen(const std::string& name, common::OcrLines lines, bool countdown = true) {
    if (countdown) lines.push_back({"00:05:00", 0.9, 0.45});
    testkit::Screen s;
    s.name = name;
    s.lines = std::move(lines);
    const int mark = ++painted;
    s.paint = [mark](common::Frame& f) {
      f = badge_frame();
      // Each screen its own picture, so settling sees the change.
      cv::rectangle(f, cv::Rect(10 + 12 * (mark % 20), 10, 10, 10), cv::Scalar(0, 200, 0), -1);
    };
    s.replace_background = true;
    script.screen(std::move(s));
    script.on_tap(name, {0.88, 0.38, 0.92, 0.42}, "intel");
  }

  // The intel list; each entry's row opens "detail_<name>".
  void intel(const std::string& screen, const std::vector<Threat>& threats) {
    common::OcrLines l = {{"军情", 0.25, 0.04}, {"个人", 0.2, 0.09}, {"活动", 0.5, 0.09}, {"全部忽略", 0.5, 0.93}};
    double y = 0.3;
    for (const Threat& t : threats) {
      l.push_back({t.name, 0.3, y - 0.04});
      l.push_back({"出征中 目标 " + coord_pair(t.target), 0.45, y});
      l.push_back({"抵达时间 " + hms(t.arrive), 0.5, y + 0.04});
      script.on_tap(screen, {0.85, y - 0.01, 0.95, y + 0.03}, "detail_" + t.name);
      y += 0.2;
    }
    script.screen(screen, l);
    script.on_key(screen, "esc", "home");
  }

  // The attack detail of a threat; its coordinate link moves the map to "map_<name>".
  void detail(const Threat& t, const std::string& troops = "5,000") {
    const std::string name = "detail_" + t.name;
    script.screen(
        name,
        {{"军情详情", 0.5, 0.04}, {"目标：" + coord_pair(t.target), 0.4, 0.12}, {"部队总计：" + troops, 0.5, 0.2}});
    script.on_tap(name, {0.43, 0.1, 0.47, 0.14}, "map_" + t.name);
    script.on_key(name, "esc", "intel");
    badge_screen("map_" + t.name, map_rows());
    script.on_tap("map_" + t.name, {0.48, 0.47, 0.52, 0.51}, "popup_" + t.name);
  }

  void town_popup(const Threat& t, TileCoord shown) {
    script.screen("popup_" + t.name,
                  {{"(" + std::to_string(shown.first) + ", " + std::to_string(shown.second) + ")", 0.5, 0.4},
                   {"冰雪骑士", 0.5, 0.45},
                   {"城镇增益", 0.6, 0.7}});
    script.on_tap("popup_" + t.name, {0.58, 0.68, 0.62, 0.72}, "boost");
  }

  // A resource tile with an own march on it; the recall dialog's confirm
  // leads to `after`.
  void mine_popup(const Threat& t, const std::string& after) {
    const std::string popup = "popup_" + t.name;
    script.screen(popup,
                  {{"(" + std::to_string(t.target.first) + ", " + std::to_string(t.target.second) + ")", 0.5, 0.4},
                   {"铁矿", 0.5, 0.45},
                   {"采集", 0.5, 0.6},
                   {"召回", 0.5, 0.8}});
    script.on_tap(popup, {0.48, 0.78, 0.52, 0.82}, "dialog_" + t.name);
    script.screen("dialog_" + t.name, {{"确定要召回部队吗？", 0.5, 0.45}, {"取消", 0.3, 0.62}, {"确定", 0.7, 0.62}});
    script.on_tap("dialog_" + t.name, {0.68, 0.6, 0.72, 0.64}, after);
  }

  // The map with the march panel showing the march on its way back.
  void returning(const std::string& name) {
    common::OcrLines l = map_rows();
    l.push_back({"行军 1/2", 0.1, 0.3});
    l.push_back({"返回中", 0.2, 0.35});
    badge_screen(name, l);
  }

  // The town-boost page; expanding the shield entry shows `items`.
  void boost(const common::OcrLines& items, const common::OcrLines& extra = {}) {
    common::OcrLines page = {{"城镇增益", 0.3, 0.05}, {"防护罩", 0.3, 0.2}};
    page.insert(page.end(), extra.begin(), extra.end());
    script.screen("boost", page);
    common::OcrLines list = page;
    list.insert(list.end(), items.begin(), items.end());
    script.screen("shield_list", list);
    script.on_tap("boost", {0.88, 0.18, 0.92, 0.22}, "shield_list");
    // The shield put up: its countdown at the entry.
    script.screen("shielded", {{"城镇增益", 0.3, 0.05}, {"防护罩", 0.3, 0.2}, {"07:59:59", 0.7, 0.2}});
    for (const char* s : {"boost", "shield_list", "shielded", "out_of_stock", "purchase"})
      script.on_key(s, "esc", "calm");
  }

  ShieldOptions opts(std::optional<bool> allow_buy = std::nullopt, std::optional<std::string> fallback = std::nullopt,
                     std::optional<long long> min_troops = std::nullopt) const {
    ShieldOptions o;
    o.allow_buy = allow_buy;
    o.fallback = std::move(fallback);
    o.min_troops = min_troops;
    return o;
  }

  int taps_in(common::FracRegion r) {
    int n = 0;
    for (const auto& p : ch().clicks())
      if (r.contains(p)) ++n;
    return n;
  }
};

}  // namespace autopilot::test
