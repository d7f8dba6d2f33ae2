#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

#include "fixtures.h"
#include "os_bridge/detail/keyboard_state.h"
#include "os_bridge/detail/mac_state.h"
#include "os_bridge/keep_awake.h"
#include "os_bridge/keyboard.h"
#include "os_bridge/sim_desktop.h"
#include "os_bridge/sim_window_server.h"
#include "testing/fake_tools.h"
#include "testing/temp_dir.h"

using namespace os_bridge;

namespace {

class KeyboardModuleTest : public ::testing::Test {
 protected:
  KeyboardModuleTest() { detail::reset_mac_keyboard_singleton(); }
  ~KeyboardModuleTest() override { detail::reset_mac_keyboard_singleton(); }
};

}  // namespace

TEST_F(KeyboardModuleTest, WindowsHasOneHookServiceAndNoAdapter) {
  ScopedSimDesktop desk;
  KeyboardModule& a = get_keyboard_module();
  EXPECT_EQ(&a, &get_keyboard_module());
  EXPECT_EQ(detail::mac_keyboard_singleton(), nullptr);
  EXPECT_EQ(detail::exit_hook_registrations(), 0);
  shutdown_mac_hooks();
  EXPECT_EQ(desk->execution_state(), 0x80000000u);
}

TEST_F(KeyboardModuleTest, OneAdapterUnderConcurrentFirstUse) {
  ScopedSimPlatform other(SimPlatform::other);
  shutdown_mac_hooks();  // before any adapter: only the release
  std::vector<KeyboardModule*> got(12, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = &get_keyboard_module(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<KeyboardModule*>(got.begin(), got.end()).size(), 1u);
  EXPECT_EQ(got[0], detail::mac_keyboard_singleton());
  EXPECT_EQ(detail::exit_hook_registrations(), 1);
  EXPECT_TRUE(got[0]->offers_attach_tk_root());

  got[0]->add_hotkey("a", [] {});
  shutdown_mac_hooks();
  shutdown_mac_hooks();
  EXPECT_FALSE(detail::AdapterRegistrations::has_hotkey_entry(*detail::mac_keyboard_singleton(), "a"));
  EXPECT_EQ(&get_keyboard_module(), got[0]);
  EXPECT_EQ(detail::exit_hook_registrations(), 1);
}

TEST_F(KeyboardModuleTest, AFailingAdapterShutdownReachesTheCallerAndSkipsTheRelease) {
  ScopedSimMac mac;
  testkit::TempDir dir;
  // A caffeinate that stays until it is stopped ("-di -w <pid>").
  osb_test::write_text(dir / "-di.sleep", "30");
  mac->events().set_caffeinate_program(osb_test::install_tool(dir.path(), "caffeinate").string());
  get_keyboard_module();
  keep_system_awake();
  ASSERT_TRUE(detail::caffeinate_pid());
  detail::fail_next_adapter_shutdown();
  EXPECT_THROW(shutdown_mac_hooks(), std::runtime_error);
  EXPECT_TRUE(detail::caffeinate_pid()) << "the release is skipped";
  shutdown_mac_hooks();
  EXPECT_FALSE(detail::caffeinate_pid()) << "the next shutdown releases it";
}
