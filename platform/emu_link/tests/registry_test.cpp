#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "emu_link/adb_shell.h"
#include "emu_link/keptlive.h"
#include "emu_link/module_state.h"
#include "emu_test_support.h"
#include "os_bridge/sim_desktop.h"

namespace {

using emu_link::BackendPtr;
using emu_link::BackgroundUnavailable;
using emu_link::EmulatorInstance;
using emu_link::Hwnd;
using emu_link::InstancePtr;
using emu_test::EmuLinkTest;
namespace d = emu_link::detail;

// A back-end that records what it is asked and answers as told.
class ScriptedBackend : public emu_link::EmulatorBackend {
 public:
  explicit ScriptedBackend(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }
  InstancePtr locate(Hwnd hwnd, const std::optional<std::string>& exe_path) override {
    asked.push_back(hwnd);
    paths.push_back(exe_path);
    if (refusal) throw BackgroundUnavailable(*refusal);
    return answer;
  }
  InstancePtr answer;
  std::optional<std::string> refusal;
  std::vector<Hwnd> asked;
  std::vector<std::optional<std::string>> paths;

 private:
  std::string name_;
};

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const auto& b : emu_link::backends()) out.push_back(b->name());
  return out;
}

InstancePtr some_instance(const std::string& kind) {
  return std::make_shared<EmulatorInstance>("/r", "/r/m", "/r/adb", std::nullopt, 0, "127.0.0.1:5555", kind);
}

TEST_F(EmuLinkTest, ModuleStartsWithEmptyCachesAndTheFourBackEndsInOrder) {
  {
    std::unique_lock<std::mutex> free(d::_lock, std::try_to_lock);
    EXPECT_TRUE(free.owns_lock());
    EXPECT_TRUE(d::_dlls.empty());
    EXPECT_TRUE(d::_ipc.empty());
    EXPECT_TRUE(d::_adb_shells.empty());
    EXPECT_TRUE(d::_instances.empty());
    EXPECT_TRUE(d::_ipc_locks.empty());
    EXPECT_TRUE(d::_keptlive_ok.empty());
  }
  EXPECT_EQ(d::_adb_connected.size(), 0u);
  EXPECT_THAT(names(), testing::ElementsAre("mumu_mac", "mumu", "ldplayer", "adb_mac"));
  EXPECT_EQ(emu_link::EmulatorBackend().name(), "generic");
  EXPECT_THROW(emu_link::EmulatorBackend().locate(1, std::nullopt), std::logic_error);
}

TEST(ModuleConstants, HoldTheirFixedValues) {
  EXPECT_EQ(d::KEYCODES.size(), 4u);
  EXPECT_EQ(d::keycode("esc"), 4);
  EXPECT_EQ(d::keycode("back"), 4);
  EXPECT_EQ(d::keycode("home"), 3);
  EXPECT_EQ(d::keycode("enter"), 66);
  EXPECT_EQ(d::keycode("tab"), std::nullopt);
  EXPECT_EQ(d::DESK_SEP.size(), 4u);
  EXPECT_EQ(d::DEFAULT_SIZE, std::make_pair(540, 960));
  EXPECT_DOUBLE_EQ(emu_link::END_HOLD, 0.25);
  EXPECT_STREQ(emu_link::KEPTLIVE_ERROR_MSG,
               "检测到 MuMu 模拟器已开启「后台挂机时保活运行」，会导致后台截图只抓到模拟器桌面并持续触发返回键。"
               "请在 MuMu 右上角「菜单 → 设置中心 → 其他」中关闭「后台挂机时保活运行」，并完全重启模拟器后再试");
  EXPECT_STREQ(emu_link::NO_SUPPORTED_EMULATOR_MSG,
               "没找到受支持的模拟器安装目录(后台模式目前支持 MuMu 12 与雷电模拟器)");
  EXPECT_EQ(d::KNOWN_APP_LABELS.size(), 10u);
  EXPECT_EQ(d::KNOWN_APP_LABELS.front().first, "com.gof.china");
#if defined(_WIN32)
  EXPECT_EQ(d::_popen_flags(), 0x08000000u);
#else
  EXPECT_EQ(d::_popen_flags(), 0u);
#endif
}

TEST(EmulatorInstance, MuMuInstanceIsOfKindMuMu) {
  emu_link::MuMuInstance m("/root", "/root/m.exe", "/root/adb.exe", std::nullopt, 2, "127.0.0.1:16416");
  EXPECT_EQ(m.kind, "mumu");
  EXPECT_EQ(m.index, 2);
  EXPECT_EQ(m.serial, "127.0.0.1:16416");
  EmulatorInstance plain("/a", "/b", "/c", "/d.dll", 1, "h:1");
  EXPECT_EQ(plain.kind, "mumu");
  EXPECT_EQ(plain.dll, "/d.dll");
}

TEST_F(EmuLinkTest, RegisterBackendReplacesByNameInPlaceOrAppends) {
  auto mine = std::make_shared<ScriptedBackend>("ldplayer");
  emu_link::register_backend(mine);
  EXPECT_THAT(names(), testing::ElementsAre("mumu_mac", "mumu", "ldplayer", "adb_mac"));
  EXPECT_EQ(emu_link::backends()[2], mine);
  emu_link::register_backend(std::make_shared<ScriptedBackend>("bluestacks"));
  EXPECT_THAT(names(), testing::ElementsAre("mumu_mac", "mumu", "ldplayer", "adb_mac", "bluestacks"));
}

