#include <gtest/gtest.h>

#include "sortie_rush/settings.h"

namespace {

using sortie_rush::Settings;

std::string message_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const sortie_rush::ValueError& e) {
    return std::string("V:") + e.what();
  } catch (const sortie_rush::TypeError& e) {
    return std::string("T:") + e.what();
  }
  return "";
}

TEST(MarchSettings, EmptyGivesTheDefaultsInKeyOrder) {
  Settings f = sortie_rush::validate_fortress(Settings());
  EXPECT_EQ(f, sortie_rush::fortress_defaults());
  EXPECT_EQ(
      f.dump(),
      R"({"march_wait":0.03,"queue_wait":0.05,"tier2_wait":0.11,"tail_v":2,"count":12,"interval":0.06,"queue_row":1})");
  EXPECT_EQ(sortie_rush::validate_castle(Settings::object()), sortie_rush::castle_defaults());
  Settings a = sortie_rush::fortress_defaults();
  a["count"] = 3;
  EXPECT_EQ(sortie_rush::fortress_defaults()["count"], 12);
}

TEST(MarchSettings, OldDefaultsMoveOnlyWithoutTheCurrentStamp) {
  Settings old = {{"queue_wait", 0.24}, {"tier2_wait", 0.14}};
  Settings v = sortie_rush::validate_fortress(old);
  EXPECT_DOUBLE_EQ(v["queue_wait"].get<double>(), 0.05);
  EXPECT_DOUBLE_EQ(v["tier2_wait"].get<double>(), 0.11);
  EXPECT_EQ(v["tail_v"], 2);
  old["tail_v"] = 2;
  v = sortie_rush::validate_fortress(old);
  EXPECT_DOUBLE_EQ(v["queue_wait"].get<double>(), 0.24);
  EXPECT_DOUBLE_EQ(sortie_rush::validate_fortress({{"queue_wait", 0.2400005}})["queue_wait"].get<double>(), 0.05);
  EXPECT_DOUBLE_EQ(sortie_rush::validate_fortress({{"queue_wait", 0.241}})["queue_wait"].get<double>(), 0.241);
  for (Settings tv : {Settings(nullptr), Settings(0), Settings("")})
    EXPECT_DOUBLE_EQ(sortie_rush::validate_fortress({{"queue_wait", 0.24}, {"tail_v", tv}})["queue_wait"].get<double>(),
                     0.05);
  EXPECT_EQ(message_of([] { sortie_rush::validate_fortress({{"tail_v", "x"}}); }).substr(0, 2), "V:");
  EXPECT_DOUBLE_EQ(sortie_rush::validate_castle({{"tap_interval", 0.075}})["tap_interval"].get<double>(), 0.22);
  EXPECT_DOUBLE_EQ(sortie_rush::validate_castle({{"tap_interval", 0.075}, {"tap_v", 2}})["tap_interval"].get<double>(),
                   0.075);
  EXPECT_EQ(sortie_rush::validate_castle({{"tap_v", 7}})["tap_v"], 2);
}

// A record stored with a key of an older build (a tier-two switch among
// them) checks to exactly the tool's keys: the key is dropped, whatever it
// held, and the record the caller holds keeps it.
TEST(MarchSettings, AStoredKeyTheToolDoesNotKnowIsLeftOut) {
  for (const Settings& flag : {Settings(true), Settings(false), Settings("off")}) {
    const Settings stored = {{"count", 8}, {"queue_row", 2}, {"tail_v", 2}, {"tier2_enabled", flag}};
    const Settings before = stored;
    Settings want = sortie_rush::fortress_defaults();
    want["count"] = 8;
    want["queue_row"] = 2;
    EXPECT_EQ(sortie_rush::validate_fortress(stored), want) << flag;
    EXPECT_EQ(stored, before);
    Settings castle = sortie_rush::castle_defaults();
    castle["count"] = 8;
    castle["queue_row"] = 2;
    EXPECT_EQ(sortie_rush::validate_castle(stored), castle) << flag;
  }
}

