#include "emu_link/mumu_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/json_parse.h"
#include "common/paths.h"
#include "emu_test_support.h"
#include "os_bridge/sim_desktop.h"

namespace {

using emu_link::BackgroundUnavailable;
using emu_link::MuMuBackend;
using emu_test::EmuLinkTest;
using emu_test::FakeMuMu;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

std::string refusal(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const BackgroundUnavailable& e) {
    return e.what();
  }
  return "<no refusal>";
}

TEST_F(EmuLinkTest, FindInstallSearchesUpwardForTheManager) {
  fs::path root = tmp / "MuMu Player 12";
  FakeMuMu mumu(root);
  auto found = emu_link::find_install(common::path_utf8(root / "shell" / "MuMuPlayer.exe"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->root, common::path_utf8(root));
  EXPECT_EQ(found->manager, common::path_utf8(root / "nx_main" / "MuMuManager.exe"));
  EXPECT_EQ(found->adb, common::path_utf8(root / "nx_main" / "adb.exe"));
  EXPECT_EQ(found->dll, common::path_utf8(root / "nx_main" / "sdk" / "external_renderer_ipc.dll"));

  // Five folders above the program's own are still searched, six are not.
  EXPECT_TRUE(emu_link::find_install(common::path_utf8(root / "a/b/c/d/e/prog.exe")));
  EXPECT_FALSE(emu_link::find_install(common::path_utf8(root / "a/b/c/d/e/f/prog.exe")));
  EXPECT_FALSE(emu_link::find_install(std::nullopt));
}

TEST_F(EmuLinkTest, FindInstallPrefersNxMainAndReportsMissingFiles) {
  fs::path root = tmp / "both";
  FakeMuMu shell(root, "shell", /*with_adb=*/false, /*with_dll=*/false);
  FakeMuMu nx(root, "nx_main", /*with_adb=*/false, /*with_dll=*/false);
  auto found = emu_link::find_install(common::path_utf8(root / "prog.exe"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->manager, common::path_utf8(root / "nx_main" / "MuMuManager.exe"));
  EXPECT_EQ(found->adb, std::nullopt);
  EXPECT_EQ(found->dll, std::nullopt);
}

TEST(ParseInstances, AcceptsOneInstanceOrAnObjectOfInstances) {
  auto one = emu_link::parse_instances(R"({"index": 0, "main_wnd": "1a2b"})");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]["main_wnd"], "1a2b");

  auto many = emu_link::parse_instances(R"({"5": {"index": 5}, "note": "x", "1": {"index": 1}})");
  ASSERT_EQ(many.size(), 2u);
  EXPECT_EQ(many[0]["index"], 5);  // member order, not sorted
  EXPECT_EQ(many[1]["index"], 1);

  EXPECT_TRUE(emu_link::parse_instances("[{\"index\": 0}]").empty());
  EXPECT_TRUE(emu_link::parse_instances("42").empty());
}

TEST(ParseInstances, UnreadableTextThrowsTheOneDocumentedError) {
  std::string at_limit = R"({"index": 0, "deep": 1})";
  for (int i = 1; i < common::JSON_MAX_DEPTH; ++i) at_limit = R"({"index": 0, "deep": )" + at_limit + "}";
  ASSERT_EQ(emu_link::parse_instances(at_limit).size(), 1u);

  const std::string not_json = "管理器输出的实例列表不是可读的 JSON";
  const std::string too_deep = "管理器输出的实例列表嵌套超过 200 层";
  const std::pair<std::string, std::string> unreadable[] = {
      {"not json", not_json},
      {"", not_json},
      {"{broken", not_json},
      {R"({"index": 1e400})", not_json},  // a number out of range
      {std::string(100000, '[') + std::string(100000, ']'), too_deep},
      {R"({"0": )" + std::string(100000, '[') + std::string(100000, ']') + "}", too_deep},
      {R"({"index": 0, "deep": )" + at_limit + "}", too_deep},  // one level past the limit
  };
  for (const auto& [text, message] : unreadable) {
    SCOPED_TRACE(text.substr(0, 40));
    try {
      emu_link::parse_instances(text);
      ADD_FAILURE() << "read";
    } catch (const emu_link::MalformedInstanceList& e) {
      EXPECT_EQ(e.what(), message);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "another error: " << e.what();
    }
  }
}

