// The hunter over a scripted account: freeing a queue, entering the rally page,
// choosing and joining a car, confirming the march, and every way out.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <stdexcept>

#include <fmt/format.h>

#include "raid_fixture.h"

namespace ursa_raid {
namespace {

using test::Card;
using test::FakeRaid;
using test::Hunt;
using test::wild_tab;

const auto IDLE_ONE = wild_tab({{"部队1", "空闲"}, {"部队2", "采集中 00:20:00"}});
const auto RALLIED = wild_tab({{"部队1", "集结中 00:03:00"}, {"部队2", "采集中 00:20:00"}});
const auto RALLIED_TWICE = wild_tab({{"部队1", "集结中 00:03:00"}, {"部队2", "集结中 00:03:00"}});

void two_cards(FakeRaid& r) {
  r.cards = {{0.35, {"集结中：00:02:00", "[AB]上车头"}}, {0.65, {"集结中：00:01:40", "[AB]下车头"}}};
}

TEST(UrsaRaider, JoinsTheLowestCarAndConfirmsItInTheSidebar) {
  Hunt h({{"groups", {{{"slot", "3"}, {"delay", 0.2}}, {{"slot", "5"}}}}}, [](FakeRaid& r) {
    two_cards(r);
    r.sidebar_reads = {IDLE_ONE, RALLIED};
  });
  const auto r = h.hunter->run();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "打熊低保完成：已上 1 车");
  ASSERT_EQ(h.hunter->joined.size(), 1u);
  EXPECT_EQ(h.hunter->joined[0].second, "下车头");
  EXPECT_TRUE(h.raid->logged("打熊：队列：空闲 1 队、出征 1 队，够上 1 车"));
  EXPECT_TRUE(h.raid->logged("打熊：进入集结页，任意车头上 1 车，到 "));
  EXPECT_TRUE(h.raid->logged("侧栏确认上车成功：下车头，集结剩 100 秒(出征 2 队，空闲 0 队)"));
  // The plus of the lower card, then the first group's formation, then march.
  std::vector<common::FracPoint> taps;
  for (const auto& p : h.raid->chan->clicks())
    if (p.x > 0.8 || p == BEAR_MARCH_POS || p.y == 0.095) taps.push_back(p);
  ASSERT_EQ(taps.size(), 3u);
  EXPECT_NEAR(taps[0].y, 0.65, 0.01);
  EXPECT_EQ(taps[1], BEAR_SLOT_POS[2].pos);
  EXPECT_EQ(taps[2], BEAR_MARCH_POS);
  EXPECT_EQ(h.raid->calls.back(), "back_home");
}

// The sidebar could not be read before the hunt: a rally march seen after the
// join confirms it.
TEST(UrsaRaider, WithoutAReadingBeforeTheHuntARallyMarchConfirmsTheJoin) {
  Hunt h(nlohmann::json::object(), [](FakeRaid& r) {
    two_cards(r);
    // Both opening attempts of the preparation miss.
    r.sidebar_reads = {std::nullopt, std::nullopt};
  });
  int marches = 0;
  h.raid->on_fast_input = [&](const testkit::InputEvent& e) {
    if (e.kind == testkit::InputEvent::Kind::Click && e.point == BEAR_MARCH_POS) {
      ++marches;
      h.raid->sidebar_reads = {RALLIED};
    }
  };
  const auto r = h.hunter->run();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "打熊低保完成：已上 1 车");
  EXPECT_EQ(marches, 1);
  EXPECT_TRUE(h.raid->logged("打熊：没读到队列侧栏，直接去集结页"));
  EXPECT_TRUE(h.raid->logged("侧栏确认上车成功：下车头"));
  EXPECT_EQ(h.hunter->joined.size(), 1u);
}

// A join the sidebar does not confirm, read or not, counts as failed: the
// hunt goes back to the rally page and joins again.
TEST(UrsaRaider, AnUnconfirmedJoinIsFollowedByAnotherTry) {
  Hunt h(nlohmann::json::object(), [](FakeRaid& r) {
    two_cards(r);
    r.sidebar_reads = {IDLE_ONE};
  });
  int marches = 0;
  h.raid->on_fast_input = [&](const testkit::InputEvent& e) {
    if (e.kind == testkit::InputEvent::Kind::Click && e.point == BEAR_MARCH_POS) {
      ++marches;
      h.raid->sidebar_reads = {marches == 1 ? std::optional<common::OcrLines>() : RALLIED};
    }
  };
  const auto r = h.hunter->run();
  EXPECT_EQ(r.message, "打熊低保完成：已上 1 车");
  EXPECT_EQ(marches, 2);
  EXPECT_TRUE(h.raid->logged("下车头：侧栏里没看到新出征的队伍("));
}

// With readings before and after that show no new march, the march did not
// go: the hunt goes on to another car and proves that one.
TEST(UrsaRaider, AJoinProvedToHaveFailedIsTriedAgain) {
  Hunt h(nlohmann::json::object(), [](FakeRaid& r) {
    two_cards(r);
    r.sidebar_reads = {IDLE_ONE};
  });
  int marches = 0;
  h.raid->on_fast_input = [&](const testkit::InputEvent& e) {
    if (e.kind == testkit::InputEvent::Kind::Click && e.point == BEAR_MARCH_POS)
      h.raid->sidebar_reads = {++marches == 1 ? IDLE_ONE : RALLIED};
  };
  const auto r = h.hunter->run();
  EXPECT_EQ(r.message, "打熊低保完成：已上 1 车");
  EXPECT_EQ(marches, 2);
  EXPECT_TRUE(h.raid->logged("下车头：侧栏里没看到新出征的队伍("));
  EXPECT_EQ(h.hunter->joined.size(), 1u);
}

