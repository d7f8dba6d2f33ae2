// The stored bear hunt record read, normalised and saved.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "ursa_raid/bear_settings.h"

namespace ursa_raid {
namespace {

// A main window's stored value and its settings writes.
class MemoryRoot : public BearRoot {
 public:
  std::optional<Json> stored;
  int saves = 0;
  std::optional<Json> auto_bear() const override { return stored; }
  void set_auto_bear(Json value) override { stored = std::move(value); }
  void _save_settings() override { ++saves; }
};

TEST(BearSettings, EachFieldFallsBackOnItsOwn) {
  struct Case {
    const char* stored;
    const char* time;
    int minutes;
  };
  const Case cases[] = {
      {"null", "20:00", 30},
      {"{}", "20:00", 30},
      {R"({"time":"8:5"})", "08:05", 30},
      {R"({"time":" 21 ： 30 "})", "21:30", 30},
      {R"({"time":"２１:０５"})", "21:05", 30},
      {R"({"time":"24:00"})", "20:00", 30},
      {R"({"time":"12:60"})", "20:00", 30},
      {R"({"time":"123:00"})", "20:00", 30},
      {R"({"time":"12.30"})", "20:00", 30},
      {R"({"time":1230})", "20:00", 30},
      {R"({"time":null})", "20:00", 30},
      {R"({"minutes":"45.9"})", "20:00", 45},
      {R"({"minutes":3})", "20:00", 5},
      {R"({"minutes":500})", "20:00", 120},
      {R"({"minutes":-10})", "20:00", 5},
      {R"({"minutes":"1e2"})", "20:00", 100},
      {R"({"minutes":" +45 "})", "20:00", 45},
      {R"({"minutes":"+-45"})", "20:00", 30},
      {R"({"minutes":"４５"})", "20:00", 45},
      {R"({"minutes":true})", "20:00", 5},
      {R"({"minutes":"4_5"})", "20:00", 45},
      {R"({"minutes":"4__5"})", "20:00", 30},
      {R"({"time":"2_1:30"})", "20:00", 30},
      {R"({"minutes":null})", "20:00", 30},
      {R"({"minutes":"soon"})", "20:00", 30},
      {R"({"minutes":[45]})", "20:00", 30},
      {R"({"minutes":"nan"})", "20:00", 30},
      {R"({"minutes":"inf"})", "20:00", 30},
      {R"({"minutes":1e300})", "20:00", 120},
      {R"({"time":"99:99","minutes":60})", "20:00", 60},
      {R"({"time":"7:30","minutes":"abc"})", "07:30", 30},
  };
  for (const auto& c : cases) {
    const BearSettings s = normalize(Json::parse(c.stored));
    EXPECT_EQ(s.time, c.time) << c.stored;
    EXPECT_EQ(s.minutes, c.minutes) << c.stored;
  }
  // A duration text of any length in either case is the number it spells:
  // one too small for a double is 0, held at 5; one past it is no finite number.
  const std::string zeros(400, '0');
  const std::pair<std::string, int> texts[] = {
      {"4.5E1", 45},
      {"1E-400", 5},
      {"0." + zeros + "1", 5},
      {"45" + zeros + "E-400", 45},
      {"0." + zeros + "6E402", 60},
      {"1E400", 30},
      {"1" + zeros, 30},
      {"0x2D", 30},
  };
  for (const auto& [text, minutes] : texts)
    EXPECT_EQ(normalize(Json{{"minutes", text}}).minutes, minutes) << text.substr(0, 30);
  EXPECT_EQ(normalize(std::nullopt), DEFAULTS);
  EXPECT_EQ(settings(nullptr), DEFAULTS);
}

TEST(BearSettings, SaveDropsOldKeysAndBadValuesFallToTheDefault) {
  MemoryRoot root;
  root.stored = Json::parse(R"({"time":"21:15","minutes":45,"leaders":["a"],"enabled":true})");
  EXPECT_EQ(settings(&root), (BearSettings{"21:15", 45}));

  BearSettings r = save(root, {std::nullopt, Json(60)});
  EXPECT_EQ(r, (BearSettings{"21:15", 60}));
  EXPECT_EQ(*root.stored, Json::parse(R"({"time":"21:15","minutes":60})"));
  EXPECT_EQ(root.saves, 1);

  r = save(root, {Json("7:00"), std::nullopt});
  EXPECT_EQ(r, (BearSettings{"07:00", 60}));
  // A bad value gives the default, not the previous setting.
  r = save(root, {std::nullopt, Json("lots")});
  EXPECT_EQ(r.minutes, 30);
  EXPECT_EQ(root.saves, 3);
  EXPECT_TRUE((*root.stored)["minutes"].is_number_integer());
}

}  // namespace
}  // namespace ursa_raid
