#include "emu_link/native_lib.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "emu_test_support.h"

namespace {

using emu_link::NativeLib;
using emu_link::NativeLibError;
using emu_test::EmuLinkTest;
namespace d = emu_link::detail;
namespace fs = std::filesystem;

template <typename Fn>
Fn control(const NativeLib& lib, const char* name) {
  auto fn = reinterpret_cast<Fn>(lib.symbol(name));
  if (!fn) throw std::runtime_error(std::string("fake lacks ") + name);
  return fn;
}

std::size_t cached() {
  std::lock_guard<std::mutex> guard(d::_lock);
  return d::_dlls.size();
}

class NativeLibTest : public EmuLinkTest {
 protected:
  void SetUp() override {
    EmuLinkTest::SetUp();
    lib = d::_load_dll(FAKE_NEMU_LIB);
    control<void (*)()>(*lib, "fake_nemu_reset")();
  }
  emu_link::NativeLibPtr lib;
};

TEST_F(NativeLibTest, LoadsOncePerPathWithAllFiveCalls) {
  EXPECT_EQ(d::_load_dll(FAKE_NEMU_LIB), lib);
  EXPECT_EQ(cached(), 1u);
  EXPECT_TRUE(lib->nemu_connect && lib->nemu_disconnect && lib->nemu_capture_display);
  EXPECT_TRUE(lib->has_touch());

  // Another text for the same file is another entry: the key is the text.
  fs::path p(FAKE_NEMU_LIB);
  std::string other = (p.parent_path() / "." / p.filename()).string();
  auto again = d::_load_dll(other);
  EXPECT_NE(again, lib);
  EXPECT_EQ(cached(), 2u);
}

TEST_F(NativeLibTest, CallsReachTheLibraryWithTheirArguments) {
  const std::string root = "/opt/MuMu 模拟器";
  int handle = lib->nemu_connect(emu_link::to_wide(root).c_str(), 2);
  ASSERT_NE(handle, 0);
  std::vector<wchar_t> seen(64);
  int n = control<int (*)(wchar_t*, int)>(*lib, "fake_nemu_last_root")(seen.data(), 64);
  EXPECT_EQ(std::wstring(seen.data(), static_cast<std::size_t>(n)), emu_link::to_wide(root));
  EXPECT_EQ(control<int (*)()>(*lib, "fake_nemu_last_index")(), 2);

  control<void (*)(int, int)>(*lib, "fake_nemu_set_size")(4, 3);
  int w = 0, h = 0;
  ASSERT_EQ(lib->nemu_capture_display(handle, 0, 0, &w, &h, nullptr), 0);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 3);
  std::vector<unsigned char> buf(static_cast<std::size_t>(w * h * 4));
  ASSERT_EQ(lib->nemu_capture_display(handle, 0, static_cast<int>(buf.size()), &w, &h, buf.data()), 0);
  // Bottom row first: the first buffer row is screen row h - 1.
  EXPECT_EQ(buf[1], h - 1);
  EXPECT_EQ(buf[(2 * w + 3) * 4 + 0], 3);                                     // last buffer row, x = 3
  EXPECT_EQ(buf[(2 * w + 3) * 4 + 1], 0);                                     // is screen row 0
  EXPECT_NE(lib->nemu_capture_display(handle, 0, 8, &w, &h, buf.data()), 0);  // buffer too small

  ASSERT_EQ(lib->nemu_input_event_touch_down(handle, 0, 100, 200), 0);
  ASSERT_EQ(lib->nemu_input_event_touch_down(handle, 0, 110, 210), 0);  // moves the contact
  ASSERT_EQ(lib->nemu_input_event_touch_up(handle, 0), 0);
  auto touch = control<int (*)(int, int*, int*)>(*lib, "fake_nemu_touch");
  int x = 0, y = 0;
  EXPECT_EQ(control<int (*)()>(*lib, "fake_nemu_touch_count")(), 3);
  EXPECT_EQ(touch(1, &x, &y), 1);
  EXPECT_EQ(x, 110);
  EXPECT_EQ(y, 210);
  EXPECT_EQ(touch(2, &x, &y), 0);

  lib->nemu_disconnect(handle);
  EXPECT_NE(lib->nemu_capture_display(handle, 0, 0, &w, &h, nullptr), 0);
}

TEST_F(EmuLinkTest, LibraryWithoutTouchCallsLoadsWithoutThem) {
  auto lib = d::_load_dll(FAKE_NEMU_NO_TOUCH_LIB);
  EXPECT_TRUE(lib->nemu_capture_display);
  EXPECT_EQ(lib->nemu_input_event_touch_down, nullptr);
  EXPECT_EQ(lib->nemu_input_event_touch_up, nullptr);
  EXPECT_FALSE(lib->has_touch());
}

TEST_F(EmuLinkTest, FailedLoadsAreNeverCached) {
  for (int i = 0; i < 2; ++i) {
    try {
      d::_load_dll(FAKE_NEMU_NO_CAPTURE_LIB);
      FAIL() << "loaded";
    } catch (const NativeLibError& e) {
      EXPECT_THAT(e.what(), testing::HasSubstr("nemu_capture_display"));
    }
    EXPECT_THROW(d::_load_dll((tmp / "external_renderer_ipc.dll").string()), NativeLibError);
    auto junk = tmp.write("junk.dll", "MZ not really");
    EXPECT_THROW(d::_load_dll(junk.string()), NativeLibError);
  }
  EXPECT_EQ(cached(), 0u);
}

TEST_F(EmuLinkTest, ConcurrentFirstLoadsShareOneLibrary) {
  std::vector<emu_link::NativeLibPtr> got(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { got[i] = d::_load_dll(FAKE_NEMU_LIB); });
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, got.front());
  EXPECT_EQ(cached(), 1u);
}

TEST(ToWide, KeepsEveryCodePoint) {
  std::wstring w = emu_link::to_wide("a模😀");
  if constexpr (sizeof(wchar_t) == 2) {
    EXPECT_EQ(w.size(), 4u);  // the emoji is a surrogate pair
  } else {
    EXPECT_EQ(w, std::wstring(L"a模😀"));
  }
}

}  // namespace
