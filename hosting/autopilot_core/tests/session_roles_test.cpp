#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include <opencv2/imgproc.hpp>

#include "autopilot/recognition.h"
#include "common/text.h"
#include "role_builder.h"
#include "session_rig.h"

namespace common {
void PrintTo(const TaskResult& r, std::ostream* os) { *os << "(" << r.ok << ", " << r.message << ")"; }
}  // namespace common

namespace autopilot::test {
namespace {

using testkit::InputEvent;

struct Card {
  std::string name;
  double y;
  std::string power;
};

// One role manager screen: title, optional kingdom header at the top, cards.
common::OcrLines roles_screen(const std::vector<Card>& cards, const std::string& header = "",
                              const std::vector<std::pair<std::string, double>>& headers = {}) {
  common::OcrLines l = {{"角色管理", 0.5, 0.05}, {"建立新角色", 0.5, 0.95}};
  if (!header.empty()) l.push_back({"王国：#" + header, 0.5, 0.21});
  for (const auto& [k, y] : headers) l.push_back({"王国：#" + k, 0.5, y});
  for (const auto& c : cards) {
    l.push_back({c.name, 0.4, c.y});
    l.push_back({"大熔炉 25", 0.4, c.y + 0.03});
    l.push_back({c.power, 0.75, c.y + 0.05});
  }
  return l;
}

// Paints the band of the logged-in card orange.
testkit::Painter current_at(double y) {
  return [y](common::Frame& f) {
    const int top = static_cast<int>((y - 0.02) * f.rows), bottom = static_cast<int>((y + 0.04) * f.rows);
    cv::rectangle(f, cv::Point(0, top), cv::Point(f.cols - 1, bottom), cv::Scalar(0, 165, 255), cv::FILLED);
  };
}

common::OcrLines profile(const std::string& name, const std::string& kingdom, const std::string& power,
                         const std::string& account = "12345678") {
  common::OcrLines l = {
      {"领主档案", 0.5, 0.05}, {name, 0.5, 0.3}, {"所在王国：" + kingdom, 0.5, 0.42}, {power, 0.3, 0.75}};
  if (!account.empty()) l.push_back({"账号：" + account, 0.5, 0.36});
  return l;
}

const common::OcrLines DIALOG = {{"登录该角色", 0.5, 0.45}, {"取消", 0.31, 0.62}, {"确定", 0.69, 0.62}};
const common::OcrLines SETTINGS = {{"设置", 0.5, 0.05}, {"角色管理", 0.3, 0.285}};

constexpr common::FracRegion AVATAR{0.03, 0.0, 0.1, 0.07};
constexpr common::FracRegion SETTINGS_BTN{0.83, 0.93, 0.9, 0.99};
constexpr common::FracRegion MANAGER_BTN{0.27, 0.26, 0.33, 0.31};
constexpr common::FracRegion CONFIRM{0.66, 0.6, 0.72, 0.64};

common::FracRegion card_at(double x, double y) { return {x - 0.03, y - 0.015, x + 0.03, y + 0.015}; }

// The way from home to the role manager, the way back, and the login of the
// role `who` (its own home and profile).
struct RolesRig : SessionRig {
  explicit RolesRig(const common::OcrLines& first_profile, std::shared_ptr<testkit::ScriptedChannel> channel = {})
      : SessionRig(std::move(channel)) {
    script.screen("home", home_rows());
    script.screen("profile", first_profile);
    script.screen("settings", SETTINGS);
    script.screen("dialog", DIALOG);
    script.screen("loading", {{"加载中", 0.5, 0.5}});
    script.on_tap("home", AVATAR, "profile");
    script.on_key("profile", "esc", "home");
    script.on_tap("profile", SETTINGS_BTN, "settings");
    script.on_key("settings", "esc", "profile");
    script.on_tap("settings", MANAGER_BTN, "r0");
    script.on_tap("dialog", CONFIRM, "loading");
    script.start("home");
  }
  // Screens r0.. of the list; swipes move between neighbours; esc leaves.
  void list(const std::vector<common::OcrLines>& screens, int current_screen = -1, double current_y = 0.0) {
    for (std::size_t i = 0; i < screens.size(); ++i) {
      const std::string n = "r" + std::to_string(i);
      testkit::Painter paint = static_cast<int>(i) == current_screen ? current_at(current_y) : testkit::Painter{};
      script.screen(n, screens[i], paint);
      script.on_key(n, "esc", "settings");
      if (i + 1 < screens.size()) {
        script.on_swipe(n, "r" + std::to_string(i + 1), true);
        script.on_swipe("r" + std::to_string(i + 1), n, false);
      }
    }
  }
  // After the login: the new role's home and profile.
  void login_lands(const common::OcrLines& new_profile) {
    script.screen("home2", home_rows());
    script.screen("profile2", new_profile);
    script.after("loading", 2.0, "home2");
    script.on_tap("home2", AVATAR, "profile2");
    script.on_key("profile2", "esc", "home2");
  }
  int swipes(bool down) const {
    int n = 0;
    for (const auto& e : script.channel()->events()) {
      if (e.kind != InputEvent::Kind::Swipe && e.kind != InputEvent::Kind::SwipePath) continue;
      const double from = e.kind == InputEvent::Kind::Swipe ? e.point.y : e.path.front().y;
      const double to = e.kind == InputEvent::Kind::Swipe ? e.to.y : e.path.back().y;
      if ((to < from) == down) ++n;
    }
    return n;
  }
  ~RolesRig() {
    if (::testing::Test::HasFailure())
      for (const auto& l : logs) std::cerr << "  log: " << l << "\n";
  }
  bool entered(const std::string& name) const {
    for (const auto& h : script.history())
      if (h == name) return true;
    return false;
  }
};

RoleTarget target(const std::string& name, const std::string& kingdom, const std::string& power) {
  RoleTarget t;
  t.name = name;
  t.kingdom = kingdom;
  t.power = power;
  return t;
}

// ---- the scan -------------------------------------------------------------------

TEST(ScanRoles, ReadsDownAndBackAndTiesTheProfileToTheCurrentCard) {
  RolesRig rig(profile("[AB]小号乙乙", "812", "1000.0万"));
  rig.list({roles_screen({{"大号甲甲", 0.3, "100,000,000"}, {"[AB]小号乙乙", 0.45, "100,000,000"}}, "812"),
            roles_screen({{"[AB]小号乙乙", 0.25, "100000000"}, {"丙丙丙丙", 0.5, "7,700,000"}}, "", {{"825", 0.4}}),
            roles_screen({{"丙丙丙丙", 0.5, "7,700,000"}}, "825")},
           0, 0.45);
  auto scan = rig.s->scan_roles();
  ASSERT_TRUE(scan.ok) << scan.message;
  EXPECT_EQ(scan.message, "扫描到 3 个角色");
  ASSERT_EQ(scan.roles.size(), 3u);
  // Equal powers of two names stay two roles.
  EXPECT_EQ(scan.roles[0].name, "大号甲甲");
  EXPECT_EQ(scan.roles[0].current, false);
  EXPECT_FALSE(scan.roles[0].account.has_value());
  EXPECT_EQ(scan.roles[1].name, "[AB]小号乙乙");
  EXPECT_EQ(scan.roles[1].kingdom, "812");
  EXPECT_EQ(scan.roles[1].power, "100,000,000");
  EXPECT_EQ(scan.roles[1].current, true);
  EXPECT_EQ(scan.roles[1].account, "12345678");
  EXPECT_EQ(scan.roles[2].kingdom, "825");
  for (const auto& r : scan.roles) EXPECT_FALSE(r.x || r.y);
  EXPECT_EQ(rig.swipes(true), 2);
  EXPECT_EQ(rig.swipes(false), 2);
  EXPECT_EQ(rig.script.current(), "home");
  const std::string digest =
      " 识别 2 个角色，原始文字：角色管理@0.05 | 王国：#812@0.21 | 大号甲甲@0.30 | 大熔炉25@0.33 | "
      "100,000,000@0.35 | [AB]小号乙乙@0.45 | 大熔炉25@0.48 | 100,000,000@0.50 | 建立新角色@0.95";
  EXPECT_TRUE(rig.logged("多号：角色管理第1屏" + digest));
  EXPECT_TRUE(rig.logged("多号：角色管理第102屏" + digest));
}

TEST(ScanRoles, EmptyListFallsBackToTheProfileAndAPopupIsSkipped) {
  RolesRig rig(profile("孤单的人", "812", "1000.0万"));
  rig.list({{{"角色管理", 0.5, 0.05}, {"建立新角色", 0.5, 0.95}}, {{"限时礼包", 0.5, 0.5}, {"￥6", 0.5, 0.6}}});
  auto scan = rig.s->scan_roles();
  ASSERT_TRUE(scan.ok);
  EXPECT_EQ(scan.message, "扫描到 1 个角色");
  ASSERT_EQ(scan.roles.size(), 1u);
  EXPECT_EQ(scan.roles[0].name, "孤单的人");
  EXPECT_EQ(scan.roles[0].kingdom, "812");
  EXPECT_EQ(scan.roles[0].power, "1000.0万");
  EXPECT_EQ(scan.roles[0].account, "12345678");
  EXPECT_EQ(scan.roles[0].current, true);
  EXPECT_TRUE(rig.logged("多号：角色管理第2屏已不在角色管理页，跳过本屏解析"));
  EXPECT_TRUE(rig.logged("角色管理页未识别到列表，已按领主档案记录当前角色"));
}

TEST(ScanRoles, NoRoleManagerIsAFailure) {
  RolesRig rig(profile("孤单的人", "812", "1000.0万"));
  rig.script.screen("r0", {{"网络异常", 0.5, 0.5}});  // the entry leads nowhere
  auto scan = rig.s->scan_roles();
  EXPECT_FALSE(scan.ok);
  EXPECT_EQ(scan.message, "没进入角色管理页");
  EXPECT_TRUE(scan.roles.empty());
}

TEST(RolesCheck, ProfilePageHandsTheRolesOver) {
  RolesRig rig(profile("[AB]小号乙乙", "812", "1000.0万"));
  rig.list({roles_screen({{"大号甲甲", 0.3, "100,000,000"}, {"小号乙乙", 0.45, "5,000,000"}}, "812")});
  RoleList handed;
  rig.s->on_roles = [&](const RoleList& r) { handed = r; };
  rig.s->options.check_roles = true;
  ASSERT_TRUE(rig.s->read_profile());
  EXPECT_EQ(handed.size(), 2u);
  EXPECT_TRUE(rig.logged("多号：同账号共 2 个角色：大号甲甲(王国812)、小号乙乙(王国812)"));
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(RolesCheck, ARoleReadWithoutItsKingdomIsListedWithAnEmptyOne) {
  RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
  // The second screen shows no kingdom header above its card.
  rig.list({roles_screen({{"大号甲甲", 0.3, "100,000,000"}}, "812"), roles_screen({{"小号乙乙", 0.5, "5,000,000"}})});
  RoleList handed;
  int calls = 0;
  rig.s->on_roles = [&](const RoleList& r) {
    handed = r;
    ++calls;
  };
  rig.s->options.check_roles = true;
  ASSERT_TRUE(rig.s->read_profile());
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[0].name, "大号甲甲");
  EXPECT_EQ(handed[1].name, "小号乙乙");
  EXPECT_TRUE(rig.logged("多号：同账号共 2 个角色：大号甲甲(王国812)、小号乙乙(王国)"));
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(RolesCheck, NoRoleManagerCostsOneLineAndTheProfileStillComesBack) {
  RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
  rig.script.screen("r0", {{"网络异常", 0.5, 0.5}});  // the entry leads nowhere
  rig.script.on_key("r0", "esc", "settings");
  int calls = 0;
  rig.s->on_roles = [&](const RoleList&) { ++calls; };
  rig.s->options.check_roles = true;
  const auto reading = rig.s->read_profile();
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->name, "大号甲甲");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(std::count(rig.logs.begin(), rig.logs.end(), "多号：没进入角色管理页，跳过角色检查"), 1);
  EXPECT_EQ(rig.script.current(), "home");
}

// The stopped session refuses the settings tap: a tap not carried out, which
// the check logs as its failure and skips.
TEST(RolesCheck, AStoppedSessionLogsTheRefusedTapAsTheChecksFailure) {
  RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
  rig.s->stop();
  EXPECT_NO_THROW(rig.s->_scan_roles_from_profile({{"领主档案", 0.5, 0.1}}));
  EXPECT_EQ(
      std::count(rig.logs.begin(), rig.logs.end(),
                 "多号：角色检查失败，已跳过：领主档案「设置」点击未执行：请检查模拟器前台激活、窗口可见性及权限级别"),
      1);
  EXPECT_TRUE(rig.ch().events().empty());
}

// ---- the switch ------------------------------------------------------------------

TEST(SwitchRole, FoundByNameOnALaterScreen) {
  RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
  rig.list(
      {roles_screen({{"大号甲甲", 0.3, "100,000,000"}}, "812"), roles_screen({{"丙丙丙丙", 0.6, "7,700,000"}}, "825")},
      0, 0.3);
  rig.script.on_tap("r1", card_at(0.45, 0.6), "dialog");
  rig.login_lands(profile("丙丙丙丙", "825", "770.0万"));
  auto r = rig.s->switch_role(target("丙丙丙丙", "825", "7,700,000"));
  EXPECT_EQ(r, (common::TaskResult{true, "已切换到「丙丙丙丙」，核对通过"}));
  EXPECT_EQ(rig.s->result.verified_name, "丙丙丙丙");
  ASSERT_TRUE(rig.s->result.verified_profile);
  EXPECT_EQ(rig.s->result.verified_profile->kingdom, "825");
  EXPECT_EQ(rig.swipes(true), 1);
  EXPECT_TRUE(rig.logged("角色核对通过（名字一致）：当前登录「丙丙丙丙」，王国825，账号ID 12345678"));
}

TEST(SwitchRole, AlreadyOnlineStopsAtTheProfile) {
  RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
  int reports = 0;
  rig.s->on_profile = [&](const ProfileRecord&) { ++reports; };
  auto r = rig.s->switch_role(target("大号甲甲", "812", "100,000,000"));
  EXPECT_EQ(r, (common::TaskResult{true, "「大号甲甲」已是当前角色，核对通过"}));
  EXPECT_FALSE(rig.entered("settings"));
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(rig.s->result.verified_name, "大号甲甲");
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(SwitchRole, CurrentCardIsVerifiedNotTapped) {
  RolesRig rig(profile("大号甲甲", "812", "10000.0万", "99999"));
  rig.list({roles_screen({{"大号甲甲", 0.3, "100,000,000"}}, "812")}, 0, 0.3);
  RoleTarget t = target("大号甲甲", "812", "100,000,000");
  t.account = "12345678";
  auto r = rig.s->switch_role(t);
  EXPECT_EQ(r, (common::TaskResult{false, "角色核对不符：账号ID不符（记录12345678，当前99999）"}));
  EXPECT_FALSE(rig.entered("dialog"));
}

TEST(SwitchRole, NoLoginDialogAfterARetryTap) {
  RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
  rig.list({roles_screen({{"大号甲甲", 0.3, "100,000,000"}, {"小号乙乙", 0.5, "5,000,000"}}, "812")}, 0, 0.3);
  auto r = rig.s->switch_role(target("小号乙乙", "812", "5,000,000"));
  EXPECT_EQ(r, (common::TaskResult{false, "没出现「登录该角色」确认框"}));
  int card_taps = 0;
  for (const auto& c : rig.ch().clicks())
    if (std::abs(c.y - 0.5) < 0.02) ++card_taps;
  EXPECT_EQ(card_taps, 2);
}

// Six screens, one card each; the target was renamed and its card is on the fourth.
std::vector<common::OcrLines> six_screens(const std::string& third_rival_power = "1,000,000") {
  return {roles_screen({{"一号角色", 0.5, "900,000,000"}}, "812"),
          roles_screen({{"二号角色", 0.5, "800,000,000"}}, "812"),
          roles_screen({{"三号角色", 0.5, third_rival_power}}, "812"),
          roles_screen({{"改后称呼", 0.5, "19,500,000"}}, "812"),
          roles_screen({{"五号角色", 0.5, "500,000,000"}}, "812"),
          roles_screen({{"六号角色", 0.5, "400,000,000"}}, "812")};
}

TEST(SwitchRole, RenamedCardFoundByPowerAfterAFullBackwardScanIsReadAgainBeforeTheTap) {
  RolesRig rig(profile("一号角色", "812", "90000.0万"));
  rig.list(six_screens(), 0, 0.5);
  rig.script.on_tap("r3", card_at(0.45, 0.5), "dialog");
  rig.login_lands(profile("改后称呼", "812", "1950.0万"));
  auto r = rig.s->switch_role(target("原来的号", "812", "19,000,000"));
  EXPECT_EQ(r, (common::TaskResult{true, "已切换到「原来的号」，核对通过"}));
  EXPECT_EQ(rig.swipes(true), 5 + 3);
  EXPECT_EQ(rig.swipes(false), 5);
  EXPECT_TRUE(rig.logged("角色列表里没有「原来的号」，同区服战力相近的是「改后称呼」，按改名处理"));
  EXPECT_TRUE(rig.logged(
      "角色核对通过（名字不同但区服、战力一致，按改名处理）：当前登录「改后称呼」，王国812，账号ID 12345678"));
}

// Refuses one swipe, given by its number from 1; the list does not move.
class OneSwipeRefused : public testkit::ScriptedChannel {
 public:
  explicit OneSwipeRefused(int which) : which_(which) {}
  bool swipe(common::FracPoint from, common::FracPoint to, double duration, int steps) override {
    return ++count_ == which_ ? false : ScriptedChannel::swipe(from, to, duration, steps);
  }
  bool swipe_path(const std::vector<common::FracPoint>& path, double duration) override {
    return ++count_ == which_ ? false : ScriptedChannel::swipe_path(path, duration);
  }

 private:
  int which_;
  int count_ = 0;
};

TEST(SwitchRole, RenamedCardFoundByPowerWhileTheListStandsBelowItIsScrolledBackTo) {
  // The first swipe of the way back is refused: the list stays on the last
  // screen, two below the renamed card's.
  RolesRig rig(profile("一号角色", "812", "90000.0万"), std::make_shared<OneSwipeRefused>(6));
  rig.list(six_screens(), 0, 0.5);
  rig.script.on_tap("r3", card_at(0.45, 0.5), "dialog");
  rig.login_lands(profile("改后称呼", "812", "1950.0万"));
  auto r = rig.s->switch_role(target("原来的号", "812", "19,000,000"));
  EXPECT_EQ(r, (common::TaskResult{true, "已切换到「原来的号」，核对通过"}));
  EXPECT_EQ(rig.swipes(true), 5);
  EXPECT_EQ(rig.swipes(false), 2);
  EXPECT_TRUE(rig.logged("角色列表里没有「原来的号」，同区服战力相近的是「改后称呼」，按改名处理"));
}

TEST(SwitchRole, TheRenameIsTheCardNearestInPowerWhenTwoAreInTheBand) {
  RolesRig rig(profile("一号角色", "812", "90000.0万"));
  rig.list(six_screens("18,000,000"), 0, 0.5);
  rig.script.on_tap("r3", card_at(0.45, 0.5), "dialog");
  rig.login_lands(profile("改后称呼", "812", "1950.0万"));
  auto r = rig.s->switch_role(target("原来的号", "812", "19,000,000"));
  EXPECT_EQ(r, (common::TaskResult{true, "已切换到「原来的号」，核对通过"}));
  EXPECT_TRUE(rig.entered("dialog"));
  EXPECT_TRUE(rig.logged("角色列表里没有「原来的号」，同区服战力相近的是「改后称呼」，按改名处理"));
}

TEST(SwitchRole, NotFoundNamesTheTarget) {
  RolesRig rig(profile("一号角色", "812", "90000.0万"));
  rig.list(six_screens(), 0, 0.5);
  RoleTarget t = target("谁也不是", "", "19,000,000");
  auto r = rig.s->switch_role(t);
  EXPECT_EQ(r, (common::TaskResult{false, "角色列表里没找到「谁也不是」(王国?)"}));
  EXPECT_EQ(rig.swipes(true), 5);
  EXPECT_EQ(rig.swipes(false), 5);
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(SwitchRole, WrongRoleAfterLoginIsRejectedAsAnotherRoleOfTheWindow) {
  RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
  rig.list(
      {roles_screen({{"大号甲甲", 0.3, "100,000,000"}, {"小号乙乙", 0.45, "5,000,000"}, {"小号丙丙", 0.6, "5,100,000"}},
                    "812")},
      0, 0.3);
  // The tap on 小号乙乙 logs in its neighbour.
  rig.script.on_tap("r0", card_at(0.45, 0.45), "dialog");
  rig.login_lands(profile("小号丙丙", "812", "510.0万"));
  RoleTarget t = target("小号乙乙", "812", "5,000,000");
  t.other_roles = {role("大号甲甲", "812", "100,000,000"), role("小号丙丙", "812", "5,100,000")};
  auto r = rig.s->switch_role(t);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "角色核对不符：当前档案属于同窗口的另一个角色");
  EXPECT_EQ(rig.s->result.verified_name, "小号丙丙");
}

// ---- the verification -------------------------------------------------------------

TEST(VerifyRole, ThreeProfileReadsTwoSecondsApartThenItGivesUp) {
  RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
  rig.script.screen("blank", {{"加载中", 0.5, 0.5}});
  rig.script.screen("home0", home_rows());
  rig.script.on_tap("home0", AVATAR, "blank");
  rig.script.on_key("blank", "esc", "home0");
  rig.script.start("home0");
  const double t0 = rig.clock->monotonic();
  // When each retry was said, and how many inputs had gone out by then.
  std::vector<std::pair<double, std::size_t>> retries;
  rig.s->log = [&, forward = rig.s->log](const std::string& m) {
    if (m.find("次没打开领主档案") != std::string::npos)
      retries.emplace_back(rig.clock->monotonic(), rig.ch().events().size());
    forward(m);
  };
  auto r = rig.s->_verify_role(target("大号甲甲", "812", ""));
  EXPECT_EQ(r, (common::TaskResult{false, "读不到领主档案，无法确认当前是哪个角色"}));
  for (int attempt = 1; attempt <= 3; ++attempt)
    EXPECT_TRUE(rig.logged("核对角色：第" + std::to_string(attempt) + "次没打开领主档案，等一会儿重试")) << attempt;
  EXPECT_FALSE(rig.logged("核对角色：第4次没打开领主档案，等一会儿重试"));
  int taps = 0;
  for (const auto& p : rig.ch().clicks())
    if (AVATAR.contains(p)) ++taps;
  EXPECT_EQ(taps, 3);
  EXPECT_GE(rig.clock->monotonic() - t0, 3 * 2.0);
  // Two seconds of quiet (give or take the human jitter of a fifth) after
  // each failed read, then the way home and the next read. Waits run in
  // 50 ms steps and the next tap keeps its own short human pause (up to two
  // steps), so the quiet may overrun the jitter by three steps.
  const auto events = rig.ch().events();
  ASSERT_EQ(retries.size(), 3u);
  for (std::size_t i = 0; i + 1 < retries.size(); ++i) {
    const auto [at, sent] = retries[i];
    ASSERT_LT(sent, events.size());
    EXPECT_GE(events[sent].time - at, 2.0 * 0.8) << i;
    EXPECT_LE(events[sent].time - at, 2.0 * 1.2 + 3 * 0.05 + 1e-9) << i;
  }
  EXPECT_GE(rig.clock->monotonic() - retries.back().first, 2.0 * 0.8);
}

// A target that records neither a name nor an account ID passes without a
// comparison and without a line; the reading stays on the session.
TEST(VerifyRole, RetriesTheProfileAndPassesATargetWithNothingToCompare) {
  {
    RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
    rig.script.screen("blank", {{"加载中", 0.5, 0.5}});
    rig.script.screen("home0", home_rows());
    rig.script.on_tap("home0", AVATAR, "blank");
    rig.script.on_key("blank", "esc", "home");
    rig.script.start("home0");
    auto r = rig.s->_verify_role(target("[X]大号甲甲", "", ""));
    EXPECT_EQ(r, (common::TaskResult{true, ""}));
    EXPECT_TRUE(rig.logged("核对角色：第1次没打开领主档案，等一会儿重试"));
    EXPECT_FALSE(rig.logged("核对角色：第2次没打开领主档案，等一会儿重试"));
  }
  {
    RolesRig rig(profile("大号甲甲", "", "10000.0万"));
    auto r = rig.s->_verify_role(RoleTarget{});
    EXPECT_EQ(r, (common::TaskResult{true, ""}));
    EXPECT_FALSE(rig.logged("角色核对通过（"));
    EXPECT_EQ(rig.s->result.verified_name, "大号甲甲");
    ASSERT_TRUE(rig.s->result.verified_profile);
    EXPECT_EQ(rig.s->result.verified_profile->account, "12345678");
    EXPECT_EQ(rig.s->_verify_role(target("", "", "")), (common::TaskResult{true, ""})) << "empty texts: nothing either";
  }
  {
    RolesRig rig(profile("大号甲甲", "", "10000.0万"));
    auto r = rig.s->_verify_role(target("大号甲", "", ""));
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(rig.logged("角色核对通过（名字一致）：当前登录「大号甲甲」，王国未读到，账号ID 12345678"));
  }
}

}  // namespace
}  // namespace autopilot::test

namespace autopilot::test {
namespace {

TEST(CurrentCard, OrangeShareMustExceedTheThreshold) {
  SessionRig rig;
  EXPECT_FALSE(rig.s->_is_current_card(0.5));  // nothing read yet
  // A card at y 0.5 of a 2000-row frame: the band is rows 950..1089 (140 rows).
  auto frame_with = [](int orange_rows) {
    common::Frame f(2000, 200, CV_8UC3, cv::Scalar(40, 40, 40));
    f(cv::Range(950, 950 + orange_rows), cv::Range::all()).setTo(cv::Scalar(0, 165, 255));
    return f;
  };
  rig.s->_last_frame = frame_with(49);  // exactly 0.35 of the band
  EXPECT_FALSE(rig.s->_is_current_card(0.5));
  rig.s->_last_frame = frame_with(50);
  EXPECT_TRUE(rig.s->_is_current_card(0.5));
  // Near the top edge the band starts at the first row.
  common::Frame top(2000, 200, CV_8UC3, cv::Scalar(40, 40, 40));
  top(cv::Range(0, 100), cv::Range::all()).setTo(cv::Scalar(0, 165, 255));
  rig.s->_last_frame = top;
  EXPECT_TRUE(rig.s->_is_current_card(0.01));
}

}  // namespace
}  // namespace autopilot::test

namespace autopilot::test {
namespace {

TEST(BackToCard, NoStepsGivesTheCardAsRead) {
  RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
  RoleRecord card;
  card.name = "记下的";
  card.kingdom = "812";
  card.power = "1,000,000";
  card.y = 0.4;
  for (int steps : {0, -3}) {
    auto got = rig.s->_back_to_card(card, steps);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, card);
  }
  EXPECT_TRUE(rig.ch().events().empty());
  EXPECT_EQ(rig.ch().grabs(), 0);
}

TEST(BackToCard, ScrollsBackAndFindsTheCardByPower) {
  RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
  // On r0 the header is off screen: its cards take the remembered kingdom;
  // two cards equally near in power give the upper one.
  rig.list({roles_screen({{"上面那个", 0.3, "1,100,000"}, {"下面那个", 0.5, "900,000"}}),
            roles_screen({{"别的", 0.5, "50,000,000"}}, "812"), roles_screen({{"更远", 0.5, "60,000,000"}}, "812")});
  rig.script.start("r2");
  RoleRecord card;
  card.kingdom = "812";
  card.power = "1,000,000";
  auto got = rig.s->_back_to_card(card, 2);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->name, "上面那个");
  EXPECT_EQ(got->kingdom, "812");
  EXPECT_EQ(got->y, 0.3);
  EXPECT_EQ(rig.swipes(false), 2);
  EXPECT_TRUE(rig.logs.back().rfind("多号：角色管理第201屏", 0) == 0);