// A confirmation that fails leaves its reading as the baseline of the next
// one; one that read nothing keeps the baseline it had.
TEST(UrsaRaider, AFailedConfirmationsReadingIsTheNextBaseline) {
  const auto two_out = wild_tab({{"部队1", "采集中 00:20:00"}, {"部队2", "采集中 00:10:00"}, {"部队3", "空闲"}});
  const auto one_out = wild_tab({{"部队1", "采集中 00:20:00"}, {"部队2", "空闲"}, {"部队3", "空闲"}});
  const auto three_out =
      wild_tab({{"部队1", "采集中 00:20:00"}, {"部队2", "采集中 00:10:00"}, {"部队3", "行军中 00:01:00"}});
  struct Case {
    const char* what;
    std::optional<common::OcrLines> first_after, second_after;
  };
  const Case cases[] = {
      // A gatherer came home meanwhile: two out again is one more than the
      // new baseline, not more than the first.
      {"read", one_out, two_out},
      // Nothing read: three out is more than the two out from before the hunt.
      {"not read", std::nullopt, three_out},
  };
  for (const Case& c : cases) {
    Hunt h(nlohmann::json::object(), [&](FakeRaid& r) {
      two_cards(r);
      r.sidebar_reads = {two_out};
    });
    int marches = 0;
    h.raid->on_fast_input = [&](const testkit::InputEvent& e) {
      if (e.kind == testkit::InputEvent::Kind::Click && e.point == BEAR_MARCH_POS)
        h.raid->sidebar_reads = {++marches == 1 ? c.first_after : c.second_after};
    };
    EXPECT_EQ(h.hunter->run().message, "打熊低保完成：已上 1 车") << c.what;
    EXPECT_EQ(marches, 2) << c.what;
  }
}

// The join counts once the sidebar shows it within three reads, one second
// apart; a march seen only at a fourth read is not waited for.
TEST(UrsaRaider, ThreeSidebarReadsBeforeAJoinCountsAsUnconfirmed) {
  for (const int seen_at : {1, 3, 4}) {
    Hunt h(nlohmann::json::object(), [&](FakeRaid& r) {
      r.sidebar_reads.assign(static_cast<std::size_t>(seen_at - 1), IDLE_ONE);
      r.sidebar_reads.push_back(RALLIED);
    });
    int reads = 0;
    const auto [ok, after] = h.hunter->confirm_joined("车头", 30, sidebar_slots(IDLE_ONE));
    for (const auto& c : h.raid->calls) reads += c == "town_view";
    EXPECT_EQ(ok, seen_at <= CONFIRM_TRIES) << seen_at;
    EXPECT_EQ(reads, std::min(seen_at, CONFIRM_TRIES)) << seen_at;
    EXPECT_EQ(CONFIRM_TRIES, 3);
    ASSERT_TRUE(after) << seen_at;
    EXPECT_EQ(after->rally, ok ? 1 : 0) << seen_at;
    // An unconfirmed join holds the leader back 2 s; a confirmed one not at all.
    if (ok) {
      EXPECT_TRUE(h.hunter->retry_at.empty()) << seen_at;
    } else {
      EXPECT_DOUBLE_EQ(h.hunter->retry_at.at("车头"), common::now() + 2) << seen_at;
    }
  }
}

TEST(UrsaRaider, AMarchMoreOutOrARallyMoreConfirmsAJoin) {
  struct Case {
    std::optional<common::OcrLines> before, after;
    bool ok;
  };
  const auto gathering_two = wild_tab({{"部队1", "采集中 00:20:00"}, {"部队2", "采集中 00:20:00"}, {"部队3", "空闲"}});
  const auto gathering_one = wild_tab({{"部队1", "采集中 00:20:00"}, {"部队2", "空闲"}, {"部队3", "空闲"}});
  const Case cases[] = {
      {IDLE_ONE, RALLIED, true},
      // Without a reading from before, a rally march at all.
      {std::nullopt, RALLIED, true},
      {std::nullopt, IDLE_ONE, false},
      {RALLIED, RALLIED, false},
      // Any march more out than before counts.
      {gathering_one, gathering_two, true},
      {RALLIED, RALLIED_TWICE, true},
  };
  for (const auto& c : cases) {
    Hunt h(nlohmann::json::object(), [&](FakeRaid& r) { r.sidebar_reads = {c.after}; });
    std::optional<SlotCounts> before;
    if (c.before) before = sidebar_slots(*c.before);
    const auto [ok, after] = h.hunter->confirm_joined("车头", 30, before);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(h.hunter->done(), c.ok);
    EXPECT_EQ(h.hunter->retry_at.count("车头"), c.ok ? 0u : 1u);
    if (!c.ok) {
      EXPECT_EQ(h.raid->chan->clicks().size(), 0u);
    }
  }
}

// A stop right after the march tap still lets the step deal with what the tap
// left: the no-time dialog is cancelled, a march page that stays gets its
// back key; then the run ends as stopped.
TEST(UrsaRaider, AStopAfterTheMarchTapStillClearsWhatTheTapLeft) {
  for (const std::string after : {"notime", "march"}) {
    Hunt h(nlohmann::json::object(), [&](FakeRaid& r) {
      two_cards(r);
      r.sidebar_reads = {IDLE_ONE};
      r.after_march = after;
    });
    h.raid->on_fast_input = [&](const testkit::InputEvent& e) {
      if (e.kind == testkit::InputEvent::Kind::Click && e.point == BEAR_MARCH_POS) h.raid->stopped = true;
    };
    const auto r = h.hunter->run();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "已停止");
    if (after == "notime") {
      EXPECT_TRUE(h.raid->logged("下车头 的车时间不够了(要加速才赶得上)，点取消，回集结页找别的车")) << after;
      EXPECT_GE(h.raid->inputs_after(BEAR_MARCH_POS), 1) << after;
    } else {
      EXPECT_FALSE(h.raid->chan->keys().empty()) << after;
      EXPECT_EQ(h.raid->chan->keys().front(), "esc") << after;
    }
  }
}

