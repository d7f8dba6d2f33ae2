#include <algorithm>
#include <ctime>

#include <gtest/gtest.h>

#include "borough_rig.h"
#include "common/clock.h"
#include "common/text.h"

namespace borough_chores::test {
namespace {

using M = BoroughChoresMixin;
using testkit::SidebarModel;

const FracPoint UPPER{0.25, 0.66};
const FracPoint LOWER{0.25, 0.94};
const FracPoint RESULT_PROMPT{0.5, 0.9};

// The recruit page with the free button of each section that is still free.
OcrLines recruit_page(bool upper, bool lower) {
  OcrLines l = {{"高级招募", 0.5, 0.35}, {"史诗招募", 0.5, 0.75}};
  l.push_back({"招募1次", 0.25, 0.62});
  l.push_back(upper ? common::OcrLine{"免费", UPPER.x, UPPER.y} : common::OcrLine{"05:00:00", 0.3, 0.61});
  l.push_back({"招募1次", 0.25, 0.9});
  l.push_back(lower ? common::OcrLine{"免费", LOWER.x, LOWER.y} : common::OcrLine{"1天00:00:00", 0.3, 0.89});
  return l;
}

OcrLines town_rows(const std::string& upper, const std::string& lower) {
  return {
      {"建筑队列", 0.09, 0.26}, {"高级招募", 0.3, 0.3}, {upper, 0.3, 0.32}, {"史诗招募", 0.3, 0.4}, {lower, 0.3, 0.42}};
}

std::string hm(double due) {
  const std::tm tm = common::local_tm(due);
  char buf[8];
  std::strftime(buf, sizeof buf, "%H:%M", &tm);
  return buf;
}

// The sidebar's recruit entry opens the recruit page `page` ("r11": both
// free); a free button opens a result layer closed by its prompt, back onto
// the page with that section taken ("r01", then "r00"). The sidebar then
// reads `after_upper` and `after_lower`. Rules a test adds before `run` win
// over the usual ones.
struct RecruitFlow {
  BoroughRig rig;
  SidebarModel m;
  std::string page;
  std::string after_upper = "05:00:00";
  std::string after_lower = "1天00:00:00";
  explicit RecruitFlow(const std::string& upper = "免费", const std::string& lower = "免费", bool sidebar = true,
                       std::string entry_page = "r11")
      : page(std::move(entry_page)) {
    m.pages["town"] = {town_rows(upper, lower)};
    m.pages["daily"] = {{{"竞技场", 0.3, 0.3}, {"可挑战", 0.3, 0.32}}};
    m.wild = {{"行军队列 0/3", 0.09, 0.25}, {"高级招募", 0.3, 0.3}, {"免费", 0.3, 0.32}};
    auto& script = rig.script;
    script.screen("r11", recruit_page(true, true));
    script.screen("r01", recruit_page(false, true));
    script.screen("r10", recruit_page(true, false));
    script.screen("r00", recruit_page(false, false));
    for (const auto* name : {"res_u", "res_l", "res_u2"})
      script.screen(name, {{"恭喜获得", 0.5, 0.3}, {"点击空白处继续", RESULT_PROMPT.x, RESULT_PROMPT.y}});
    script.on_enter([this](const std::string& n) {
      if (n != "r00" && n != "r01" && n != "r10") return;
      set_sidebar(after_upper, n == "r01" ? "免费" : after_lower);
    });
    if (sidebar) {
      m.install(script);
    } else {
      script.screen("home", SidebarModel::home_rows());
    }
    script.start("home");
  }
  void set_sidebar(const std::string& upper, const std::string& lower) {
    OcrLines rows = SidebarModel::tab_strip(true);
    for (const auto& l : town_rows(upper, lower)) rows.push_back(l);
    rig.script.screen(SidebarModel::page_screen("town", 0), rows);
  }
  TaskResult run() {
    auto& script = rig.script;
    rig.on_entry(SidebarModel::page_screen("town", 0), 0.3, page);
    rig.on_entry(SidebarModel::page_screen("town", 0), 0.4, page);
    result("r11", UPPER, "res_u", "r01");
    result("r01", LOWER, "res_l", "r00");
    result("r10", UPPER, "res_u2", "r00");
    for (const auto* s : {"r11", "r01", "r10", "r00"}) script.on_key(s, "esc", "home");
    return rig.b->recruit_free();
  }
  // A tap on `button` of `from` shows `layer`, whose prompt leads to `next`.
  void result(const std::string& from, FracPoint button, const std::string& layer, const std::string& next) {
    rig.script.on_tap(from, ChoreRig::near(button), layer);
    rig.script.on_tap(layer, ChoreRig::near(RESULT_PROMPT), next);
  }
  std::string alarm(const std::string& name) const {
    return hm(rig.progress.back()["recruit_timers"].value(name, 0.0));
  }
};

TEST(RecruitFree, BothSectionsFreeAreTappedOnceEachUpperFirst) {
  RecruitFlow f;
  const double now = common::now();
  const auto r = f.run();
  ASSERT_TRUE(f.rig.reported("recruit_timers"));
  EXPECT_EQ(r, (TaskResult{true, "免费招募完成，共 2 次；不使用钥匙或钻石；闹钟：高级招募 " + f.alarm("高级招募") +
                                     "、史诗招募 " + f.alarm("史诗招募")}));
  EXPECT_EQ(f.rig.taps_near(UPPER), 1);
  EXPECT_EQ(f.rig.taps_near(LOWER), 1);
  const auto clicks = f.rig.ch().clicks();
  const auto at = [&](double y) {
    return std::find_if(clicks.begin(), clicks.end(), [y](FracPoint p) { return std::abs(p.y - y) < 0.01; });
  };
  EXPECT_LT(at(UPPER.y), at(LOWER.y));
  EXPECT_TRUE(f.rig.logged("免费招募：已点第 2 次免费招募"));
  // The sidebar's countdowns become due times.
  EXPECT_NEAR(f.rig.progress.back()["recruit_timers"]["史诗招募"].get<double>(), now + 86400, 60);
  EXPECT_NEAR(f.rig.progress.back()["recruit_timers"]["高级招募"].get<double>(), now + 18000, 60);
  EXPECT_GE(f.rig.queue_reports, 1);
}

// The sidebar read after the taps reaches the controller twice, from the
// reading and from the check; a reading that never got the sidebar open
// reported nothing, and its empty lists are not reported by the check either.
TEST(RecruitCheckSidebar, TheSidebarReadIsReportedAgainUnlessTheReadingStoppedEarly) {
  for (const bool opens : {true, false}) {
    RecruitFlow f("05:00:00", "1天00:00:00");
    if (!opens) f.rig.script.screen(SidebarModel::page_screen("town", 0), SidebarModel::home_rows());
    const auto r = f.rig.b->_recruit_check_sidebar(0);
    EXPECT_TRUE(r.ok) << opens;
    EXPECT_EQ(r.message.rfind("免费招募完成，共 0 次；不使用钥匙或钻石", 0), 0u) << r.message;
    EXPECT_EQ(f.rig.queue_reports, opens ? 2 : 0) << opens;
    EXPECT_EQ(f.rig.reported("recruit_timers"), opens) << opens;
    if (opens) {
      ASSERT_TRUE(f.rig.reported_town);
      EXPECT_TRUE(
          std::any_of(f.rig.reported_town->begin(), f.rig.reported_town->end(),
                      [](const autopilot::QueueItem& i) { return common::contains(i.group + i.name, "史诗招募"); }));
    }
  }
}

TEST(RecruitFree, ASectionIsTappedOnceEvenWhenItStillReadsFree) {
  RecruitFlow f;
  // Every layer closes back onto a page that still shows both free.
  f.rig.script.on_tap("res_u", ChoreRig::near(RESULT_PROMPT), "r11");
  f.rig.script.on_tap("r11", ChoreRig::near(LOWER), "res_l");
  f.rig.script.on_tap("res_l", ChoreRig::near(RESULT_PROMPT), "r11");
  EXPECT_EQ(f.run(), (TaskResult{false, "免费招募点了 2 次，侧栏仍显示免费：高级招募、史诗招募"}));
  EXPECT_EQ(f.rig.taps_near(UPPER), 1);
  EXPECT_EQ(f.rig.taps_near(LOWER), 1);
}

TEST(RecruitFree, OnlyOneSectionFree) {
  RecruitFlow f("免费", "02:00:00", true, "r10");
  const auto r = f.run();
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message.rfind("免费招募完成，共 1 次；不使用钥匙或钻石；闹钟：", 0), 0u) << r.message;
  EXPECT_EQ(f.rig.taps_near(UPPER), 1);
  EXPECT_EQ(f.rig.taps_near(LOWER), 0);
}

TEST(RecruitFree, NothingFreeOrASidebarThatFailsToOpenSpendsNothing) {
  for (const bool sidebar : {true, false}) {
    RecruitFlow f("05:00:00", "1天00:00:00", sidebar);
    EXPECT_EQ(f.run(), (TaskResult{false, "未定位侧边栏免费招募入口，本轮不消耗道具"}));
    EXPECT_EQ(f.rig.taps_near(UPPER) + f.rig.taps_near(LOWER), 0);
    EXPECT_EQ(f.rig.script.current(), "home");
    const auto h = f.rig.script.history();
    EXPECT_EQ(std::count(h.begin(), h.end(), "r11"), 0);
  }
}

TEST(RecruitFree, ASpendPopupIsClosedByTheBackKeyNeverConfirmed) {
  RecruitFlow f;
  // The upper button asks for diamonds instead of recruiting.
  f.rig.script.screen("res_u", {{"消耗 钻石", 0.5, 0.5}, {"确定", 0.5, 0.8}, {"点击空白处继续", 0.5, 0.9}});
  f.rig.script.on_key("res_u", "esc", "r01");
  f.rig.script.on_tap("res_u", ChoreRig::near({0.5, 0.8}), "spent");
  f.rig.script.on_tap("res_u", ChoreRig::near(RESULT_PROMPT), "spent");
  f.rig.script.screen("spent", {{"钻石 -300", 0.5, 0.5}});
  const auto r = f.run();
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(f.rig.taps_near({0.5, 0.8}), 0);
  const auto h = f.rig.script.history();
  EXPECT_EQ(std::count(h.begin(), h.end(), "spent"), 0);
  EXPECT_EQ(std::count(h.begin(), h.end(), "res_l"), 1);
  const auto keys = f.rig.ch().keys();
  EXPECT_GE(std::count(keys.begin(), keys.end(), "esc"), 1);
}

TEST(RecruitFree, ASpendBoxWithCancelIsCancelledNeverConfirmed) {
  RecruitFlow f;
  f.rig.script.screen("res_u", {{"消耗 钻石 x300", 0.5, 0.45}, {"取消", 0.3, 0.6}, {"确定", 0.7, 0.6}});
  f.rig.script.on_tap("res_u", ChoreRig::near({0.3, 0.6}), "r01");
  f.rig.script.on_tap("res_u", ChoreRig::near({0.7, 0.6}), "spent");
  f.rig.script.screen("spent", {{"钻石 -300", 0.5, 0.5}});
  EXPECT_TRUE(f.run().ok);
  EXPECT_EQ(f.rig.taps_near({0.3, 0.6}), 1);
  EXPECT_EQ(f.rig.taps_near({0.7, 0.6}), 0);
  EXPECT_TRUE(f.rig.logged("发现「退出游戏」确认框，点「取消」"));
}

TEST(RecruitFree, AFailedTapStopsWhereTheGameStands) {
  struct Case {
    FracPoint failing;
    TaskResult want;
    std::string at;
  } cases[] = {
      {UPPER, {false, "免费招募点击失败或已停止"}, "r11"},
      {RESULT_PROMPT, {false, "招募结果弹窗关闭失败"}, "res_u"},
  };
  for (const auto& c : cases) {
    RecruitFlow f;
    auto flaky = std::make_shared<FlakyChannel>();
    flaky->fail_click = [&](FracPoint p) {
      return std::abs(p.x - c.failing.x) < 0.01 && std::abs(p.y - c.failing.y) < 0.01;
    };
    f.rig.use(flaky);
    EXPECT_EQ(f.run(), c.want);
    EXPECT_EQ(f.rig.script.current(), c.at);
  }
}

TEST(RecruitFree, TheHomeScreenDuringAClosePhaseEndsTheTapping) {
  RecruitFlow f;
  f.rig.script.on_tap("res_u", ChoreRig::near(RESULT_PROMPT), "home");
  f.rig.script.on_enter([&](const std::string& n) {
    if (n == "res_u") f.set_sidebar("05:00:00", "免费");
  });
  EXPECT_EQ(f.run(), (TaskResult{false, "免费招募点了 1 次，侧栏仍显示免费：史诗招募"}));
  EXPECT_EQ(f.rig.taps_near(LOWER), 0);
  // Nothing is closed on the home screen.
  EXPECT_EQ(f.rig.taps_near(M::RECRUIT_BLANK), 0);
}

TEST(RecruitFree, AnUnknownLayerGetsTwoBlankTapsThenTheBackKeyUntilThePassesEnd) {
  RecruitFlow f;
  // Each back key shows the same layer again, until the fourth.
  const char* chain[] = {"res_u", "x2", "x3", "x4", "home"};
  for (int i = 0; i < 4; ++i) {
    f.rig.script.screen(chain[i], {{"恭喜获得", 0.5, 0.3}});
    f.rig.script.on_key(chain[i], "esc", chain[i + 1]);
  }
  f.rig.script.on_enter([&](const std::string& n) {
    if (n == "res_u") f.set_sidebar("05:00:00", "免费");
  });
  EXPECT_EQ(f.run(), (TaskResult{false, "免费招募点了 1 次，侧栏仍显示免费：史诗招募"}));
  // Ten passes: blank, blank, esc, three times over, and a last blank.
  EXPECT_EQ(f.rig.taps_near(M::RECRUIT_BLANK), 7);
  EXPECT_EQ(f.rig.taps_near(LOWER), 0);
}

TEST(RecruitFree, AFrameThatIsNotTheRecruitPageStopsWithoutGoingHome) {
  RecruitFlow f;
  // The page as the close phase reads it, then something else when the cycle reads.
  testkit::Screen odd;
  odd.name = "r01";
  odd.reads = {recruit_page(false, true), {{"英雄", 0.5, 0.1}}};
  f.rig.script.screen(odd);
  EXPECT_EQ(f.run(), (TaskResult{false, "招募页面未确认，停止点击"}));
  EXPECT_EQ(f.rig.script.current(), "r01");
  EXPECT_EQ(f.rig.taps_near(LOWER), 0);
}

TEST(RecruitFree, NoRecruitPageGoesHome) {
  RecruitFlow f;
  f.rig.script.screen("r11", {{"英雄", 0.5, 0.1}});
  EXPECT_EQ(f.run(), (TaskResult{false, "未确认英雄招募页"}));
  EXPECT_EQ(f.rig.taps_near(UPPER), 0);
  EXPECT_EQ(f.rig.script.current(), "home");
}

TEST(RecruitDismissAction, RulesInOrder) {
  using D = M::RecruitDismiss;
  struct Case {
    OcrLines lines;
    int blank_tries;
    D want;
  } cases[] = {
      // A spend word anywhere wins over skip, prompt and confirm, even split over rows.
      {{{"跳过", 0.9, 0.1}, {"确定", 0.5, 0.8}, {"花", 0.3, 0.5}, {"费 10", 0.4, 0.5}}, 0, {"esc", std::nullopt}},
      {{{"钥匙 不足", 0.5, 0.5}, {"点击空白处", 0.5, 0.9}}, 0, {"esc", std::nullopt}},
      {{{"前往获取", 0.5, 0.5}}, 0, {"esc", std::nullopt}},
      {{{"消耗 10", 0.5, 0.5}, {"确定", 0.5, 0.8}}, 0, {"esc", std::nullopt}},
      {{{"购买", 0.5, 0.5}, {"确定", 0.5, 0.8}}, 0, {"esc", std::nullopt}},
      {{{"钻石不足", 0.5, 0.5}, {"确定", 0.5, 0.8}}, 0, {"esc", std::nullopt}},
      {{{"获取途径", 0.5, 0.5}, {"确定", 0.5, 0.8}}, 0, {"esc", std::nullopt}},
      // Skip: the whole text, or the animation words inside a longer one, within 0.06..0.96.
      {{{"点击屏幕继续", 0.5, 0.9}, {"跳 过", 0.9, 0.06}}, 0, {"click", FracPoint{0.9, 0.06}}},
      {{{"跳过动画>>", 0.9, 0.5}}, 0, {"click", FracPoint{0.9, 0.5}}},
      {{{"跳过", 0.9, 0.05}, {"跳过了", 0.9, 0.5}}, 0, {"click", M::RECRUIT_BLANK}},
      // Prompt at 0.65 and below.
      {{{"点击任意位置", 0.5, 0.64}, {"点击任意位置", 0.5, 0.65}}, 0, {"click", FracPoint{0.5, 0.65}}},
      // Confirm: the whole word, inside its box.
      {{{"确定", 0.95, 0.8}, {"确定!", 0.5, 0.8}, {"确认", 0.08, 0.96}}, 0, {"click", FracPoint{0.08, 0.96}}},
      {{{"确定", 0.5, 0.67}}, 1, {"click", M::RECRUIT_BLANK}},
      {{{"确定", 0.5, 0.67}}, 2, {"esc", std::nullopt}},
      // A box with cancel and confirm is answered by its cancel, before any spend word.
      {{{"消耗 钻石", 0.5, 0.5}, {"取消", 0.3, 0.6}, {"确定", 0.7, 0.6}}, 0, {"exit_confirm", std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(M::_recruit_dismiss_action(c.lines, c.blank_tries), c.want) << c.lines[0].text;
}

TEST(RecruitCheckSidebar, EntriesAreNamedAndOnlyTheTownListCounts) {
  BoroughRig rig;
  SidebarModel m;
  m.pages["town"] = {{{"建筑队列", 0.09, 0.26},
                      {"英雄招募", 0.3, 0.3},
                      {"免费", 0.3, 0.32},
                      {"史诗招募", 0.3, 0.4},
                      {"免费 00:10:00", 0.3, 0.42},
                      {"高级招募", 0.3, 0.5},
                      {"待命", 0.3, 0.52},
                      {"高级招募", 0.3, 0.6},
                      {"00:00:00 免费", 0.3, 0.62}}};
  m.wild = {{"行军队列 0/3", 0.09, 0.25}, {"史诗招募", 0.3, 0.3}, {"免费", 0.3, 0.32}};
  m.install(rig.script);
  rig.script.start("home");
  const auto r = rig.b->_recruit_check_sidebar(0);
  // The one by its group and name; a countdown of 0 is no countdown; the
  // waiting entry counts neither way; the wild list never counts.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message.rfind("免费招募点了 0 次，侧栏仍显示免费：", 0), 0u) << r.message;
  EXPECT_TRUE(common::contains(r.message, "英雄招募、高级招募")) << r.message;
  EXPECT_FALSE(common::contains(r.message, "史诗招募")) << r.message;
  EXPECT_FALSE(common::contains(r.message, "高级招募、高级招募")) << r.message;
  ASSERT_TRUE(rig.reported("recruit_timers"));
  EXPECT_EQ(rig.progress.back()["recruit_timers"].size(), 1u);
}

TEST(RecruitCheckSidebar, TheLaterCountdownOfOneNameWinsAndKeepsItsPlace) {
  BoroughRig rig;
  SidebarModel m;
  m.pages["town"] = {{{"建筑队列", 0.09, 0.26},
                      {"高级招募", 0.3, 0.3},
                      {"00:10:00", 0.3, 0.32},
                      {"史诗招募", 0.3, 0.4},
                      {"00:20:00", 0.3, 0.42},
                      {"限时高级招募", 0.3, 0.5},
                      {"02:00:00", 0.3, 0.52}}};
  m.wild = {{"行军队列 0/3", 0.09, 0.25}};
  m.install(rig.script);
  rig.script.start("home");
  const double now = common::now();
  const auto r = rig.b->_recruit_check_sidebar(2);
  ASSERT_TRUE(rig.reported("recruit_timers"));
  const auto t = rig.progress.back()["recruit_timers"];
  EXPECT_NEAR(t.value("高级招募", 0.0), now + 7200, 60);
  EXPECT_EQ(r, (TaskResult{true, "免费招募完成，共 2 次；不使用钥匙或钻石；闹钟：高级招募 " +
                                     hm(t.value("高级招募", 0.0)) + "、史诗招募 " + hm(t.value("史诗招募", 0.0))}));
}

TEST(RecruitCheckSidebar, NoRecruitEntryIsDoneWithoutAlarms) {
  BoroughRig rig;
  SidebarModel m;
  m.pages["town"] = {{{"建筑队列", 0.09, 0.26}, {"兵营", 0.3, 0.3}, {"空闲", 0.3, 0.32}}};
  m.wild = {{"行军队列 0/3", 0.09, 0.25}};
  m.install(rig.script);
  rig.script.start("home");
  EXPECT_EQ(rig.b->_recruit_check_sidebar(0), (TaskResult{true, "免费招募完成，共 0 次；不使用钥匙或钻石"}));
  EXPECT_FALSE(rig.reported("recruit_timers"));
}

}  // namespace
}  // namespace borough_chores::test
