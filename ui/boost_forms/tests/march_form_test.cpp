#include <gtest/gtest.h>

#include <limits>

#include "boost_forms/accel_targets.h"
#include "boost_forms/march_form.h"
#include "sortie_rush/settings.h"
#include "warp_finder/settings_values.h"

namespace {

using boost_forms::FieldTexts;
using boost_forms::MarchFormState;
using boost_forms::Record;

std::string text_of(const FieldTexts& f, const std::string& key) {
  for (const auto& [k, v] : f)
    if (k == key) return v;
  return "<missing " + key + ">";
}

std::vector<std::string> keys_of(const FieldTexts& f) {
  std::vector<std::string> out;
  for (const auto& kv : f) out.push_back(kv.first);
  return out;
}

FieldTexts with(FieldTexts f, const std::string& key, const std::string& text) {
  for (auto& kv : f)
    if (kv.first == key) kv.second = text;
  return f;
}

Record cruise(double interval, bool enabled = true) {
  return Record{{"enabled", enabled}, {"interval", interval}, {"mode", "鼠标点击"}, {"keys", "n,m"}};
}

TEST(MarchForm, ToolRowsComeBeforeTheTailRows) {
  using boost_forms::march_rows;
  auto keys = [](const std::vector<boost_forms::MarchRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.key);
    return out;
  };
  EXPECT_EQ(keys(march_rows({})), (std::vector<std::string>{"queue_wait", "tier2_wait", "count", "interval"}));
  EXPECT_EQ(keys(march_rows(boost_forms::fortress_rows())),
            (std::vector<std::string>{"march_wait", "queue_wait", "tier2_wait", "count", "interval"}));
  EXPECT_EQ(keys(march_rows(boost_forms::castle_rows())),
            (std::vector<std::string>{"tap_interval", "timeout", "queue_wait", "tier2_wait", "count", "interval"}));
  EXPECT_EQ(march_rows(boost_forms::castle_rows())[1].label, "倒计时等待超时（秒）");
}

TEST(FortressForm, OpensStoredSettingsOrAllDefaults) {
  struct Case {
    const char* what;
    Record target;
    std::vector<std::string> texts;  // march, queue, tier2, count, interval
    std::string queue;
    std::string hotkey;
  };
  const std::vector<std::string> defaults{"0.03", "0.05", "0.11", "12", "0.06"};
  const Case cases[] = {
      {"nothing stored", Record::object(), defaults, "第 1 行", "f8"},
      {"a new target", boost_forms::_build_fortress_target(), defaults, "第 1 行", "f8"},
      {"stored values",
       Record{
           {"hotkey", "f4"},
           {"_fortress", {{"march_wait", 0.5}, {"count", 20}, {"queue_row", 3}, {"interval", "0.1"}, {"tail_v", 2}}}},
       {"0.5", "0.05", "0.11", "20", "0.1"},
       "第 3 行",
       "f4"},
      {"one value refused", Record{{"_fortress", {{"march_wait", 0.5}, {"count", 99}, {"queue_row", 4}}}}, defaults,
       "第 1 行", "f8"},
      {"old default migrated", Record{{"_fortress", {{"tail_v", 1}, {"queue_wait", 0.24}, {"tier2_wait", 0.14}}}},
       defaults, "第 1 行", "f8"},
      {"old default kept at stamp 2",
       Record{{"_fortress", {{"tail_v", 2}, {"queue_wait", 0.24}}}},
       {"0.03", "0.24", "0.11", "12", "0.06"},
       "第 1 行",
       "f8"},
      {"empty key stays empty", Record{{"hotkey", ""}}, defaults, "第 1 行", ""},
      {"damaged settings", Record{{"_fortress", "junk"}, {"hotkey", Record()}}, defaults, "第 1 行", ""},
  };
  for (const Case& c : cases) {
    MarchFormState s = boost_forms::fortress_form(c.target);
    std::vector<std::string> texts;
    for (const auto& kv : s.fields) texts.push_back(kv.second);
    EXPECT_EQ(texts, c.texts) << c.what;
    EXPECT_EQ(keys_of(s.fields),
              (std::vector<std::string>{"march_wait", "queue_wait", "tier2_wait", "count", "interval"}));
    EXPECT_EQ(s.queue_label, c.queue) << c.what;
    EXPECT_EQ(s.hotkey, c.hotkey) << c.what;
  }
  EXPECT_FALSE(boost_forms::fortress_form(Record::object()).cruise);
  auto fresh = boost_forms::fortress_form(boost_forms::_build_fortress_target());
  ASSERT_TRUE(fresh.cruise);
  EXPECT_EQ((*fresh.cruise)["enabled"], false);
  EXPECT_EQ((*fresh.cruise)["interval"], 0.08);
}

