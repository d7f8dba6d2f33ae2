#include "market_runner/merchant_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <set>

#include "common/text.h"
#include "shop_game.h"
#include "testing/fake_clock.h"

namespace market_runner {
namespace {

using namespace shoptest;
using Json = nlohmann::ordered_json;

GameSlot res(bool tp = false) {
  GameSlot s;
  s.teleport = tp;
  return s;
}
GameSlot sold() {
  GameSlot s;
  s.pill = Pill::sold_out;
  return s;
}
GameSlot diamond_good(const char* price) {
  GameSlot s;
  s.pill = Pill::diamond;
  s.price = price;
  return s;
}
GameSlot cmd_diamond(std::string price, std::optional<long long> dialog_cost) {
  GameSlot s;
  s.pill = Pill::diamond;
  s.commander_exp = true;
  s.price = std::move(price);
  s.dialog_cost = dialog_cost;
  return s;
}
std::vector<GameSlot> all_sold() { return std::vector<GameSlot>(6, sold()); }
// A diamond refresh: its button's price, its confirmation's amount (none:
// unreadable) and what confirming charges; it draws a sold-out offer.
RefreshStep diamond_refresh(long long button, std::optional<long long> asks, long long charge) {
  RefreshStep s;
  s.free = false;
  s.button_text = std::to_string(button);
  s.confirm_cost = asks;
  s.charge = charge;
  s.next = all_sold();
  return s;
}

struct Rig : ::testing::Test {
  testkit::ScopedFakeClock clock;
  IconTemplates icons;
  ShopGame game;
  std::vector<std::string> logs;
  int active_for = -1;           // is_active answers true this many times; -1: always
  std::vector<SlotInfo> forced;  // the slot readings the runner gets, when set
  std::vector<double> pauses;
  bool taps_fail = false;  // the tap callable reports every tap as not sent
  int tap_calls = 0;
  std::function<void(const Json&)> on_stats;
  // The texts the runner's OCR reads of the game's; none: the game's own.
  std::function<common::OcrLines(common::OcrLines)> read_as;

  WanderingMerchantRunner make(bool slow = false) {
    RunnerOptions o;
    o.grab = [this] { return game.grab(); };
    o.click = [this](common::FracPoint p) {
      ++tap_calls;
      return !taps_fail && game.tap(p);
    };
    o.log = [this](const std::string& s) { logs.push_back(s); };
    o.is_active = [this] {
      if (active_for < 0) return true;
      if (active_for == 0) return false;
      --active_for;
      return true;
    };
    o.ocr_fn = read_as ? ocr_of([this] { return read_as(game.lines()); }) : game.ocr();
    o.on_stats = on_stats;
    o.sleep_fn = [this](double s) {
      pauses.push_back(s);
      common::sleep(s);
    };
    o.is_slow_backend = slow;
    return WanderingMerchantRunner(std::move(o));
  }
  Json run(bool buy_tp = true, nlohmann::json buy_cmd = false, nlohmann::json cap = 0,
           nlohmann::json step_delay = nullptr) {
    auto r = make();
    MerchantRunParams p;
    p.step_delay = step_delay;
    p.buy_teleport = buy_tp;
    p.buy_commander_exp = buy_cmd;
    p.max_diamond_tier = cap;
    return r.run(p);
  }
  // One run while stopped: the runner holds its statistics record as after a
  // start, and the rig answers active again.
  void prime(WanderingMerchantRunner& r, const MerchantRunParams& p = {}) {
    active_for = 0;
    r.run(p);
    active_for = -1;
  }
  int paused(double s) const { return static_cast<int>(std::count(pauses.begin(), pauses.end(), s)); }
  bool logged(std::string_view part) const {
    for (const auto& l : logs)
      if (common::contains(l, part)) return true;
    return false;
  }
};

TEST_F(Rig, HomeToMerchantTwoBuysOneFreeRefreshThenACapTooLow) {
  game.slots = {res(true), sold(), res(), sold(), diamond_good("100"), sold()};
  RefreshStep free;
  free.next = all_sold();
  RefreshStep priced;
  priced.free = false;
  priced.button_text = "100";
  game.refreshes = {free, priced};
  const Json st = run(true, false, 50);
  EXPECT_EQ(st["resource_buys"], 2);
  EXPECT_EQ(st["teleports"], 1);
  EXPECT_EQ(st["free_refreshes"], 1);
  EXPECT_EQ(st["diamond_refreshes"], 0);
  EXPECT_TRUE(logged("命中高级迁城（槽位#1），累计本轮 1 个"));
  EXPECT_EQ(st["current_tier"], 100);
  EXPECT_EQ(st["stop_msg"], "当前刷新需 100 钻，已超过设定上限 50 钻");
  EXPECT_EQ(st["completed"], true);
  // The record holds the fifteen keys of the statistics, in their order, and no other.
  std::vector<std::string> keys;
  for (const auto& [k, v] : st.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"running", "phase", "teleports", "commander_exp", "resource_buys",
                                      "free_refreshes", "diamond_refreshes", "diamonds_spent", "current_tier",
                                      "max_diamond_tier", "started", "ended", "stop_msg", "completed", "history"}));
  EXPECT_EQ(st["running"], false);
  EXPECT_FALSE(st["ended"].is_null());
  EXPECT_EQ(game.diamonds_charged, 0);
  EXPECT_EQ(game.confirm_taps, 0);
  EXPECT_EQ(game.refreshes_done, 1);
  EXPECT_EQ(game.refreshes.size(), 1u);  // the priced refresh was never tapped
  EXPECT_TRUE(logged("[商店购买] 当前在主界面，点击下方「商店」"));
  EXPECT_TRUE(logged("[游荡刷高迁] 已执行免费刷新（第 1 次）"));
  EXPECT_EQ(st["history"].back()["kind"], "done");
  // The diamond icon's picture is not there: the diamond test rests on the
  // pill's colour, and the lines are the run's own, none naming a picture.
  EXPECT_EQ(logs, (std::vector<std::string>{
                      "[商店购买] 当前在主界面，点击下方「商店」",
                      "[商店购买] 当前在其他商店页签，切换到「游荡商人」",
                      "[游荡刷高迁] 命中高级迁城（槽位#1），累计本轮 1 个",
                      "[游荡刷高迁] 已执行免费刷新（第 1 次）",
                      "[游荡刷高迁] 当前刷新需 100 钻，已超过设定上限 50 钻｜高迁 1 个，统帅经验 0 次，资源兑换 2 "
                      "次，免费刷新 1 次，钻石刷新 0 次（耗钻 0）",
                  }));
}