TEST(MatchInstance, ReadsHandlesAsHexadecimal) {
  std::vector<ordered_json> list = {
      ordered_json::parse(R"({"index": 0, "main_wnd": "zz", "render_wnd": " 0x1F "})"),
      ordered_json::parse(R"({"index": 1, "main_wnd": "1a2b"})"),
      ordered_json::parse(R"({"index": 2, "main_wnd": "1A2B"})"),
      ordered_json::parse(R"({"index": 3, "main_wnd": 10, "render_wnd": 0})"),
      ordered_json::parse(R"({"index": 4, "main_wnd": false, "render_wnd": ""})"),
  };
  EXPECT_EQ(emu_link::match_instance(list, 6699)->at("index"), 1);  // first of two equal handles
  EXPECT_EQ(emu_link::match_instance(list, 31)->at("index"), 0);    // through render_wnd
  EXPECT_EQ(emu_link::match_instance(list, 16)->at("index"), 3);    // a number's digits read as hex
  EXPECT_FALSE(emu_link::match_instance(list, 10));
  EXPECT_FALSE(emu_link::match_instance(list, 0));
  EXPECT_FALSE(emu_link::match_instance({}, 6699));
}

class MuMuLocateTest : public EmuLinkTest {
 protected:
  // Installed under a Chinese folder name, as users do.
  MuMuLocateTest() : mumu(tmp / "模拟器/MuMu"), exe(common::path_utf8(tmp / "模拟器/MuMu/shell/MuMuPlayer.exe")) {}
  FakeMuMu mumu;
  std::string exe;
};

TEST_F(MuMuLocateTest, BuildsTheInstanceFromTheManagersList) {
  mumu.set_info(R"({"0": {"index": 0, "main_wnd": "100", "adb_port": 16384},
                    "1": {"index": "1", "main_wnd": "1a2b", "adb_host_ip": "10.0.0.2", "adb_port": "16416"}})");
  auto inst = MuMuBackend().locate(0x100, exe);
  ASSERT_TRUE(inst);
  EXPECT_EQ(inst->kind, "mumu");
  EXPECT_NE(dynamic_cast<const emu_link::MuMuInstance*>(inst.get()), nullptr);
  EXPECT_EQ(inst->root, common::path_utf8(mumu.root));
  EXPECT_EQ(inst->manager, common::path_utf8(mumu.manager));
  EXPECT_EQ(inst->adb, common::path_utf8(mumu.adb));
  EXPECT_EQ(inst->dll, common::path_utf8(mumu.tools / "sdk" / "external_renderer_ipc.dll"));
  EXPECT_EQ(inst->index, 0);
  EXPECT_EQ(inst->serial, "127.0.0.1:16384");

  auto second = MuMuBackend().locate(6699, exe);
  EXPECT_EQ(second->index, 1);
  EXPECT_EQ(second->serial, "10.0.0.2:16416");
  EXPECT_THAT(emu_link::detail::requested_tool_timeouts(), testing::ElementsAre(15.0, 15.0));
}

// A port the manager gives goes into the serial as it is written.
TEST_F(MuMuLocateTest, ThePortGoesIntoTheSerialAsTheManagerWroteIt) {
  struct Case {
    const char* port;
    const char* serial;
  };
  const Case cases[] = {{"-5", "127.0.0.1:-5"},           {"16384.5", "127.0.0.1:16384.5"},
                        {"16384.0", "127.0.0.1:16384.0"}, {"\"16400\"", "127.0.0.1:16400"},
                        {"true", "127.0.0.1:True"},       {"[16400]", "127.0.0.1:[16400]"}};
  for (const Case& c : cases) {
    mumu.set_info(std::string(R"({"index": 0, "main_wnd": "1a2b", "adb_port": )") + c.port + "}");
    auto inst = MuMuBackend().locate(6699, exe);
    ASSERT_TRUE(inst) << c.port;
    EXPECT_EQ(inst->serial, c.serial) << c.port;
  }
}

TEST_F(MuMuLocateTest, NonZeroExitWithValidListIsUsed) {
  mumu.set_info(R"({"index": 2, "main_wnd": "1a2b", "adb_port": 16448, "adb_host_ip": ""})");
  emu_test::write_file(mumu.tools / "info.exit", "3");
  auto inst = MuMuBackend().locate(6699, exe);
  EXPECT_EQ(inst->index, 2);
  EXPECT_EQ(inst->serial, "127.0.0.1:16448");
}

TEST_F(MuMuLocateTest, DeclinesWindowsOfOtherPrograms) {
  EXPECT_EQ(MuMuBackend().locate(1, common::path_utf8(tmp / "elsewhere" / "x.exe")), nullptr);
  EXPECT_EQ(mumu.calls(), 0);
}