TEST(UrsaRaider, TheNoTimeDialogIsCancelledAndTheLeaderWaits) {
  struct Case {
    std::string header;
    double wait;
  };
  const Case cases[] = {{"集结中：00:01:40", 100}, {"集结中：00:00:05", 15}, {"集结中：00:00:00", 60}, {"等待中", 60}};
  for (const auto& c : cases) {
    Hunt h(nlohmann::json::object(), [&](FakeRaid& r) {
      r.cards = {{0.5, {c.header, "[AB]熊头"}}};
      r.sidebar_reads = {IDLE_ONE};
      r.after_march = "notime";
    });
    h.raid->screen = "rally";
    const auto hit = h.hunter->find_target(h.raid->frame(), common::now());
    ASSERT_TRUE(hit);
    const double t0 = common::now();
    EXPECT_FALSE(h.hunter->join(hit->leader, hit->plus, hit->countdown));
    EXPECT_TRUE(h.raid->logged("熊头 的车时间不够了(要加速才赶得上)，点取消，回集结页找别的车"));
    EXPECT_NEAR(h.hunter->retry_at["熊头"], t0 + c.wait, 2.0);
    EXPECT_EQ(h.raid->chan->clicks().back(), (common::FracPoint{0.3, 0.62}));
    EXPECT_EQ(h.raid->screen, "rally");
  }
}

TEST(UrsaRaider, AMarchPageThatStaysOpenIsLeftWithBack) {
  Hunt h(nlohmann::json::object(), [](FakeRaid& r) {
    r.cards = {{0.5, {"[AB]熊头"}}};
    r.after_march = "march";
  });
  h.raid->screen = "rally";
  const auto hit = h.hunter->find_target(h.raid->frame(), common::now());
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->countdown, std::nullopt);
  EXPECT_FALSE(h.hunter->join(hit->leader, hit->plus, hit->countdown));
  EXPECT_TRUE(h.raid->logged("熊头：点了出征还停在出征页(编队 1 可能不在城里)"));
  EXPECT_EQ(h.raid->chan->keys(), std::vector<std::string>{"esc"});
  EXPECT_NEAR(h.hunter->retry_at["熊头"], common::now() + 2, 1.0);
}

TEST(UrsaRaider, AFullCarOpensNoMarchPage) {
  Hunt h(nlohmann::json::object(), [](FakeRaid& r) {
    r.cards = {{0.5, {"[AB]熊头"}}};
    r.plus_opens = false;
  });
  h.raid->screen = "rally";
  const auto hit = h.hunter->find_target(h.raid->frame(), common::now());
  const double tapped = common::now();
  EXPECT_FALSE(h.hunter->join(hit->leader, hit->plus, hit->countdown));
  EXPECT_TRUE(h.raid->logged("点了 熊头 的 +，没出现出征页(车满了或没有空闲队列)"));
  // Held back 2 s from the end of the 3 s wait for the march page.
  EXPECT_NEAR(h.hunter->retry_at["熊头"], tapped + 3.0 + 2.0, 0.1);
  // A card that moved is left alone without a tap.
  h.raid->chan->clear_events();
  EXPECT_FALSE(h.hunter->join("熊头", {hit->plus.x, hit->plus.y + 0.02}, std::nullopt));
  EXPECT_TRUE(h.raid->chan->clicks().empty());
  // The same card is a plus less than 0.02 away up or down and less than
  // 0.03 left or right; it is tapped where it stands now.
  const struct {
    double dx, dy;
    bool same;
  } moves[] = {{0, 0.019, true}, {0, -0.019, true}, {0, 0.021, false}, {0, -0.021, false},
               {0.029, 0, true}, {-0.029, 0, true}, {0.031, 0, false}, {-0.031, 0, false}};
  for (const auto& m : moves) {
    h.raid->chan->clear_events();
    h.hunter->join("熊头", {hit->plus.x + m.dx, hit->plus.y + m.dy}, std::nullopt);
    const auto clicks = h.raid->chan->clicks();
    ASSERT_EQ(!clicks.empty(), m.same) << m.dx << " " << m.dy;
    if (m.same) {
      EXPECT_EQ(clicks[0], hit->plus) << m.dx << " " << m.dy;
    }
  }
}

// Right before the tap the card is read again: another leader at its place is
// not tapped, and the same leader a little lower is tapped where it is now.
TEST(UrsaRaider, TheCardIsReadAgainRightBeforeItsPlusIsTapped) {
  Hunt h(nlohmann::json::object(), [](FakeRaid& r) {
    r.cards = {{0.5, {"[AB]熊头"}}};
    r.plus_opens = false;
  });
  h.raid->screen = "rally";
  const auto hit = h.hunter->find_target(h.raid->frame(), common::now());
  ASSERT_TRUE(hit);
  h.raid->cards[0].texts = {"[CD]别人"};
  h.raid->chan->clear_events();
  EXPECT_FALSE(h.hunter->join("熊头", hit->plus, std::nullopt));
  EXPECT_TRUE(h.raid->chan->clicks().empty()) << "the cached reading of the old leader is not trusted";
  EXPECT_TRUE(h.raid->logs.empty());
  EXPECT_TRUE(h.hunter->retry_at.empty());
  h.raid->cards[0] = {0.515, {"[AB]熊头"}};
  h.hunter->join("熊头", hit->plus, std::nullopt);
  ASSERT_FALSE(h.raid->chan->clicks().empty());
  EXPECT_NEAR(h.raid->chan->clicks()[0].y, 0.515, 0.004) << "the plus is tapped where it stands now";
}