// The summary's counts of goods told apart by their icon: without an icon's
// picture its count could not be made, and the summary names the picture in
// its place; the run's steps and its other lines are those with the picture.
TEST_F(Rig, ASummaryCountWhoseIconPictureIsMissingNamesThePicture) {
  const std::string reason = "当前刷新需 100 钻，已超过设定上限 50 钻";
  const std::string rest = "，资源兑换 2 次，免费刷新 0 次，钻石刷新 0 次（耗钻 0）";
  struct Case {
    const char* gone;
    std::string counts;
  } cases[] = {
      {nullptr, "高迁 0 个，统帅经验 0 次"},
      {TELEPORT_ICON, "高迁 未识别（缺少图片 assets/shop/advanced_teleport.png），统帅经验 0 次"},
      {COMMANDER_EXP_ICON, "高迁 0 个，统帅经验 未识别（缺少图片 assets/shop/commander_exp.png）"},
  };
  for (const Case& c : cases) {
    logs.clear();
    IconTemplates here;
    if (c.gone) std::filesystem::remove(here.dir / c.gone);
    game = ShopGame();
    game.page = "merchant";
    game.slots = {res(), res(), sold(), sold(), sold(), sold()};
    RefreshStep priced;
    priced.free = false;
    priced.button_text = "100";
    game.refreshes = {priced};
    const Json st = run(true, false, 50);
    EXPECT_EQ(st["resource_buys"], 2) << (c.gone ? c.gone : "");
    EXPECT_EQ(st["stop_msg"], reason);
    EXPECT_EQ(logs, std::vector<std::string>{"[游荡刷高迁] " + reason + "｜" + c.counts + rest});
    EXPECT_EQ(st["history"].back()["text"], reason + "｜" + c.counts + rest);
  }
}

TEST_F(Rig, DiamondRefreshesUpToTheCapOnly) {
  game.page = "merchant";
  game.slots = all_sold();
  struct Case {
    std::vector<RefreshStep> steps;
    int cap;
    long long charged;
    int confirms;
    bool completed;
    std::string msg_part;
  };
  const Case cases[] = {
      // 50 within a cap of 50 is paid, the next 100 is not.
      {{diamond_refresh(50, 50, 50), diamond_refresh(100, 100, 100)}, 50, 50, 1, true, "超过设定上限 50 钻"},
      // The button says 50, the confirmation asks 120: closed unpaid.
      {{diamond_refresh(50, 120, 120)}, 100, 0, 0, true, "刷新确认弹窗金额 120 钻超过上限 100 钻"},
      // The confirmation's amount cannot be read: the button's 50, within the cap, stands.
      {{diamond_refresh(50, std::nullopt, 50)}, 100, 50, 1, true, ""},
  };
  for (const auto& c : cases) {
    game = ShopGame();
    game.page = "merchant";
    game.slots = all_sold();
    game.refreshes = c.steps;
    const Json st = run(true, false, c.cap);
    EXPECT_EQ(game.diamonds_charged, c.charged) << c.msg_part;
    EXPECT_EQ(game.confirm_taps, c.confirms) << c.msg_part;
    EXPECT_EQ(st["completed"], c.completed) << c.msg_part;
    EXPECT_EQ(st["diamonds_spent"], c.charged) << c.msg_part;
    EXPECT_TRUE(common::contains(st["stop_msg"].get<std::string>(), c.msg_part)) << st["stop_msg"];
  }
}

// A price too long for the integer is a price past every cap: the refresh
// is not tapped, or its confirmation is closed unpaid.
TEST_F(Rig, APriceTooLongToHoldIsAboveTheCap) {
  const std::string huge = "99999999999999999999";
  const std::string most = std::to_string(std::numeric_limits<long long>::max());
  {
    game.page = "merchant";
    game.slots = all_sold();
    RefreshStep priced = diamond_refresh(50, std::nullopt, 50);
    priced.button_text = huge;
    game.refreshes = {priced};
    const Json st = run(true, false, 500);
    EXPECT_EQ(st["stop_msg"], "当前刷新需 " + most + " 钻，已超过设定上限 500 钻");
    EXPECT_EQ(game.refreshes.size(), 1u);
    EXPECT_EQ(game.diamonds_charged, 0);
  }
  {
    game = ShopGame();
    game.page = "merchant";
    game.slots = all_sold();
    RefreshStep priced = diamond_refresh(50, std::nullopt, 50);
    priced.confirm_digits = huge;
    game.refreshes = {priced};
    const Json st = run(true, false, 100);
    EXPECT_EQ(st["stop_msg"], "刷新确认弹窗金额 " + most + " 钻超过上限 100 钻");
    EXPECT_EQ(game.confirm_taps, 0);
    EXPECT_EQ(game.diamonds_charged, 0);
    EXPECT_EQ(st["diamonds_spent"], 0);
  }
}

// The new goods come on screen a while after the payment, as on a device:
// within the watch the refresh counts; later it ends the run as not seen. The
// button is never tapped again after a payment, so nothing is paid twice.
TEST_F(Rig, APaidRefreshDrawnLateIsWatchedAndNeverTappedAgain) {
  struct Case {
    double delay;
    bool completed;
    int diamond_refreshes;
    bool seen;
  };
  // The stop after a payment not seen names a limit: the day counts as done.
  const Case cases[] = {{0.5, true, 1, true}, {1.0, true, 1, true}, {5.0, true, 0, false}};
  for (const auto& c : cases) {
    game = ShopGame();
    game.page = "merchant";
    game.slots = all_sold();
    game.redraw_delay = c.delay;
    game.refreshes = {diamond_refresh(50, 50, 50), diamond_refresh(100, 100, 100)};
    logs.clear();
    const Json st = run(true, false, 50);
    int refresh_taps = 0;
    for (const auto& t : game.taps) refresh_taps += t == REFRESH_BTN_CLICK;
    const std::string all = common::join(logs, "\n");
    EXPECT_EQ(refresh_taps, 1) << c.delay << "\n" << all;
    EXPECT_EQ(game.confirm_taps, 1) << c.delay;
    EXPECT_EQ(game.diamonds_charged, 50) << c.delay;
    EXPECT_EQ(st["diamonds_spent"], 50) << c.delay;
    EXPECT_EQ(st["diamond_refreshes"], c.diamond_refreshes) << c.delay;
    EXPECT_EQ(st["completed"], c.completed) << c.delay;
    if (!c.seen) {
      EXPECT_EQ(st["stop_msg"], "已无法继续刷新（可能已达今日上限或钻石不足）");
    }
  }
}