TEST_F(MuMuLocateTest, RefusesWhatItCannotUse) {
  const std::string prefix = "读取 MuMu 实例信息失败：";
  mumu.set_info("<html>busy</html>");
  EXPECT_THAT(refusal([&] { MuMuBackend().locate(6699, exe); }), testing::StartsWith(prefix));

  mumu.set_info(R"([{"index": 0, "main_wnd": "1a2b", "adb_port": 1}])");
  EXPECT_EQ(refusal([&] { MuMuBackend().locate(6699, exe); }), "MuMu 实例列表里没有这个窗口，请确认选的是模拟器主窗口");

  // No port yet (missing, empty, zero or false): the message names the
  // instance by its "name" as text. The port is looked at before the index is
  // read.
  struct NoPort {
    const char* members;
    const char* name;
  };
  const NoPort no_port[] = {
      {R"("name": "主号", "adb_port": 0)", "主号"},
      {R"("name": "小号")", "小号"},
      {R"("name": "", "adb_port": "")", ""},
      {R"("adb_port": false)", "None"},
      {R"("name": null, "adb_port": 0.0)", "None"},
      {R"("name": 7)", "7"},
      {R"("name": true)", "True"},
      {R"("name": 1e15)", "1000000000000000.0"},
      {R"("name": ["a", null])", "['a', None]"},
  };
  for (const NoPort& c : no_port) {
    mumu.set_info(std::string(R"({"index": "first", "main_wnd": "1a2b", )") + c.members + "}");
    EXPECT_EQ(refusal([&] { MuMuBackend().locate(6699, exe); }),
              std::string("实例「") + c.name + "」没有 adb 端口，安卓可能还没启动完")
        << c.members;
  }

  mumu.set_info(std::string(100000, '['));
  EXPECT_THAT(refusal([&] { MuMuBackend().locate(6699, exe); }), testing::StartsWith(prefix));

  // An index that is no integer is not a refusal of this window: the failure
  // reaches the caller as it is.
  mumu.set_info(R"({"index": "first", "main_wnd": "1a2b", "adb_port": 5})");
  EXPECT_THROW(MuMuBackend().locate(6699, exe), std::invalid_argument);
  // Nor is one past the int range, which the instance record cannot hold.
  mumu.set_info(R"({"index": 2147483648, "main_wnd": "1a2b", "adb_port": 5})");
  EXPECT_THROW(MuMuBackend().locate(6699, exe), std::invalid_argument);
  mumu.set_info(R"({"index": "2147483647", "main_wnd": "1a2b", "adb_port": 5})");
  EXPECT_EQ(MuMuBackend().locate(6699, exe)->index, 2147483647);

  mumu.hang("info");
  emu_link::detail::set_tool_timeout_scale(0.02);  // 15 s become 0.3 s
  EXPECT_THAT(refusal([&] { MuMuBackend().locate(6699, exe); }), testing::StartsWith(prefix));
  EXPECT_THAT(emu_link::detail::requested_tool_timeouts(), testing::ElementsAre(15.0));

  fs::remove(mumu.manager);
  emu_test::write_file(mumu.manager, "not a program");
  EXPECT_THAT(refusal([&] { MuMuBackend().locate(6699, exe); }), testing::StartsWith(prefix));
}

TEST_F(MuMuLocateTest, RefusalKeepsTheUnderlyingFailureAsItsCause) {
  mumu.set_info("{broken");
  try {
    MuMuBackend().locate(6699, exe);
    FAIL();
  } catch (const BackgroundUnavailable& e) {
    EXPECT_THROW(std::rethrow_if_nested(e), emu_link::MalformedInstanceList);
  }
}

TEST_F(EmuLinkTest, MissingAdbBesideTheManagerIsRefused) {
  FakeMuMu mumu(tmp / "MuMu", "nx_main", /*with_adb=*/false);
  EXPECT_EQ(refusal([&] { MuMuBackend().locate(1, common::path_utf8(mumu.root / "x.exe")); }),
            "MuMu 目录里没有 adb.exe：" + common::path_utf8(mumu.tools));
  EXPECT_EQ(mumu.calls(), 0);
}

TEST_F(MuMuLocateTest, LocateThroughTheRegistryRunsTheManagerOncePerWindow) {
  mumu.set_info(R"({"index": 0, "main_wnd": "1a2b", "adb_port": 16384})");
  os_bridge::ScopedSimDesktop desk;
  desk->add_process(900, exe);
  emu_link::Hwnd h = desk->add_window("MuMu安卓设备", {0, 0, 960, 540}, std::nullopt, 900);
  // The handle is whatever the desktop gave; the list names it.
  std::stringstream hex;
  hex << std::hex << h;
  mumu.set_info(R"({"index": 0, "main_wnd": ")" + hex.str() + R"(", "adb_port": 16384})");

  auto inst = emu_link::locate(h);
  EXPECT_EQ(inst->kind, "mumu");
  EXPECT_EQ(emu_link::locate(h), inst);
  EXPECT_EQ(mumu.calls(), 1);
}

}  // namespace