// The test options are true for every non-empty text, "false" included.
TEST(MarchSettings, StoredTestOptionsAreTrueForAnyNonEmptyText) {
  Settings v = sortie_rush::validate_castle({{"follow_mouse", true}});
  EXPECT_TRUE(v["open_panel_only"].get<bool>());
  v = sortie_rush::validate_castle({{"follow_mouse", true}, {"open_panel_only", false}});
  EXPECT_FALSE(v["open_panel_only"].get<bool>());
  for (const char* text : {"false", "False", " 0 ", "off", "no"}) {
    v = sortie_rush::validate_castle({{"follow_mouse", text}, {"stop_only", text}});
    EXPECT_TRUE(v["follow_mouse"].get<bool>()) << text;
    EXPECT_TRUE(v["open_panel_only"].get<bool>()) << text;
    EXPECT_TRUE(v["stop_only"].get<bool>()) << text;
  }
  for (const Settings& off : {Settings(""), Settings(0), Settings(0.0), Settings(nullptr), Settings::array()}) {
    v = sortie_rush::validate_castle({{"follow_mouse", off}, {"stop_only", off}});
    EXPECT_FALSE(v["follow_mouse"].get<bool>()) << off.dump();
    EXPECT_FALSE(v["open_panel_only"].get<bool>()) << off.dump();
    EXPECT_FALSE(v["stop_only"].get<bool>()) << off.dump();
  }
  EXPECT_TRUE(sortie_rush::validate_castle({{"stop_only", 1}})["stop_only"].get<bool>());
}

TEST(MarchSettings, RangesConversionsAndTheirOrder) {
  struct Case {
    bool castle;
    Settings in;
    std::string want;  // "" accepted; "V:" / "T:" prefix and message
  } cases[] = {
      {false, {{"march_wait", 0}}, ""},
      {false, {{"march_wait", 5}}, ""},
      {false, {{"march_wait", -0.01}}, "V:出征点击前等待须在 0～5 秒内"},
      {false, {{"march_wait", "inf"}}, "V:出征点击前等待须在 0～5 秒内"},
      {false, {{"march_wait", "nan"}}, "V:出征点击前等待须在 0～5 秒内"},
      {false, {{"queue_wait", -1}}, "V:队列加速前等待须在 0～5 秒内"},
      {false, {{"tier2_wait", 6}}, "V:二阶加速前等待须在 0～5 秒内"},
      {false, {{"queue_wait", nullptr}}, "T:"},
      {false, {{"interval", 0.03}}, ""},
      {false, {{"interval", 0.029}}, "V:连点间隔须在 0.03～5 秒内"},
      {false, {{"count", 0}}, "V:二阶次数须设置为 1～60 次"},
      {false, {{"count", 61}}, "V:二阶次数须设置为 1～60 次"},
      {false, {{"count", 60}}, ""},
      {false, {{"count", "12.5"}}, "V:"},
      // Digits too many for the integers are a count out of range, not a
      // text that spells no number; so are numbers past them.
      {false, {{"count", "99999999999999999999"}}, "V:二阶次数须设置为 1～60 次"},
      {false, {{"count", "-99999999999999999999"}}, "V:二阶次数须设置为 1～60 次"},
      {false, {{"count", 1e20}}, "V:二阶次数须设置为 1～60 次"},
      {false, {{"count", 18446744073709551615ull}}, "V:二阶次数须设置为 1～60 次"},
      {false, {{"queue_row", "99999999999999999999"}}, "V:加速队列行号须为 1～6"},
      {false, {{"queue_row", 7}}, "V:加速队列行号须为 1～6"},
      {false, {{"queue_row", "00"}}, "V:加速队列行号须为 1～6"},
      {false, {{"count", 0}, {"queue_row", 9}}, "V:二阶次数须设置为 1～60 次"},
      {true, {{"tap_interval", 1.01}}, "V:出征重试间隔须在 0.03～1.0 秒内"},
      {true, {{"tap_interval", 0.03}}, ""},
      {true, {{"timeout", 0.5}}, "V:倒计时等待超时须在 1～300 秒内"},
      {true, {{"timeout", 300}}, ""},
      {true, {{"tap_v", "x"}, {"tap_interval", 5}}, "V:"},
  };
  for (const auto& c : cases) {
    Settings before = c.in;
    std::string got = message_of([&] {
      if (c.castle) {
        sortie_rush::validate_castle(c.in);
      } else {
        sortie_rush::validate_fortress(c.in);
      }
    });
    if (c.want.size() == 2) {
      EXPECT_EQ(got.substr(0, 2), c.want) << c.in.dump() << " " << got;
      EXPECT_NE(got.find("须"), 2u) << c.in.dump();
    } else {
      EXPECT_EQ(got, c.want) << c.in.dump();
    }
    EXPECT_EQ(c.in, before);
  }
  Settings v = sortie_rush::validate_fortress({{"count", "12"}, {"queue_row", "3"}, {"extra", 1}});
  EXPECT_EQ(v["count"], 12);
  EXPECT_EQ(v["queue_row"], 3);
  EXPECT_FALSE(v.contains("extra"));
  EXPECT_EQ(sortie_rush::validate_fortress({{"count", 12.9}})["count"], 12);
  for (Settings row : {Settings(nullptr), Settings(""), Settings(0), Settings("0"), Settings(false), Settings(0.0)})
    EXPECT_EQ(sortie_rush::validate_fortress({{"queue_row", row}})["queue_row"], 1) << row.dump();
}

}  // namespace