// A notice after the payment ends the watch: the game's refusal means the
// money did not go; any other prompt is closed and the payment stays unproven.
TEST_F(Rig, ADialogAfterAPaymentIsClosedAndNothingMoreIsTapped) {
  for (const bool refused : {true, false}) {
    game = ShopGame();
    game.page = "merchant";
    game.slots = all_sold();
    game.redraw_delay = 5.0;
    RefreshStep priced;
    priced.free = false;
    priced.button_text = "50";
    priced.confirm_cost = 50;
    priced.next = all_sold();
    game.refreshes = {priced};
    // The notice shows from the second look after the payment.
    int looks = 0;
    game.on_grab_hook = [&looks, refused](ShopGame& g) {
      if (g.confirm_taps == 1 && ++looks == 2)
        g.dialog = Dialog{{{refused ? "钻石不足" : "恭喜获得", 0.5, 0.45}}, {}, true, false};
    };
    const Json st = run(true, false, 50);
    EXPECT_EQ(st["stop_msg"], refused ? "无法继续刷新（钻石不足或已达今日上限）" : "刷新时弹出未预期提示框，保守停止");
    // The refusal means the money did not go; any other prompt leaves it spent.
    EXPECT_EQ(st["diamonds_spent"], refused ? 0 : 50);
    EXPECT_EQ(game.confirm_taps, 1);
    int refresh_taps = 0;
    for (const auto& t : game.taps) refresh_taps += t == REFRESH_BTN_CLICK;
    EXPECT_EQ(refresh_taps, 1);
  }
}

// A refresh failure whose text names neither a limit nor a stop leaves the
// day unfinished.
TEST_F(Rig, AFailedRefreshTapLeavesTheDayUnfinished) {
  game.page = "merchant";
  game.slots = all_sold();
  game.refreshes = {RefreshStep{}};
  taps_fail = true;
  const Json st = run(true, false, 0);
  EXPECT_EQ(st["stop_msg"], "点击刷新按钮失败");
  EXPECT_EQ(st["completed"], false);
}

// Every stop of the refresh decision finishes the day, the unread price too.
TEST_F(Rig, UnreadButtonPriceStopsTheDayWithoutATap) {
  game.page = "merchant";
  game.slots = all_sold();
  RefreshStep s;
  s.free = false;
  s.button_text = "刷新";
  game.refreshes = {s};
  const Json st = run(true, false, 500);
  EXPECT_EQ(st["stop_msg"], "未能识别刷新所需钻石数，保守停止");
  EXPECT_EQ(st["completed"], true);
  EXPECT_TRUE(game.taps.empty());
}

// The setting allows the spending: no price cap applies to commander
// experience, whose cost is only counted.
TEST_F(Rig, CommanderExperienceForDiamondsWheneverAllowedWithItsCostCounted) {
  struct Case {
    nlohmann::json buy_cmd;
    int cap;
    std::string pill;
    std::optional<long long> dialog_cost;
    long long charged;
    int commander;
  };
  // The switch counts by its truth value; the hosting caller hands on the
  // account's settings already read as flags.
  const Case cases[] = {
      {false, 500, "100", 100, 0, 0},   // not allowed
      {0, 500, "100", 100, 0, 0},       // nor by a zero
      {"", 500, "100", 100, 0, 0},      // nor by an empty text
      {1, 500, "100", 100, 100, 1},     // a number other than zero allows it
      {"0", 500, "100", 100, 100, 1},   // and so does any text that is not empty
      {true, 0, "100", 100, 100, 1},    // the refresh cap plays no part
      {true, 50, "100", 100, 100, 1},   // a price above it neither
      {true, 200, "", 100, 100, 1},     // the pill's price is not read at all
      {true, 200, "100", 300, 300, 1},  // the dialog's amount is what counts
      {true, 200, "100", 100, 100, 1},
  };
  for (const auto& c : cases) {
    game = ShopGame();
    game.page = "merchant";
    game.slots = {sold(), cmd_diamond(c.pill, c.dialog_cost), sold(), sold(), sold(), sold()};
    logs.clear();
    const Json st = run(true, c.buy_cmd, c.cap);
    EXPECT_EQ(game.diamonds_charged, c.charged) << c.cap << " " << c.pill << "\n" << common::join(logs, "\n");
    EXPECT_EQ(st["commander_exp"], c.commander) << c.cap << " " << c.pill;
    EXPECT_EQ(st["diamonds_spent"], c.charged);
    if (!c.commander) {
      // Nothing priced was tapped at all.
      for (const auto& t : game.taps) EXPECT_FALSE(t == PILL_CLICK_CENTERS[1]) << c.cap;
    }
  }
}

// A price read past the integer's range is counted at the largest, and the
// count of diamonds spent stays there.
TEST_F(Rig, ACommanderExperiencePriceTooLongToHoldIsCountedAtTheLargest) {
  game.page = "merchant";
  GameSlot cmd = cmd_diamond("100", 100);
  cmd.dialog_digits = "99999999999999999999";
  game.slots = {sold(), cmd, cmd, sold(), sold(), sold()};
  const Json st = run(true, true, 0);
  EXPECT_EQ(st["commander_exp"], 2);
  EXPECT_EQ(st["diamonds_spent"], std::numeric_limits<long long>::max());
}