  // The second swipe is not carried out: no value and no read.
  RolesRig failing(profile("大号甲甲", "812", "10000.0万"));
  failing.list({roles_screen({{"上面那个", 0.3, "1,100,000"}}), roles_screen({{"别的", 0.5, "50,000,000"}}, "812"),
                roles_screen({{"更远", 0.5, "60,000,000"}}, "812")});
  failing.script.start("r2");
  failing.script.on_enter([&](const std::string& name) {
    if (name == "r1") failing.ch().set_fail_inputs(true);
  });
  const int reads = failing.script.ocr_calls();
  EXPECT_FALSE(failing.s->_back_to_card(card, 2));
  EXPECT_EQ(failing.script.ocr_calls(), reads);
}

TEST(FinishLogin, HomeSkipButtonAndTimeout) {
  {
    RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
    EXPECT_TRUE(rig.s->_finish_login());
    EXPECT_TRUE(rig.ch().clicks().empty());
  }
  {
    // The skip button stays: three taps, then popups are dismissed.
    RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
    rig.script.screen("anim", {{"跳过切换动画", 0.5, 0.94}});
    rig.script.on_key("anim", "esc", "home");
    rig.script.start("anim");
    EXPECT_TRUE(rig.s->_finish_login());
    int skips = 0;
    for (const auto& l : rig.logs) skips += l == "登录后：点击「跳过切换动画」";
    EXPECT_EQ(skips, 3);
  }
  {
    RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
    rig.script.screen("stuck", {{"服务器维护中", 0.5, 0.5}});
    rig.script.start("stuck");
    const double start = common::monotonic();
    EXPECT_FALSE(rig.s->_finish_login());
    // Ninety seconds from the call, the first wait included; a pass that
    // began before the deadline runs to its end.
    EXPECT_GE(common::monotonic() - start, 90.0);
    EXPECT_LT(common::monotonic() - start, 90.0 + 30.0);
  }
}

}  // namespace
}  // namespace autopilot::test