TEST(UrsaRaider, TargetChoiceHoldsBackLeadersAndReusesCardReadings) {
  Hunt h(nlohmann::json::object(), two_cards);
  h.raid->screen = "rally";
  const auto frame = h.raid->frame();
  const double now = common::now();
  EXPECT_EQ(h.hunter->find_target(frame, now)->leader, "下车头");
  EXPECT_EQ(h.raid->strip_reads, 2);
  h.hunter->retry_at["下车头"] = now + 5;
  EXPECT_EQ(h.hunter->find_target(frame, now)->leader, "上车头");
  EXPECT_EQ(h.raid->strip_reads, 2);  // both strips unchanged within 1.5 s
  h.hunter->retry_at["下车头"] = now;
  EXPECT_EQ(h.hunter->find_target(frame, now)->leader, "下车头");
  h.clock->advance(1.5);
  h.hunter->find_target(frame, now);
  EXPECT_EQ(h.raid->strip_reads, 4);
  // A card without a readable leader is never chosen.
  h.raid->cards[1].texts = {"集结中：00:01:40", "下车头"};
  h.clock->advance(2);
  EXPECT_EQ(h.hunter->find_target(frame, now)->leader, "上车头");
  EXPECT_FALSE(h.hunter->find_target(std::nullopt, now));
  h.hunter->joined.push_back({"20:00:00", "x"});
  const int reads = h.raid->strip_reads;
  EXPECT_FALSE(h.hunter->find_target(frame, now));
  EXPECT_EQ(h.raid->strip_reads, reads);
}

// A card's reading is kept while its strip changes by less than 6 on average
// and keeps its shape; the strip is then not read again.
TEST(UrsaRaider, ACardStripIsReadAgainOnceItChangesBySixOrChangesShape) {
  Hunt h;
  const common::FracPoint plus{0.9, 0.5};
  const auto shade = [](int add, int height) {
    return testkit::blank(test::W, height, testkit::Color(60 + add, 50 + add, 45 + add));
  };
  h.hunter->card_texts(shade(0, test::H), plus, std::nullopt);
  EXPECT_EQ(h.raid->strip_reads, 1);
  h.hunter->card_texts(shade(5, test::H), plus, std::nullopt);
  EXPECT_EQ(h.raid->strip_reads, 1) << "a change of 5 keeps the reading";
  h.hunter->card_texts(shade(6, test::H), plus, std::nullopt);
  EXPECT_EQ(h.raid->strip_reads, 2) << "a change of 6 reads the strip again";
  h.hunter->card_texts(shade(6, 2 * test::H), plus, std::nullopt);
  EXPECT_EQ(h.raid->strip_reads, 3) << "a strip of another shape is read again";
}

// Plus signs whose y rounds to the same hundredth share a reading; the
// rounding goes by the value the double holds (0.495 is just below a half).
TEST(UrsaRaider, PlusSignsOnTheSameHundredthShareOneReading) {
  Hunt h;
  const auto frame = testkit::blank(test::W, test::H, testkit::Color(60, 50, 45));
  h.hunter->card_texts(frame, {0.9, 0.49}, std::nullopt);
  h.hunter->card_texts(frame, {0.9, 0.495}, std::nullopt);
  EXPECT_EQ(h.raid->strip_reads, 1) << "0.495 is on the row of 0.49";
  h.hunter->card_texts(frame, {0.9, 0.5}, std::nullopt);
  EXPECT_EQ(h.raid->strip_reads, 2) << "0.5 is a row of its own";
}