TEST_F(Rig, DiamondGoodsAreNeverTappedAndUnexpectedDialogsAreClosed) {
  game.page = "merchant";
  game.slots = {diamond_good("50"), res(), sold(), sold(), sold(), sold()};
  // Tapping slot 2 opens an unexpected spending dialog instead of buying.
  game.on_tap_hook = [](ShopGame& g, common::FracPoint p) {
    if (p == PILL_CLICK_CENTERS[1] && !g.dialog) {
      Dialog d;
      d.lines = {{"是否要花费50钻石", 0.5, 0.45}};
      d.on_confirm = [&g] { g.diamonds_charged += 50; };
      g.dialog = d;
      g.slots[1].pill = Pill::red_resource;  // and it will not be offered again
    }
  };
  const Json st = run(true, true, 500);
  EXPECT_EQ(game.confirm_taps, 0);
  EXPECT_EQ(game.diamonds_charged, 0);
  for (const auto& t : game.taps) EXPECT_FALSE(t == PILL_CLICK_CENTERS[0]);
  EXPECT_TRUE(logged("安全拦截：槽位#2 意外触发弹窗（buy_confirm）"));
  EXPECT_EQ(st["resource_buys"], 0);
}

TEST_F(Rig, HowARunEndsDecidesWhetherTheDayIsDone) {
  struct Case {
    std::function<void(ShopGame&)> setup;
    int active_for;
    const char* stop_msg;
    bool completed;
  };
  const Case cases[] = {
      {[](ShopGame& g) {
         g.page = "merchant";
         g.on_grab_hook = [](ShopGame& gg) {
           if (gg.grabs == 2) gg.dialog = Dialog{{{"钻石不足", 0.5, 0.45}}, {}, true, false};
         };
       },
       -1, "钻石或资源不足，已停止", true},
      {[](ShopGame& g) {
         g.page = "merchant";
         g.slots = all_sold();
         RefreshStep s;  // a free refresh that raises a spending prompt
         g.refreshes = {s};
         g.on_tap_hook = [](ShopGame& gg, common::FracPoint p) {
           if (p == REFRESH_BTN_CLICK) gg.dialog = Dialog{{{"是否要花费100钻石", 0.5, 0.45}}, {}, true, true};
         };
       },
       // Its message ends in "保守停止": a refresh failure that names a stop.
       -1, "刷新时弹出未预期提示框，保守停止", true},
      {[](ShopGame& g) { g.page = "merchant"; }, 0, "已手动停止", false},
      {[](ShopGame& g) {
         g.page = "merchant";
         g.slots = all_sold();
       },
       -1, "已无法继续刷新（可能已达今日上限）", true},
  };
  for (const auto& c : cases) {
    game = ShopGame();
    c.setup(game);
    active_for = c.active_for;
    const Json st = run();
    EXPECT_EQ(st["stop_msg"], c.stop_msg) << common::join(logs, "\n");
    EXPECT_EQ(st["completed"], c.completed) << st["stop_msg"];
    EXPECT_EQ(game.confirm_taps, 0) << st["stop_msg"];
  }
}

// The dialogs went as a purchase goes; without a picture after it the
// purchase still counts.
TEST_F(Rig, APurchaseNoFrameConfirmsStillCounts) {
  game.page = "merchant";
  game.slots = {cmd_diamond("100", 100), sold(), sold(), sold(), sold(), sold()};
  game.fail_grabs_after_confirm = 1000;
  auto r = make();
  r.set_max_tier(200);
  WanderingMerchantRunner::Skips skip;
  WanderingMerchantRunner::Stuck stuck;
  MerchantRunParams p;
  // Give the runner its statistics record, then drive the one purchase.
  prime(r, p);
  r.set_max_tier(200);
  const auto frame = *game.grab();
  SlotInfo s = inspect_slot(frame, 0);
  s.action = "commander_exp_diamond";
  const auto [after, ok] = r._handle_commander_exp_slot(frame, s, skip, stuck);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(after);
  EXPECT_EQ((*r.stats())["commander_exp"], 1);
  EXPECT_EQ((*r.stats())["diamonds_spent"], 100);
  EXPECT_TRUE(skip.empty());
}

// The item dialog stays after the first confirm tap: it gets its second
// tap whatever it now reads, as the item of an open dialog does not change.
// The dialog left is closed as one that did not enter the confirmation, the
// slot is skipped and nothing is counted.
TEST_F(Rig, AnItemDialogThatStaysGetsItsSecondTapWhateverItNowReads) {
  for (const bool still : {true, false}) {
    SCOPED_TRACE(still ? "still commander experience" : "another item");
    game = ShopGame();
    game.page = "merchant";
    game.slots = {cmd_diamond("100", 100), sold(), sold(), sold(), sold(), sold()};
    logs.clear();
    auto r = make();
    prime(r);
    const auto before = *game.grab();
    Dialog item{{{"统帅经验", 0.5, 0.4}, {"使用后可获得统帅经验", 0.5, 0.45}, {"100", 0.5, 0.63}}, {}, true, true};
    item.on_confirm = [this, still] {
      if (!still)
        game.dialog->lines = {{"高级迁城", 0.5, 0.4}, {"使用后可获得高级迁城", 0.5, 0.45}, {"100", 0.5, 0.63}};
    };
    game.dialog = item;
    const DialogInfo dlg = detect_dialog(*game.grab(), game.ocr());
    ASSERT_EQ(dlg.kind, "buy_item");
    ASSERT_TRUE(dlg.is_commander_exp);
    WanderingMerchantRunner::Skips skip;
    const auto [after, ok] = r._confirm_commander_exp_dialog(before, 0, dlg, skip);
    EXPECT_TRUE(ok);
    EXPECT_EQ(game.confirm_taps, 2);
    EXPECT_TRUE(logged("[游荡刷高迁] 购买统帅经验弹窗未进入确认流程（buy_item），关闭并跳过"))
        << common::join(logs, "\n");
    EXPECT_FALSE(game.dialog.has_value()) << "the dialog was left open";
    EXPECT_EQ(skip, (WanderingMerchantRunner::Skips{0}));
    EXPECT_EQ(game.diamonds_charged, 0);
    EXPECT_EQ((*r.stats())["commander_exp"], 0);
  }
}

// The first tap on a spending confirmation leaves it on screen, now asking
// `asks` (none: an amount that does not read) in its last line; the tap
// after it pays.
void hold_first_confirmation(ShopGame& game, std::optional<long long> asks, std::string head, std::string tail) {
  game.on_grab_hook = [held = false, asks, head, tail](ShopGame& g) mutable {
    if (held || !g.dialog) return;
    bool spending = false;
    for (const auto& l : g.dialog->lines) spending |= common::contains(l.text, "花费");
    if (!spending) return;
    held = true;
    common::OcrLines lines = g.dialog->lines;
    lines.back().text = head + (asks ? std::to_string(*asks) : "") + tail;
    g.dialog->stays_after_confirm = true;
    g.dialog->on_confirm = [&g, lines, pays = g.dialog->on_confirm] {
      g.dialog->lines = lines;
      g.dialog->stays_after_confirm = false;
      g.dialog->on_confirm = pays;
    };
  };
}

