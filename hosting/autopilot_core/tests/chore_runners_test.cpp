#include <stdexcept>

#include <gtest/gtest.h>

#include "autopilot/chore_runners.h"
#include "chores_rig.h"
#include "common/clock.h"
#include "familiar_reforge/detail/ocr_pool.h"

namespace autopilot::test {
namespace {

// ---- wandering merchant ------------------------------------------------------

// Installs a merchant link whose runner replies with `reply`; `during` runs
// inside the purchases with the hooks the runner got.
struct FakeMerchant {
  std::optional<nlohmann::json> reply = nlohmann::json::object();
  std::function<void(MerchantRunnerArgs&)> during;
  std::vector<nlohmann::json> raw_configs;
  std::vector<MerchantParams> params;
  int runners = 0;
  bool slow = true;
  MerchantLink previous;

  struct Runner : MerchantRunner {
    FakeMerchant* owner;
    MerchantRunnerArgs args;
    Runner(FakeMerchant* o, MerchantRunnerArgs a) : owner(o), args(std::move(a)) {}
    std::optional<nlohmann::json> run(const MerchantParams& p) override {
      owner->params.push_back(p);
      if (owner->during) owner->during(args);
      return owner->reply;
    }
  };

  FakeMerchant() {
    MerchantLink link;
    link.normalize_config = [this](const nlohmann::json& raw) {
      raw_configs.push_back(raw);
      ShopBuyConfig c;
      if (raw.is_object()) {
        c.buy_teleport = raw.value("buy_teleport", true);
        c.buy_commander_exp = raw.value("buy_commander_exp", false);
        if (raw.contains("diamond_refresh_tier")) c.diamond_refresh_tier = 100;
      }
      return c;
    };
    link.make_runner = [this](MerchantRunnerArgs a) {
      ++runners;
      slow = a.is_slow_backend;
      return std::make_unique<Runner>(this, std::move(a));
    };
    previous = set_merchant_link(std::move(link));
  }
  ~FakeMerchant() { set_merchant_link(std::move(previous)); }
};

struct MerchantRig : ChoreRig {
  FakeMerchant merchant;
  MerchantRig() {
    home_by_esc({"shop"});
    script.screen("shop", {{"游荡商人", 0.5, 0.1}});
    script.on_tap("home", near({0.5, 0.5}), "shop");
    script.start("home");
  }
};

// Whether the day's purchases are finished is the runner's "completed"; the
// record is kept as the runner returned it.
TEST(MarketRunnerDaily, CompletionIsTheRunnersOwnFlag) {
  struct Case {
    nlohmann::json stats;
    common::TaskResult want;
  };
  const Case cases[] = {
      {{{"completed", true}, {"teleports", 3}, {"commander_exp", 1}, {"resource_buys", 5}, {"stop_msg", ""}},
       {true, "游荡刷高迁：完成（高迁 3 个 · 统帅经验 1 次 · 资源兑换 5 次）"}},
      {{{"completed", true}, {"teleports", "2"}, {"commander_exp", nullptr}, {"stop_msg", "钻石或资源不足，已停止"}},
       {true, "游荡刷高迁：钻石或资源不足，已停止（高迁 2 个 · 统帅经验 0 次 · 资源兑换 0 次）"}},
      {{{"stop_msg", "离开游荡商人界面，已停止"}, {"completed", false}, {"teleports", 4}},
       {false, "游荡刷高迁：离开游荡商人界面，已停止"}},
      {{{"stop_msg", "刷新已达上限"}}, {false, "游荡刷高迁：刷新已达上限"}},
      {{{"completed", false}}, {false, "游荡刷高迁：未完成，稍后重试"}},
  };
  for (const auto& c : cases) {
    MerchantRig rig;
    rig.merchant.reply = c.stats;
    EXPECT_EQ(rig.s->market_runner_daily(), c.want) << c.stats.dump();
    ASSERT_TRUE(rig.s->result.shopbuy_result);
    EXPECT_EQ(*rig.s->result.shopbuy_result, c.stats);
  }
}

TEST(MarketRunnerDaily, RunThatReturnsNothingLeavesAnEmptyRecord) {
  MerchantRig rig;
  rig.merchant.reply = std::nullopt;
  EXPECT_EQ(rig.s->market_runner_daily(), (common::TaskResult{false, "游荡刷高迁：未完成，稍后重试"}));
  EXPECT_EQ(rig.s->result.shopbuy_result, nlohmann::json::object());
}

TEST(MarketRunnerDaily, SettingsBecomeThePurchaseParameters) {
  {
    MerchantRig rig;
    rig.merchant.reply = nlohmann::json{{"completed", true}};
    EXPECT_TRUE(rig.s->market_runner_daily().ok);
    ASSERT_EQ(rig.merchant.raw_configs.size(), 1u);
    EXPECT_TRUE(rig.merchant.raw_configs[0].is_null());
    EXPECT_EQ(rig.merchant.params, (std::vector<MerchantParams>{{true, false, 0}}));
    EXPECT_FALSE(rig.merchant.slow);
  }
  {
    MerchantRig rig;
    rig.merchant.reply = nlohmann::json{{"completed", true}};
    rig.s->options.shopbuy_config = nlohmann::json{{"buy_commander_exp", true}, {"diamond_refresh_tier", "100钻"}};
    EXPECT_TRUE(rig.s->market_runner_daily().ok);
    EXPECT_EQ(rig.merchant.params, (std::vector<MerchantParams>{{true, true, 100}}));
  }
  {
    MerchantRig rig;
    rig.s->options.shopbuy_config = nlohmann::json{{"buy_teleport", false}, {"buy_commander_exp", false}};
    rig.s->result.shopbuy_result = nlohmann::json{{"teleports", 9}};
    EXPECT_EQ(rig.s->market_runner_daily(), (common::TaskResult{true, "游荡刷高迁：未勾选任何购买项，跳过"}));
    EXPECT_EQ(rig.merchant.runners, 0);
    EXPECT_EQ(rig.ch().grabs(), 0);
    EXPECT_FALSE(rig.s->result.shopbuy_result);
  }
}

TEST(MarketRunnerDaily, TheRunnerWorksThroughTheSessionsOwnHooks) {
  MerchantRig rig;
  rig.merchant.reply = nlohmann::json{{"completed", true}};
  bool active = false;
  bool slept = false;
  rig.merchant.during = [&](MerchantRunnerArgs& a) {
    EXPECT_TRUE(a.grab());
    EXPECT_TRUE(a.click({0.5, 0.5}));
    a.log("游荡商人：购买高迁");
    active = a.is_active();
    slept = a.sleep_fn(1.0);
  };
  EXPECT_TRUE(rig.s->market_runner_daily().ok);
  EXPECT_TRUE(active);
  EXPECT_TRUE(slept);
  EXPECT_TRUE(rig.logged("游荡商人：购买高迁"));
  EXPECT_EQ(rig.taps_near({0.5, 0.5}), 1);
  // Home again after the purchases.
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(MarketRunnerDaily, StopOrLogoutDuringThePurchasesKeepsTheStatistics) {
  {
    MerchantRig rig;
    rig.merchant.reply = nlohmann::json{{"completed", false}, {"teleports", 2}};
    rig.merchant.during = [&](MerchantRunnerArgs&) { rig.s->stop(); };
    EXPECT_EQ(rig.s->market_runner_daily(), (common::TaskResult{false, "游荡刷高迁：已停止"}));
    EXPECT_EQ((*rig.s->result.shopbuy_result)["teleports"], 2);
    EXPECT_TRUE(rig.ch().keys().empty());
  }
  {
    MerchantRig rig;
    rig.merchant.reply = nlohmann::json{{"completed", true}};
    rig.merchant.during = [&](MerchantRunnerArgs&) { rig.s->result.kicked_offline = true; };
    EXPECT_EQ(rig.s->market_runner_daily(), (common::TaskResult{false, "账号在其他设备登录，已被强制下线"}));
    EXPECT_TRUE(rig.s->result.shopbuy_result);
  }
}

TEST(MarketRunnerDaily, NothingRunsWithoutHomeOcrOrLink) {
  {
    MerchantRig rig;
    rig.script.screen("home", {{"不会变", 0.5, 0.5}});
    EXPECT_EQ(rig.s->market_runner_daily(), (common::TaskResult{false, "游荡刷高迁前未确认主界面"}));
    EXPECT_FALSE(rig.s->result.shopbuy_result);
  }
  {
    MerchantRig rig;
    rig.script.screen("home", {{"您的账号在其他设备登录", 0.5, 0.5}});
    EXPECT_EQ(rig.s->market_runner_daily(), (common::TaskResult{false, "账号在其他设备登录，已被强制下线"}));
  }
  {
    MerchantRig rig;
    rig.s->_mark_home(home_rows());
    familiar_reforge::detail::reset_ocr_pool(
        [](int) -> std::unique_ptr<familiar_reforge::OcrEngine> { throw std::runtime_error("模型缺失"); });
    const auto got = rig.s->market_runner_daily();
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.message.rfind("游荡刷高迁：文字识别未就绪（", 0), 0u) << got.message;
    EXPECT_NE(got.message.find("模型缺失"), std::string::npos);
    EXPECT_EQ(rig.merchant.runners, 0);
  }
  {
    MerchantRig rig;
    const auto link = set_merchant_link({});
    EXPECT_EQ(rig.s->market_runner_daily(), (common::TaskResult{false, "游荡刷高迁：商店模块未接入"}));
    set_merchant_link(link);
  }
}

// ---- beast rallies --------------------------------------------------------------

struct FakeRally {
  RallyFill reply{0, "full"};
  std::function<void(RallyRunner&, RallyRunnerArgs&)> during;
  std::vector<nlohmann::json> settings_asked;
  std::optional<RallyRunnerArgs> args;
  std::vector<std::optional<int>> limits;
  nlohmann::json cleared_seen;
  int runners = 0;
  RallyLink previous;

