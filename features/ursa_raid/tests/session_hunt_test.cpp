// The hunter the program installs, run by a composed hosting session in its
// bear mode over scripted screens: the real session's navigation, sidebar
// reading and waits free a queue, enter the rally page, join the car and see
// the join in the sidebar.
#include <gtest/gtest.h>

#include "autopilot/hosting_session.h"
#include "testing/fake_clock.h"
#include "testing/screen_script.h"
#include "testing/sidebar_model.h"
#include "testing/synthetic.h"
#include "ursa_raid/constants.h"
#include "ursa_raid/rally_cards.h"
#include "ursa_raid/ursa_raider.h"

namespace ursa_raid {
namespace {

struct SessionHunt : ::testing::Test {
  testkit::ScopedFakeClock clock;
  testkit::ScreenScript script{&*clock, 540, 960};
  std::vector<std::pair<std::string, std::string>> reports;  // (state or "log", text)
  bool marched = false;

  void SetUp() override {
    testkit::SidebarModel m;
    m.wild = {{"行军队列 1/3", 0.09, 0.25}, {"行军队列1", 0.3, 0.3}, {"空闲", 0.3, 0.32}};
    m.install(script);
    script.screen("alliance", {{"联盟", 0.3, 0.05}, {"联盟战争", 0.3, 0.5}});
    script.screen("rally", {{"联盟战争", 0.5, 0.04}, {"集结", 0.17, 0.09}},
                  [](common::Frame& f) { f(cv::Rect(470, 465, 30, 30)) = cv::Scalar(60, 200, 60); });
    script.screen("march", {{"出征", 0.76, 0.95}}, [](common::Frame& f) {
      testkit::fill(f, {0.55, 0.91, 0.97, 0.98}, testkit::Color(230, 140, 40));
    });
    // The header strip of the card whose plus is at y 0.5.
    script.set_band(card_header_box({0.9, 0.5}));
    auto rally = script.screens();
    for (auto& s : rally)
      if (s.name == "rally") {
        s.band_lines = {{"集结中：00:01:40", 0.6, 0.33}, {"[AB]熊头", 0.6, 0.37}};
        script.screen(s);
      }
    script.on_tap("home", {0.7, 0.92, 0.8, 0.99}, "alliance");
    script.on_tap("alliance", {0.2, 0.45, 0.4, 0.55}, "rally");
    script.on_tap("rally", {0.85, 0.47, 0.95, 0.53}, "march");
    script.on_tap("march", {0.72, 0.93, 0.8, 0.97}, "home");
    script.on_key("rally", "esc", "alliance");
    script.on_key("alliance", "esc", "home");
    script.on_key("march", "esc", "rally");
    script.on_enter([this](const std::string& name) {
      if (name == "march") marched = true;
      if (name != "home" || !marched) return;
      // The march left: the wild tab now shows it in the rally.
      for (auto s : script.screens())
        if (s.name == "side:wild") {
          for (auto& l : s.lines)
            if (l.text == "空闲") l.text = "集结中 00:01:40";
          script.screen(s);
        }
    });
    script.start("home");
  }
};

TEST_F(SessionHunt, TheBearModeJoinsTheCarAndSeesItInTheSidebar) {
  install_bear_hunter();
  autopilot::SessionArgs a;
  a.channel = script.channel();
  a.mode = autopilot::Mode::bear;
  a.log = [this](const std::string& l) { reports.emplace_back("log", l); };
  a.on_state = [this](autopilot::RunState st, const std::string& t) {
    reports.emplace_back(autopilot::run_state_name(st), t);
  };
  autopilot::HostingSession s(a);
  s.options.bear_cfg = nlohmann::json{{"end", common::now() + 300}, {"groups", {{{"slot", "2"}, {"delay", 0.1}}}}};
  s.run();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), (std::pair<std::string, std::string>{"done", "打熊低保完成：已上 1 车"}));
  const auto logged = [&](const std::string& part) {
    for (const auto& [k, t] : reports)
      if (k == "log" && t.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged("打熊：队列：空闲 1 队、出征 0 队，够上 1 车"));
  EXPECT_TRUE(logged("打熊：侧栏确认上车成功：熊头，集结剩 100 秒"));
  const auto clicks = script.channel()->clicks();
  EXPECT_NE(std::find(clicks.begin(), clicks.end(), BEAR_SLOT_POS[1].pos), clicks.end());
  EXPECT_NE(std::find(clicks.begin(), clicks.end(), BEAR_MARCH_POS), clicks.end());
  EXPECT_EQ(script.current(), "home");
  autopilot::set_bear_runner_factory({});
}

}  // namespace
}  // namespace ursa_raid