// A diamond refresh's confirmation still waiting after its first tap gets
// the second tap unless it now asks more than the cap: then it is closed
// unpaid as a confirmation that did not close.
TEST_F(Rig, AWaitingRefreshConfirmationIsTappedAgainUnlessItNowAsksAboveTheCap) {
  struct Case {
    std::optional<long long> asks;
    int confirms;
    int refreshes;
  };
  const Case cases[] = {{150, 1, 0}, {101, 1, 0}, {100, 2, 1}, {80, 2, 1}, {50, 2, 1}, {std::nullopt, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asks ? std::to_string(*c.asks) : "unread");
    game = ShopGame();
    game.page = "merchant";
    game.slots = all_sold();
    game.refreshes = {diamond_refresh(50, 50, 50)};
    hold_first_confirmation(game, c.asks, "花费", "钻石刷新商品");
    const Json st = run(true, false, 100);
    EXPECT_EQ(game.confirm_taps, c.confirms);
    EXPECT_EQ(st["diamond_refreshes"], c.refreshes);
    EXPECT_EQ(game.diamonds_charged, c.refreshes ? 50 : 0);
    if (!c.refreshes) {
      EXPECT_EQ(st["stop_msg"], "刷新确认弹窗未能关闭，停止运行");
      EXPECT_FALSE(game.dialog.has_value()) << "the dialog was left open";
    }
  }
}

// A refresh confirmation first read without an amount names one once it has
// settled: above the cap it is closed untapped, as a first reading above it
// is; at the cap, or still unread, it is confirmed on the button's price.
TEST_F(Rig, ASettledRefreshConfirmationAboveTheCapIsNotConfirmed) {
  struct Case {
    std::optional<long long> settled;
    int confirms;
  };
  const Case cases[] = {{120, 0}, {101, 0}, {100, 1}, {50, 1}, {std::nullopt, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settled ? std::to_string(*c.settled) : "unread");
    game = ShopGame();
    game.page = "merchant";
    game.slots = all_sold();
    game.refreshes = {diamond_refresh(50, std::nullopt, 50)};
    // The runner's first look reads the dialog without an amount; from the
    // next grab on it shows the settled one.
    game.on_grab_hook = [looks = 0, asks = c.settled](ShopGame& g) mutable {
      if (!g.dialog || !asks || ++looks != 2) return;
      g.dialog->lines.push_back({"花费" + std::to_string(*asks) + "钻石刷新商品", 0.5, 0.45});
    };
    const Json st = run(true, false, 100);
    EXPECT_EQ(game.confirm_taps, c.confirms);
    EXPECT_EQ(game.diamonds_charged, c.confirms ? 50 : 0);
    EXPECT_EQ(st["diamond_refreshes"], c.confirms);
    EXPECT_EQ(st["diamonds_spent"], c.confirms ? 50 : 0);
    EXPECT_EQ(st["completed"], true);
    if (!c.confirms) {
      EXPECT_EQ(st["stop_msg"], "刷新确认弹窗金额 " + std::to_string(*c.settled) + " 钻超过上限 100 钻");
      EXPECT_FALSE(game.dialog.has_value()) << "the dialog was left open";
      EXPECT_TRUE(logged("[游荡刷高迁] 刷新确认弹窗金额 "));
    }
  }
}

// No cap holds commander experience: its confirmation still waiting gets
// the second tap whatever it now asks.
TEST_F(Rig, AWaitingCommanderExperienceConfirmationIsTappedAgainWhateverItAsks) {
  for (const std::optional<long long> asks : std::initializer_list<std::optional<long long>>{300, 20, std::nullopt}) {
    SCOPED_TRACE(asks ? std::to_string(*asks) : "unread");
    game = ShopGame();
    game.page = "merchant";
    game.slots = {cmd_diamond("100", 100), sold(), sold(), sold(), sold(), sold()};
    hold_first_confirmation(game, asks, "是否要花费", "钻石购买");
    const Json st = run(true, true, 50);
    // The item dialog's tap, then two on the confirmation.
    EXPECT_EQ(game.confirm_taps, 3) << common::join(logs, "\n");
    EXPECT_EQ(game.diamonds_charged, 100);
    EXPECT_EQ(st["commander_exp"], 1);
  }
}

TEST_F(Rig, SixUnknownPagesWhileEnteringEndTheRunWithoutATap) {
  game.page = "wild";
  const Json st = run();
  EXPECT_EQ(paused(0.4), 6);
  EXPECT_TRUE(game.taps.empty());
  EXPECT_EQ(st["stop_msg"], "未检测到游戏主界面或游荡商人页面");
  EXPECT_TRUE(logged("[游荡刷高迁] 未检测到游戏主界面或游荡商人页面"));
  EXPECT_EQ(st["completed"], false);
}

// The pages the loop sees, one a grab; after the script the merchant shows,
// sold out and without a refresh, which ends the run as done.
TEST_F(Rig, TheFifthUnknownPageInARowEndsTheRunAndADialogDoesNotResetTheCount) {
  struct Case {
    std::vector<std::string> script;
    bool left;
    int pauses;
  };
  const Case cases[] = {
      {{"merchant", "wild", "wild", "wild", "wild", "wild"}, true, 4},
      // A purchase on the merchant page in between; its change wait takes one grab.
      {{"merchant", "wild", "wild", "wild", "wild", "buy", "wild", "wild", "wild", "wild", "wild"}, false, 8},
      // The dialog's close wait takes one grab of its own.
      {{"merchant", "wild", "wild", "wild", "wild", "dialog", "wild", "wild"}, true, 4},
  };
  for (const auto& c : cases) {
    game = ShopGame();
    pauses.clear();
    game.slots = all_sold();
    auto script = c.script;
    game.on_grab_hook = [script](ShopGame& g) mutable {
      if (script.empty()) {
        g.page = "merchant";
        return;
      }
      const std::string next = script.front();
      script.erase(script.begin());
      if (next == "dialog") {
        g.dialog = Dialog{{{"使用后可获得", 0.5, 0.45}}, {}, true, false};
      } else if (next == "buy") {
        g.page = "merchant";
        g.slots[0] = res();
      } else {
        g.page = next;
      }
    };
    const Json st = run();
    EXPECT_EQ(paused(0.35), c.pauses) << st["stop_msg"];
    EXPECT_EQ(st["completed"], !c.left) << st["stop_msg"];
    if (c.left) {
      EXPECT_EQ(st["stop_msg"], "离开游荡商人界面，已停止");
      EXPECT_TRUE(logged("[游荡刷高迁] 离开游荡商人界面，已停止"));
    }
  }
}