TEST(CastleForm, OpensStoredSettingsAndTheTestOptionsAsTheRunReadsThem) {
  struct Case {
    const char* what;
    Record target;
    std::string tap, timeout, count;
    bool follow, open_panel_only;
    std::string hotkey;
  };
  const Case cases[] = {
      {"a new target", boost_forms::_build_castle_target(), "0.22", "60.0", "12", false, false, "f7"},
      // Without a stored test option the box opens ticked.
      {"nothing stored", Record::object(), "0.22", "60.0", "12", false, true, "f7"},
      {"no open_panel_only", Record{{"_castle", {{"count", 5}}}}, "0.22", "60.0", "5", false, true, "f7"},
      {"follow mouse, no open_panel_only", Record{{"_castle", {{"follow_mouse", true}}}}, "0.22", "60.0", "12", true,
       true, "f7"},
      {"stored false", Record{{"_castle", {{"follow_mouse", true}, {"open_panel_only", false}}}}, "0.22", "60.0", "12",
       true, false, "f7"},
      {"stored text flag", Record{{"_castle", {{"open_panel_only", "yes"}}}}, "0.22", "60.0", "12", false, true, "f7"},
      {"refused settings keep the stored choice",
       Record{{"_castle", {{"timeout", 500}, {"count", 3}, {"follow_mouse", true}, {"open_panel_only", true}}}}, "0.22",
       "60.0", "12", false, true, "f7"},
      {"old retry default migrated", Record{{"_castle", {{"tap_interval", 0.075}}}}, "0.22", "60.0", "12", false, true,
       "f7"},
      {"retry kept at stamp 2", Record{{"hotkey", "f2"}, {"_castle", {{"tap_interval", 0.075}, {"tap_v", 2}}}}, "0.075",
       "60.0", "12", false, true, "f2"},
  };
  for (const Case& c : cases) {
    MarchFormState s = boost_forms::castle_form(c.target);
    EXPECT_EQ(keys_of(s.fields),
              (std::vector<std::string>{"tap_interval", "timeout", "queue_wait", "tier2_wait", "count", "interval"}));
    EXPECT_EQ(text_of(s.fields, "tap_interval"), c.tap) << c.what;
    EXPECT_EQ(text_of(s.fields, "timeout"), c.timeout) << c.what;
    EXPECT_EQ(text_of(s.fields, "count"), c.count) << c.what;
    EXPECT_EQ(s.follow_mouse, c.follow) << c.what;
    EXPECT_EQ(s.open_panel_only, c.open_panel_only) << c.what;
    EXPECT_EQ(s.hotkey, c.hotkey) << c.what;
    EXPECT_FALSE(s.cruise) << c.what;
  }
}

TEST(MarchForm, CollectsStrippedTextsTheChosenRowAndStampTwo) {
  const FieldTexts typed{{"queue_wait", "  0.2 "}, {"tier2_wait", ""}, {"count", "12 "}, {"interval", "x"}};
  Record r = boost_forms::collect_march_record(typed, "第 4 行");
  EXPECT_EQ(r.dump(), R"({"queue_wait":"0.2","tier2_wait":"","count":"12","interval":"x","queue_row":4,"tail_v":2})");
  EXPECT_EQ(boost_forms::collect_march_record({}, "nonsense")["queue_row"], 1);
}

