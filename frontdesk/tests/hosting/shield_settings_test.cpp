// The attack-protection record over what settings.json holds.
#include <gtest/gtest.h>

#include "hosting/presets.h"

namespace frontdesk::hosting {
namespace {

TEST(ShieldSettings, EveryFieldIsPresentAndCleaned) {
  struct Case {
    const char* stored;
    const char* key;
    Json expected;
  };
  const Case cases[] = {
      {"null", "enabled", false},
      {R"({"enabled":1})", "enabled", true},
      {R"({"interval":0.2})", "interval", 1.0},
      {R"({"interval":600})", "interval", 60.0},
      {R"({"interval":"7"})", "interval", 7.0},
      {R"({"interval":"soon"})", "interval", 2},
      {R"({"interval":-3})", "interval", 1.0},
      {R"({"min_troops":"2500"})", "min_troops", 2500},
      {R"({"min_troops":-1})", "min_troops", 0},
      {R"({"fallback":"8"})", "fallback", "8"},
      {R"({"fallback":24})", "fallback", "24"},
      {R"({"fallback":"5"})", "fallback", "2"},
      {R"({"allow_buy":"yes"})", "allow_buy", true},
      {R"({"shield_city":0})", "shield_city", false},
      {R"([1,2])", "recall_mine", true},
  };
  for (const auto& k : cases) {
    const Json rec = shield_settings_record(Json::parse(k.stored));
    EXPECT_EQ(rec.size(), 7u) << k.stored;
    EXPECT_EQ(rec[k.key], k.expected) << k.stored;
  }
  // Buying stays off unless the user allowed it.
  EXPECT_EQ(shield_settings_record(Json::object())["allow_buy"], false);
}

}  // namespace
}  // namespace frontdesk::hosting
