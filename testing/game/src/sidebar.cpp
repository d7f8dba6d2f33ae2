// The queue sidebar: the town tab (building queues and town features), the
// wild tab (marches) and the daily tab (the day's features), five entries to
// a screen, each with its status under its title and its go-to button.
// Drags move a tab a screen on or back; the button of an entry goes where the
// part that owns it says.

#include <map>
#include <memory>

#include "game_parts.h"

namespace simgame {

namespace {

constexpr std::size_t PER_PAGE = 6;
constexpr double FIRST_Y = 0.27;
constexpr double STEP_Y = 0.072;
constexpr double STATUS_DY = 0.035;
constexpr double TITLE_X = 0.33;
const FracRegion CLOSE{0.6, 0.41, 0.68, 0.48};

const std::map<std::string, FracRegion> TAB_REGIONS = {
    {"town", {0.0, 0.19, 0.21, 0.235}}, {"wild", {0.21, 0.19, 0.41, 0.235}}, {"daily", {0.41, 0.19, 0.63, 0.235}}};
const std::map<std::string, FracRegion> LIT_REGIONS = {
    {"town", {0.04, 0.196, 0.18, 0.226}}, {"wild", {0.24, 0.196, 0.38, 0.226}}, {"daily", {0.45, 0.196, 0.59, 0.226}}};

std::string page_name(const std::string& tab, std::size_t page) { return "side:" + tab + ":" + std::to_string(page); }

// The entries a tab lists now, top to bottom.
std::vector<const Builder::Entry*> listed(const std::vector<Builder::Entry>& all, GameState& g) {
  std::vector<const Builder::Entry*> out;
  for (const auto& e : all)
    if (!e.shown || e.shown(g)) out.push_back(&e);
  return out;
}

void tab_strip(common::Frame& f, const std::string& active) {
  for (const auto& [tab, region] : LIT_REGIONS)
    testkit::fill(f, region, tab == active ? Color(250, 250, 250) : Color(40, 40, 40));
  const Color ink(20, 20, 20);
  draw(f, {{"城镇", {0.109, 0.211}, LABEL_PX, active == "town" ? ink : WHITE},
           {"野外", {0.311, 0.211}, LABEL_PX, active == "wild" ? ink : WHITE},
           {"日常", {0.517, 0.211}, LABEL_PX, active == "daily" ? ink : WHITE}});
}

}  // namespace

void install_sidebar(Builder& b) {
  std::map<std::string, std::shared_ptr<std::vector<Builder::Entry>>> tabs;
  for (const auto& e : b.entries()) {
    auto& list = tabs[e.tab];
    if (!list) list = std::make_shared<std::vector<Builder::Entry>>();
    list->push_back(e);
  }
  std::vector<std::string> screens = {"side:wild"};

  for (const std::string tab : {"town", "daily"}) {
    const std::shared_ptr<std::vector<Builder::Entry>> list =
        tabs.count(tab) ? tabs[tab] : std::make_shared<std::vector<Builder::Entry>>();
    const std::size_t pages = std::max<std::size_t>(1, (list->size() + PER_PAGE - 1) / PER_PAGE);
    for (std::size_t p = 0; p < pages; ++p) {
      const std::string name = page_name(tab, p);
      b.page(name, {}, [tab, list, p](GameState& g, common::Frame& f) {
        testkit::fill(f, {0.0, 0.17, 0.66, 0.75}, Color(52, 44, 38));
        tab_strip(f, tab);
        const auto now = listed(*list, g);
        for (std::size_t i = 0; i < PER_PAGE && p * PER_PAGE + i < now.size(); ++i) {
          const double y = FIRST_Y + STEP_Y * static_cast<double>(i);
          const auto& e = *now[p * PER_PAGE + i];
          if (!e.heading.empty()) testkit::text(f, e.heading, {0.09, y - 0.03}, 16, GREY);
          testkit::text(f, e.title, {TITLE_X, y}, 22, WHITE);
          const std::string status = e.status ? e.status(g) : std::string();
          if (!status.empty()) testkit::text(f, status, {TITLE_X, y + STATUS_DY}, LABEL_PX, Color(120, 230, 255));
          testkit::fill(f, {0.53, y - 0.01, 0.61, y + 0.04}, Color(60, 150, 220));
        }
        if (tab == "daily") {
          testkit::text(f, "完成任务后隐藏", {0.3, 0.7}, 18, WHITE);
          testkit::fill(f, {0.535, 0.685, 0.585, 0.715}, Color(90, 90, 90));
        }
      });
      // A slot's button is the button of the entry listed there now.
      for (std::size_t i = 0; i < PER_PAGE; ++i) {
        const double y = FIRST_Y + STEP_Y * static_cast<double>(i);
        const std::size_t at = p * PER_PAGE + i;
        for (std::size_t k = 0; k < list->size(); ++k) {
          const Builder::Entry& e = (*list)[k];
          if (e.opens.empty() || k < at) continue;
          b.tap(
              name, {0.52, y - 0.015, 0.62, y + 0.06}, e.opens,
              [list, k, at, when = e.when](GameState& g) {
                const auto now = listed(*list, g);
                return at < now.size() && now[at] == &(*list)[k] && (!when || when(g));
              },
              e.then);
        }
      }
      // The list moves on only while the tab lists entries past this page.
      if (p + 1 < pages)
        b.swipe(name, page_name(tab, p + 1), true,
                [list, p](GameState& g) { return listed(*list, g).size() > (p + 1) * PER_PAGE; });
      if (p > 0) b.swipe(name, page_name(tab, p - 1), false);
      screens.push_back(name);
    }
  }
  b.page("side:wild", {}, [](GameState& g, common::Frame& f) {
    testkit::fill(f, {0.0, 0.17, 0.66, 0.75}, Color(52, 44, 38));
    tab_strip(f, "wild");
    draw(f, wild_rows(g));
  });
  for (const auto& from : screens) {
    for (const auto& [tab, region] : TAB_REGIONS) b.tap(from, region, tab == "wild" ? "side:wild" : page_name(tab, 0));
    b.tap(from, CLOSE, "home");
    b.back(from, "home");
  }
}

}  // namespace simgame