TEST_F(Rig, TheStepDelayIsTheNumberGivenRaisedToZero) {
  // The pause after the one purchase. A text too small for a double in
  // either case, a long fraction, a negative number and not-a-number are no
  // pause; true is a second; only an endless pause is the default one.
  const std::string tiny = "0." + std::string(400, '0') + "1";
  const std::pair<nlohmann::json, std::optional<double>> cases[] = {
      {nullptr, DEFAULT_STEP_DELAY},
      {"abc", DEFAULT_STEP_DELAY},
      {"1__0", DEFAULT_STEP_DELAY},
      {nlohmann::json::array(), DEFAULT_STEP_DELAY},
      {-1, std::nullopt},
      {"1E-400", std::nullopt},
      {"1e-400", std::nullopt},
      {tiny, std::nullopt},
      {0.5, 0.5},
      {"1_0", 10.0},
      {" 2.5 ", 2.5},
      {"nan", std::nullopt},
      {"-inf", std::nullopt},
      {-HUGE_VAL, std::nullopt},
      {true, 1.0},
      {false, std::nullopt},
      {"inf", DEFAULT_STEP_DELAY},
      {"1E400", DEFAULT_STEP_DELAY},
      {HUGE_VAL, DEFAULT_STEP_DELAY},
      {"1e6", 1e6},
  };
  for (const auto& [delay, want] : cases) {
    game = ShopGame();
    pauses.clear();
    game.page = "merchant";
    game.slots = {res(), sold(), sold(), sold(), sold(), sold()};
    const Json st = run(true, false, 0, delay);
    EXPECT_EQ(st["resource_buys"], 1) << delay;
    std::vector<double> step_pauses;
    for (double p : pauses)
      if (p != 0.35) step_pauses.push_back(p);
    EXPECT_EQ(step_pauses, want ? std::vector<double>{*want} : std::vector<double>{}) << delay;
  }
}

TEST_F(Rig, ASlotWhoseTapsChangeNothingIsSkippedAtTheThirdTap) {
  game.page = "merchant";
  game.slots = all_sold();
  auto r = make();
  prime(r);
  const auto frame = *game.grab();
  SlotInfo s = inspect_slot(frame, 4);
  s.sold_out = false;  // read as open, but the game takes no tap on it
  s.affordable = true;
  WanderingMerchantRunner::Skips skip;
  WanderingMerchantRunner::Stuck stuck;
  for (int tap = 1; tap <= 3; ++tap) {
    const auto [after, ok] = r._handle_resource_slot(frame, s, false, skip, stuck);
    EXPECT_TRUE(ok);
    EXPECT_EQ(stuck[4], tap);
    EXPECT_EQ(skip.count(4), tap == 3 ? 1u : 0u);
  }
  EXPECT_TRUE(logged("[游荡刷高迁] 槽位#5 连续 3 次点击无变化，跳过该槽位"));
  EXPECT_EQ((*r.stats())["resource_buys"], 0);
  EXPECT_EQ((*r.stats())["phase"], "兑换槽位#5");
}

TEST_F(Rig, ARefreshThatShowsNothingIsTappedTwiceThenEndsTheRun) {
  game.page = "merchant";
  game.slots = all_sold();
  auto r = make();
  prime(r);
  pauses.clear();
  const auto frame = *game.grab();
  const auto out = r._execute_refresh(frame, "refresh_free", RefreshInfo{}, 0);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.message, "已无法继续刷新（可能已达今日上限或钻石不足）");
  EXPECT_EQ(std::count(game.taps.begin(), game.taps.end(), REFRESH_BTN_CLICK), 2);
  EXPECT_EQ(paused(0.2), 1);
  EXPECT_EQ((*r.stats())["phase"], "执行免费刷新");
}

TEST_F(Rig, AStoppedRunnerEndsManuallyAndAFailedReEntryEndsTheRun) {
  active_for = 0;
  Json st = run();
  EXPECT_EQ(st["stop_msg"], "已手动停止");
  // The stop is not logged (a missing template picture may be named).
  EXPECT_FALSE(logged("已手动停止"));
  EXPECT_FALSE(logged("未检测到"));
  EXPECT_EQ(st["completed"], false);
  EXPECT_EQ(st["running"], false);
  EXPECT_FALSE(st["ended"].is_null());
  EXPECT_EQ(tap_calls, 0);

  active_for = -1;
  game = ShopGame();
  game.page = "merchant";
  // After the first look the game stays on its home screen whatever is tapped.
  game.on_grab_hook = [](ShopGame& g) {
    if (g.grabs > 1) g.page = "home";
  };
  st = run();
  EXPECT_EQ(st["stop_msg"], "未能返回游荡商人页面");
  EXPECT_TRUE(logged("[游荡刷高迁] 未能返回游荡商人页面"));
  EXPECT_EQ(st["completed"], false);
}

TEST_F(Rig, WaitsAndClosingTapOnlyWhatTheyMay) {
  game.page = "merchant";
  auto r = make();
  prime(r);
  active_for = 0;
  const common::Frame before = *game.grab();
  const int grabs = game.grabs;
  const auto [f, d, changed] = r._wait_slot_or_dialog(before, 0);
  EXPECT_EQ(game.grabs, grabs);
  EXPECT_FALSE(d);
  EXPECT_FALSE(changed);
  EXPECT_EQ(cv::norm(f, before, cv::NORM_INF), 0.0);
  active_for = -1;

  // No confirmation on the fresh frame: nothing is tapped.
  DialogInfo asked;
  asked.present = true;
  asked.kind = "buy_confirm";
  asked.confirm_xy = common::FracPoint{0.5, 0.63};
  asked.cost = 50;
  const auto [cf, after, cost] = r._click_buy_confirm(asked);
  EXPECT_TRUE(game.taps.empty());
  EXPECT_FALSE(after.present);
  EXPECT_EQ(cost, 50);

  // A dialog that never goes: two close taps, the first at the fallback, no confirm.
  game.on_grab_hook = [](ShopGame& g) {
    if (!g.dialog) g.dialog = Dialog{{{"使用后可获得", 0.5, 0.45}}, {}, true, false};
  };
  const auto closed = r._close_dialog_safely(std::nullopt, DialogInfo{});
  EXPECT_TRUE(closed.dialog.present);
  ASSERT_EQ(game.taps.size(), 2u);
  EXPECT_EQ(game.taps[0], DIALOG_CLOSE_FALLBACK);
  EXPECT_EQ(game.confirm_taps, 0);
}