TEST(FortressSave, ChecksTheKeyTheCruiseThenTheToolsRanges) {
  const FieldTexts ok = boost_forms::fortress_form(Record::object()).fields;
  struct Case {
    const char* what;
    FieldTexts fields;
    std::string hotkey;
    double cruise_interval;
    std::string error;  // empty: saved
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"defaults", ok, "f8", 0.08, ""},
      {"no key", ok, "", 0.08, "请设置堡垒启停快捷键"},
      {"no key before a bad wait", with(ok, "march_wait", "9"), "", 0.08, "请设置堡垒启停快捷键"},
      {"cruise interval 0", ok, "f8", 0.0, "巡航间隔须大于 0 秒"},
      {"cruise interval negative", ok, "f8", -1.0, "巡航间隔须大于 0 秒"},
      {"cruise interval infinite", ok, "f8", inf, "巡航间隔须大于 0 秒"},
      {"march wait", with(ok, "march_wait", "5.1"), "f8", 0.1, "出征点击前等待须在 0～5 秒内"},
      {"queue wait", with(ok, "queue_wait", "-0.1"), "f8", 0.1, "队列加速前等待须在 0～5 秒内"},
      {"tier2 wait", with(ok, "tier2_wait", "inf"), "f8", 0.1, "二阶加速前等待须在 0～5 秒内"},
      {"count 0", with(ok, "count", "0"), "f8", 0.1, "二阶次数须设置为 1～60 次"},
      {"count 61", with(ok, "count", "61"), "f8", 0.1, "二阶次数须设置为 1～60 次"},
      {"count 60", with(ok, "count", "60"), "f8", 0.1, ""},
      {"count a fraction", with(ok, "count", "12.5"), "f8", 0.1, "二阶次数 不是整数"},
      {"interval", with(ok, "interval", "0.02"), "f8", 0.1, "连点间隔须在 0.03～5 秒内"},
      {"interval at its floor", with(ok, "interval", "0.03"), "f8", 0.1, ""},
      {"empty row", with(ok, "march_wait", ""), "f8", 0.1, "出征点击前等待 不是数字"},
      {"first bad row wins", with(with(ok, "count", "0"), "queue_wait", "7"), "f8", 0.1,
       "队列加速前等待须在 0～5 秒内"},
  };
  for (const Case& c : cases) {
    Record collected = boost_forms::collect_march_record(c.fields, "第 2 行");
    auto saved = boost_forms::fortress_save(collected, c.hotkey, cruise(c.cruise_interval, false));
    EXPECT_EQ(saved.error, c.error) << c.what;
    EXPECT_EQ(saved.target.has_value(), c.error.empty()) << c.what;
  }
}

TEST(CastleSave, ChecksTheKeyThenRetryCountdownAndTail) {
  const FieldTexts ok = boost_forms::castle_form(Record::object()).fields;
  struct Case {
    const char* what;
    FieldTexts fields;
    std::string hotkey;
    std::string error;
  };
  const Case cases[] = {
      {"defaults", ok, "f7", ""},
      {"no key", with(ok, "timeout", "0"), "", "请设置王城启停快捷键"},
      {"retry too short", with(ok, "tap_interval", "0.02"), "f7", "出征重试间隔须在 0.03～1.0 秒内"},
      {"retry too long", with(ok, "tap_interval", "1.5"), "f7", "出征重试间隔须在 0.03～1.0 秒内"},
      {"countdown 0", with(ok, "timeout", "0"), "f7", "倒计时等待超时须在 1～300 秒内"},
      {"countdown 301", with(ok, "timeout", "301"), "f7", "倒计时等待超时须在 1～300 秒内"},
      {"countdown 300", with(ok, "timeout", "300"), "f7", ""},
      {"retry before countdown", with(with(ok, "timeout", "0"), "tap_interval", "2"), "f7",
       "出征重试间隔须在 0.03～1.0 秒内"},
      {"countdown before tail", with(with(ok, "timeout", "0"), "count", "0"), "f7", "倒计时等待超时须在 1～300 秒内"},
      {"tail count", with(ok, "count", "0"), "f7", "二阶次数须设置为 1～60 次"},
      {"count text with a point", with(ok, "count", "12.0"), "f7", "二阶次数 不是整数"},
      {"retry no number", with(ok, "tap_interval", "abc"), "f7", "出征重试间隔 不是数字"},
      // Digits of any script by their value, underscores between digits.
      {"count in full-width digits", with(ok, "count", "１２"), "f7", ""},
      {"count with an underscore", with(ok, "count", "1_0"), "f7", ""},
      {"count 6_1", with(ok, "count", "6_1"), "f7", "二阶次数须设置为 1～60 次"},
      {"count with two underscores", with(ok, "count", "1__0"), "f7", "二阶次数 不是整数"},
      {"count ending in an underscore", with(ok, "count", "10_"), "f7", "二阶次数 不是整数"},
      {"retry with an underscore", with(ok, "tap_interval", "0.2_5"), "f7", ""},
      {"retry 0_.25", with(ok, "tap_interval", "0_.25"), "f7", "出征重试间隔 不是数字"},
  };
  for (const Case& c : cases) {
    Record collected = boost_forms::collect_march_record(c.fields, "第 1 行");
    auto saved = boost_forms::castle_save(collected, c.hotkey, false, false);
    EXPECT_EQ(saved.error, c.error) << c.what;
    EXPECT_EQ(saved.target.has_value(), c.error.empty()) << c.what;
  }
  const auto counted = [&](const char* typed) {
    auto saved = boost_forms::castle_save(boost_forms::collect_march_record(with(ok, "count", typed), "第 1 行"), "f7",
                                          false, false);
    return saved.target ? (*saved.target)["_castle"]["count"] : Record();
  };
  EXPECT_EQ(counted("１２"), 12);
  EXPECT_EQ(counted("1_0"), 10);
}

