#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "borough_rig.h"
#include "picture_shelf.h"
#include "autopilot/town_router.h"

namespace borough_chores::test {
namespace {

using M = BoroughChoresMixin;
using Icon = M::FeastIcon;

const FracPoint WAREHOUSE{0.5, 0.5};
const FracPoint CAN{0.45, 0.35};
const FracPoint CHEST{0.6, 0.4};

// A navigator that only says where the warehouse is.
struct FakeRouter : autopilot::TownRouter {
  std::optional<FracPoint> point = WAREHOUSE;
  std::string message = "建筑导航：已移到「仓库」";
  bool aligned = true;
  std::vector<std::string> keys;
  std::pair<std::optional<FracPoint>, std::string> locate(const std::string& key) override {
    keys.push_back(key);
    last_aligned = false;
    if (point) last_aligned = aligned;
    return {point, message};
  }
  std::pair<bool, std::string> go(const std::string& key) override {
    return {false, "建筑导航：不进入「" + key + "」"};
  }
};

struct FeastSession : BoroughSession {
  explicit FeastSession(const autopilot::SessionArgs& a) : SessionCore(a), BoroughSession(a) {}
  std::function<std::optional<FracPoint>(Icon, const FracRegion&)> icon_at;
  std::optional<FracPoint> _find_feast_icon(const common::Frame&, Icon icon, const FracRegion& box) override {
    return icon_at ? icon_at(icon, box) : std::nullopt;
  }
};

// The town over the warehouse: a can or a chest opens its claim layer, a
// blank tap closes it. `cans` and `chests` count down as they are claimed;
// with `chest_stays` the chest never goes.
struct FeastFlow {
  autopilot::test::PictureShelf pictures{M::SUPPLY_CAN_PICTURE, M::SUPPLY_CHEST_PICTURE};
  BoroughRig rig;
  FeastSession* f = nullptr;
  FakeRouter* router = nullptr;
  int cans = 0;
  int chests = 0;
  bool chest_stays = false;
  std::vector<FracRegion> boxes;
  FeastFlow() {
    autopilot::SessionArgs a;
    a.channel = rig.script.channel();
    a.log = [this](const std::string& m) { rig.logs.push_back(m); };
    auto fresh = std::make_unique<FeastSession>(a);
    fresh->on_progress = rig.s->on_progress;
    fresh->on_queues = rig.s->on_queues;
    auto r = std::make_unique<FakeRouter>();
    router = r.get();
    fresh->_borough_router = std::move(r);
    f = fresh.get();
    rig.b = f;
    rig.s = std::move(fresh);

    auto& script = rig.script;
    rig.home_by_esc({"can_reward", "chest_reward"});
    script.on_tap("home", ChoreRig::near(CAN), "can_reward");
    script.on_tap("home", ChoreRig::near(CHEST), "chest_reward");
    script.screen("can_reward", {{"恭喜获得", 0.5, 0.3}});
    script.screen("chest_reward", {{"恭喜获得", 0.5, 0.3}});
    script.on_tap("can_reward", ChoreRig::near(M::SUPPLY_BLANK), "home");
    script.on_tap("chest_reward", ChoreRig::near(M::SUPPLY_BLANK), "home");
    script.on_enter([this](const std::string& n) {
      if (n == "can_reward") --cans;
      if (n == "chest_reward" && !chest_stays) --chests;
    });
    f->icon_at = [this](Icon icon, const FracRegion& box) -> std::optional<FracPoint> {
      boxes.push_back(box);
      if (rig.script.current() != "home") return std::nullopt;
      if (icon == Icon::SupplyChest) return chests > 0 ? std::optional(CHEST) : std::nullopt;
      return cans > 0 ? std::optional(CAN) : std::nullopt;
    };
    script.start("home");
  }
};

TEST(FeastSearchBox, ReachesFurtherAboveAndStaysInsideThePicture) {
  const auto b = M::_feast_search_box({0.1, 0.2});
  EXPECT_NEAR(b.x1, 0.0, 1e-9);
  EXPECT_NEAR(b.y1, 0.0, 1e-9);
  EXPECT_NEAR(b.x2, 0.32, 1e-9);
  EXPECT_NEAR(b.y2, 0.32, 1e-9);
  const auto c = M::_feast_search_box({0.9, 0.95});
  EXPECT_NEAR(c.x1, 0.68, 1e-9);
  EXPECT_NEAR(c.y1, 0.70, 1e-9);
  EXPECT_NEAR(c.x2, 1.0, 1e-9);
  EXPECT_NEAR(c.y2, 1.0, 1e-9);
}

TEST(ClaimFeastCan, AlignedWithTwoCans) {
  FeastFlow t;
  t.cans = 2;
  const auto run = t.f->claim_feast_can();
  EXPECT_EQ(run, (TaskResult{true, "丰盛的招待：已领取 2 次"}));
  EXPECT_EQ(run.tally.claimed, 2);
  EXPECT_EQ(run.tally.supplies, 0);
  EXPECT_TRUE(run.tally.aligned);
  EXPECT_EQ(t.router->keys, std::vector<std::string>{"仓库"});
  EXPECT_EQ(t.rig.taps_near(CAN), 2);
  ASSERT_FALSE(t.boxes.empty());
  EXPECT_EQ(t.boxes.front(), M::_feast_search_box(WAREHOUSE));
  EXPECT_TRUE(t.rig.logged("建筑导航：已移到「仓库」"));
  EXPECT_EQ(t.rig.script.current(), "home");
}

TEST(ClaimFeastCan, AlignmentDecidesOnlyWhenNothingWasClaimed) {
  struct Case {
    bool aligned;
    int cans;
    TaskResult want;
  } cases[] = {
      {true, 0, {true, "丰盛的招待：仓库上没有罐头，等下一次刷新(12点/19点)"}},
      {false, 0, {false, "丰盛的招待：仓库对位未成功且未检测到罐头，稍后重试"}},
      {false, 2, {true, "丰盛的招待：已领取 2 次"}},
  };
  for (const auto& c : cases) {
    FeastFlow t;
    t.router->aligned = c.aligned;
    t.router->message = c.aligned ? "建筑导航：已移到「仓库」" : "建筑导航：已移到「仓库」（对位未成功，按标定位置）";
    t.cans = c.cans;
    const auto run = t.f->claim_feast_can();
    EXPECT_EQ(run, c.want);
    EXPECT_EQ(run.tally.aligned, c.aligned);
    EXPECT_EQ(run.tally.claimed, c.cans);
  }
}

// A missing picture finds nothing: the run makes the same steps and writes
// the same lines as with the picture on a warehouse without that icon (home,
// the route, its line, two misses, home). Only a result that would say no can
// is there names the pictures the cans could not be looked for with; a failed
// alignment keeps its own failure. A missing chest picture changes nothing
// of the result.
TEST(ClaimFeastCan, AMissingPictureFindsNothingAndOnlyAnUntrueResultNamesIt) {
  const std::string none = "丰盛的招待：仓库上没有罐头，等下一次刷新(12点/19点)";
  struct Case {
    std::vector<std::string_view> gone;
    int cans;
    bool aligned;
    TaskResult want;
    int can_taps;
    int chest_taps;
  } cases[] = {
      {{M::SUPPLY_CHEST_PICTURE}, 2, true, {true, "丰盛的招待：已领取 2 次"}, 2, 0},
      {{M::SUPPLY_CHEST_PICTURE}, 0, true, {true, none}, 0, 0},
      // The chest is claimed; the cans on screen cannot be seen.
      {{M::SUPPLY_CAN_PICTURE},
       2,
       true,
       {false, "丰盛的招待：缺少图片 supply_can.png，未确认有无罐头，稍后重试（先领了仓库补给 1 次）"},
       0,
       1},
      {{M::SUPPLY_CAN_PICTURE},
       0,
       true,
       {false, "丰盛的招待：缺少图片 supply_can.png，未确认有无罐头，稍后重试（先领了仓库补给 1 次）"},
       0,
       1},
      // A failed alignment with nothing claimed is the failure it always is.
      {{M::SUPPLY_CAN_PICTURE},
       2,
       false,
       {false, "丰盛的招待：仓库对位未成功且未检测到罐头，稍后重试（先领了仓库补给 1 次）"},
       0,
       1},
      {{M::SUPPLY_CAN_PICTURE, M::SUPPLY_CHEST_PICTURE},
       2,
       true,
       {false, "丰盛的招待：缺少图片 supply_can.png、supply_chest.png，未确认有无罐头，稍后重试"},
       0,
       0},
      {{M::SUPPLY_CAN_PICTURE, M::SUPPLY_CHEST_PICTURE},
       2,
       false,
       {false, "丰盛的招待：仓库对位未成功且未检测到罐头，稍后重试"},
       0,
       0},
      {{}, 2, true, {true, "丰盛的招待：已领取 2 次（先领了仓库补给 1 次）"}, 2, 1},
      {{}, 0, true, {true, none + "（先领了仓库补给 1 次）"}, 0, 1},
  };
  for (const auto& c : cases) {
    FeastFlow t;
    for (const auto f : c.gone) std::filesystem::remove(t.pictures.dir / std::string(f));
    t.router->aligned = c.aligned;
    t.cans = c.cans;
    t.chests = 1;
    const auto run = t.f->claim_feast_can();
    EXPECT_EQ(run, c.want) << c.gone.size() << " " << c.cans;
    EXPECT_EQ(t.rig.taps_near(CAN), c.can_taps) << run.message;
    EXPECT_EQ(t.rig.taps_near(CHEST), c.chest_taps) << run.message;
    // The counts are left as the loop ends them, claimed or not.
    EXPECT_EQ(run.tally.claimed, c.can_taps) << run.message;
    EXPECT_EQ(run.tally.supplies, c.chest_taps) << run.message;
    EXPECT_EQ(t.router->keys, std::vector<std::string>{"仓库"});
    EXPECT_EQ(t.rig.script.current(), "home");

    // The same warehouse with every picture there and no icon its missing
    // pictures would have found: the same screens and the same lines.
    FeastFlow seen;
    seen.router->aligned = c.aligned;
    bool can_gone = false;
    for (const auto f : c.gone) can_gone |= f == M::SUPPLY_CAN_PICTURE;
    seen.cans = can_gone ? 0 : c.cans;
    seen.chests = c.chest_taps;
    (void)seen.f->claim_feast_can();
    EXPECT_EQ(t.rig.logs, seen.rig.logs) << run.message;
    EXPECT_EQ(t.rig.script.history(), seen.rig.script.history()) << run.message;
  }
}

TEST(ClaimFeastCan, ALocateFailureGoesHomeWithTheNavigatorsWord) {
  FeastFlow t;
  t.router->point.reset();
  t.router->message = "建筑导航：回到起点失败";
  t.cans = 1;
  const auto run = t.f->claim_feast_can();
  EXPECT_EQ(run, (TaskResult{false, "丰盛的招待：建筑导航：回到起点失败"}));
  EXPECT_FALSE(run.tally.aligned);
  EXPECT_EQ(t.rig.taps_near(CAN), 0);
  EXPECT_TRUE(t.boxes.empty());
}

TEST(ClaimFeastCan, WithoutANavigatorTheClaimFailsAndSaysSo) {
  const autopilot::TownRouterMaker before = autopilot::set_town_router_maker({});
  FeastFlow t;
  t.f->_borough_router.reset();
  t.cans = 1;
  EXPECT_EQ(t.f->claim_feast_can(), (TaskResult{false, "丰盛的招待：" + std::string(autopilot::NO_TOWN_ROUTER)}));
  EXPECT_EQ(t.rig.taps_near(CAN), 0);
  EXPECT_EQ(t.rig.script.current(), "home");
  autopilot::set_town_router_maker(before);
}

TEST(ClaimFeastCan, AFailedTapOnTheThirdCanEndsTheRunCountingNothing) {
  FeastFlow t;
  t.cans = 4;
  auto flaky = std::make_shared<FlakyChannel>();
  int can_taps = 0;
  flaky->fail_click = [&](FracPoint p) {
    return std::abs(p.x - CAN.x) < 0.01 && std::abs(p.y - CAN.y) < 0.01 && ++can_taps == 3;
  };
  t.rig.use(flaky);
  const auto run = t.f->claim_feast_can();
  EXPECT_EQ(run, (TaskResult{false, "丰盛的招待：点击罐头失败或已停止"}));
  // Counted only once the run ends after its loop.
  EXPECT_EQ(run.tally.claimed, 0);
  EXPECT_EQ(can_taps, 3);
}

TEST(ClaimFeastCan, ACanPopupThatNeverClosesEndsTheRunCountingNothing) {
  FeastFlow t;
  t.cans = 2;
  t.rig.script.screen("stuck", {{"恭喜获得", 0.5, 0.3}});
  t.rig.script.on_enter([&](const std::string& n) {
    if (n == "can_reward") t.rig.script.go("stuck");
  });
  const auto run = t.f->claim_feast_can();
  EXPECT_EQ(run, (TaskResult{false, "丰盛的招待：领取弹窗未确认关闭"}));
  EXPECT_EQ(run.tally.claimed, 0);
}

TEST(ClaimFeastCan, FiveCansGiveFourClaimsAndTheFifthIsLeft) {
  FeastFlow t;
  t.cans = 5;
  EXPECT_EQ(t.f->claim_feast_can(), (TaskResult{true, "丰盛的招待：已领取 4 次"}));
  EXPECT_EQ(t.rig.taps_near(CAN), 4);
  EXPECT_EQ(t.cans, 1);
}

TEST(ClaimFeastCan, TheSupplyChestComesFirstAndAtMostThreeTimes) {
  {
    FeastFlow t;
    t.chests = 1;
    const auto run = t.f->claim_feast_can();
    EXPECT_EQ(run, (TaskResult{true, "丰盛的招待：仓库上没有罐头，等下一次刷新(12点/19点)（先领了仓库补给 1 次）"}));
    EXPECT_EQ(run.tally.claimed, 0);
    EXPECT_EQ(run.tally.supplies, 1);
    EXPECT_TRUE(t.rig.logged("丰盛的招待：先领取仓库补给"));
  }
  {
    FeastFlow t;
    t.chests = 1;
    t.chest_stays = true;
    t.cans = 1;
    const auto run = t.f->claim_feast_can();
    EXPECT_EQ(run, (TaskResult{true, "丰盛的招待：已领取 1 次（先领了仓库补给 3 次）"}));
    EXPECT_EQ(t.rig.taps_near(CHEST), 3);
    EXPECT_EQ(run.tally.supplies, 3);
  }
}

TEST(ClaimFeastCan, AMissThenACanNeedsTwoFreshMissesToStop) {
  FeastFlow t;
  // The can shows only from the second look on.
  int looks = 0;
  auto inner = t.f->icon_at;
  t.f->icon_at = [&](Icon icon, const FracRegion& box) -> std::optional<FracPoint> {
    if (icon == Icon::Can && ++looks == 1) return std::nullopt;
    return inner(icon, box);
  };
  t.cans = 1;
  EXPECT_EQ(t.f->claim_feast_can(), (TaskResult{true, "丰盛的招待：已领取 1 次"}));
  // A miss, the can, then two misses.
  EXPECT_EQ(looks, 4);
}

// Ten passes in all, supply chests included: three chests, then a can on
// every other look.
TEST(ClaimFeastCan, TenPassesInAllCountingTheChests) {
  struct Case {
    bool can_first;
    TaskResult want;
  } cases[] = {
      {true, {true, "丰盛的招待：已领取 4 次（先领了仓库补给 3 次）"}},
      {false, {true, "丰盛的招待：已领取 3 次（先领了仓库补给 3 次）"}},
  };
  for (const auto& c : cases) {
    FeastFlow t;
    t.chests = 1;
    t.chest_stays = true;
    int looks = 0;
    t.f->icon_at = [&](Icon icon, const FracRegion&) -> std::optional<FracPoint> {
      if (t.rig.script.current() != "home") return std::nullopt;
      if (icon == Icon::SupplyChest) return CHEST;
      const bool hit = (looks++ % 2 == 0) == c.can_first;
      return hit ? std::optional(CAN) : std::nullopt;
    };
    EXPECT_EQ(t.f->claim_feast_can(), c.want) << c.can_first;
  }
}

TEST(ClaimFeastCan, NoHomeAtTheStart) {
  FeastFlow t;
  t.rig.script.screen("lost", {{"英雄", 0.5, 0.1}});
  t.rig.script.start("lost");
  EXPECT_EQ(t.f->claim_feast_can(), (TaskResult{false, "丰盛的招待：没回到主界面"}));
  EXPECT_TRUE(t.router->keys.empty());
}

}  // namespace
}  // namespace borough_chores::test
