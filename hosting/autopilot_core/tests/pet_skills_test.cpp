#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "autopilot/pet_skills.h"
#include "chores_rig.h"
#include "testing/synthetic.h"

namespace autopilot::test {
namespace {

using PetState = SessionCore::PetState;
using Reading = SessionCore::PetSkillReading;

const FracPoint TOGGLE{0.9, 0.95};
const FracPoint USE{0.5, 0.85};

FracPoint cell_at(int i) { return {PET_GRID_X[i % 4], PET_GRID_Y[i / 4]}; }

// The panel's grid with a badge in every cell: green (resource) for the
// cells in `green`, blue for the others.
common::Frame panel_frame(const std::set<int>& green, int w = 540, int h = 960) {
  common::Frame f = testkit::blank(w, h, testkit::Color(60, 50, 40));
  for (int i = 0; i < 12; ++i) {
    const FracPoint c = cell_at(i);
    testkit::fill(f, {c.x - 0.08, c.y - 0.05, c.x + 0.08, c.y + 0.05}, testkit::Color(90, 80, 70));
    const FracPoint b{c.x + PET_BADGE_OFFSET.x, c.y + PET_BADGE_OFFSET.y};
    const auto colour = green.count(i) ? testkit::Color(40, 180, 40) : testkit::Color(200, 100, 30);
    testkit::fill(f, {b.x - 0.012, b.y - 0.01, b.x + 0.012, b.y + 0.01}, colour);
  }
  return f;
}

TEST(PetSkillCells, GreenBadgesPickTheCellsInGridOrder) {
  EXPECT_EQ(SessionCore::_pet_skill_cells(std::nullopt).size(), 12u);
  const auto all = SessionCore::_pet_skill_cells(panel_frame({}));
  ASSERT_EQ(all.size(), 12u);
  EXPECT_EQ(all[0], (FracPoint{0.203, 0.238}));
  EXPECT_EQ(all[1], (FracPoint{0.404, 0.238}));
  EXPECT_EQ(all[4], (FracPoint{0.203, 0.351}));
  EXPECT_EQ(all[11], (FracPoint{0.808, 0.464}));
  EXPECT_EQ(SessionCore::_pet_skill_cells(panel_frame({6, 1})), (std::vector<FracPoint>{cell_at(1), cell_at(6)}));
  // Another size of the same picture, and a picture that is no game frame.
  EXPECT_EQ(SessionCore::_pet_skill_cells(panel_frame({11}, 467, 830)), std::vector<FracPoint>{cell_at(11)});
  EXPECT_EQ(SessionCore::_pet_skill_cells(common::Frame(cv::Mat::zeros(960, 540, CV_8UC1))).size(), 12u);
  // A few green pixels are no badge: at least 8 % of the patch must be green.
  common::Frame speck = panel_frame({});
  const FracPoint b{cell_at(2).x + PET_BADGE_OFFSET.x, cell_at(2).y + PET_BADGE_OFFSET.y};
  testkit::fill(speck, {b.x - 0.004, b.y - 0.003, b.x + 0.004, b.y + 0.003}, testkit::Color(40, 180, 40));
  EXPECT_EQ(SessionCore::_pet_skill_cells(speck).size(), 12u);
}

TEST(PetSkillState, ReadsNameStateAndCountdown) {
  struct Case {
    common::OcrLines lines;
    Reading want;
  };
  const std::string companion = "心灵伴侣";
  const std::string senses = "敏锐感官";
  const Case cases[] = {
      {{{"心灵伴侣", 0.5, 0.62}, {"1天 02:03:04", 0.5, 0.85}}, {companion, PetState::cooldown, 93784}},
      {{{"心灵伴侣", 0.5, 0.62}, {"12：05：33", 0.5, 0.85}}, {companion, PetState::cooldown, 43533}},
      {{{"心灵伴侣", 0.5, 0.62}, {"00:00:00", 0.4, 0.85}, {"使用", 0.6, 0.85}}, {companion, PetState::ready, {}}},
      {{{"重物搬运", 0.3, 0.6}, {"敏锐感官", 0.7, 0.6}, {"生效中", 0.5, 0.85}}, {senses, PetState::active, {}}},
      {{{"心灵伴侣", 0.5, 0.7}, {"使用", 0.5, 0.85}}, {std::nullopt, PetState::ready, {}}},
      {{{"心灵伴侣", 0.5, 0.57}, {"使用", 0.9, 0.85}}, {companion, PetState::unknown, {}}},
      {{{"心灵伴侣", 0.5, 0.68}, {"使用", 0.5, 0.79}}, {companion, PetState::unknown, {}}},
      // The state line is read left to right whatever the order of the lines.
      {{{"02:", 0.3, 0.85}, {"冷却", 0.2, 0.85}, {"00:00", 0.4, 0.85}}, {std::nullopt, PetState::cooldown, 7200}},
      {{}, {std::nullopt, PetState::unknown, {}}},
  };
  for (const auto& c : cases) {
    const auto got = SessionCore::_pet_skill_state(c.lines);
    EXPECT_EQ(got, c.want) << (c.lines.empty() ? "(none)" : c.lines[0].text + " " + c.lines.back().text);
  }
  EXPECT_EQ(SessionCore::_pet_skill_state(std::nullopt), Reading{});
  // Any day count the sum can hold is a countdown; a larger one cannot overflow it.
  EXPECT_EQ(SessionCore::_pet_skill_state(common::OcrLines{{"40000天01:00:00", 0.5, 0.85}}).state, PetState::cooldown);
  EXPECT_EQ(SessionCore::_pet_skill_state(common::OcrLines{{"40000天01:00:00", 0.5, 0.85}}).seconds,
            40000LL * 86400 + 3600);
  // A day count past what the sum can hold is the longest cooldown, not an
  // unread state: the skill waits, it is not looked at again in ten minutes.
  constexpr long long most = std::numeric_limits<long long>::max();
  const long long last_day = (most - 86399) / 86400;
  auto state_of = [](const std::string& text) {
    return SessionCore::_pet_skill_state(common::OcrLines{{"心灵伴侣", 0.5, 0.62}, {text, 0.5, 0.85}});
  };
  EXPECT_EQ(state_of(std::to_string(last_day) + "天23:59:59"),
            (Reading{companion, PetState::cooldown, last_day * 86400 + 86399}));
  EXPECT_EQ(state_of(std::to_string(most / 86400 + 1) + "天00:00:00"), (Reading{companion, PetState::cooldown, most}));
  EXPECT_EQ(state_of("99999999999999999999天01:00:00"), (Reading{companion, PetState::cooldown, most}));
  // The hours, minutes and seconds count in the sum too: two-digit hours and
  // minutes past a day, on the last day whose sum still fits and the one after.
  const long long rest = 99 * 3600 + 99 * 60 + 99;
  const long long fits = (most - rest) / 86400;
  EXPECT_EQ(state_of(std::to_string(fits) + "天99:99:99"),
            (Reading{companion, PetState::cooldown, fits * 86400 + rest}));
  EXPECT_EQ(state_of(std::to_string(fits + 1) + "天99:99:99"), (Reading{companion, PetState::cooldown, most}));
  EXPECT_EQ(state_of(std::to_string(last_day + 1) + "天00:00:01"),
            (Reading{companion, PetState::cooldown, (last_day + 1) * 86400 + 1}));
}

// ---- the panel on the world map ----------------------------------------------

struct Detail {
  Detail(std::string n, std::string s, std::optional<std::string> after = std::nullopt, double x = USE.x)
      : name(std::move(n)), state(std::move(s)), after_use(std::move(after)), use_x(x) {}
  std::string name;
  std::string state;
  std::optional<std::string> after_use;  // the state line once "使用" was tapped
  double use_x;
};

// home -> world map -> panel; tapping a cell shows its detail, tapping a
// cell without one shows an empty detail area.
struct PetFlow {
  ChoreRig rig;
  PetFlow(const std::set<int>& green, const std::map<int, Detail>& details, bool panel_opens = true) {
    std::vector<std::string> screens = {"map", "panel", "empty"};
    const common::OcrLines title = {{"宠物技能", 0.5, 0.1}};
    testkit::Screen panel;
    panel.name = "panel";
    panel.lines = title;
    panel.replace_background = true;
    panel.paint = [green](common::Frame& f) { panel_frame(green, f.cols, f.rows).copyTo(f); };
    rig.script.screen(panel);
    rig.script.screen("empty", title);
    rig.script.screen("map", map_rows());
    for (const auto& [i, d] : details) {
      const std::string cell = "cell" + std::to_string(i);
      screens.push_back(cell);
      rig.script.screen(cell, {title[0], {d.name, 0.5, 0.62}, {d.state, d.use_x, 0.85}});
      if (d.after_use) {
        const std::string used = "used" + std::to_string(i);
        screens.push_back(used);
        rig.script.screen(used, {title[0], {d.name, 0.5, 0.62}, {*d.after_use, 0.5, 0.85}});
        rig.script.on_tap(cell, ChoreRig::near(USE), used);
      }
    }
    for (const auto& from : screens)
      for (int i = 0; i < 12; ++i)
        rig.script.on_tap(from, ChoreRig::near(cell_at(i)), details.count(i) ? "cell" + std::to_string(i) : "empty");
    rig.home_by_esc(screens);
    rig.script.on_tap("home", ChoreRig::near(TOGGLE), "map");
    if (panel_opens) rig.script.on_tap("map", ChoreRig::near(BTN_PET_SKILL), "panel");
    rig.script.start("home");
  }
  int cell_taps() {
    int n = 0;
    for (int i = 0; i < 12; ++i) n += rig.taps_near(cell_at(i));
    return n;
  }
  nlohmann::json report() const { return rig.progress.back(); }
};

TEST(UsePetSkills, AllInCooldownPlansTheEarliestLook) {
  PetFlow f({0, 1, 2, 3}, {{0, {"心灵伴侣", "01:00:00"}},
                           {1, {"敏锐感官", "1天02:03:04"}},
                           {2, {"大地馈赠", "00:30:00"}},
                           {3, {"重物搬运", "05:00:00"}}});
  auto& rig = f.rig;
  EXPECT_EQ(rig.s->use_pet_skills(),
            (common::TaskResult{true,
                                "宠物技能：本次无可用；心灵伴侣冷却1小时0分，敏锐感官冷却26小时3分，"
                                "大地馈赠冷却0小时30分，重物搬运冷却5小时0分"}));
  EXPECT_EQ(f.cell_taps(), 4);
  ASSERT_EQ(rig.progress.size(), 1u);
  const auto r = f.report();
  ASSERT_EQ(r["petskill"].size(), 4u);
  EXPECT_EQ(r["petskill_next"], r["petskill"]["大地馈赠"]);
  EXPECT_NEAR(r["petskill"]["敏锐感官"].get<double>(), common::now() + 93784, 30);
  EXPECT_EQ(r["petskill_musk_active"], false);
  EXPECT_EQ(rig.s->result.petskill_next, r["petskill_next"].get<double>());
  EXPECT_EQ(rig.script.current(), "home");
  EXPECT_TRUE(rig.logged("宠物技能：已切到野外界面"));
}

TEST(UsePetSkills, ReadySkillsAreUsedAndEveryOutcomeNoted) {
  PetFlow f({0, 1, 2, 3, 4, 5}, {{0, {"心灵伴侣", "使用", "23:59:59"}},
                                 {1, {"重物搬运", "使用", "生效中"}},
                                 {2, {"敏锐感官", "使用", std::nullopt, 0.84}},
                                 {3, {"大地馈赠", "???"}},
                                 {4, {"心灵伴侣", "01:00:00"}},
                                 {5, {"宠物", "使用"}}});
  auto& rig = f.rig;
  EXPECT_EQ(rig.s->use_pet_skills(),
            (common::TaskResult{true,
                                "宠物技能：已使用 心灵伴侣、重物搬运；心灵伴侣冷却23小时59分，"
                                "重物搬运生效中，等采集后进冷却，敏锐感官未点到使用，大地馈赠状态未读清"}));
  const auto r = f.report();
  EXPECT_EQ(r["petskill_musk_active"], true);
  const double end = common::now();
  EXPECT_NEAR(r["petskill"]["重物搬运"].get<double>(), end + PET_ACTIVE_RECHECK, 30);
  EXPECT_NEAR(r["petskill"]["敏锐感官"].get<double>(), end + PET_RETRY_SHORT, 30);
  EXPECT_NEAR(r["petskill"]["大地馈赠"].get<double>(), end + PET_RETRY_SHORT, 30);
  EXPECT_EQ(r["petskill_next"], r["petskill"]["敏锐感官"]);
  EXPECT_EQ(rig.taps_near(USE), 2);
}

TEST(UsePetSkills, UseThatIsNotConfirmedIsRetriedInHalfAnHour) {
  PetFlow f({0}, {{0, {"心灵伴侣", "使用", "使用"}}});
  auto& rig = f.rig;
  EXPECT_EQ(rig.s->use_pet_skills(), (common::TaskResult{true, "宠物技能：本次无可用；心灵伴侣使用后未确认"}));
  EXPECT_NEAR(f.report()["petskill_next"].get<double>(), common::now() + PET_RETRY_UNCONFIRMED, 30);
  // Six tries, each closing what may be a reward box.
  EXPECT_EQ(rig.taps_near(PET_DISMISS), 6);
}

TEST(UsePetSkills, NoSkillReadMeansLookAgainInSixHours) {
  PetFlow f({}, {});
  auto& rig = f.rig;
  EXPECT_EQ(rig.s->use_pet_skills(),
            (common::TaskResult{true, "宠物技能：没有识别到这4个宠物(可能未开放)，6小时后再看"}));
  EXPECT_EQ(f.cell_taps(), 12);
  const auto r = f.report();
  EXPECT_TRUE(r["petskill"].empty());
  EXPECT_DOUBLE_EQ(r["petskill_next"].get<double>(), common::now() + PET_NOTHING_RECHECK);
}

TEST(UsePetSkills, PanelThatDoesNotOpenReportsOnlyTheRetry) {
  PetFlow f({0}, {{0, {"心灵伴侣", "01:00:00"}}}, false);
  auto& rig = f.rig;
  EXPECT_EQ(rig.s->use_pet_skills(), (common::TaskResult{false, "宠物技能界面未打开，30分钟后再试"}));
  ASSERT_EQ(rig.progress.size(), 1u);
  EXPECT_EQ(rig.progress[0].size(), 1u);
  EXPECT_DOUBLE_EQ(rig.progress[0]["petskill_next"].get<double>(), common::now() + 1800);
  EXPECT_EQ(rig.taps_near(BTN_PET_SKILL), 2);
  int retries = 0;
  for (const auto& l : rig.logs)
    retries += l.rfind("宠物技能：第一次点击后未出现界面，回主界面后重试一次；当前识别：", 0) == 0;
  EXPECT_EQ(retries, 1);
}

TEST(UsePetSkills, CaptureFailureEndsWithARetryInsteadOfNoPets) {
  PetFlow f({0, 1}, {{0, {"心灵伴侣", "01:00:00"}}});
  auto& rig = f.rig;
  testkit::Screen dark;
  dark.name = "empty";
  dark.no_frame = true;
  rig.script.screen(dark);
  rig.script.screen("cell0", {{"宠物技能", 0.5, 0.1}});
  EXPECT_EQ(rig.s->use_pet_skills(), (common::TaskResult{false, "宠物技能：截图失败，30分钟后再试"}));
  ASSERT_EQ(rig.progress.size(), 1u);
  EXPECT_FALSE(rig.progress[0].contains("petskill"));
}

TEST(UsePetSkills, StopEndsAtTheNextCellWithoutReports) {
  PetFlow f({0, 1}, {{0, {"心灵伴侣", "01:00:00"}}, {1, {"敏锐感官", "01:00:00"}}});
  auto& rig = f.rig;
  rig.script.on_enter([&](const std::string& name) {
    if (name == "cell0") rig.s->stop();
  });
  const auto got = rig.s->use_pet_skills();
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.message, "宠物技能点击失败或已停止");
  EXPECT_TRUE(rig.progress.empty());
}

// Where the stop comes decides what the pass says. Before a cell or in its
// tap, the pass ends there, unreported. In a use's confirmation the use is
// noted as unconfirmed: the pass then ends at the next cell, or, when that
// was the last cell, finishes and reports like any pass.
TEST(UsePetSkills, AStopInTheLastUseFinishesThePassElseItEndsAtTheNextCell) {
  struct Case {
    const char* what;
    std::string stop_at;  // the screen whose entry stops the session
    bool on_read;         // stop when that screen is read, not when entered
    common::TaskResult want;
    int cells_tapped;
  };
  const std::string used =
      "宠物技能：已使用 心灵伴侣、敏锐感官、大地馈赠；心灵伴侣冷却23小时0分，敏锐感官冷却8小时0分，"
      "大地馈赠冷却12小时0分";
  const Case cases[] = {
      {"after the first use", "used0", true, {false, "宠物技能已停止"}, 1},
      {"in the second cell's tap", "cell1", false, {false, "宠物技能点击失败或已停止"}, 2},
      {"in the third use's confirmation", "used2", false, {false, "宠物技能已停止"}, 3},
      {"in the last use's confirmation", "used3", false, {true, used + "，重物搬运使用后未确认"}, 4},
  };
  for (const Case& c : cases) {
    PetFlow f({0, 1, 2, 3}, {{0, {"心灵伴侣", "使用", "23:00:00"}},
                             {1, {"敏锐感官", "使用", "08:00:00"}},
                             {2, {"大地馈赠", "使用", "12:00:00"}},
                             {3, {"重物搬运", "使用", "生效中"}}});
    auto& rig = f.rig;
    if (c.on_read) {
      auto flaky = std::make_shared<FlakyChannel>();
      flaky->fail_grab = [&rig, &c] {
        if (rig.script.current() == c.stop_at) rig.s->stop();
        return false;
      };
      rig.use(flaky);
    } else {
      rig.script.on_enter([&rig, &c](const std::string& name) {
        if (name == c.stop_at) rig.s->stop();
      });
    }
    EXPECT_EQ(rig.s->use_pet_skills(), c.want) << c.what;
    EXPECT_EQ(f.cell_taps(), c.cells_tapped) << c.what;
    if (!c.want.ok) {
      EXPECT_TRUE(rig.progress.empty()) << c.what;
      EXPECT_NE(rig.script.current(), "home") << c.what;
      continue;
    }
    ASSERT_EQ(rig.progress.size(), 1u) << c.what;
    const auto r = f.report();
    ASSERT_EQ(r["petskill"].size(), 4u);
    EXPECT_NEAR(r["petskill"]["重物搬运"].get<double>(), common::now() + PET_RETRY_UNCONFIRMED, 30);
    EXPECT_EQ(r["petskill_next"], r["petskill"]["重物搬运"]);
    EXPECT_EQ(r["petskill_musk_active"], false);
  }
}

TEST(OpenPetSkills, TitleMustStandAboveTwoTenths) {
  for (double y : {0.19, 0.2}) {
    PetFlow f({}, {});
    auto& rig = f.rig;
    rig.script.screen("panel", {{"宠物技能", 0.5, y}});
    const bool opened = rig.s->_open_pet_skills().has_value();
    EXPECT_EQ(opened, y < 0.2) << y;
    // A panel not seen in eight polls: one line, home, one more try, and
    // no line after the second.
    const std::string retry = "宠物技能：第一次点击后未出现界面，回主界面后重试一次；当前识别：";
    const auto said =
        std::count_if(rig.logs.begin(), rig.logs.end(), [&](const std::string& l) { return l.rfind(retry, 0) == 0; });
    EXPECT_EQ(said, y < 0.2 ? 0 : 1) << y;
    EXPECT_EQ(rig.taps_near(BTN_PET_SKILL), y < 0.2 ? 1 : 2) << y;
  }
}

TEST(ConfirmPetSkillUsed, RetapsTheCellOnlyFromTheThirdTry) {
  PetFlow f({}, {{0, {"心灵伴侣", "02:00:00"}}, {1, {"敏锐感官", "01:00:00"}}});
  auto& rig = f.rig;
  rig.script.start("cell1");
  const auto got = rig.s->_confirm_pet_skill_used(cell_at(0), "心灵伴侣");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (SessionCore::PetSkillUse{PetState::cooldown, 7200}));
  const auto clicks = rig.ch().clicks();
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_NEAR(clicks[0].y, PET_DISMISS.y, 0.004);
  EXPECT_NEAR(clicks[1].y, PET_DISMISS.y, 0.004);
  EXPECT_NEAR(clicks[2].x, cell_at(0).x, 0.004);
  EXPECT_NEAR(clicks[2].y, cell_at(0).y, 0.004);
}

}  // namespace
}  // namespace autopilot::test