namespace autopilot::test {
namespace {

int taps_in(RolesRig& rig, const common::FracRegion& region) {
  int n = 0;
  for (const auto& p : rig.ch().clicks()) n += region.contains(p) ? 1 : 0;
  return n;
}

// Every swipe went from `from` to `to` (give or take the human jitter) in
// `steps` steps over about `seconds`.
void expect_swipes(RolesRig& rig, common::FracPoint from, common::FracPoint to, int steps, double seconds) {
  auto near = [](common::FracPoint a, common::FracPoint b) {
    return std::abs(a.x - b.x) <= 0.004 && std::abs(a.y - b.y) <= 0.004;
  };
  for (const auto& e : rig.ch().events()) {
    if (e.kind != InputEvent::Kind::SwipePath) continue;
    const bool forward = near(e.path.front(), from) && near(e.path.back(), to);
    const bool back = near(e.path.front(), to) && near(e.path.back(), from);
    EXPECT_TRUE(forward || back) << e.path.front().y << " -> " << e.path.back().y;
    EXPECT_EQ(e.path.size(), static_cast<std::size_t>(steps + 1));
    EXPECT_GE(e.duration, seconds * 0.8 - 1e-9);
    EXPECT_LE(e.duration, seconds * 1.2 + 1e-9);
  }
}

// ---- the way to the role manager ---------------------------------------------------

TEST(OpenProfileForRoles, ThreeAttemptsThenNothing) {
  {
    RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
    auto lines = rig.s->_open_profile_for_roles();
    ASSERT_TRUE(lines);
    ASSERT_TRUE(rig.s->_scan_profile);
    EXPECT_EQ(rig.s->_scan_profile->name, "大号甲甲");
    EXPECT_EQ(taps_in(rig, AVATAR), 1);
    for (const auto& l : rig.logs) EXPECT_EQ(l.find("次未响应"), std::string::npos) << l;
  }
  {
    // The profile never shows: three taps, the two retry lines, no reading.
    RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
    rig.script.screen("blank", {{"加载中", 0.5, 0.5}});
    rig.script.screen("home0", home_rows());
    rig.script.on_tap("home0", AVATAR, "blank");
    rig.script.on_key("blank", "esc", "home0");
    rig.script.start("home0");
    rig.s->_scan_profile = ProfileRecord{};
    EXPECT_FALSE(rig.s->_open_profile_for_roles());
    EXPECT_FALSE(rig.s->_scan_profile);
    EXPECT_EQ(taps_in(rig, AVATAR), 3);
    EXPECT_TRUE(rig.logged("打开领主档案：第1次未响应，返回主界面后重试"));
    EXPECT_TRUE(rig.logged("打开领主档案：第2次未响应，返回主界面后重试"));
    EXPECT_FALSE(rig.logged("打开领主档案：第3次未响应，返回主界面后重试"));
  }
  {
    // Stopped during the first attempt: no second tap and no retry line.
    RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
    rig.script.screen("blank", {{"加载中", 0.5, 0.5}});
    rig.script.screen("home0", home_rows());
    rig.script.on_tap("home0", AVATAR, "blank");
    rig.script.start("home0");
    rig.script.on_enter([&](const std::string& name) {
      if (name == "blank") rig.s->stop();
    });
    EXPECT_FALSE(rig.s->_open_profile_for_roles());
    EXPECT_EQ(taps_in(rig, AVATAR), 1);
    EXPECT_FALSE(rig.logged("打开领主档案：第1次未响应，返回主界面后重试"));
  }
}

TEST(RoleManagerFromProfile, FixedPointsWhenTheTextsAreNotThere) {
  {
    // Lines of the role manager itself come back untouched, with no tap.
    RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
    const common::OcrLines page = roles_screen({{"大号甲甲", 0.3, "100,000,000"}}, "812");
    EXPECT_EQ(rig.s->role_manager_from_profile(page), page);
    EXPECT_TRUE(rig.ch().clicks().empty());
  }
  {
    // "设置" outside the lower-right corner is ignored; a settings page that
    // shows no "角色管理" text is tapped at the entry's fixed place.
    common::OcrLines shown = profile("大号甲甲", "812", "10000.0万");
    shown.push_back({"设置", 0.5, 0.5});
    RolesRig rig(shown);
    rig.script.screen("settings", {{"设置", 0.5, 0.05}, {"语言", 0.3, 0.4}});
    rig.list({roles_screen({{"大号甲甲", 0.3, "100,000,000"}}, "812")});
    rig.script.start("profile");
    auto page = rig.s->role_manager_from_profile(shown);
    ASSERT_TRUE(page);
    EXPECT_EQ(classify(*page), "role_manager");
    const auto clicks = rig.ch().clicks();
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_TRUE(SETTINGS_BTN.contains(clicks[0]));
    EXPECT_TRUE(MANAGER_BTN.contains(clicks[1]));
  }
}

TEST(RolePage, TheLogDigestKeepsTheFortyTopmostLines) {
  RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
  common::OcrLines many;
  for (int i = 59; i >= 0; --i) many.push_back({"行" + std::to_string(i), 0.5, i / 100.0});
  EXPECT_TRUE(rig.s->_role_page(many, 100).empty());
  std::vector<std::string> want;
  for (int i = 0; i < 40; ++i)
    want.push_back("行" + std::to_string(i) + "@0." + (i < 10 ? "0" : "") + std::to_string(i));
  EXPECT_EQ(rig.logs.back(), "多号：角色管理第101屏 识别 0 个角色，原始文字：" + common::join(want, " | "));
  rig.s->_role_page(std::nullopt, 0);
  EXPECT_EQ(rig.logs.back(), "多号：角色管理第1屏 识别 0 个角色，原始文字：");
}

// ---- the list scan -------------------------------------------------------------------

TEST(ReadRoleList, APopupOnTheFirstScreenIsSkippedAndTheListReadOn) {
  RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
  const common::OcrLines popup = {{"限时礼包", 0.5, 0.5}, {"￥6", 0.5, 0.6}};
  rig.script.screen("pop", popup);
  rig.script.screen("r1", roles_screen({{"大号甲甲", 0.3, "100,000,000"}}, "812"));
  rig.script.on_swipe("pop", "r1", true);
  rig.script.on_swipe("r1", "pop", false);
  rig.script.start("pop");
  const RoleList roles = rig.s->_read_role_list(popup);
  ASSERT_EQ(roles.size(), 1u);
  EXPECT_EQ(roles[0].name, "大号甲甲");
  EXPECT_TRUE(rig.logged("多号：角色管理第1屏已不在角色管理页，跳过本屏解析"));
  EXPECT_TRUE(rig.logged("多号：返程第1屏已离开角色管理页，停止继续回扫"));
  EXPECT_EQ(rig.swipes(true), 2);
  EXPECT_EQ(rig.swipes(false), 1);
}

TEST(ReadRoleList, SixScreensDownAtMostAndFiveBack) {
  RolesRig rig(profile("一号角色", "812", "90000.0万"));
  std::vector<common::OcrLines> screens = six_screens();
  screens.push_back(roles_screen({{"七号角色", 0.5, "300,000,000"}}, "812"));
  screens.push_back(roles_screen({{"八号角色", 0.5, "200,000,000"}}, "812"));
  rig.list(screens);
  rig.script.start("r0");
  const RoleList roles = rig.s->_read_role_list(screens[0]);
  ASSERT_EQ(roles.size(), 6u);
  EXPECT_EQ(roles.back().name, "六号角色");
  EXPECT_EQ(rig.swipes(true), 6);
  EXPECT_EQ(rig.swipes(false), 5);
  EXPECT_EQ(rig.script.current(), "r1");
  expect_swipes(rig, {0.5, 0.8}, {0.5, 0.42}, 18, 1.0);
  auto logged_screen = [&](int n) {
    const std::string head = "多号：角色管理第" + std::to_string(n) + "屏 识别";
    for (const auto& l : rig.logs)
      if (l.rfind(head, 0) == 0) return true;
    return false;
  };
  for (int n : {1, 6, 101, 105}) EXPECT_TRUE(logged_screen(n)) << n;
  for (int n : {7, 106}) EXPECT_FALSE(logged_screen(n)) << n;
}

// A card read again on the next screen is the kept role by the role test:
// a name read a little differently without its power line, or without a
// kingdom although the name stands under two, folds into the kept record.
// Equal power digits fold two cards only when their names match too.
TEST(ReadRoleList, ACardReadAgainFoldsIntoTheKeptRoleByTheRoleTest) {
  const common::OcrLines bare_card = {{"角色管理", 0.5, 0.05}, {"大号甲甲己", 0.4, 0.3}, {"大熔炉 25", 0.4, 0.33}};
  struct Case {
    const char* what;
    std::vector<common::OcrLines> screens;
    std::vector<std::pair<std::string, std::string>> roles;  // name, kingdom
  } cases[] = {
      {"power line cut, name a little off",
       {roles_screen({{"大号甲甲乙", 0.3, "100,000,000"}}, "812"), bare_card},
       {{"大号甲甲乙", "812"}}},
      {"no kingdom, the name under two",
       {roles_screen({{"同名角色", 0.3, "5,000,000"}, {"同名角色", 0.6, "6,000,000"}}, "812", {{"825", 0.5}}),
        roles_screen({{"同名角色", 0.3, "7,000,000"}})},
       {{"同名角色", "812"}, {"同名角色", "825"}}},
      {"read first above its header, then under it",
       {roles_screen({{"孤号丙丙", 0.25, "3,000,000"}}, "", {{"812", 0.5}}),
        roles_screen({{"孤号丙丙", 0.3, "3,000,000"}}, "812")},
       {{"孤号丙丙", "812"}}},
      {"equal power, the name cut short",
       {roles_screen({{"大号甲甲乙乙", 0.3, "100,000,000"}}, "812"), roles_screen({{"大号甲甲乙", 0.3, "100000000"}})},
       {{"大号甲甲乙乙", "812"}}},
      // On a later screen the role test folds a reading of equal power whose
      // name matches no kept role: the name was misread.
      {"equal power, another name",
       {roles_screen({{"大号甲甲乙乙", 0.3, "100,000,000"}}, "812"), roles_screen({{"丙丙丙丙", 0.3, "100000000"}})},
       {{"大号甲甲乙乙", "812"}}},
      {"equal power, the name badly misread",
       {roles_screen({{"大号甲甲", 0.3, "100,000,000"}}, "812"), roles_screen({{"犬号申由", 0.3, "100000000"}})},
       {{"大号甲甲", "812"}}},
      // Two cards of one screen are two roles, and read again each goes to
      // the kept role of its name, in either order.
      {"two cards of equal power on one screen, read again in their order",
       {roles_screen({{"大号甲甲", 0.3, "100,000,000"}, {"小号乙乙", 0.5, "100,000,000"}}, "812"),
        roles_screen({{"大号甲甲", 0.3, "100000000"}, {"小号乙乙", 0.5, "100000000"}})},
       {{"大号甲甲", "812"}, {"小号乙乙", "812"}}},
      {"two cards of equal power on one screen, read again the other way round",
       {roles_screen({{"大号甲甲", 0.3, "100,000,000"}, {"小号乙乙乙", 0.5, "100,000,000"}}, "812"),
        roles_screen({{"小号乙乙乙", 0.3, "100000000"}, {"大号甲甲", 0.5, "100000000"}})},
       {{"大号甲甲", "812"}, {"小号乙乙乙", "812"}}},
      {"two cards of equal power on one screen, their names misread on the next",
       {roles_screen({{"大号甲甲", 0.3, "100,000,000"}, {"小号乙乙", 0.5, "100,000,000"}}, "812"),
        roles_screen({{"犬号申由", 0.3, "100000000"}, {"小昊已乙", 0.5, "100000000"}})},
       {{"大号甲甲", "812"}, {"小号乙乙", "812"}}},
  };
  for (const Case& c : cases) {
    RolesRig rig(profile("大号甲甲乙", "812", "10000.0万"));
    rig.list(c.screens);
    rig.script.start("r0");
    const RoleList roles = rig.s->_read_role_list(c.screens[0]);
    ASSERT_EQ(roles.size(), c.roles.size()) << c.what;
    for (std::size_t i = 0; i < roles.size(); ++i) {
      EXPECT_EQ(roles[i].name, c.roles[i].first) << c.what << " " << i;
      EXPECT_EQ(roles[i].kingdom.value_or(""), c.roles[i].second) << c.what << " " << i;
    }
  }
}

TEST(ScanRoles, TheProfileMarksTheOnlineCardOnlyWhenItPointsAtOne) {
  struct Case {
    const char* what;
    std::vector<double> painted;  // the card heights drawn as online
    std::vector<bool> current;    // of 大号甲甲, 小号乙乙
    std::vector<bool> account;
  } cases[] = {
      {"none drawn: the profile's name picks one", {}, {false, true}, {false, true}},
      {"two drawn, both fit: no account", {0.3, 0.5}, {true, true}, {false, false}},
      {"one drawn that does not fit: nothing else marked", {0.3}, {true, false}, {false, false}},
  };
  for (const auto& c : cases) {
    RolesRig rig(profile("小号乙乙", "812", "500.0万"));
    const common::OcrLines page =
        roles_screen({{"大号甲甲", 0.3, "100,000,000"}, {"小号乙乙", 0.5, "5,000,000"}}, "812");
    rig.list({page});
    const std::vector<double> painted = c.painted;
    rig.script.screen("r0", page, [painted](common::Frame& f) {
      for (double y : painted) current_at(y)(f);
    });
    // With the profile's name unread both drawn cards fit.
    if (c.painted.size() == 2) rig.script.screen("profile", profile("号", "812", "500.0万"));
    auto scan = rig.s->scan_roles();
    ASSERT_TRUE(scan.ok) << c.what;
    ASSERT_EQ(scan.roles.size(), 2u) << c.what;
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(scan.roles[i].current.value_or(false), c.current[i]) << c.what << " " << i;
      EXPECT_EQ(scan.roles[i].account.has_value(), c.account[i]) << c.what << " " << i;
    }
  }
}

// ---- the switch ------------------------------------------------------------------------

// One card line set with the name at (x, y).
common::OcrLines card_lines(const std::string& name, double x, double y, const std::string& power) {
  return {{name, x, y}, {"大熔炉 25", x, y + 0.03}, {power, 0.75, y + 0.05}};
}

TEST(SwitchRole, ACardLowOnTheScreenIsNudgedUpAndTappedNoFurtherLeftThanTheMiddle) {
  struct Case {
    double y;
    bool nudged;
  } cases[] = {{0.78, true}, {0.77, false}};
  for (const auto& c : cases) {
    RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
    common::OcrLines low = {{"角色管理", 0.5, 0.05}, {"王国：#812", 0.5, 0.21}};
    for (const auto& l : card_lines("小号乙乙", 0.3, c.y, "5,000,000")) low.push_back(l);
    common::OcrLines moved = {{"角色管理", 0.5, 0.05}, {"王国：#812", 0.5, 0.21}};
    for (const auto& l : card_lines("小号乙乙", 0.3, 0.58, "5,000,000")) moved.push_back(l);
    rig.list({low});
    rig.script.screen("moved", moved);
    rig.script.on_swipe("r0", "moved", true);
    rig.script.on_tap(c.nudged ? "moved" : "r0", card_at(0.45, c.nudged ? 0.58 : c.y), "dialog");
    rig.login_lands(profile("小号乙乙", "812", "500.0万"));
    auto r = rig.s->switch_role(target("小号乙乙", "812", "5,000,000"));
    EXPECT_EQ(r, (common::TaskResult{true, "已切换到「小号乙乙」，核对通过"})) << c.y;
    EXPECT_EQ(rig.swipes(true), c.nudged ? 1 : 0) << c.y;
    expect_swipes(rig, {0.5, 0.72}, {0.5, 0.52}, 14, 0.8);
    EXPECT_EQ(rig.entered("moved"), c.nudged) << c.y;
  }
}

TEST(SwitchRole, OfTwoCardsOfTheNameTheOneNotOnlineIsTapped) {
  RolesRig rig(profile("双胞胎甲", "812", "500.0万"));
  rig.list({roles_screen({{"双胞胎甲", 0.3, "5,000,000"}, {"双胞胎甲", 0.5, "5,100,000"}}, "812")}, 0, 0.3);
  rig.script.on_tap("r0", card_at(0.45, 0.5), "dialog");
  rig.login_lands(profile("双胞胎甲", "812", "510.0万", "1"));
  RoleTarget t = target("双胞胎甲", "812", "5,100,000");
  t.account = "1";  // the profile online shows another account id
  auto r = rig.s->switch_role(t);
  EXPECT_EQ(r, (common::TaskResult{true, "已切换到「双胞胎甲」，核对通过"}));
  EXPECT_EQ(taps_in(rig, card_at(0.45, 0.3)), 0);
}

TEST(SwitchRole, ADialogWithoutAReadableButtonIsConfirmedAtItsFixedPlace) {
  RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
  rig.script.screen("dialog", {{"登录该角色", 0.5, 0.45}, {"取消", 0.31, 0.62}});
  rig.list({roles_screen({{"大号甲甲", 0.3, "100,000,000"}, {"小号乙乙", 0.5, "5,000,000"}}, "812")}, 0, 0.3);
  rig.script.on_tap("r0", card_at(0.45, 0.5), "dialog");
  rig.login_lands(profile("小号乙乙", "812", "500.0万"));
  EXPECT_TRUE(rig.s->switch_role(target("小号乙乙", "812", "5,000,000")).ok);
  EXPECT_EQ(taps_in(rig, CONFIRM), 1);
}

TEST(VerifyRole, AStopAfterAFailedReadEndsAtOnce) {
  RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
  rig.script.screen("blank", {{"加载中", 0.5, 0.5}});
  rig.script.screen("home0", home_rows());
  rig.script.on_tap("home0", AVATAR, "blank");
  rig.script.start("home0");
  rig.script.on_enter([&](const std::string& name) {
    if (name == "blank") rig.s->stop();
  });
  auto r = rig.s->_verify_role(target("大号甲甲", "812", ""));
  EXPECT_EQ(r, (common::TaskResult{false, "读不到领主档案，无法确认当前是哪个角色"}));
  EXPECT_EQ(taps_in(rig, AVATAR), 1);
  EXPECT_FALSE(rig.logged("核对角色：第1次没打开领主档案，等一会儿重试"));
  EXPECT_FALSE(rig.s->result.verified_name);
}

TEST(SwitchRole, NoSecondTapOffTheListOrOnACardNowOnline) {
  const common::OcrLines page = roles_screen({{"大号甲甲", 0.3, "100,000,000"}, {"小号乙乙", 0.5, "5,000,000"}}, "812");
  for (const bool off_list : {true, false}) {
    RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
    rig.list({page}, 0, 0.3);
    if (off_list) {
      // The card still shows, but not on the role manager page.
      rig.script.screen("after", {{"网络异常", 0.5, 0.2}, {"小号乙乙", 0.4, 0.5}, {"大熔炉 25", 0.4, 0.53}});
    } else {
      rig.script.screen("after", page, current_at(0.5));
    }
    rig.script.on_tap("r0", card_at(0.45, 0.5), "after");
    auto r = rig.s->switch_role(target("小号乙乙", "812", "5,000,000"));
    EXPECT_EQ(r, (common::TaskResult{false, "没出现「登录该角色」确认框"})) << off_list;
    EXPECT_EQ(taps_in(rig, {0.4, 0.48, 0.6, 0.52}), 1) << off_list;
  }
}

TEST(SwitchRole, RenamedCardBackOnItsScreenAfterTheRoundTripIsTappedWhereItWasRead) {
  // The renamed card was read on the first screen; after the way down and
  // back it is on the screen shown again: it is tapped where it was read,
  // with no further look at the list.
  RolesRig rig(profile("二号角色", "812", "80000.0万"));
  rig.list({roles_screen({{"改后称呼", 0.5, "19,500,000"}}, "812")});
  rig.script.screen("r1", roles_screen({{"二号角色", 0.5, "800,000,000"}}, "812"));
  rig.script.screen("r0b", roles_screen({{"改后称呼", 0.53, "19,500,000"}}, "812"));
  rig.script.on_swipe("r0", "r1", true);
  rig.script.on_swipe("r1", "r0b", false);
  rig.script.on_tap("r0b", card_at(0.45, 0.5), "dialog");
  rig.login_lands(profile("改后称呼", "812", "1950.0万"));
  auto r = rig.s->switch_role(target("原来的号", "812", "19,000,000"));
  EXPECT_EQ(r, (common::TaskResult{true, "已切换到「原来的号」，核对通过"}));
  EXPECT_TRUE(rig.logged("角色列表里没有「原来的号」，同区服战力相近的是「改后称呼」，按改名处理"));
  // Read on each of the five screens of the way back, and not again for the tap.
  EXPECT_EQ(rig.script.reads_of("r0b"), 5);
  EXPECT_EQ(taps_in(rig, card_at(0.45, 0.53)), 0);
  EXPECT_EQ(taps_in(rig, card_at(0.45, 0.5)), 1);
}

// A tap the user's stop refuses is a tap not carried out: its error leaves
// the switch as it came, and nothing is sent.
TEST(SwitchRole, ATapRefusedByAStopIsATapNotCarriedOut) {
  struct Case {
    const char* stop_on;  // the screen whose entry stops the session
    common::FracRegion refused;
    const char* error;
  } cases[] = {
      {"r1", card_at(0.45, 0.6), "角色卡点击未执行：请检查模拟器前台激活、窗口可见性及权限级别"},
      {"dialog_read", CONFIRM, "登录确认点击未执行：请检查模拟器前台激活、窗口可见性及权限级别"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop_on);
    RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
    rig.list({roles_screen({{"大号甲甲", 0.3, "100,000,000"}}, "812"),
              roles_screen({{"丙丙丙丙", 0.6, "7,700,000"}}, "825")},
             0, 0.3);
    rig.script.on_tap("r1", card_at(0.45, 0.6), "dialog");
    // Read at once, the dialog is gone a moment later, before the confirm tap.
    rig.script.screen("dialog_read", DIALOG);
    rig.script.after("dialog", 0.001, "dialog_read");
    rig.script.on_tap("dialog_read", CONFIRM, "loading");
    rig.login_lands(profile("丙丙丙丙", "825", "770.0万"));
    rig.script.on_enter([&](const std::string& name) {
      if (name == c.stop_on) rig.s->stop();
    });
    std::string error;
    try {
      rig.s->switch_role(target("丙丙丙丙", "825", "7,700,000"));
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(taps_in(rig, c.refused), 0);
    EXPECT_FALSE(rig.entered("loading"));
    EXPECT_FALSE(rig.logged("已停止"));
  }
}

// ---- the login --------------------------------------------------------------------------

TEST(FinishLogin, OnTheWorldMapItTurnsBackToTown) {
  RolesRig rig(profile("大号甲甲", "812", "10000.0万"));
  rig.script.screen("map", map_rows());
  rig.script.on_tap("map", {0.85, 0.92, 0.95, 0.98}, "home");
  rig.script.start("map");
  EXPECT_TRUE(rig.s->_finish_login());
  EXPECT_TRUE(rig.logged("登录后：右下角显示「城镇」，尝试切回城镇"));
  EXPECT_EQ(rig.script.current(), "home");
}

}  // namespace
}  // namespace autopilot::test
