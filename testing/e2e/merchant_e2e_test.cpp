// The wandering merchant's hosting task end to end: the controller starts
// the task, the program's own session reaches the simulated device through
// the real background channel, the real OCR reads the drawn shop, and the
// purchases land in the account's statistics.
#include <gtest/gtest.h>

#include <memory>

#include "../../features/market_runner/tests/shop_game.h"
#include "autopilot/chore_runners.h"
#include "common/text.h"
#include "emu_link/emu_channel.h"
#include "emu_link/module_state.h"
#include "hosting/hosting_controller.h"
#include "hosting/session_link.h"
#include "market_runner/merchant_link.h"
#include "runtime/folders.h"
#include "hosted_account.h"
#include "scan_world.h"
#include "testing/fake_clock.h"
#include "testing/sim_device.h"
#include "testing/temp_dir.h"

namespace {

using frontdesk::hosting::HostingController;
using shoptest::GameSlot;
using shoptest::Pill;
using shoptest::RefreshStep;
using shoptest::ShopGame;

constexpr common::Hwnd HWND = 4646;
constexpr int KEY_BACK = 4;

class MerchantE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e::ocr_unavailable()) GTEST_FAIL() << *why;
    // The account's daily record is saved beside the program: here, not in the working folder.
    frontdesk::set_program_folder(tmp.path());
    emu_link::detail::reset_module_state();
    before_ = autopilot::merchant_link();
    market_runner::install_merchant_link();
    game.draw_texts = true;
    device = std::make_unique<testkit::SimulatedDevice>(tmp.path() / "emu");
    // The whole screen is the merchant game's: it draws every frame, takes
    // every tap, and the back key leaves the shop for the town.
    testkit::SimScreen screen;
    screen.name = "game";
    screen.paint = [this](common::Frame& f) { game.frame().copyTo(f); };
    device->screen(std::move(screen));
    device->on_input(
        "game", [this](common::FracPoint p) { game.tap(p); },
        [this](int code) {
          if (code == KEY_BACK && !game.dialog) game.page = "home";
        });
    device->start("game");
    e2e::attach_device(*device, tmp.path(), HWND);
    c.services = frontdesk::hosting::program_services();
    auto& s = c.services;
    s.is_window_valid = [](long long hwnd) { return hwnd == HWND; };
    s.open_channel = [](long long hwnd, autopilot::LogFn log) -> std::shared_ptr<common::InputChannel> {
      return std::make_shared<emu_link::EmuLink>(static_cast<common::Hwnd>(hwnd), std::move(log), [](common::Hwnd) {
        return std::optional<common::Rect>(common::Rect{0, 0, 540, 960});
      });
    };
    e2e::host_one_account(c, HWND);
  }
  void TearDown() override {
    c.stop_and_join(10);
    device.reset();
    emu_link::detail::reset_module_state();
    autopilot::set_merchant_link(before_);
    frontdesk::set_program_folder(std::nullopt);
  }
  std::string trail() {
    std::string out;
    for (const auto& l : c.log_lines()) out += l + "\n";
    return out;
  }

  testkit::TempDir tmp;
  testkit::ScopedFakeClock clock;
  ShopGame game;
  std::unique_ptr<testkit::SimulatedDevice> device;
  frontdesk::hosting::BuiltController built_c = HostingController::build();
  HostingController& c = *built_c.controller;
  const frontdesk::hosting::ControllerParts& cp = built_c.parts;
  autopilot::MerchantLink before_;
};

