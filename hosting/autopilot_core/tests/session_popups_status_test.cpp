#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "session_rig.h"
#include "borough_route/borough_router.h"
#include "borough_route/router_link.h"
#include <opencv2/imgproc.hpp>

#include "testing/synthetic.h"

namespace autopilot::test {
namespace {

TEST(Popups, RecoveryStateAndCancelUseTheSeenDialog) {
  SessionRig rig;
  auto& s = *rig.s;
  s._visual_cancel = FracPoint{0.31, 0.61};
  EXPECT_EQ(s._recovery_state({}), "exit_confirm");
  EXPECT_TRUE(rig.logged("OCR无文字，但检测到双按钮确认弹窗，尝试左侧取消"));
  EXPECT_TRUE(s._cancel_exit_confirm({}));
  EXPECT_TRUE(s._cancel_exit_confirm({{"退出游戏", 0.5, 0.45}}));
  auto clicks = rig.ch().clicks();
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_NEAR(clicks[0].x, 0.31, 0.004);
  EXPECT_NEAR(clicks[1].x, 0.34, 0.004);  // text without 取消: the fixed point
  s._visual_cancel.reset();
  EXPECT_EQ(s._recovery_state({}), "unknown");
  EXPECT_FALSE(s._click_enter_game({{"进入", 0.4, 0.8}, {"游戏", 0.6, 0.8}}));
  EXPECT_EQ(rig.ch().clicks().size(), 2u);
}

TEST(Popups, ReconnectButtonRuleAndOneTryPerSession) {
  struct Case {
    common::OcrLines lines;
    bool taps;
  };
  const Case cases[] = {
      {{{"重新连接 ", 0.5, 0.6}}, true}, {{{"请重新连接", 0.5, 0.6}}, false}, {{{"重试", 0.15, 0.6}}, false},
      {{{"重连", 0.5, 0.88}}, false},    {{{"重连", 0.84, 0.36}}, true},
  };
  for (const auto& c : cases) {
    SessionRig rig;
    EXPECT_EQ(rig.s->_reconnect(c.lines), c.taps) << c.lines[0].text;
    EXPECT_EQ(rig.ch().clicks().size(), c.taps ? 1u : 0u);
    EXPECT_FALSE(rig.s->_reconnect({{"重新连接", 0.5, 0.6}}));
  }
}

TEST(Popups, KickedReconnectWaitsForTheGame) {
  SessionRig rig;
  rig.script.screen("kicked", {{"强制下线", 0.5, 0.4}, {"重新连接", 0.5, 0.6}});
  rig.script.screen("login", {{"进入游戏", 0.5, 0.8}});
  rig.script.screen("home", home_rows());
  rig.script.on_tap("kicked", {0.45, 0.58, 0.55, 0.62}, "login");
  rig.script.on_tap("login", {0.45, 0.78, 0.55, 0.82}, "home");
  rig.script.start("kicked");
  rig.s->options.allow_kicked_reconnect = true;
  EXPECT_TRUE(rig.s->dismiss_popups().ok);
  EXPECT_TRUE(rig.logged("顶号故障恢复：点击「重新连接」尝试重新登录"));
  rig.script.start("kicked");
  rig.s->options._home_at.reset();
  EXPECT_EQ(rig.s->dismiss_popups(), (common::TaskResult{false, "账号在其他设备登录，重连未恢复"}));
  EXPECT_TRUE(rig.s->result.kicked_offline);
}

TEST(Popups, ForcedLogoutWaitEndsOnAFullOrNamedScreen) {
  struct Case {
    const char* name;
    common::OcrLines after;
    int reads;  // reads of the screen after the reconnect tap
  };
  const Case cases[] = {
      {"three unknown lines", {{"甲", 0.5, 0.3}, {"乙", 0.5, 0.4}, {"丙", 0.5, 0.5}}, 1},
      {"two unknown lines", {{"甲", 0.5, 0.3}, {"乙", 0.5, 0.4}}, 3},
      {"a named screen", {{"资源产量", 0.5, 0.3}}, 1},
  };
  for (const auto& c : cases) {
    SessionRig rig;
    const common::OcrLines kicked = {{"强制下线", 0.5, 0.4}, {"重新连接", 0.5, 0.6}};
    rig.script.screen("kicked", kicked);
    rig.script.screen("after", c.after);
    rig.script.on_any_tap("kicked", "after");
    rig.script.start("kicked");
    EXPECT_TRUE(rig.s->_reconnect_kicked(kicked)) << c.name;
    EXPECT_EQ(rig.script.reads_of("after"), c.reads) << c.name;
  }
}

TEST(Popups, ErrorSnapshotKeepsTheLastFrame) {
  SessionRig rig;
  rig.s->_capture_error_snapshot();
  EXPECT_FALSE(rig.s->result._error_snapshot);
  rig.script.screen("page", {{"页", 0.5, 0.5}});
  rig.script.start("page");
  rig.s->ocr();
  rig.s->_capture_error_snapshot();
  ASSERT_TRUE(rig.s->result._error_snapshot);
  EXPECT_EQ(rig.s->result._error_snapshot->lines.size(), 1u);
  rig.s->_capture_error_snapshot(common::OcrLines{});
  EXPECT_TRUE(rig.s->result._error_snapshot->lines.empty());
}

const common::OcrLines PROFILE = {{"领主档案", 0.5, 0.05}, {"玩家名称", 0.3, 0.3}, {"小明", 0.6, 0.3}};

TEST(StatusSteps, ProfileIsReportedAndClosed) {
  SessionRig rig;
  rig.script.screen("home", home_rows());
  rig.script.screen("profile", PROFILE);
  rig.script.on_tap("home", {0.04, 0.0, 0.09, 0.06}, "profile");
  rig.script.on_key("profile", "esc", "home");
  rig.script.start("home");
  std::optional<ProfileRecord> seen;
  rig.s->on_profile = [&](const ProfileRecord& p) { seen = p; };
  auto rec = rig.s->read_profile();
  ASSERT_TRUE(rec);
  ASSERT_TRUE(seen);
  EXPECT_EQ(rig.script.current(), "home");
  EXPECT_EQ(rig.ch().keys(), std::vector<std::string>{"esc"});
  bool summary = false;
  for (const auto& l : rig.logs) summary = summary || l.rfind("档案: 玩家名称=", 0) == 0;
  EXPECT_TRUE(summary);
}

int avatar_taps(SessionRig& rig) {
  int n = 0;
  for (const auto& c : rig.ch().clicks())
    n += std::abs(c.x - BTN_AVATAR.x) < 0.01 && std::abs(c.y - BTN_AVATAR.y) < 0.01;
  return n;
}

TEST(StatusSteps, ProfileThatNeverOpensGoesHome) {
  SessionRig rig;
  rig.script.screen("home", home_rows());
  rig.script.start("home");
  EXPECT_FALSE(rig.s->read_profile());
  bool failure = false;
  for (const auto& l : rig.logs) failure = failure || l.rfind("没进入领主档案页, 当前画面: ", 0) == 0;
  EXPECT_TRUE(failure);
  EXPECT_FALSE(rig.s->options.fire_crystal);
  // No welcome-back was closed: the avatar is tapped once.
  EXPECT_EQ(avatar_taps(rig), 1);
}

TEST(StatusSteps, ProfileIsOpenedAgainAfterAWelcomeBack) {
  SessionRig rig;
  rig.script.screen("home", home_rows());
  rig.script.screen("welcome", {{"欢迎回来", 0.5, 0.3}, {"离线收益", 0.5, 0.4}, {"确定", 0.5, 0.8}});
  rig.script.screen("home_again", home_rows());
  rig.script.screen("profile", PROFILE);
  rig.script.on_tap("home", {0.04, 0.0, 0.09, 0.06}, "welcome");
  rig.script.on_tap("welcome", {0.45, 0.78, 0.55, 0.82}, "home_again");
  rig.script.on_tap("home_again", {0.04, 0.0, 0.09, 0.06}, "profile");
  rig.script.on_key("profile", "esc", "home");
  rig.script.start("home");
  EXPECT_TRUE(rig.s->read_profile());
  EXPECT_EQ(avatar_taps(rig), 2);
  EXPECT_TRUE(rig.logged("关闭「欢迎回来」弹窗后已回到主界面，将重新点击入口"));
}

// A stop during the settling ends the step quietly; one that ends the page
// wait leaves no page to read, which is said like any page that did not open;
// an avatar tap the stopped session refuses is a tap not carried out.
TEST(StatusSteps, AStopEndsTheProfileStepWhereItComes) {
  struct Case {
    const char* stop_on;  // screen whose entry stops the session; "" stops before the call
    const char* avatar_opens;
    bool check_roles;
    bool record;
    bool not_entered;
    bool throws;
  };
  const Case cases[] = {{"", "profile", false, false, false, true},
                        {"profile", "profile", false, false, false, false},
                        {"late", "loading", false, false, true, false},  // a stop in the middle of the page wait
                        {"roles", "profile", true, true, false, false}};
  for (const auto& c : cases) {
    SessionRig rig;
    rig.script.screen("home", home_rows());
    rig.script.screen("profile", PROFILE);
    rig.script.screen("loading", {{"加载中", 0.5, 0.5}});
    rig.script.screen("late", {{"加载中", 0.5, 0.5}});
    rig.script.after("loading", 2.0, "late");
    rig.script.screen("roles", {{"角色管理", 0.5, 0.05}, {"建立新角色", 0.5, 0.9}});
    rig.script.on_tap("home", {0.04, 0.0, 0.09, 0.06}, c.avatar_opens);
    rig.script.on_any_tap("profile", "roles");
    rig.script.start("home");
    rig.script.on_enter([&](const std::string& name) {
      if (name == c.stop_on) rig.s->stop();
    });
    if (std::string(c.stop_on).empty()) rig.s->stop();
    rig.s->options.check_roles = c.check_roles;
    std::optional<ProfileRecord> rec;
    std::string error;
    try {
      rec = rig.s->read_profile();
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.throws ? "领主档案入口点击未执行：请检查模拟器前台激活、窗口可见性及权限级别" : "") << c.stop_on;
    EXPECT_EQ(rec.has_value(), c.record) << c.stop_on;
    // The roles check cut short by the stop still says it was skipped.
    const std::string skipped = "多号：没进入角色管理页，跳过角色检查";
    EXPECT_EQ(std::count(rig.logs.begin(), rig.logs.end(), skipped), c.check_roles ? 1 : 0) << c.stop_on;
    bool not_entered = false;
    for (const auto& l : rig.logs) {
      not_entered = not_entered || l.rfind("没进入领主档案页, 当前画面: ", 0) == 0;
      EXPECT_EQ(l.find("未执行"), std::string::npos) << l;
    }
    EXPECT_EQ(not_entered, c.not_entered) << c.stop_on;
    EXPECT_TRUE(rig.ch().keys().empty());
  }
}

TEST(StatusSteps, RolesCheckLogsItsFailureAndGoesHome) {
  SessionRig rig;
  rig.script.screen("home", home_rows());
  rig.script.screen("profile", PROFILE);
  rig.script.screen("roles", {{"角色管理", 0.5, 0.05}, {"建立新角色", 0.5, 0.9}});
  rig.script.on_tap("home", {0.04, 0.0, 0.09, 0.06}, "profile");
  rig.script.on_any_tap("profile", "roles");
  rig.script.on_key("roles", "esc", "home");
  rig.script.start("home");
  rig.s->options.check_roles = true;
  ASSERT_TRUE(rig.s->read_profile());
  EXPECT_TRUE(rig.logged("多号：角色管理页没识别到角色"));
  // A receiver that throws costs only a log line.
  rig.logs.clear();
  rig.script.go("home");
  rig.script.screen(
      "roles", {{"角色管理", 0.5, 0.05}, {"建立新角色", 0.5, 0.95}, {"老王头", 0.4, 0.3}, {"大熔炉 25", 0.4, 0.33}});
  rig.s->on_roles = [](const RoleList&) { throw std::runtime_error("收不下"); };
  ASSERT_TRUE(rig.s->read_profile());
  EXPECT_TRUE(rig.logged("多号：角色检查失败，已跳过：收不下"));
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(StatusSteps, ResourcesAreReadAndTheOverviewClosed) {
  SessionRig rig;
  rig.script.screen("home", home_rows());
  rig.script.screen("res", {{"资源产量", 0.5, 0.1}});
  rig.script.on_tap("home", {0.65, 0.0, 0.69, 0.05}, "res");
  rig.script.on_tap("res", {0.94, 0.26, 0.98, 0.3}, "home");
  rig.script.start("home");
  int calls = 0;
  rig.s->on_resources = [&](const std::vector<ResourceRecord>& r) {
    ++calls;
    EXPECT_EQ(r.size(), 4u);
  };
  auto rows = rig.s->read_resources();
  ASSERT_TRUE(rows);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(rig.script.current(), "home");
  bool line = false;
  for (const auto& l : rig.logs) line = line || l.rfind("资源: 肉 拥有", 0) == 0;
  EXPECT_TRUE(line);
}

TEST(HomeBadges, RedDotsAgainstTheFrameThreshold) {
  SessionRig rig;
  testkit::Screen s;
  s.name = "home";
  s.replace_background = true;
  s.paint = [](common::Frame& f) {
    f.setTo(cv::Scalar(90, 90, 90));
    // 10 red pixels in the daily region (540 x 960 needs 10), 9 in the intel one.
    for (int i = 0; i < 10; ++i) f.at<cv::Vec3b>(760, 41 + i) = cv::Vec3b(0, 0, 255);
    for (int i = 0; i < 9; ++i) f.at<cv::Vec3b>(620, 512 + i) = cv::Vec3b(0, 0, 255);
    // Hue 11 never counts.
    cv::rectangle(f, cv::Rect(65, 870, 20, 20), cv::Scalar(0, 120, 255), cv::FILLED);
  };
  rig.script.screen(s);
  rig.script.start("home");
  nlohmann::json got;
  rig.s->on_progress = [&](const nlohmann::json& j) { got = j; };
  rig.s->read_home_badges();
  EXPECT_EQ(got, (nlohmann::json{{"daily_badge", true}, {"intel_badge", false}, {"explore_badge", false}}));
  testkit::Screen gone;
  gone.name = "gone";
  gone.no_frame = true;
  rig.script.screen(gone);
  rig.script.start("gone");
  got = nullptr;
  rig.s->read_home_badges();
  EXPECT_TRUE(got.is_null());
}

// The red bands, their bounds and the floor, on a 270 x 480 frame whose
// threshold is the floor of 3 pixels: each colour painted `count` times in
// the daily region (rows 374 to 397, columns 20 to 30).
TEST(HomeBadges, RedIsTwoHueBandsWithSaturationAndValueFloorsAndAtLeastThreePixels) {
  struct Case {
    const char* what;
    cv::Vec3b bgr;
    cv::Vec3b hsv;  // as the image library reads the colour
    int count;
    bool badge;
  } cases[] = {
      {"hue 170, the high band's first", {85, 0, 255}, {170, 255, 255}, 3, true},
      {"hue 179, the top", {8, 0, 255}, {179, 255, 255}, 3, true},
      {"hue 169", {93, 0, 255}, {169, 255, 255}, 3, false},
      {"high band, saturation 150", {155, 105, 255}, {170, 150, 255}, 3, true},
      {"high band, saturation 149", {156, 106, 255}, {170, 149, 255}, 3, false},
      {"high band, value 140", {47, 0, 140}, {170, 255, 140}, 3, true},
      {"high band, value 139", {46, 0, 139}, {170, 255, 139}, 3, false},
      {"hue 10, the low band's last", {0, 85, 255}, {10, 255, 255}, 3, true},
      {"hue 11", {0, 94, 255}, {11, 255, 255}, 3, false},
      {"low band, saturation 150", {105, 105, 255}, {0, 150, 255}, 3, true},
      {"low band, saturation 149", {106, 106, 255}, {0, 149, 255}, 3, false},
      {"low band, value 140", {0, 0, 140}, {0, 255, 140}, 3, true},
      {"low band, value 139", {0, 0, 139}, {0, 255, 139}, 3, false},
      {"two pixels under the floor", {0, 0, 255}, {0, 255, 255}, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cv::Mat px(1, 1, CV_8UC3, cv::Scalar(c.bgr[0], c.bgr[1], c.bgr[2])), hsv;
    cv::cvtColor(px, hsv, cv::COLOR_BGR2HSV);
    ASSERT_EQ(hsv.at<cv::Vec3b>(0, 0), c.hsv);
    SessionRig rig;
    rig.ch().set_frame_source([&c]() -> std::optional<common::Frame> {
      common::Frame f(480, 270, CV_8UC3, cv::Scalar(90, 90, 90));
      for (int i = 0; i < c.count; ++i) f.at<cv::Vec3b>(380, 21 + i) = c.bgr;
      return f;
    });
    nlohmann::json got;
    rig.s->on_progress = [&](const nlohmann::json& j) { got = j; };
    rig.s->read_home_badges();
    EXPECT_EQ(got, (nlohmann::json{{"daily_badge", c.badge}, {"intel_badge", false}, {"explore_badge", false}}));
  }
}

// A frame so small that a region is cut to nothing is the image library's
// error, which reaches the caller; one a little larger cuts every region to
// a pixel at least and is read as always.
TEST(HomeBadges, AFrameTooSmallForARegionIsTheImageLibrarysError) {
  for (const int side : {10, 25}) {
    SCOPED_TRACE(side);
    SessionRig rig;
    rig.ch().set_frame_source(
        [side]() -> std::optional<common::Frame> { return common::Frame(side, side, CV_8UC3, cv::Scalar(0, 0, 255)); });
    int reports = 0;
    rig.s->on_progress = [&](const nlohmann::json&) { ++reports; };
    if (side == 10) {
      EXPECT_THROW(rig.s->read_home_badges(), cv::Exception);
      EXPECT_EQ(reports, 0);
    } else {
      rig.s->read_home_badges();
      EXPECT_EQ(reports, 1);
    }
  }
}

TEST(ViewSwitch, TownAndMap) {
  {
    SessionRig rig;
    rig.script.screen("map", map_rows());
    rig.script.screen("town", home_rows());
    rig.script.on_tap("map", {0.88, 0.93, 0.92, 0.97}, "town");
    rig.script.on_tap("town", {0.88, 0.93, 0.92, 0.97}, "map");
    rig.script.start("map");
    EXPECT_FALSE(rig.s->_ensure_town_view(false, false));
    EXPECT_TRUE(rig.s->_ensure_town_view());
    EXPECT_TRUE(rig.logged("状态栏：已确认回到城镇界面"));
    rig.logs.clear();
    EXPECT_TRUE(rig.s->_ensure_town_view(true));
    EXPECT_TRUE(rig.logs.empty());
    EXPECT_TRUE(rig.s->_ensure_map_view("队列状态"));
    EXPECT_TRUE(rig.logged("队列状态：已切到野外界面"));
    EXPECT_EQ(rig.script.current(), "map");
  }
  {
    SessionRig rig;
    rig.script.screen("home", {{"联盟", 0.5, 0.95}, {"野外", 0.77, 0.95}});
    rig.script.start("home");
    EXPECT_FALSE(rig.s->_ensure_town_view());
    EXPECT_TRUE(rig.logged("状态栏：多次识别仍未找到城镇/野外切换按钮，停止点击"));
    // The home read, then two more searches after the reused home lines.
    EXPECT_EQ(rig.script.reads_of("home"), 3);
  }
}

TEST(ViewSwitch, TownAlreadyShownIsSaidUnlessQuietAndAMissingToggleIsNamedByPurpose) {
  {
    SessionRig rig;
    rig.script.screen("town", home_rows());
    rig.script.start("town");
    rig.s->_mark_home(home_rows());
    EXPECT_TRUE(rig.s->_ensure_town_view());
    EXPECT_EQ(rig.ch().grabs(), 0);
    EXPECT_TRUE(rig.logged("状态栏：按钮显示“野外”，当前已在城镇，不切换主地图"));
    rig.logs.clear();
    EXPECT_TRUE(rig.s->_ensure_town_view(true));
    EXPECT_TRUE(rig.logs.empty());
    EXPECT_TRUE(rig.ch().events().empty());
  }
  {
    // The toggle stands left of the map view's band: three searches, then the purpose's line.
    SessionRig rig;
    rig.script.screen("home", {{"联盟", 0.5, 0.95}, {"城镇", 0.74, 0.95}});
    rig.script.start("home");
    EXPECT_FALSE(rig.s->_ensure_map_view("队列状态"));
    EXPECT_TRUE(rig.logged("队列状态：未找到城镇/野外切换按钮"));
    EXPECT_EQ(rig.script.reads_of("home"), 3);
    EXPECT_TRUE(rig.ch().events().empty());
  }
  {
    // A label at x 0.77 lies in the map view's band, which reaches further left.
    SessionRig rig;
    rig.script.screen("town", {{"联盟", 0.5, 0.95}, {"野外", 0.77, 0.95}});
    rig.script.screen("map", {{"联盟", 0.5, 0.95}, {"城镇", 0.77, 0.95}});
    rig.script.on_tap("town", {0.76, 0.94, 0.78, 0.96}, "map");
    rig.script.start("town");
    EXPECT_TRUE(rig.s->_ensure_map_view());
    EXPECT_TRUE(rig.logged("宠物技能：已切到野外界面"));
    ASSERT_EQ(rig.ch().clicks().size(), 1u);
    EXPECT_NEAR(rig.ch().clicks()[0].x, 0.77, 0.004);
  }
}

// A toggle tap the game ignores: the town view looks 8 times, the map view 10.
TEST(ViewSwitch, UnconfirmedSwitchGivesUpAfterItsChecks) {
  {
    SessionRig rig;
    rig.script.screen("map", map_rows());
    rig.script.start("map");
    EXPECT_FALSE(rig.s->_ensure_town_view());
    EXPECT_EQ(rig.ch().clicks().size(), 1u);
    EXPECT_EQ(rig.script.reads_of("map"), 1 + 8);
    EXPECT_TRUE(rig.logged("状态栏：点击“城镇”后未确认按钮切换为“野外”"));
  }
  {
    SessionRig rig;
    rig.script.screen("town", home_rows());
    rig.script.start("town");
    EXPECT_FALSE(rig.s->_ensure_map_view("队列状态"));
    EXPECT_EQ(rig.ch().clicks().size(), 1u);
    EXPECT_EQ(rig.script.reads_of("town"), 1 + 10);
    EXPECT_TRUE(rig.logged("队列状态：点击“野外”后未确认切换"));
  }
}

// Puts a navigator maker in place for one test and the previous one back.
struct RouterMakerScope {
  TownRouterMaker before;
  explicit RouterMakerScope(TownRouterMaker maker) : before(set_town_router_maker(std::move(maker))) {}
  ~RouterMakerScope() { set_town_router_maker(std::move(before)); }
};

TEST(TownBuilding, OneNavigatorPerSessionAndNoRouteMessage) {
  RouterMakerScope real({});
  borough_route::install_town_router();
  SessionRig rig;
  auto r = rig.s->enter_town_building("军医所");
  EXPECT_EQ(r, (common::TaskResult{false, "建筑导航：没有「军医所」的路线，请先标定"}));
  auto* first = rig.s->_borough_router.get();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(dynamic_cast<borough_route::BoroughRouter*>(first), nullptr);
  rig.s->enter_town_building("炼晶实验室");
  EXPECT_EQ(rig.s->_borough_router.get(), first);
}

// The navigator gets the session's own steps: its log, its run test, its taps.
TEST(TownBuilding, TheNavigatorIsBuiltOnceOverTheSessionsOwnSteps) {
  struct Recorder : TownRouter {
    TownRouterHooks hooks;
    std::vector<std::string> keys;
    std::pair<bool, std::string> go(const std::string& key) override {
      keys.push_back(key);
      return {true, "进入" + key};
    }
    std::pair<std::optional<common::FracPoint>, std::string> locate(const std::string&) override { return {}; }
  };
  int built = 0;
  Recorder* made = nullptr;
  RouterMakerScope scope([&](TownRouterHooks h) -> std::unique_ptr<TownRouter> {
    ++built;
    auto r = std::make_unique<Recorder>();
    r->hooks = std::move(h);
    made = r.get();
    return r;
  });
  SessionRig rig;
  rig.script.screen("home", home_rows());
  rig.script.start("home");
  EXPECT_EQ(rig.s->enter_town_building("军医所"), (common::TaskResult{true, "进入军医所"}));
  EXPECT_EQ(rig.s->enter_town_building("炼晶实验室"), (common::TaskResult{true, "进入炼晶实验室"}));
  ASSERT_EQ(built, 1);
  EXPECT_EQ(made->keys, (std::vector<std::string>{"军医所", "炼晶实验室"}));
  made->hooks.log("路线日志");
  EXPECT_TRUE(rig.logged("路线日志"));
  EXPECT_TRUE(made->hooks.click({0.5, 0.5}));
  EXPECT_EQ(rig.ch().events().size(), 1u);
  EXPECT_TRUE(made->hooks.alive());
  rig.s->stop();
  EXPECT_FALSE(made->hooks.alive());
}

// Nothing installed: the failure to build the navigator reaches the caller,
// nothing is tapped or logged, and a navigator installed later is built at
// the next entry.
TEST(TownBuilding, WithoutAnInstalledNavigatorAnEntryFailsToItsCaller) {
  RouterMakerScope none({});
  SessionRig rig;
  for (const char* key : {"军医所", "炼晶实验室"}) {
    try {
      rig.s->enter_town_building(key);
      ADD_FAILURE() << key;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), NO_TOWN_ROUTER);
    }
  }
  EXPECT_EQ(rig.s->borough_router(), nullptr);
  EXPECT_TRUE(rig.logs.empty()) << "the run logs the result once";
  EXPECT_TRUE(rig.ch().events().empty());
  borough_route::install_town_router();
  EXPECT_EQ(rig.s->enter_town_building("军医所"),
            (common::TaskResult{false, "建筑导航：没有「军医所」的路线，请先标定"}));
  EXPECT_NE(rig.s->_borough_router, nullptr);
}

}  // namespace
}  // namespace autopilot::test