// A product card that moved by a mean of 2.0 has changed; by 1.0 it has not.
TEST_F(Rig, ACardChangeCountsFromAMeanDifferenceOfTwo) {
  game.page = "merchant";
  game.slots = all_sold();
  auto r = make();
  for (const double shift : {2.0, 1.0}) {
    common::Frame before = game.grab()->clone();
    before += cv::Scalar(shift, shift, shift);
    ASSERT_EQ(slot_patch_diff(before, *game.grab(), 2), shift);
    const auto [f, d, changed] = r._wait_slot_or_dialog(before, 2);
    EXPECT_FALSE(d);
    EXPECT_EQ(changed, shift >= 2.0) << shift;
  }
}

// A commander experience slot for diamonds whose tap opens no dialog is bought
// only when its card moved by 3.0 or more; below that the tap counts as stuck.
TEST_F(Rig, ADiamondSlotWithoutADialogCountsFromAMeanDifferenceOfThree) {
  game.page = "merchant";
  game.slots = {cmd_diamond("100", 100), sold(), sold(), sold(), sold(), sold()};
  auto r = make();
  prime(r);
  r.set_max_tier(200);
  SlotInfo slot = inspect_slot(*game.grab(), 0);
  slot.click_xy = {0.5, 0.05};  // a tap that reaches nothing: no dialog opens
  const common::Frame now = game.grab()->clone();
  // The smallest shift of every pixel that moves the card past a mean.
  auto shifted_past = [&](double mean) {
    for (int s = 1; s < 60; ++s) {
      common::Frame f = now.clone();
      f += cv::Scalar(s, s, s);
      if (slot_patch_diff(f, now, 0) > mean) return f;
    }
    return now;
  };
  WanderingMerchantRunner::Stuck stuck;
  WanderingMerchantRunner::Skips skips;
  const common::Frame low = shifted_past(2.0);
  ASSERT_LT(slot_patch_diff(low, now, 0), 3.0);
  auto [f1, ok1] = r._handle_commander_exp_slot(low, slot, skips, stuck);
  EXPECT_TRUE(ok1);
  EXPECT_EQ((*r.stats())["commander_exp"], 0);
  EXPECT_EQ(stuck[0], 1);
  const common::Frame high = shifted_past(3.0);
  ASSERT_GE(slot_patch_diff(high, now, 0), 3.0);
  auto [f2, ok2] = r._handle_commander_exp_slot(high, slot, skips, stuck);
  EXPECT_TRUE(ok2);
  EXPECT_EQ((*r.stats())["commander_exp"], 1);
  EXPECT_EQ(game.diamonds_charged, 0);
}

// Every pause of the steps, on a normal and on a slow capture back-end.
// From the home screen the shop entry, then the merchant tab: each stage
// says its line and sets its phase. A shop bar that shows no merchant title
// (another tab's only) gets the merchant tab's fixed point.
TEST_F(Rig, EnteringSaysEachStageAndTapsTheTabsFixedPointWhereTheBarDoesNotShowIt) {
  game.slots = all_sold();
  read_as = [](common::OcrLines lines) {
    std::erase_if(lines, [](const common::OcrLine& l) { return l.text == "游荡商人"; });
    return lines;
  };
  std::vector<std::string> phases;
  on_stats = [&](const Json& st) {
    const std::string phase = st.value("phase", "");
    if (phases.empty() || phases.back() != phase) phases.push_back(phase);
  };
  auto r = make();
  prime(r);
  phases.clear();
  game.taps.clear();
  logs.clear();
  ASSERT_TRUE(r._ensure_wandering_merchant());
  EXPECT_EQ(phases, (std::vector<std::string>{"进入商店", "切换游荡商人"}));
  EXPECT_EQ(logs, (std::vector<std::string>{"[商店购买] 当前在主界面，点击下方「商店」",
                                            "[商店购买] 当前在其他商店页签，切换到「游荡商人」"}));
  ASSERT_EQ(game.taps.size(), 2u);
  // The entry where the bar shows it: 0.024 above its word's centre.
  EXPECT_NEAR(game.taps[0].x, 0.584, 1e-9);
  EXPECT_NEAR(game.taps[0].y, 0.961, 1e-9);
  EXPECT_EQ(game.taps[1], WANDERING_TAB_FALLBACK);
  EXPECT_EQ(game.taps[1], (common::FracPoint{0.137, 0.971}));
}