  struct Runner : RallyRunner {
    FakeRally* owner;
    RallyRunnerArgs args;
    Runner(FakeRally* o, RallyRunnerArgs a) : owner(o), args(std::move(a)) {}
    RallyFill fill(std::optional<int> limit) override {
      owner->limits.push_back(limit);
      owner->cleared_seen = cleared;
      if (owner->during) owner->during(*this, args);
      return owner->reply;
    }
  };

  FakeRally() {
    RallyLink link;
    link.params_for = [this](const nlohmann::json& settings, const nlohmann::json&) {
      settings_asked.push_back(settings);
      return nlohmann::json{{"level", 8}, {"fallback_level", 7}};
    };
    link.make_runner = [this](RallyRunnerArgs a) {
      ++runners;
      args = a;
      return std::make_unique<Runner>(this, std::move(a));
    };
    previous = set_rally_link(std::move(link));
  }
  ~FakeRally() { set_rally_link(std::move(previous)); }
};

struct BeastRig : ChoreRig {
  FakeRally rally;
};

TEST(DailyBeast, NothingLeftTodayNeedsNoScreen) {
  for (int need : {0, -1}) {
    BeastRig rig;
    rig.s->options.beast_need = need;
    EXPECT_EQ(rig.s->daily_beast(), (common::TaskResult{true, "每日巨兽：每日任务里巨兽集结已完成"}));
    EXPECT_EQ(rig.s->result.beast_result, (SessionResult::BeastResult{0, "done"}));
    EXPECT_EQ(rig.rally.runners, 0);
    EXPECT_EQ(rig.ch().grabs(), 0);
  }
}

TEST(DailyBeast, QueuesKnownFullLaunchNothing) {
  {
    BeastRig rig;
    rig.s->options.known_march_queue = std::pair<int, int>{3, 3};
    rig.s->options.known_march_queue_at = common::now();
    rig.s->options.beast_reserve = 1;
    EXPECT_EQ(rig.s->daily_beast(), (common::TaskResult{true, "每日巨兽：本次发起 0 次 · 队列已满"}));
    EXPECT_TRUE(rig.logged("每日巨兽：侧边栏/野外刚确认可用行军队列已满(3/3)（已为自动加入预留 1 队），暂不发起集结"));
    EXPECT_EQ(rig.s->result.beast_result, (SessionResult::BeastResult{0, "full"}));
    EXPECT_EQ(rig.rally.runners, 0);
    EXPECT_TRUE(rig.ch().events().empty());
  }
  {
    BeastRig rig;
    rig.s->options.beast_reserve = 6;
    EXPECT_TRUE(rig.s->daily_beast().ok);
    EXPECT_TRUE(rig.logged("每日巨兽：侧边栏/野外刚确认可用行军队列已满（已为自动加入预留 6 队），暂不发起集结"));
  }
  {
    // A count older than a minute proves nothing.
    BeastRig rig;
    rig.s->options.known_march_queue = std::pair<int, int>{3, 3};
    rig.s->options.known_march_queue_at = common::now() - 120;
    rig.s->daily_beast();
    EXPECT_EQ(rig.rally.runners, 1);
  }
}

TEST(DailyBeast, RunnerOutcomeBecomesTheResult) {
  struct Case {
    RallyFill fill;
    common::TaskResult want;
  };
  const Case cases[] = {
      {{3, "full"}, {true, "每日巨兽：本次发起 3 次 · 队列已满"}},
      {{1, "limit"}, {true, "每日巨兽：本次发起 1 次 · 达到次数"}},
      {{0, "stamina"}, {true, "每日巨兽：本次发起 0 次 · 体力不足"}},
      {{0, "no_beast"}, {true, "每日巨兽：本次发起 0 次 · 巨兽被清完"}},
      {{2, "error"}, {true, "每日巨兽：本次发起 2 次 · 连续失败"}},
      {{0, "error"}, {false, "每日巨兽：连续失败，稍后重试"}},
      {{1, "stopped"}, {false, "每日巨兽：已停止(本次发起 1 次)"}},
      {{1, "odd"}, {true, "每日巨兽：本次发起 1 次 · odd"}},
  };
  for (const auto& c : cases) {
    BeastRig rig;
    rig.rally.reply = c.fill;
    EXPECT_EQ(rig.s->daily_beast(), c.want) << c.fill.reason;
    EXPECT_EQ(rig.s->result.beast_result, (SessionResult::BeastResult{c.fill.launched, c.fill.reason}));
  }
}

TEST(DailyBeast, TheRunnerGetsTheSessionAndTheControllersState) {
  {
    BeastRig rig;
    rig.s->options.beast_need = 2;
    rig.s->options.beast_reserve = -3;
    rig.s->options.known_march_capacity = 4;
    rig.s->options.beast_cleared = nlohmann::json{{"20", 123.0}};
    rig.rally.during = [&](RallyRunner& r, RallyRunnerArgs& a) {
      r.cleared["21"] = 456.0;
      a.on_queue({1, 3});
      a.log("集结：出发");
    };
    rig.s->daily_beast();
    ASSERT_TRUE(rig.rally.args);
    const auto& a = *rig.rally.args;
    EXPECT_EQ(a.channel, rig.s->ch);
    EXPECT_EQ(a.reserve_slots, 0);
    EXPECT_EQ(a.known_capacity, 4);
    EXPECT_EQ(a.params, (nlohmann::json{{"level", 8}, {"fallback_level", 7}}));
    EXPECT_EQ(rig.rally.settings_asked, std::vector<nlohmann::json>{nlohmann::json::object()});
    EXPECT_EQ(rig.rally.limits, std::vector<std::optional<int>>{2});
    EXPECT_EQ(rig.rally.cleared_seen, (nlohmann::json{{"20", 123.0}}));
    EXPECT_EQ(rig.s->options.beast_cleared, (nlohmann::json{{"20", 123.0}, {"21", 456.0}}));
    EXPECT_EQ(rig.progress, std::vector<nlohmann::json>{(nlohmann::json{{"march_queue", {1, 3}}})});
    EXPECT_EQ(rig.s->options.known_march_capacity, 3);
    EXPECT_TRUE(rig.logged("集结：出发"));
    EXPECT_TRUE(a.alive());
  }
  {
    BeastRig rig;
    rig.s->options.beast_params = nlohmann::json{{"level", 5}};
    rig.s->daily_beast();
    EXPECT_EQ(rig.rally.args->params, (nlohmann::json{{"level", 5}}));
    EXPECT_TRUE(rig.rally.settings_asked.empty());
    EXPECT_EQ(rig.rally.limits, std::vector<std::optional<int>>{std::nullopt});
    EXPECT_EQ(rig.rally.cleared_seen, nlohmann::json::object());
  }
  {
    BeastRig rig;
    const auto link = set_rally_link({});
    EXPECT_EQ(rig.s->daily_beast(), (common::TaskResult{false, "每日巨兽：巨兽集结模块未接入"}));
    set_rally_link(link);
  }
}

}  // namespace
}  // namespace autopilot::test