// Stored record -> form -> record: the saved settings are what the tool's own
// check makes of the stored ones (so its runs accept them unchanged), and the
// saved record opens as the same form again.
TEST(MarchRoundTrip, StoredFormSavedFormAgree) {
  const Record fortress_targets[] = {
      Record::object(),
      boost_forms::_build_fortress_target(),
      Record{{"hotkey", "f3"},
             {"cruise", cruise(0.25)},
             {"_fortress", {{"march_wait", "0.2"}, {"queue_wait", 1}, {"count", 7}, {"queue_row", 6}, {"tail_v", 1}}}},
      Record{{"_fortress", {{"tail_v", 1}, {"queue_wait", 0.24}}}},
  };
  for (const Record& t : fortress_targets) {
    MarchFormState s = boost_forms::fortress_form(t);
    const Record c = s.cruise ? *s.cruise : boost_forms::_build_fortress_target()["cruise"];
    Record collected = boost_forms::collect_march_record(s.fields, s.queue_label);
    auto saved = boost_forms::fortress_save(collected, s.hotkey, c);
    ASSERT_TRUE(saved.target) << saved.error;
    const Record& out = *saved.target;
    EXPECT_EQ(out["_fortress"], sortie_rush::validate_fortress(t.value("_fortress", Record::object()))) << t.dump();
    EXPECT_EQ(sortie_rush::validate_fortress(out["_fortress"]), out["_fortress"]);
    EXPECT_TRUE(out["_fortress"]["count"].is_number_integer());
    EXPECT_EQ(out["cruise"], c);
    MarchFormState again = boost_forms::fortress_form(out);
    EXPECT_EQ(again.fields, s.fields);
    EXPECT_EQ(again.queue_label, s.queue_label);
    EXPECT_EQ(again.hotkey, s.hotkey);
  }
  const Record castle_targets[] = {
      Record::object(),
      boost_forms::_build_castle_target(),
      Record{{"_castle", {{"follow_mouse", true}, {"stop_only", true}, {"timeout", "120"}, {"queue_row", 2}}}},
      Record{{"_castle", {{"tap_interval", 0.075}, {"open_panel_only", "off"}}}},
  };
  for (const Record& t : castle_targets) {
    MarchFormState s = boost_forms::castle_form(t);
    Record collected = boost_forms::collect_march_record(s.fields, s.queue_label);
    auto saved = boost_forms::castle_save(collected, s.hotkey, s.follow_mouse, s.open_panel_only);
    ASSERT_TRUE(saved.target) << saved.error;
    Record expect = sortie_rush::validate_castle(t.value("_castle", Record::object()));
    expect["stop_only"] = false;                    // the form has no control for it
    expect["open_panel_only"] = s.open_panel_only;  // as the box opened
    EXPECT_EQ((*saved.target)["_castle"], expect) << t.dump();
    EXPECT_EQ(sortie_rush::validate_castle((*saved.target)["_castle"]), (*saved.target)["_castle"]);
    MarchFormState again = boost_forms::castle_form(*saved.target);
    EXPECT_EQ(again.fields, s.fields);
    EXPECT_EQ(again.follow_mouse, s.follow_mouse);
    EXPECT_EQ(again.open_panel_only, s.open_panel_only);
  }
  // Values typed at the old defaults are the user's: stamp 2 keeps them.
  auto typed = boost_forms::castle_save(
      boost_forms::collect_march_record(
          with(boost_forms::castle_form(Record::object()).fields, "tap_interval", "0.075"), "第 1 行"),
      "f7", false, false);
  ASSERT_TRUE(typed.target);
  EXPECT_EQ((*typed.target)["_castle"]["tap_interval"], 0.075);
  EXPECT_EQ(text_of(boost_forms::castle_form(*typed.target).fields, "tap_interval"), "0.075");
  auto queue = boost_forms::fortress_save(
      boost_forms::collect_march_record(with(boost_forms::fortress_form(Record::object()).fields, "queue_wait", "0.24"),
                                        "第 1 行"),
      "f8", cruise(0.1));
  ASSERT_TRUE(queue.target);
  EXPECT_EQ((*queue.target)["_fortress"]["queue_wait"], 0.24);
}

}  // namespace
