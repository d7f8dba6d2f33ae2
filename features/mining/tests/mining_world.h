#pragma once
// A scripted game for the gathering engine: the world map with its march
// header and gathering marches, the world search with tabs and a level, a
// tile, the formation, the speed-up panel and the pet skills. Intermediate
// screens change the world and move on at once.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "humanize/human_channel.h"
#include "mining/mining_worker.h"
#include "testing/fake_clock.h"
#include "testing/screen_script.h"
#include "testing/synthetic.h"

namespace mining::test {

class MiningWorld {
 public:
  explicit MiningWorld(testkit::FakeClock* clock) : script(clock) {
    script.on_enter([this](const std::string& name) { entered(name); });
    rebuild();
    script.start("map");
  }

  std::shared_ptr<humanize::HumanChannel> human() {
    return std::make_shared<humanize::HumanChannel>(script.channel(), [](double s) {
      common::sleep(s);
      return true;
    });
  }

  // ---- the world -------------------------------------------------------------------
  int capacity = 3;
  std::vector<std::string> marches;  // what each gathering march gathers
  int other_marches = 0;             // marches that are not gathering
  int level = 3;                     // shown on the search panel
  std::string tab = "肉";
  std::set<std::pair<std::string, int>> empty;  // (resource, level) that find nothing
  bool attack = false;
  bool attack_after_march = false;
  bool march_refused = false;  // the formation's tap sends nothing
  // The travel time the formation shows beside its march button while
  // `marches` holds i marches; none past the end or when empty.
  std::vector<std::string> march_times;
  int boost_items = 0;
  bool price_shown = true;
  int diamonds_spent = 0;
  int boost_used = 0;
  bool boost_on = false;
  bool musk_ready = true;
  int musk_used = 0;
  std::vector<std::string> searches;  // "肉6" for each search tap
  std::vector<std::string> order;     // "musk", "march", "boost" as they happen
  std::function<void(const std::string&)> on_screen;

  void rebuild() {
    using L = common::OcrLines;
    auto glow = [this](common::Frame& f) {
      if (!attack) return;
      const testkit::Color red(0, 0, 220);
      testkit::fill(f, {0.0, 0.0, 0.06, 1.0}, red);
      testkit::fill(f, {0.94, 0.0, 1.0, 1.0}, red);
      testkit::fill(f, {0.0, 0.0, 1.0, 0.05}, red);
      testkit::fill(f, {0.0, 0.95, 1.0, 1.0}, red);
    };
    L map = {{"城镇", 0.9, 0.95},
             {"行军 " + std::to_string(marches.size() + other_marches) + "/" + std::to_string(capacity), 0.15, 0.17}};
    for (std::size_t i = 0; i < marches.size(); ++i)
      map.push_back({marches[i] + " 采集中 0" + std::to_string(i + 1) + ":00:00", 0.15, 0.3 + 0.04 * i});
    script.screen("map", map, glow);
    L found = map;
    found.push_back({"资源点", 0.5, 0.45});
    script.screen("map_found", found, glow);
    L tile = map;
    tile.push_back({"采集", 0.5, 0.62});
    script.screen("tile", tile, glow);
    L troops = {{"部队1", 0.3, 0.2}, {"出征", 0.5, 0.9}};
    if (marches.size() < march_times.size() && !march_times[marches.size()].empty())
      troops.push_back({march_times[marches.size()], 0.75, 0.9});
    script.screen("troops", troops);
    L search = {{"联盟矿", 0.5, 0.48},
                {"肉", 0.2, 0.56},
                {"木", 0.4, 0.56},
                {"煤", 0.6, 0.56},
                {"铁", 0.8, 0.56},
                {"-", 0.25, 0.7},
                {"等级 " + std::to_string(level), 0.5, 0.7},
                {"+", 0.75, 0.7},
                {"搜索", 0.5, 0.84}};
    script.screen("search", search);
    L none = search;
    none.push_back({"附近没有找到该资源", 0.5, 0.4});
    script.screen("search_empty", none);
    L boost = {{"采集加速", 0.5, 0.15}, {"8小时", 0.3, 0.4}, {"24小时", 0.3, 0.5}};
    if (boost_on) boost.push_back({"生效中 07:59:00", 0.5, 0.25});
    for (double y : {0.4, 0.5}) {
      if (boost_items > 0) {
        boost.push_back({"使用", 0.8, y});
      } else {
        boost.push_back({"购买并使用", 0.8, y});
        if (price_shown) boost.push_back({"200", 0.62, y});
      }
    }
    script.screen("boost", boost);
    script.screen("pet", {{"宠物技能", 0.5, 0.1}, {"重物搬运", 0.4, 0.3}});
    L detail = {{"宠物技能", 0.5, 0.1}, {"重物搬运", 0.4, 0.3}};
    detail.push_back(musk_ready ? common::OcrLine{"使用", 0.5, 0.85} : common::OcrLine{"冷却中 02:00:00", 0.5, 0.85});
    script.screen("pet_detail", detail);
    for (const char* s : {"do_search", "march", "plus", "minus", "use_boost", "buy_boost", "use_musk"})
      script.screen(s, {});
    for (const char* t : {"联盟矿", "肉", "木", "煤", "铁"}) script.screen(std::string("tab:") + t, {});
    if (!wired_) wire();
  }

