#include "market_runner/merchant_link.h"

#include <gtest/gtest.h>

#include "autopilot/chore_runners.h"
#include "shop_game.h"
#include "testing/fake_clock.h"
#include "common/text.h"
#include "familiar_reforge/ocr.h"
#include "testing/scripted_ocr.h"

namespace market_runner {
namespace {

using namespace shoptest;

// What the session's shop task hands the runner, over the game.
autopilot::MerchantRunnerArgs session_args(ShopGame& game, std::vector<std::string>& logs) {
  autopilot::MerchantRunnerArgs args;
  args.grab = [&game] { return game.grab(); };
  args.click = [&game](common::FracPoint p) { return game.tap(p); };
  args.log = [&logs](const std::string& s) { logs.push_back(s); };
  args.is_active = [] { return true; };
  args.sleep_fn = [](double s) {
    common::sleep(s);
    return true;
  };
  return args;
}

// The session's shop task reaches this runner through the link alone, with
// the OCR service reading the regions.
TEST(MerchantLink, TheSessionsRunnerBuysThroughTheInstalledLink) {
  testkit::ScopedFakeClock clock;
  const autopilot::MerchantLink before = autopilot::merchant_link();
  install_merchant_link();
  const autopilot::MerchantLink link = autopilot::merchant_link();
  ASSERT_TRUE(link);
  EXPECT_EQ(link.normalize_config(
                nlohmann::json{{"buy_teleport", 0}, {"buy_commander_exp", "1"}, {"diamond_refresh_tier", 75}}),
            (autopilot::ShopBuyConfig{false, true, 0}));

  ShopGame game;
  const GameSlot sold = slot_of(Pill::sold_out);
  game.slots = {slot_of(Pill::resource), sold, slot_of(Pill::resource), sold, sold, sold};
  RefreshStep free;
  free.next = std::vector<GameSlot>(6, sold);
  RefreshStep priced;
  priced.free = false;
  priced.button_text = "200";
  game.refreshes = {free, priced};
  testkit::ScopedScriptedOcr ocr(game.patch_answer());
  std::vector<std::string> logs;
  autopilot::MerchantRunnerArgs args = session_args(game, logs);
  auto runner = link.make_runner(std::move(args));
  ASSERT_TRUE(runner);
  const auto stats = runner->run({true, false, 100});
  ASSERT_TRUE(stats);
  EXPECT_EQ((*stats)["resource_buys"], 2);
  EXPECT_EQ((*stats)["free_refreshes"], 1);
  EXPECT_EQ((*stats)["stop_msg"], "当前刷新需 200 钻，已超过设定上限 100 钻");
  EXPECT_EQ((*stats)["completed"], true);
  EXPECT_EQ(game.diamonds_charged, 0);
  EXPECT_EQ(game.refreshes.size(), 1u);
  autopilot::set_merchant_link(before);
}

}  // namespace
}  // namespace market_runner

namespace market_runner {
namespace {

using namespace shoptest;

// The same visit read by the program's own OCR from the drawn labels.
TEST(MerchantLink, TheRealOcrReadsTheDrawnShop) {
  if (!familiar_reforge::get_ocr()) GTEST_FAIL() << "no OCR engine: " << familiar_reforge::ocr_error().value_or("");
  testkit::ScopedFakeClock clock;
  const autopilot::MerchantLink before = autopilot::merchant_link();
  install_merchant_link();
  ShopGame game;
  game.draw_texts = true;
  const GameSlot sold = slot_of(Pill::sold_out);
  game.slots = {slot_of(Pill::resource), sold, sold, slot_of(Pill::resource), sold, sold};
  RefreshStep free;
  free.next = std::vector<GameSlot>(6, sold);
  RefreshStep priced;
  priced.free = false;
  priced.button_text = "200";
  game.refreshes = {free, priced};
  std::vector<std::string> logs;
  autopilot::MerchantRunnerArgs args = session_args(game, logs);
  const auto stats = autopilot::merchant_link().make_runner(std::move(args))->run({true, false, 100});
  ASSERT_TRUE(stats);
  EXPECT_EQ((*stats)["resource_buys"], 2) << common::join(logs, "\n");
  EXPECT_EQ((*stats)["free_refreshes"], 1);
  EXPECT_EQ((*stats)["stop_msg"], "当前刷新需 200 钻，已超过设定上限 100 钻");
  EXPECT_EQ(game.diamonds_charged, 0);
  autopilot::set_merchant_link(before);
}

}  // namespace
}  // namespace market_runner