TEST(UrsaRaider, WaysOutOfTheRun) {
  {  // The end is already past: home and no car.
    Hunt h({{"end", 1'000'000'000.0}}, [](FakeRaid& r) { r.sidebar_reads = {IDLE_ONE}; });
    const auto r = h.hunter->run();
    EXPECT_EQ(r.message, "打熊结束：到结束时间也没上到车");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(h.raid->calls.back(), "back_home");
    EXPECT_TRUE(h.raid->logged("进入集结页"));
  }
  for (const char* text :
       {" 1000000000 ", "+1e9", "1_000_000_000"}) {  // An end written as a text is that number: here long past.
    Hunt h({{"end", text}}, [](FakeRaid& r) { r.sidebar_reads = {IDLE_ONE}; });
    EXPECT_EQ(h.hunter->run().message, "打熊结束：到结束时间也没上到车") << text;
  }
  for (const nlohmann::json& junk :
       {nlohmann::json("abc"), nlohmann::json("1__000"), nlohmann::json(" "), nlohmann::json::array({1})}) {
    // A value that holds no number is not read as "no end": the error is the caller's.
    Hunt h({{"end", junk}}, [](FakeRaid& r) { r.sidebar_reads = {IDLE_ONE}; });
    EXPECT_THROW(h.hunter->run(), std::invalid_argument) << junk;
    EXPECT_FALSE(h.raid->logged("进入集结页")) << junk;
  }
  {  // The alliance war entry is missing: the game is not sent home after it.
    Hunt h(nlohmann::json::object(), [](FakeRaid& r) {
      r.sidebar_reads = {IDLE_ONE};
      r.alliance_has_entry = false;
    });
    const auto r = h.hunter->run();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "没打开联盟集结页");
    EXPECT_TRUE(h.raid->logged("打熊：联盟页没找到「联盟战争」"));
    EXPECT_EQ(h.raid->screen, "alliance");
  }
  for (const nlohmann::json& none :
       {nlohmann::json(), nlohmann::json(0), nlohmann::json(""), nlohmann::json(false), nlohmann::json::array()}) {
    // No end given, zero or an empty value: half an hour from the start.
    Hunt h(nlohmann::json::object(), [](FakeRaid& r) { r.sidebar_reads = {IDLE_ONE}; });
    if (none.is_null())
      h.hunter->cfg.erase("end");
    else
      h.hunter->cfg["end"] = none;
    const double t0 = common::now();
    h.raid->on_fast_input = [&](const testkit::InputEvent& e) {
      if (e.kind == testkit::InputEvent::Kind::Swipe) h.raid->stopped = true;
    };
    EXPECT_EQ(h.hunter->run().message, "已停止");
    const std::tm end = common::local_tm(t0 + 1800);
    char want[64];
    std::snprintf(want, sizeof want, "到 %02d:%02d 结束", end.tm_hour, end.tm_min);
    EXPECT_TRUE(h.raid->logged(want)) << want << " " << none;
  }
  {  // Stopped while freeing a queue.
    Hunt h(nlohmann::json::object(), [](FakeRaid& r) { r.stopped = true; });
    EXPECT_EQ(h.hunter->run().message, "已停止");
    EXPECT_EQ(std::count(h.raid->calls.begin(), h.raid->calls.end(), "click"), 0);
  }
}

TEST(UrsaRaider, ALostRallyPageIsEnteredAgainOrGivenUp) {
  Hunt h(nlohmann::json{{"end", 1'780'000'010.0}}, [](FakeRaid& r) { r.sidebar_reads = {IDLE_ONE}; });
  int visits = 0;
  h.raid->on_fast_input = [&](const testkit::InputEvent& e) {
    // Every drag on the list throws the account out to the home screen once.
    if (e.kind == testkit::InputEvent::Kind::Swipe && h.raid->screen == "rally" && visits++ < 1)
      h.raid->screen = "home";
  };
  const auto r = h.hunter->run();
  EXPECT_TRUE(h.raid->logged("打熊：不在集结页了，重新进入"));
  EXPECT_EQ(r.message, "打熊结束：到结束时间也没上到车");
  EXPECT_TRUE(r.ok);
}

TEST(UrsaRaider, EnsureFreeRecallsTheShortestGatheringMarch) {
  const auto full = wild_tab({{"部队1", "采集中 00:02:05"}, {"部队2", "行军中 00:01:00"}});
  Hunt h(nlohmann::json::object(), [&](FakeRaid& r) { r.sidebar_reads = {full}; });
  EXPECT_TRUE(h.hunter->ensure_free());
  EXPECT_EQ(h.raid->recalls, 4);
  EXPECT_TRUE(h.raid->logged("队列已满：召回剩余 2 分钟的采集队，空出 1 个队列"));
  EXPECT_TRUE(h.raid->logged("召回没成功，再看一次侧栏"));
  EXPECT_EQ(h.hunter->slots->busy, 2);

  const auto returning = wild_tab({{"部队1", "返回中 00:00:30"}, {"部队2", "行军中 00:01:00"}});
  Hunt back(nlohmann::json::object(), [&](FakeRaid& r) { r.sidebar_reads = {returning}; });
  EXPECT_TRUE(back.hunter->ensure_free());
  EXPECT_EQ(back.raid->recalls, 0);
  EXPECT_TRUE(back.raid->logged("队列已满，但有队伍在返回中"));

  Hunt none(nlohmann::json::object(), [&](FakeRaid& r) { r.sidebar_reads = {std::nullopt}; });
  EXPECT_TRUE(none.hunter->ensure_free());
  EXPECT_TRUE(none.raid->logged("没读到队列侧栏，直接去集结页"));
  EXPECT_FALSE(none.hunter->slots);
}

// The sidebar is opened by the triangle at most twice; a tab other than the
// wild one is left through the wild tab where OCR places it.
TEST(UrsaRaider, TheSidebarIsOpenedTwiceAtMostAndReadOnItsWildTab) {
  struct TabRaid : FakeRaid {
    std::deque<std::optional<common::OcrLines>> answers;
    std::vector<std::string> waits;
    std::vector<common::FracPoint> taps;
    bool click(common::FracPoint p) override {
      taps.push_back(p);
      return FakeRaid::click(p);
    }
    std::optional<common::OcrLines> wait_screen(const autopilot::ScreenKinds& kinds, double timeout) override {
      waits.push_back(kinds.joined() + " " + fmt::format("{}", timeout));
      auto r = answers.empty() ? std::nullopt : answers.front();
      if (!answers.empty()) answers.pop_front();
      return r;
    }
  };
  const common::OcrLines town = testkit::SidebarModel::tab_strip(true);  // three tabs, not the wild one
  const common::OcrLines wild = wild_tab({{"部队1", "采集中 00:02:05"}});
  const auto tab = autopilot::queue_tab_pos(town, "wild");
  ASSERT_TRUE(tab);
  ASSERT_NE(*tab, autopilot::BTN_TAB_WILD);
  const auto triangle = autopilot::BTN_SIDE_TRIANGLE;
  const std::string sidebar = "daily_queue/town_queue/wild_queue 4";
  struct Case {
    const char* what;
    std::deque<std::optional<common::OcrLines>> answers;
    bool read;
    std::vector<common::FracPoint> taps;
    std::vector<std::string> waits;
  };
  const Case cases[] = {
      {"the wild tab at once", {wild}, true, {triangle}, {sidebar}},
      {"the second tap opens it on another tab",
       {std::nullopt, town, wild},
       true,
       {triangle, triangle, *tab},
       {sidebar, sidebar, "wild_queue 3"}},
      {"two misses", {std::nullopt, std::nullopt}, false, {triangle, triangle}, {sidebar, sidebar}},
      {"the wild tab does not come", {town, std::nullopt}, false, {triangle, *tab}, {sidebar, "wild_queue 3"}},
  };
  for (const Case& c : cases) {
    testkit::ScopedFakeClock clock{1'780'000'000.0};
    auto fake = std::make_unique<TabRaid>();
    TabRaid* raid = fake.get();
    raid->answers = c.answers;
    UrsaRaider hunter(std::move(fake), {{"end", clock->now() + 120}});
    EXPECT_EQ(hunter.read_sidebar().has_value(), c.read) << c.what;
    EXPECT_EQ(raid->taps, c.taps) << c.what;
    EXPECT_EQ(raid->waits, c.waits) << c.what;
    if (!c.read && c.taps.back() == *tab) {
      EXPECT_EQ(raid->calls.back(), "back_home") << c.what;
    }
  }
}

// The preparation says what it found and succeeds only when a queue is free
// or on its way back.
TEST(UrsaRaider, ThePreparationSaysWhatItFound) {
  const auto returning = wild_tab({{"部队1", "返回中 00:00:30"}, {"部队2", "行军中 00:01:00"}});
  const auto full_gathering = wild_tab({{"部队1", "采集中 00:02:05"}, {"部队2", "行军中 00:01:00"}});
  const auto full_marching = wild_tab({{"部队1", "行军中 00:02:05"}, {"部队2", "驻扎中"}});
  struct Case {
    std::optional<common::OcrLines> reading;
    bool recall_ok;
    bool ok;
    const char* message;
  };
  const Case cases[] = {
      {IDLE_ONE, false, true, "打熊准备：已确认空闲队列"},
      {returning, false, true, "打熊准备：队列已满，但有队伍在返回中，回城就空出来"},
      // Not a failure of the step: the hunt goes on and may find a queue later.
      {std::nullopt, false, true, "打熊准备：没读到队列侧栏，未能确认空闲队列"},
      {full_marching, false, true, "打熊准备：队列已满，没有可召回的采集队"},
      {full_gathering, false, true, "打熊准备：召回采集队没成功，未能空出队列"},
  };
  for (const auto& c : cases) {
    Hunt h(nlohmann::json::object(), [&](FakeRaid& r) {
      r.sidebar_reads = {c.reading};
      r.recall_ok = c.recall_ok;
    });
    const auto r = h.hunter->prepare();
    EXPECT_EQ(r.ok, c.ok) << c.message;
    EXPECT_EQ(r.message, c.message);
  }
  // A recall that worked shows as a march on its way back at the next look.
  Hunt h(nlohmann::json::object(), [&](FakeRaid& r) {
    r.sidebar_reads = {full_gathering, returning};
    r.recall_ok = true;
  });
  EXPECT_EQ(h.hunter->prepare().message, "打熊准备：队列已满，但有队伍在返回中，回城就空出来");
  EXPECT_EQ(h.raid->recalls, 1);
  Hunt stopped(nlohmann::json::object(), [](FakeRaid& r) { r.stopped = true; });
  EXPECT_EQ(stopped.hunter->prepare().message, "打熊准备：已停止");
}

TEST(UrsaRaider, TheSlotChoicesAreTheSlotKeysInOrder) {
  EXPECT_EQ(std::vector<std::string_view>(BEAR_SLOT_CHOICES.begin(), BEAR_SLOT_CHOICES.end()),
            (std::vector<std::string_view>{"1", "2", "3", "4", "5", "6"}));
  for (std::size_t i = 0; i < BEAR_SLOT_POS.size(); ++i) EXPECT_EQ(BEAR_SLOT_CHOICES[i], BEAR_SLOT_POS[i].key);
}

TEST(UrsaRaider, SquadGroupValues) {
  using J = nlohmann::json;
  EXPECT_EQ(group_slot(J::object()), "1");
  for (const J& v : {J(""), J(0), J("7"), J(2.0), J(nullptr), J(true)}) EXPECT_EQ(group_slot({{"slot", v}}), "1") << v;
  EXPECT_EQ(group_slot({{"slot", 3}}), "3");
  EXPECT_EQ(group_slot({{"slot", "6"}}), "6");
  EXPECT_DOUBLE_EQ(group_delay({{"delay", -1}}), 0.0);
  // A text holding a number is that number, a sign included; below zero is zero, however far.
  // Read as a float reader reads it: full-width digits, either case, any length.
  for (const char* text : {"0.4", " +0.4 ", "\xef\xbc\x90.\xef\xbc\x94", "4E-1"})
    EXPECT_DOUBLE_EQ(group_delay({{"delay", text}}), 0.4) << text;
  for (const J& v : {J("-1e400"), J(-HUGE_VAL), J("-2"), J("-inf"), J("-Infinity"), J("1E-400"), J("nan"), J("-NaN")})
    EXPECT_DOUBLE_EQ(group_delay({{"delay", v}}), 0.0) << v;
  // No number, and an endless wait, keep the default.
  for (const J& v : {J("soon"), J(nullptr), J::array(), J("inf"), J("1e400"), J(HUGE_VAL), J("+-1")})
    EXPECT_DOUBLE_EQ(group_delay({{"delay", v}}), 0.15) << v;
  EXPECT_DOUBLE_EQ(group_delay({{"delay", 1e300}}), 1e300) << "a long wait is the group's own";
  // Underscores between digits are part of the number; true and false are 1 and 0.
  EXPECT_DOUBLE_EQ(group_delay({{"delay", "1_0"}}), 10.0);
  EXPECT_DOUBLE_EQ(group_delay({{"delay", "0.2_5"}}), 0.25);
  for (const char* text : {"1__0", "_1", "1_", "1_.5"}) EXPECT_DOUBLE_EQ(group_delay({{"delay", text}}), 0.15) << text;
  EXPECT_DOUBLE_EQ(group_delay({{"delay", true}}), 1.0);
  EXPECT_DOUBLE_EQ(group_delay({{"delay", false}}), 0.0);
  EXPECT_DOUBLE_EQ(group_delay(J::object()), 0.15);
  // Only the first group marches; none gives formation 1 after 0.15 s.
  Hunt two(J{{"groups", {{{"slot", "4"}}, {{"slot", "2"}}}}});
  EXPECT_EQ(two.hunter->group["slot"], "4");
  Hunt empty(J{{"groups", J::array()}});
  EXPECT_EQ(empty.hunter->group, (J{{"slot", "1"}, {"delay", 0.15}}));
}

// The rally page is told by a top line, its tab found by OCR or at its fixed
// place, and an account already there gets no navigation.
TEST(UrsaRaider, TheRallyPageItsTabAndTheWayBack) {
  Hunt h;
  const std::pair<common::OcrLines, bool> pages[] = {
      {{{"集结中 00:01:00", 0.5, 0.12}}, true},
      {{{"集结中 00:01:00", 0.5, 0.16}}, false},
      {{{"联盟战争", 0.5, 0.15}}, true},
      {{{"联盟", 0.5, 0.05}}, false},
      {{}, false},
  };
  for (const auto& [lines, want] : pages) EXPECT_EQ(h.hunter->on_rally_page(lines), want) << lines.size();

  h.raid->screen = "rally";
  ASSERT_TRUE(h.hunter->open_rally());
  EXPECT_TRUE(h.raid->calls.empty()) << "no navigation on the rally page";
  ASSERT_EQ(h.raid->chan->clicks().size(), 1u);
  EXPECT_EQ(h.raid->chan->clicks()[0], (common::FracPoint{0.17, 0.09}));
  h.raid->tab_read = false;
  ASSERT_TRUE(h.hunter->open_rally());
  EXPECT_EQ(h.raid->chan->clicks().back(), RALLY_TAB);

  // The alliance title not seen in time: the entry is looked for in a fresh read.
  struct Untitled : FakeRaid {
    std::optional<common::OcrLines> wait_screen_text(const std::string&, common::FracRegion, double) override {
      return std::nullopt;
    }
  };
  {
    testkit::ScopedFakeClock clock{1'780'000'000.0};
    auto fake = std::make_unique<Untitled>();
    Untitled* raid = fake.get();
    UrsaRaider hunter(std::move(fake), {{"end", clock->now() + 120}});
    EXPECT_TRUE(hunter.open_rally());
    EXPECT_EQ(raid->screen, "rally");
    EXPECT_FALSE(raid->logged("联盟页没找到"));
  }

  // Never recognised: three backs, then the whole way in.
  h.raid->screen = "home";
  h.raid->chan->clear_events();
  ASSERT_TRUE(h.hunter->_back_to_rally());
  EXPECT_EQ(h.raid->chan->keys(), (std::vector<std::string>{"esc", "esc", "esc"}));
  EXPECT_EQ(h.raid->calls.front(), "back_home");
  EXPECT_EQ(h.raid->screen, "rally");
}

// A list that keeps changing is dragged at most eight times, in straight
// strokes of 0.12 s and four steps; no drag at all with none allowed.
TEST(UrsaRaider, TheListIsDraggedToItsBottomAtMostEightTimes) {
  Hunt h;
  h.raid->screen = "rally";
  h.raid->moving = true;
  ASSERT_TRUE(h.hunter->to_bottom(0));
  EXPECT_TRUE(h.raid->chan->events().empty());
  const auto last = h.hunter->to_bottom();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->cols, test::W + h.raid->grabs) << "the last frame taken";
  int swipes = 0;
  for (const auto& e : h.raid->chan->events()) {
    ASSERT_EQ(e.kind, testkit::InputEvent::Kind::Swipe);
    EXPECT_EQ(e.point, RALLY_SWIPE.first);
    EXPECT_EQ(e.to, RALLY_SWIPE.second);
    EXPECT_EQ(e.duration, RALLY_SWIPE_TIME);
    EXPECT_EQ(e.steps, 4);
    ++swipes;
  }
  EXPECT_EQ(swipes, 8);
  // A still list ends the pull after its first drag.
  h.raid->moving = false;
  h.raid->chan->clear_events();
  h.hunter->to_bottom();
  EXPECT_EQ(h.raid->chan->events().size(), 1u);
}

// While no car shows, the page is checked at most every 3 s and the list
// pulled again in short strokes at most every 4 s.
TEST(UrsaRaider, AnEmptyListIsCheckedEveryThreeAndPulledEveryFourSeconds) {
  Hunt h(nlohmann::json{{"end", 1'780'000'030.0}}, [](FakeRaid& r) { r.sidebar_reads = {IDLE_ONE}; });
  double scan_from = 0;
  h.raid->on_fast_input = [&](const testkit::InputEvent& e) {
    if (e.kind == testkit::InputEvent::Kind::Swipe && scan_from == 0) scan_from = e.time;
  };
  h.hunter->run();
  ASSERT_GT(scan_from, 0);
  std::vector<double> checks, pulls;
  for (double t : h.raid->ocr_at)
    if (t > scan_from) checks.push_back(t);
  for (const auto& e : h.raid->chan->events())
    if (e.kind == testkit::InputEvent::Kind::Swipe && e.duration == REPULL_SWIPE_TIME) pulls.push_back(e.time);
  ASSERT_GE(checks.size(), 6u);
  ASSERT_GE(pulls.size(), 4u);
  for (std::size_t i = 1; i < checks.size(); ++i) EXPECT_GT(checks[i] - checks[i - 1], PAGE_CHECK_INTERVAL);
  for (std::size_t i = 1; i < pulls.size(); ++i) {
    EXPECT_GT(pulls[i] - pulls[i - 1], REPULL_INTERVAL);
    EXPECT_LT(pulls[i] - pulls[i - 1], REPULL_INTERVAL + 1.0);
  }
}

// On a list that never stands still, a pass waits at most 0.3 s for a still
// frame, and the periodic pull makes two short strokes at most.
TEST(UrsaRaider, OnAMovingListEachPassWaitsAtMostAThirdOfASecond) {
  Hunt h(nlohmann::json{{"end", 1'780'000'020.0}}, [](FakeRaid& r) {
    r.sidebar_reads = {IDLE_ONE};
    r.moving = true;
  });
  std::vector<std::pair<double, std::size_t>> grabs;  // (time, drags before it)
  std::size_t drags = 0;
  h.raid->on_fast_input = [&](const testkit::InputEvent& e) { drags += e.kind == testkit::InputEvent::Kind::Swipe; };
  h.raid->chan->set_frame_source([&] {
    grabs.emplace_back(common::monotonic(), drags);
    return h.raid->frame();
  });
  h.hunter->run();
  // Grabs 0.03 s apart with no drag between belong to one still-frame wait.
  std::vector<double> spans;
  double from = grabs.at(0).first;
  for (std::size_t i = 1; i <= grabs.size(); ++i)
    if (i == grabs.size() || grabs[i].first - grabs[i - 1].first > 0.035 || grabs[i].second != grabs[i - 1].second) {
      spans.push_back(grabs[i - 1].first - from);
      if (i < grabs.size()) from = grabs[i].first;
    }
  const auto short_waits = std::count_if(spans.begin(), spans.end(), [](double d) { return d > 0.25 && d < 0.35; });
  EXPECT_GE(short_waits, 10);
  for (double d : spans) EXPECT_LT(d, 0.55);  // a pull's own wait is 0.5 s
  std::vector<double> strokes;
  for (const auto& e : h.raid->chan->events())
    if (e.kind == testkit::InputEvent::Kind::Swipe && e.duration == REPULL_SWIPE_TIME) strokes.push_back(e.time);
  // The pulls are 4 s apart; each makes two strokes, never a third.
  ASSERT_GE(strokes.size(), 4u);
  std::size_t in_pull = 1;
  for (std::size_t i = 1; i <= strokes.size(); ++i) {
    if (i < strokes.size() && strokes[i] - strokes[i - 1] < 2.0) {
      ++in_pull;
      continue;
    }
    EXPECT_EQ(in_pull, 2u);
    in_pull = 1;
  }
}

// Both waits are strict: exactly 3 s after the last page check no check is
// made yet, and exactly 4 s after the last pull no pull; a moment later they are.
TEST(UrsaRaider, ThePageCheckAndTheRepullWaitForMoreThanTheirIntervals) {
  struct Timed : FakeRaid {
    double start = 0;  // when the scan's clocks were set
    void log(const std::string& text) override {
      if (text.find("进入集结页") != std::string::npos) start = common::monotonic();
      FakeRaid::log(text);
    }
  };
  struct Case {
    const char* what;
    double pause;     // the pause after which the clock is moved
    double interval;  // to exactly this long after the scan began
  };
  // The still-frame wait's pause ends a pass, so the next pass tests the page
  // check at the moved time; the scan pause comes right before the re-pull test.
  for (const Case& c :
       {Case{"page check", 0.03, PAGE_CHECK_INTERVAL}, Case{"re-pull", SCAN_INTERVAL, REPULL_INTERVAL}}) {
    testkit::ScopedTimeZone tz{"UTC"};
    testkit::ScopedFakeClock clock{1'780'000'000.0};
    auto fake = std::make_unique<Timed>();
    Timed* raid = fake.get();
    raid->sidebar_reads = {IDLE_ONE};
    double last = clock->monotonic();
    bool moved = false;
    clock->on_advance([&](double mono) {
      const double step = mono - last;
      last = mono;
      if (moved || raid->start == 0 || mono - raid->start < 1.0 || std::abs(step - c.pause) > 1e-9) return;
      moved = true;
      clock->advance(raid->start + c.interval - mono);
    });
    UrsaRaider hunter(std::move(fake), {{"end", clock->now() + 20}});
    hunter.run();
    ASSERT_TRUE(moved) << c.what;
    double first_check = 0, first_pull = 0;
    for (double t : raid->ocr_at)
      if (t > raid->start && first_check == 0) first_check = t;
    for (const auto& e : raid->chan->events())
      if (e.kind == testkit::InputEvent::Kind::Swipe && e.duration == REPULL_SWIPE_TIME && first_pull == 0)
        first_pull = e.time;
    ASSERT_GT(first_check, 0) << c.what;
    ASSERT_GT(first_pull, 0) << c.what;
    const double first = c.interval == PAGE_CHECK_INTERVAL ? first_check : first_pull;
    EXPECT_GT(first - raid->start, c.interval) << c.what;
    EXPECT_LT(first - raid->start, c.interval + 0.2) << c.what;
  }
}

}  // namespace
}  // namespace ursa_raid