 private:
  void wire() {
    wired_ = true;
    script.on_tap("map", {0.02, 0.76, 0.12, 0.84}, "search");
    script.on_tap("map", {0.88, 0.26, 0.98, 0.34}, "boost");
    script.on_tap("map", {0.89, 0.71, 0.98, 0.78}, "pet");
    for (const char* from : {"search", "search_empty"}) {
      script.on_tap(from, {0.44, 0.45, 0.56, 0.51}, "tab:联盟矿");
      script.on_tap(from, {0.15, 0.53, 0.25, 0.59}, "tab:肉");
      script.on_tap(from, {0.35, 0.53, 0.45, 0.59}, "tab:木");
      script.on_tap(from, {0.55, 0.53, 0.65, 0.59}, "tab:煤");
      script.on_tap(from, {0.75, 0.53, 0.85, 0.59}, "tab:铁");
      script.on_tap(from, {0.2, 0.66, 0.3, 0.74}, "minus");
      script.on_tap(from, {0.7, 0.66, 0.8, 0.74}, "plus");
      script.on_tap(from, {0.4, 0.8, 0.6, 0.88}, "do_search");
      script.on_key(from, "esc", "map");
    }
    for (const char* from : {"map_found", "tile"}) script.on_tap(from, {0.45, 0.46, 0.55, 0.54}, "tile");
    script.on_tap("tile", {0.44, 0.58, 0.56, 0.66}, "troops");
    script.on_tap("troops", {0.42, 0.86, 0.58, 0.94}, "march");
    script.on_key("troops", "esc", "map");
    script.on_tap("boost", {0.72, 0.36, 0.88, 0.54}, "use_boost");
    script.on_key("boost", "esc", "map");
    script.on_tap("pet", {0.32, 0.26, 0.48, 0.34}, "pet_detail");
    script.on_tap("pet_detail", {0.42, 0.81, 0.58, 0.89}, "use_musk");
    for (const char* from : {"pet", "pet_detail", "map_found", "tile"}) script.on_key(from, "esc", "map");
  }

  void entered(const std::string& name) {
    if (on_screen) on_screen(name);
    if (name.rfind("tab:", 0) == 0) {
      tab = name.substr(4);
      script.go("search");
    } else if (name == "plus" || name == "minus") {
      level += name == "plus" ? 1 : -1;
      rebuild();
      script.go("search");
    } else if (name == "do_search") {
      searches.push_back(tab + std::to_string(level));
      script.go(empty.count({tab, level}) ? "search_empty" : "map_found");
    } else if (name == "march") {
      if (!march_refused) marches.push_back(tab);
      order.push_back("march");
      if (attack_after_march) attack = true;
      rebuild();
      script.go("map");
    } else if (name == "use_boost") {
      if (boost_items > 0) {
        --boost_items;
        ++boost_used;
      } else {
        diamonds_spent += 200;  // the price is charged whether it was read or not
      }
      boost_on = true;
      order.push_back("boost");
      rebuild();
      script.go("boost");
    } else if (name == "use_musk") {
      ++musk_used;
      musk_ready = false;
      order.push_back("musk");
      rebuild();
      script.go("pet_detail");
    }
  }

  bool wired_ = false;

 public:
  testkit::ScreenScript script;
};

}  // namespace mining::test