TEST_F(EmuLinkTest, LocateAsksInOrderAndCachesTheFirstAnswer) {
  os_bridge::ScopedSimDesktop desk;
  desk->add_process(4242, "/opt/other/emu.exe");
  Hwnd h = desk->add_window("Other", {0, 0, 800, 600}, std::nullopt, 4242);
  auto first = std::make_shared<ScriptedBackend>("first");
  auto second = std::make_shared<ScriptedBackend>("second");
  second->answer = some_instance("second");
  emu_link::register_backend(first);
  emu_link::register_backend(second);

  InstancePtr got = emu_link::locate(h);
  EXPECT_EQ(got, second->answer);
  EXPECT_EQ(first->asked, std::vector<Hwnd>{h});
  EXPECT_EQ(first->paths.front(), "/opt/other/emu.exe");
  // A located window costs a look-up only: no back-end is asked again.
  EXPECT_EQ(emu_link::locate(h), got);
  EXPECT_EQ(first->asked.size(), 1u);
  EXPECT_EQ(second->asked.size(), 1u);
}

TEST_F(EmuLinkTest, NoBackEndForTheWindowIsRefusedAndNotCached) {
  os_bridge::ScopedSimDesktop desk;
  Hwnd h = desk->add_window("Notepad", {0, 0, 100, 100});
  auto probe = std::make_shared<ScriptedBackend>("probe");
  emu_link::register_backend(probe);
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      emu_link::locate(h);
      FAIL() << "located";
    } catch (const BackgroundUnavailable& e) {
      EXPECT_STREQ(e.what(), emu_link::NO_SUPPORTED_EMULATOR_MSG);
    }
  }
  EXPECT_EQ(probe->asked.size(), 2u);
}

TEST_F(EmuLinkTest, RefusalEndsTheSearchAndUnreadablePathStillReachesBackEnds) {
  os_bridge::ScopedSimDesktop desk;
  desk->add_process(77, "/opt/emu/emu.exe");
  desk->set_process_openable(77, false);
  Hwnd h = desk->add_window("Emu", {0, 0, 100, 100}, std::nullopt, 77);
  auto refuser = std::make_shared<ScriptedBackend>("refuser");
  refuser->refusal = "不能用";
  auto later = std::make_shared<ScriptedBackend>("later");
  later->answer = some_instance("later");
  emu_link::register_backend(refuser);
  emu_link::register_backend(later);
  try {
    emu_link::locate(h);
    FAIL() << "located";
  } catch (const BackgroundUnavailable& e) {
    EXPECT_STREQ(e.what(), "不能用");
  }
  EXPECT_EQ(refuser->paths, std::vector<std::optional<std::string>>{std::nullopt});
  EXPECT_TRUE(later->asked.empty());
  EXPECT_EQ(desk->open_process_handles(), 0);
  std::lock_guard<std::mutex> guard(d::_lock);
  EXPECT_TRUE(d::_instances.empty());
}

TEST_F(EmuLinkTest, RunReturnsAnyExitCodeAndKillsAToolPastItsLimit) {
  auto tool = emu_test::install_manager(tmp / "tool" / "tool.exe");
  emu_test::write_file(tmp / "tool" / "go.out", "out\n");
  emu_test::write_file(tmp / "tool" / "go.err", "err\n");
  emu_test::write_file(tmp / "tool" / "go.exit", "1");
  auto done = d::_run({tool.string(), "go"});
  EXPECT_EQ(done.returncode, 1);
  EXPECT_EQ(done.stdout_bytes, "out\n");
  EXPECT_EQ(done.stderr_bytes, "err\n");
  EXPECT_THAT(d::requested_tool_timeouts(), testing::ElementsAre(10.0));  // the default limit

  auto hang = emu_test::install_manager(tmp / "hang" / "hang.exe");
  emu_test::write_file(tmp / "hang" / "go.sleep", "30");
  d::set_tool_timeout_scale(0.05);  // 10 s become 0.5 s
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_THROW(d::_run({hang.string(), "go"}), common::ProcessTimeout);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 3.0);
  EXPECT_THROW(d::_run({(tmp / "missing").string()}), common::ProcessStartError);
}

TEST_F(EmuLinkTest, IpcLockIsOnePerInstanceAndResetClosesCachedShells) {
  std::mutex& a = d::ipc_lock("/root", 0);
  EXPECT_EQ(&d::ipc_lock("/root", 0), &a);
  EXPECT_NE(&d::ipc_lock("/root", 1), &a);
  auto adb = testkit::install_fake_tool("fake_adb", tmp / "t", "adb");
  auto session = d::_get_adb_shell(adb.string(), "s");
  ASSERT_EQ(session->run("true").status, 0);
  d::reset_module_state();
  EXPECT_EQ(session->run("true").status, -1);
  std::lock_guard<std::mutex> guard(d::_lock);
  EXPECT_TRUE(d::_ipc_locks.empty());
}

}  // namespace