// Two goods priced in resources, a free refresh that brings nothing more,
// then a refresh for 200 diamonds over the 100 allowed: two purchases, one
// free refresh, no diamond spent, and the counts reach the controller.
TEST_F(MerchantE2E, TheShopTaskBuysTheResourceGoodsRefreshesFreeAndStopsAtTheDiamondCap) {
  const GameSlot sold = shoptest::slot_of(Pill::sold_out);
  game.slots = {shoptest::slot_of(Pill::resource), sold, sold, shoptest::slot_of(Pill::resource), sold, sold};
  RefreshStep free;
  free.next = std::vector<GameSlot>(6, sold);
  RefreshStep priced;
  priced.free = false;
  priced.button_text = "200";
  priced.charge = 200;
  game.refreshes = {free, priced};
  c.kernel().options.shopbuy_config = {
      {"buy_teleport", true}, {"buy_commander_exp", false}, {"diamond_refresh_tier", 100}};

  // Hosting is on with the task ticked, as the page leaves it.
  c.kernel().state().enabled = true;
  c.kernel().state().switches["shopbuy"] = true;
  ASSERT_EQ(c.start_session(autopilot::Mode::shopbuy, true), std::optional<bool>(true)) << trail();
  ASSERT_TRUE(c.join_session(300)) << trail();
  EXPECT_EQ(c.kernel().active().host_state, autopilot::RunState::done) << c.kernel().active().host_msg << "\n"
                                                                       << trail();
  EXPECT_EQ(game.purchases, 2) << trail();
  EXPECT_EQ(game.refreshes_done, 1);
  EXPECT_EQ(game.refreshes.size(), 1u) << "the priced refresh was not taken";
  EXPECT_EQ(game.diamonds_charged, 0);
  EXPECT_EQ(game.confirm_taps, 0) << "no priced dialog was confirmed";
  EXPECT_NE(trail().find("当前刷新需 200 钻，已超过设定上限 100 钻"), std::string::npos) << trail();
  const auto stats = cp.page_options._current_shopbuy_stats(std::nullopt);
  EXPECT_EQ(stats.value("total_resource_buys", -1), 2) << stats.dump();
  EXPECT_EQ(stats.value("total_diamonds_spent", -1), 0) << stats.dump();
  EXPECT_EQ(game.page, "home") << "the task leaves the shop";
  EXPECT_EQ(c.host_session(), nullptr);
}

// A diamond refresh within the cap whose new goods the device draws late:
// the task pays once, waits for the goods instead of tapping the button
// again, and the one payment reaches the controller's statistics.
TEST_F(MerchantE2E, APaidRefreshDrawnLateIsPaidOnceAndCounted) {
  const GameSlot sold = shoptest::slot_of(Pill::sold_out);
  game.slots = std::vector<GameSlot>(6, sold);
  game.redraw_delay = 0.6;
  RefreshStep paid;
  paid.free = false;
  paid.button_text = "50";
  paid.confirm_cost = 50;
  paid.charge = 50;
  paid.next = std::vector<GameSlot>(6, sold);
  RefreshStep dear = paid;
  dear.button_text = "200";
  dear.confirm_cost = 200;
  dear.charge = 200;
  game.refreshes = {paid, dear};
  c.kernel().options.shopbuy_config = {
      {"buy_teleport", true}, {"buy_commander_exp", false}, {"diamond_refresh_tier", 100}};
  game.page = "merchant";

  c.kernel().state().enabled = true;
  c.kernel().state().switches["shopbuy"] = true;
  ASSERT_EQ(c.start_session(autopilot::Mode::shopbuy, true), std::optional<bool>(true)) << trail();
  ASSERT_TRUE(c.join_session(300)) << trail();
  EXPECT_EQ(game.confirm_taps, 1) << trail();
  EXPECT_EQ(game.refreshes_charged, 1) << trail();
  EXPECT_EQ(game.diamonds_charged, 50) << trail();
  EXPECT_EQ(game.refreshes_done, 1) << trail();
  EXPECT_NE(trail().find("已执行钻石刷新（50 钻）"), std::string::npos) << trail();
  EXPECT_NE(trail().find("当前刷新需 200 钻，已超过设定上限 100 钻"), std::string::npos) << trail();
  EXPECT_EQ(c.kernel().active().host_state, autopilot::RunState::done) << c.kernel().active().host_msg;
  const auto stats = cp.page_options._current_shopbuy_stats(std::nullopt);
  EXPECT_EQ(stats.value("total_diamonds_spent", -1), 50) << stats.dump();
}

}  // namespace
