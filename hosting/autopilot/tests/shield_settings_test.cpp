// The protection record read from whatever is stored, its summary, the
// protection flow's options and the quiet time after a run.
#include <gtest/gtest.h>

#include "autopilot/hosting_session.h"
#include "autopilot/shield_settings.h"
#include "shield_root.h"
#include "testing/scripted_channel.h"

namespace aegis_widget {
namespace {

TEST(ShieldSettings, EveryFieldIsReadOnItsOwn) {
  struct Case {
    const char* stored;
    const char* key;
    Json expected;
  };
  const Case cases[] = {
      {R"({"interval":"0.5"})", "interval", 1.0},
      {R"({"interval":75})", "interval", 60.0},
      {R"({"interval":"5"})", "interval", 5.0},
      {R"({"interval":""})", "interval", 2.0},
      {R"({"interval":"abc"})", "interval", 2.0},
      {R"({"interval":null})", "interval", 2.0},
      {R"({"interval":[1]})", "interval", 2.0},
      {R"({"interval":true})", "interval", 1.0},
      {R"({"interval":false})", "interval", 1.0},
      {R"({"interval":"nan"})", "interval", 1.0},
      {R"({"interval":"inf"})", "interval", 60.0},
      {R"({"interval":" -Infinity "})", "interval", 1.0},
      {R"({"interval":"infx"})", "interval", 2.0},
      {R"({"interval":-3})", "interval", 1.0},
      {R"({"interval":"1_0"})", "interval", 10.0},
      {R"({"interval":"1__0"})", "interval", 2.0},
      {R"({"min_troops":"12_000"})", "min_troops", 12000},
      {R"({"min_troops":"12__000"})", "min_troops", 0},
      {R"({"min_troops":"12,000"})", "min_troops", 12000},
      {R"({"min_troops":"12，000"})", "min_troops", 12000},
      {R"({"min_troops":" 800 "})", "min_troops", 800},
      {R"({"min_troops":"2.9"})", "min_troops", 2},
      {R"({"min_troops":"1e3"})", "min_troops", 1000},
      {R"({"min_troops":"-5"})", "min_troops", 0},
      {R"({"min_troops":"1.9k"})", "min_troops", 0},
      {R"({"min_troops":"inf"})", "min_troops", 0},
      {R"({"min_troops":"nan"})", "min_troops", 0},
      {R"({"min_troops":null})", "min_troops", 0},
      {R"({"min_troops":true})", "min_troops", 0},
      {R"({"min_troops":5000.7})", "min_troops", 5000},
      {R"({"min_troops":1e40})", "min_troops", 9223372036854774784LL},
      {R"({"min_troops":"5000000000000"})", "min_troops", 5000000000000LL},
      {R"({"min_troops":"9223372036854774784"})", "min_troops", 9223372036854774784LL},
      {R"({"min_troops":"1e400"})", "min_troops", 0},
      {R"({"min_troops":"1e-400"})", "min_troops", 0},
      {R"({"min_troops":"１２,０００"})", "min_troops", 12000},
      // Past a double's range a number is an infinity of its sign; below its
      // smallest, zero.
      {R"({"interval":"1e400"})", "interval", 60.0},
      {R"({"interval":"1e-400"})", "interval", 1.0},
      {R"({"interval":"-1e400"})", "interval", 1.0},
      {R"({"interval":"1e308"})", "interval", 60.0},
      {R"({"interval":"３"})", "interval", 3.0},
      {R"({"interval":"+1e400"})", "interval", 60.0},
      {R"({"interval":"3E0"})", "interval", 3.0},
      {R"({"interval":"1E-400"})", "interval", 1.0},
      {R"({"interval":"1E400"})", "interval", 60.0},
      {R"({"interval":"0x10"})", "interval", 2.0},
      {R"({"min_troops":"1.5E3"})", "min_troops", 1500},
      {R"({"min_troops":"1E400"})", "min_troops", 0},
      {R"({"fallback":8})", "fallback", "8"},
      {R"({"fallback":8.0})", "fallback", "2"},
      {R"({"fallback":"8.0"})", "fallback", "2"},
      {R"({"fallback":" 8"})", "fallback", "2"},
      {R"({"fallback":"8小时"})", "fallback", "2"},
      {R"({"fallback":"1"})", "fallback", "2"},
      {R"({"fallback":"72"})", "fallback", "72"},
      {R"({"interval":"+5"})", "interval", 5.0},
      {R"({"interval":"+-5"})", "interval", 2.0},
      {R"({"min_troops":"+1,500"})", "min_troops", 1500},
      {R"({"enabled":"false"})", "enabled", true},
      {R"({"enabled":"0"})", "enabled", true},
      {R"({"enabled":""})", "enabled", false},
      {R"({"shield_city":"false"})", "shield_city", true},
      {R"({"recall_mine":"0"})", "recall_mine", true},
      {R"({"allow_buy":"false"})", "allow_buy", false},
      {R"({"allow_buy":" FALSE "})", "allow_buy", false},
      {R"({"allow_buy":"0"})", "allow_buy", false},
      {R"({"allow_buy":"yes"})", "allow_buy", true},
      {R"({"allow_buy":" "})", "allow_buy", true},
      {R"({"allow_buy":""})", "allow_buy", false},
      {R"({"allow_buy":1})", "allow_buy", true},
      {R"({"shield_city":null})", "shield_city", false},
      {R"({})", "shield_city", true},
      {R"({"recall_mine":[]})", "recall_mine", false},
      {R"([1,2])", "recall_mine", true},
  };
  for (const auto& c : cases) {
    const Json r = normalize(Json::parse(c.stored));
    EXPECT_EQ(r.size(), 7u) << c.stored;
    EXPECT_EQ(r[c.key], c.expected) << c.stored;
  }
  // A one with four hundred zeros is beyond every double: the longest pause,
  // and no finite threshold.
  const std::string huge = "1" + std::string(400, '0');
  EXPECT_EQ(normalize(Json{{"interval", huge}})["interval"], 60.0);
  EXPECT_EQ(normalize(Json{{"min_troops", huge}})["min_troops"], 0);
  EXPECT_EQ(normalize(Json{{"interval", "0." + std::string(400, '0') + "1"}})["interval"], 1.0);
  EXPECT_EQ(normalize(Json{{"interval", "3" + std::string(400, '0') + "E-400"}})["interval"], 3.0);
  EXPECT_EQ(normalize(Json{{"min_troops", "0." + std::string(400, '0') + "8E403"}})["min_troops"], 800);
  const Json d = normalize(Json());
  EXPECT_EQ(d, Json::parse(R"({"enabled":false,"interval":2.0,"min_troops":0,"shield_city":true,
                               "recall_mine":true,"fallback":"2","allow_buy":false})"));
}

TEST(ShieldSettings, SummaryShowsWhatWillBeApplied) {
  const std::pair<const char*, const char*> cases[] = {
      {"{}", "攻城开罩+撞矿召回 · 备用2h"},
      {R"({"min_troops":50000,"fallback":"8","allow_buy":true})", "攻城开罩+撞矿召回 · >50000兵 · 备用8h·可买"},
      {R"({"shield_city":false,"min_troops":3000})", "撞矿召回 · >3000兵"},
      {R"({"shield_city":false,"recall_mine":false,"min_troops":9})", "未勾选保护动作"},
      {R"({"shield_city":false,"allow_buy":true})", "撞矿召回"},
      {R"({"min_troops":"5000000000000"})", "攻城开罩+撞矿召回 · >5000000000000兵 · 备用2h"},
      // Stored texts show as they will be applied.
      {R"({"min_troops":"12,000","allow_buy":"false","fallback":"24"})", "攻城开罩+撞矿召回 · >12000兵 · 备用24h"},
  };
  for (const auto& [stored, text] : cases) {
    test::MemoryRoot root;
    root.stored = Json::parse(stored);
    EXPECT_EQ(summary(root), text) << stored;
  }
}

TEST(ShieldSettings, SaveStoresChangesAndReadsThemBackNormalised) {
  test::MemoryRoot root;
  root.stored = Json{{"foo", 1}, {"enabled", true}};
  EXPECT_FALSE(settings(root).contains("foo"));
  const Json r = save(root, Json{{"interval", "7"}});
  EXPECT_EQ(r["interval"], 7.0);
  EXPECT_EQ(root.stored["interval"], "7");
  EXPECT_FALSE(root.stored.contains("foo"));
  EXPECT_EQ(root.stored["enabled"], true);
  EXPECT_EQ(root.saves, 1);
  const Json o = options(root);
  EXPECT_EQ(o,
            Json::parse(R"({"allow_buy":false,"fallback":"2","min_troops":0,"shield_city":true,"recall_mine":true})"));
}

TEST(ShieldSettings, QuietTimeAfterAProtectionRun) {
  struct Case {
    std::optional<std::string> result;
    bool glow;
    int seconds;
  };
  const Case cases[] = {{"shielded", true, 1800}, {"already", true, 600}, {"none", true, 3},
                        {"none", false, 120},     {"failed", true, 2},    {"failed", false, 60},
                        {"no_free", true, 300},   {"mismatch", true, 20}, {"below_threshold", true, 15},
                        {"recalled", false, 5},   {"odd", true, 120},     {std::nullopt, true, 120}};
  for (const auto& c : cases) EXPECT_EQ(quiet_seconds(c.result, c.glow), c.seconds) << c.result.value_or("<none>");
}

class IdleWorker : public autopilot::MiningWorker {
 public:
  void step(bool) override {}
};

// The protection session of a mining worker plays on the channel the worker's
// wrapper holds, or, without one, on a foreground channel of the worker's
// window; its states and its life are the worker's.
TEST(ShieldSettings, AProtectionSessionRunsOnTheWorkersChannelOrWindow) {
  std::vector<common::Hwnd> foreground;
  autopilot::set_foreground_channel_factory(
      [&](common::Hwnd hwnd, autopilot::LogFn, autopilot::ClickFn, autopilot::KeyFn) {
        foreground.push_back(hwnd);
        return std::make_shared<testkit::ScriptedChannel>(hwnd);
      });
  IdleWorker w;
  w.hwnd = 4242;
  auto inner = std::make_shared<testkit::ScriptedChannel>(77);
  w.channel = std::make_shared<humanize::HumanChannel>(inner, [](double) { return true; });
  bool alive = true;
  w.alive_fn = [&] { return alive; };
  auto s = make_session(w, {});
  EXPECT_EQ(s->ch->inner_ptr(), inner);
  EXPECT_TRUE(foreground.empty());
  s->on_state(autopilot::RunState::running, "开罩中");
  EXPECT_EQ(w.stats.state, "开罩中");
  EXPECT_TRUE(s->alive());
  alive = false;
  EXPECT_FALSE(s->alive());

  w.channel.reset();
  auto own = make_session(w, {});
  EXPECT_EQ(foreground, std::vector<common::Hwnd>{4242});
  EXPECT_EQ(own->ch->hwnd(), 4242);
  autopilot::set_foreground_channel_factory({});
}

}  // namespace
}  // namespace aegis_widget