TEST_F(Rig, ThePausesOfEachStepFollowTheBackEnd) {
  auto distinct = [this] {
    std::set<double> d(pauses.begin(), pauses.end());
    return std::vector<double>(d.begin(), d.end());
  };
  for (const bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "slow" : "normal");
    game = ShopGame();
    game.slots = all_sold();
    auto r = make(slow);
    prime(r);
    pauses.clear();
    ASSERT_TRUE(r._ensure_wandering_merchant());
    EXPECT_EQ(pauses, (std::vector<double>{0.55, 0.45})) << "after the shop entry, after the tab";

    pauses.clear();
    DialogInfo asked;
    asked.present = true;
    asked.kind = "buy_confirm";
    asked.confirm_xy = common::FracPoint{0.5, 0.63};
    r._click_buy_confirm(asked);
    EXPECT_EQ(pauses, std::vector<double>{slow ? 0.25 : 0.18});

    pauses.clear();
    r._wait_buy_item_transition();
    EXPECT_EQ(pauses, std::vector<double>{slow ? 0.25 : 0.15});

    pauses.clear();
    r._wait_dialog();
    EXPECT_EQ(distinct(), std::vector<double>{slow ? 0.2 : 0.1});

    pauses.clear();
    r._wait_slot_or_dialog(*game.grab(), 0);
    EXPECT_EQ(distinct(), std::vector<double>{slow ? 0.22 : 0.1});

    pauses.clear();
    r._execute_refresh(*game.grab(), "refresh_free", RefreshInfo{}, 0);
    EXPECT_EQ(distinct(), (slow ? std::vector<double>{0.2, 0.22} : std::vector<double>{0.1, 0.2}));
    EXPECT_EQ(paused(0.2), 1) << "one pause between the two attempts";

    game.dialog = Dialog{{{"确定购买", 0.5, 0.45}}, {}, true, true};
    pauses.clear();
    r._wait_dialog_gone();
    EXPECT_EQ(distinct(), std::vector<double>{slow ? 0.2 : 0.1});
    pauses.clear();
    r._wait_buy_item_transition();
    EXPECT_EQ(pauses.front(), slow ? 0.25 : 0.15);
    pauses.erase(pauses.begin());
    EXPECT_EQ(distinct(), std::vector<double>{slow ? 0.22 : 0.12});
  }
}

TEST_F(Rig, ARefreshStopsOnAFailedTapOrAStopBeforeItsTap) {
  game.page = "merchant";
  game.slots = all_sold();
  auto r = make();
  prime(r);
  active_for = 0;
  const common::Frame before = *game.grab();
  tap_calls = 0;
  auto out = r._execute_refresh(before, "refresh_diamond", RefreshInfo{}, 100);
  EXPECT_EQ(out.message, "已手动停止");
  EXPECT_EQ(tap_calls, 0);
  EXPECT_EQ((*r.stats())["phase"], "执行钻石刷新");
  active_for = -1;
  taps_fail = true;
  out = r._execute_refresh(before, "refresh_free", RefreshInfo{}, 0);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.message, "点击刷新按钮失败");
  EXPECT_EQ(tap_calls, 1);
}

// A resource-priced commander experience whose tap opens its item dialog.
TEST_F(Rig, AnItemDialogFromAResourceTapIsConfirmedOnlyWhenCommanderExperienceIsAllowed) {
  struct Case {
    bool buy_cmd;
    bool short_of_funds;
    const char* line;
    int commander;
    const char* history;
  };
  const Case cases[] = {
      {false, false, "安全拦截：槽位#1 意外触发弹窗（buy_item），已直接关闭并跳过", 0, "安全拦截槽位#1 弹窗，已关闭"},
      {true, false, "槽位#1 弹出统帅经验购买框，转入统帅经验购买流程", 1, "购买统帅经验"},
      {true, true, "购买统帅经验提示余额不足，关闭弹窗并跳过", 0, "统帅经验购买失败：余额不足"},
  };
  for (const auto& c : cases) {
    game = ShopGame();
    logs.clear();
    game.page = "merchant";
    GameSlot cmd;
    cmd.commander_exp = true;
    game.slots = {cmd, sold(), sold(), sold(), sold(), sold()};
    bool opened = false;
    game.on_tap_hook = [&opened, short_of_funds = c.short_of_funds](ShopGame& g, common::FracPoint p) {
      if (opened || p != PILL_CLICK_CENTERS[0]) return;
      opened = true;
      Dialog item{{{"统帅经验", 0.5, 0.4}, {"使用后可获得统帅经验", 0.5, 0.45}}, {}, true, false};
      item.on_confirm = [&g, short_of_funds] {
        if (short_of_funds) {
          g.dialog = Dialog{{{"钻石不足", 0.5, 0.45}}, {}, true, false};
        } else {
          g.slots[0].pill = Pill::sold_out;
        }
      };
      g.dialog = item;
    };
    const Json st = run(true, c.buy_cmd, 0);
    EXPECT_TRUE(logged(c.line)) << common::join(logs, "\n");
    EXPECT_EQ(st["commander_exp"], c.commander) << c.line;
    EXPECT_EQ(game.confirm_taps, c.buy_cmd ? 1 : 0) << c.line;
    EXPECT_EQ(st["diamonds_spent"], 0);
    EXPECT_EQ(std::count(game.taps.begin(), game.taps.end(), PILL_CLICK_CENTERS[0]), 1) << c.line;
    bool recorded = false;
    for (const auto& h : st["history"]) recorded |= h["text"] == c.history;
    EXPECT_TRUE(recorded) << c.line;
    if (c.commander) {
      EXPECT_TRUE(logged("[游荡刷高迁] 已购买统帅经验"));
    }
  }
}

TEST_F(Rig, WaitsGrabsAndHistoryBounds) {
  auto r = make();
  int grabs = 0;
  RunnerOptions o;
  o.grab = [&grabs]() -> std::optional<common::Frame> {
    ++grabs;
    return common::Frame();
  };
  o.is_active = [] { return true; };
  std::vector<double> pauses;
  o.sleep_fn = [&pauses](double s) { pauses.push_back(s); };
  WanderingMerchantRunner empty(o);
  EXPECT_FALSE(empty._grab_retry());
  EXPECT_EQ(grabs, 5);
  EXPECT_EQ(pauses, std::vector<double>(5, 0.2));

  // A dialog that never goes: 14 looks with a clock that does not move.
  game.page = "merchant";
  game.dialog = Dialog{{{"确定购买", 0.5, 0.45}}, {}, true, true};
  RunnerOptions still;
  still.grab = [this] { return game.grab(); };
  still.is_active = [] { return true; };
  still.sleep_fn = [](double) {};
  still.ocr_fn = game.ocr();
  WanderingMerchantRunner looks(still);
  const int before = game.grabs;
  EXPECT_TRUE(looks._wait_dialog_gone().dialog.present);
  EXPECT_EQ(game.grabs - before, 14);
  const int mid = game.grabs;
  EXPECT_EQ(looks._wait_buy_item_transition().dialog.kind, "buy_item");
  EXPECT_EQ(game.grabs - mid, 15);

  active_for = 0;
  r.run({});
  for (int i = 0; i < 201; ++i) r._record_history("ref", std::to_string(i));
  const auto& h = (*r.stats())["history"];
  EXPECT_EQ(h.size(), 200u);
  EXPECT_EQ(h.back()["text"], "200");
}

}  // namespace
}  // namespace market_runner
