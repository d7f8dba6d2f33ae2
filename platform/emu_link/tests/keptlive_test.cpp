#include "emu_link/keptlive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "common/json_parse.h"
#include "emu_link/mumu_backend.h"
#include "emu_test_support.h"
#include "os_bridge/sim_desktop.h"

namespace {

using emu_link::BackgroundUnavailable;
using emu_link::EmulatorInstance;
using emu_link::KEPTLIVE_ERROR_MSG;
using emu_test::EmuLinkTest;
using emu_test::FakeMuMu;

TEST(ParseKeptlive, ScalarMemberDecidesAndNestedObjectsAreSearched) {
  struct Case {
    const char* text;
    bool on;
  };
  const Case cases[] = {
      {R"({"app_keptlive": true})", true},
      {R"({"app_keptlive": 1})", true},
      {R"({"app_keptlive": " TrUe "})", true},
      {R"({"app_keptlive": "1"})", true},
      {R"({"app_keptlive": false})", false},
      {R"({"app_keptlive": null})", false},
      {R"({"app_keptlive": 2})", false},
      {R"({"app_keptlive": 1.0})", false},
      {R"({"app_keptlive": "yes"})", false},
      {R"({"app_keptlive": false, "more": {"app_keptlive": true}})", false},
      {R"({"data": {"x": 0, "inner": {"app_keptlive": "1"}}})", true},
      {R"([1, {"app_keptlive": "1"}])", true},
      {R"({"app_keptlive": {"a": true, "b": true}})", false},
      {R"({"app_keptlive": [true]})", false},
      {"", false},
      {"not json", false},
      {"true", false},
      {"[]", false},
      {"{}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(emu_link::parse_keptlive(c.text), c.on) << c.text;
}

TEST(ParseKeptlive, DocumentsTooDeepToWalkAreNotRead) {
  std::string at_limit = R"({"app_keptlive": true})";
  for (int i = 1; i < common::JSON_MAX_DEPTH; ++i) at_limit = "[" + at_limit + "]";
  EXPECT_TRUE(emu_link::parse_keptlive(at_limit));
  EXPECT_FALSE(emu_link::parse_keptlive("[" + at_limit + "]"));
  EXPECT_FALSE(emu_link::parse_keptlive(std::string(100000, '[') + std::string(100000, ']')));
  std::string deep_objects;
  for (int i = 0; i < 100000; ++i) deep_objects += R"({"a":)";
  EXPECT_FALSE(emu_link::parse_keptlive(deep_objects + "1" + std::string(100000, '}')));
}

class KeptliveTest : public EmuLinkTest {
 protected:
  KeptliveTest() : mumu(tmp / "MuMu") {}
  EmulatorInstance instance(const std::string& kind = "mumu") const {
    return EmulatorInstance(mumu.root.string(), mumu.manager.string(), mumu.adb.string(), std::nullopt, 3,
                            "127.0.0.1:16448", kind);
  }
  FakeMuMu mumu;
};

TEST_F(KeptliveTest, QueriesTheManagerForMuMuOnly) {
  mumu.set_setting(R"({"app_keptlive": "true"})");
  EXPECT_TRUE(emu_link::is_keptlive_enabled(instance()));
  EXPECT_EQ(emu_test::count_lines(mumu.tools / "calls.log"), 1);
  EXPECT_EQ(testkit::read_file(mumu.tools / "calls.log"), "setting -v 3 -k app_keptlive\n");
  EXPECT_THAT(emu_link::detail::requested_tool_timeouts(), testing::ElementsAre(5.0));

  for (const char* kind : {"ldplayer", "mumu_mac", "adb_mac"})
    EXPECT_FALSE(emu_link::is_keptlive_enabled(instance(kind)));
  EmulatorInstance no_manager("/r", "", "/r/adb", std::nullopt, 0, "h:1");
  EXPECT_FALSE(emu_link::is_keptlive_enabled(no_manager));
  EXPECT_EQ(mumu.calls(), 1);
}

TEST_F(KeptliveTest, FailedQueryCountsAsOff) {
  mumu.set_setting(R"({"app_keptlive": true})", /*exit_code=*/1);
  EXPECT_FALSE(emu_link::is_keptlive_enabled(instance()));

  mumu.set_setting(R"({"app_keptlive": true})");
  mumu.hang("setting");
  emu_link::detail::set_tool_timeout_scale(0.02);  // 5 s become 0.1 s
  EXPECT_FALSE(emu_link::is_keptlive_enabled(instance()));

  EmulatorInstance missing(mumu.root.string(), (mumu.tools / "gone.exe").string(), "", std::nullopt, 0, "h:1");
  EXPECT_FALSE(emu_link::is_keptlive_enabled(missing));
}

TEST_F(KeptliveTest, OnRefusesWithoutRememberingAndOffPassesForGood) {
  mumu.set_setting(R"({"app_keptlive": 1})");
  for (int i = 0; i < 2; ++i) {
    try {
      emu_link::ensure_keptlive_disabled(42, instance());
      FAIL() << "passed";
    } catch (const BackgroundUnavailable& e) {
      EXPECT_STREQ(e.what(), KEPTLIVE_ERROR_MSG);
    }
  }
  EXPECT_EQ(mumu.calls(), 2);

  mumu.set_setting(R"({"app_keptlive": 0})");
  emu_link::ensure_keptlive_disabled(42, instance());
  mumu.set_setting(R"({"app_keptlive": 1})");  // turned on later: not noticed again
  emu_link::ensure_keptlive_disabled(42, instance());
  EXPECT_EQ(mumu.calls(), 3);

  // A handle whose query failed passes for good too.
  mumu.set_setting("garbage", 2);
  emu_link::ensure_keptlive_disabled(43, instance());
  mumu.set_setting(R"({"app_keptlive": 1})");
  emu_link::ensure_keptlive_disabled(43, instance());
  EXPECT_EQ(mumu.calls(), 4);
}

TEST_F(KeptliveTest, WarningGivesTheTextOnlyForTheKeepAliveCase) {
  os_bridge::ScopedSimDesktop desk;
  desk->add_process(500, (mumu.root / "shell" / "MuMuPlayer.exe").string());
  emu_link::Hwnd on = desk->add_window("MuMu", {0, 0, 960, 540}, std::nullopt, 500);
  emu_link::Hwnd off = desk->add_window("MuMu-1", {0, 0, 960, 540}, std::nullopt, 500);
  emu_link::Hwnd other = desk->add_window("Notepad", {0, 0, 100, 100});
  auto hex = [](emu_link::Hwnd h) {
    std::stringstream s;
    s << std::hex << h;
    return s.str();
  };
  mumu.set_info(R"({"0": {"index": 0, "main_wnd": ")" + hex(on) + R"(", "adb_port": 16384},
                    "1": {"index": 1, "main_wnd": ")" +
                hex(off) + R"(", "adb_port": 16416}})");
  // Keep-alive is on for instance 0 only.
  emu_test::write_file(mumu.tools / "setting_-v_0_-k_app_keptlive.out", R"({"app_keptlive": "true"})");
  emu_test::write_file(mumu.tools / "setting.out", "{}");

  EXPECT_EQ(emu_link::keptlive_warning(on), std::optional<std::string>(KEPTLIVE_ERROR_MSG));
  EXPECT_EQ(emu_link::keptlive_warning(off), std::nullopt);
  EXPECT_EQ(emu_link::keptlive_warning(std::to_string(on)), std::optional<std::string>(KEPTLIVE_ERROR_MSG));
  EXPECT_EQ(emu_link::keptlive_warning(other), std::nullopt);  // no emulator: no warning
  EXPECT_EQ(emu_link::keptlive_warning(std::optional<std::string_view>("12ab")), std::nullopt);
  // A handle as text reads as any whole number does: blanks around, one
  // underscore between digits.
  const std::string digits = std::to_string(on);
  ASSERT_GE(digits.size(), 2u);
  const std::string grouped = " " + digits.substr(0, 1) + "_" + digits.substr(1) + " ";
  EXPECT_EQ(emu_link::keptlive_warning(std::optional<std::string_view>(grouped)),
            std::optional<std::string>(KEPTLIVE_ERROR_MSG));
  const std::string doubled = digits.substr(0, 1) + "__" + digits.substr(1);
  EXPECT_EQ(emu_link::keptlive_warning(std::optional<std::string_view>(doubled)), std::nullopt);
  EXPECT_EQ(emu_link::keptlive_warning(std::optional<std::string_view>()), std::nullopt);

  // The passed window is located and checked: a channel built now starts no process.
  int before = mumu.calls();
  auto inst = emu_link::locate(off);
  emu_link::ensure_keptlive_disabled(off, *inst);
  EXPECT_EQ(mumu.calls(), before);
}

}  // namespace
