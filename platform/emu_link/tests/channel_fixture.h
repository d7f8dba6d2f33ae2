#pragma once
// A background channel over the fake adb and the fake native library. The
// device side is a folder of canned answers: every device program the shell
// runs (screencap, input, pm, dumpsys, am, cmd, monkey, su) appends its command
// line to device.log and prints canned/<key>.out (stderr .err, status .exit),
// the key being the command line with every other character than letters,
// digits, ".", "_" and "-" replaced by "_". With the adb fake's "offline"
// file the programs fail too, as a shell already open to a lost device does.

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/text.h"
#include "emu_link/detail/channel_probe.h"
#include "emu_link/emu_channel.h"
#include "emu_link/module_state.h"
#include "emu_link/native_lib.h"
#include "emu_test_support.h"
#include "testing/fake_tools.h"
#include "testing/temp_dir.h"

namespace emu_test {

using Probe = emu_link::detail::ChannelProbe;

inline const std::vector<std::string> DEVICE_PROGRAMS = {"screencap", "input", "pm",     "dumpsys",
                                                         "am",        "cmd",   "monkey", "su"};

// The launcher query as the device's su sees it, the shell's quotes gone.
inline constexpr const char* DESK_CMD =
    "su -c for f in /data/data/*/databases/launcher*.db; do sqlite3 -separator \"|@@|\" \"$f\" \"select title, "
    "intent from favorites where intent is not null\"; done";

inline std::string canned_key(const std::string& command_line) {
  std::string key;
  for (unsigned char c : command_line)
    key.push_back(std::isalnum(c) || c == '.' || c == '_' || c == '-' ? static_cast<char>(c) : '_');
  return key;
}

inline std::vector<std::string> read_lines(const fs::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Raw screencap bytes: width, height, format (and a fourth word when header16), RGBA rows top down.
inline std::string raw_screencap(const cv::Mat& bgr, bool header16 = false) {
  std::string out;
  auto put = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(static_cast<std::uint32_t>(bgr.cols));
  put(static_cast<std::uint32_t>(bgr.rows));
  put(1);
  if (header16) put(0);
  cv::Mat rgba;
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  out.append(reinterpret_cast<const char*>(rgba.data), rgba.total() * 4);
  return out;
}

inline std::string png_bytes(const cv::Mat& bgr) {
  std::vector<unsigned char> buf;
  cv::imencode(".png", bgr, buf);
  return std::string(buf.begin(), buf.end());
}

// The picture the fake native library serves: pixel (x, y) is RGBA (x % 256, y % 256, 128, 255).
inline cv::Mat fake_nemu_picture(int w, int h) {
  cv::Mat out(h, w, CV_8UC3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out.at<cv::Vec3b>(y, x) = cv::Vec3b(128, static_cast<uchar>(y % 256), static_cast<uchar>(x % 256));
  return out;
}

struct Device {
  explicit Device(const fs::path& dir_) : dir(dir_) {
    fs::create_directories(dir / "device_bin");
    fs::create_directories(dir / "canned");
    adb = testkit::install_fake_tool("fake_adb", dir, "adb.exe");
    for (const auto& name : DEVICE_PROGRAMS)
      testkit::install_fake_tool("fake_device_program", dir / "device_bin", name + testkit::fake_tool_suffix());
  }
  void can(const std::string& command_line, const std::string& out, int exit_code = 0,
           const std::string& err = "") const {
    const std::string key = canned_key(command_line);
    write_file(dir / "canned" / (key + ".out"), out);
    write_file(dir / "canned" / (key + ".exit"), std::to_string(exit_code));
    if (!err.empty()) write_file(dir / "canned" / (key + ".err"), err);
  }
  void screen_raw(const cv::Mat& bgr, bool header16 = false) const { can("screencap", raw_screencap(bgr, header16)); }
  void screen_png(const cv::Mat& bgr) const { can("screencap -p", png_bytes(bgr)); }
  void set_offline(bool on) const {
    if (on)
      write_file(dir / "offline", "");
    else
      fs::remove(dir / "offline");
  }
  std::vector<std::string> device_log() const { return read_lines(dir / "device.log"); }
  std::vector<std::string> adb_calls() const { return read_lines(dir / "adb_calls.log"); }
  void clear_logs() const {
    fs::remove(dir / "device.log");
    fs::remove(dir / "adb_calls.log");
  }

  fs::path dir, adb;
};

// Controls of the fake native library.
struct FakeNemu {
  explicit FakeNemu(const std::string& path) : lib(emu_link::detail::_load_dll(path)) {
    call<void (*)()>("fake_nemu_reset")();
  }
  template <typename Fn>
  Fn call(const char* name) const {
    auto fn = reinterpret_cast<Fn>(lib->symbol(name));
    if (!fn) throw std::runtime_error(std::string("fake lacks ") + name);
    return fn;
  }
  void set_size(int w, int h) const { call<void (*)(int, int)>("fake_nemu_set_size")(w, h); }
  void fail_connect(bool on) const { call<void (*)(int)>("fake_nemu_set_fail_connect")(on ? 1 : 0); }
  // After `skip` good calls of the kind, the next `count` return -1.
  enum Kind { TOUCH_DOWN = 1, TOUCH_UP = 2, CAPTURE = 3 };
  void fail(Kind kind, int skip, int count) const {
    call<void (*)(int, int, int)>("fake_nemu_fail")(kind, skip, count);
  }
  using Hook = void (*)(int kind, int x, int y);
  void set_hook(Hook hook) const { call<void (*)(Hook)>("fake_nemu_set_hook")(hook); }
  // A buffer too small for the display is filled as far as it goes, and the
  // capture still succeeds with the display's size.
  void fill_what_fits(bool on) const { call<void (*)(int)>("fake_nemu_fill_what_fits")(on ? 1 : 0); }
  int connects() const { return call<int (*)()>("fake_nemu_connect_count")(); }
  int disconnects() const { return call<int (*)()>("fake_nemu_disconnect_count")(); }
  struct Touch {
    int kind, x, y;
    bool operator==(const Touch&) const = default;
  };
  std::vector<Touch> touches() const {
    std::vector<Touch> out;
    int n = call<int (*)()>("fake_nemu_touch_count")();
    for (int i = 0; i < n; ++i) {
      int x = 0, y = 0;
      int k = call<int (*)(int, int*, int*)>("fake_nemu_touch")(i, &x, &y);
      out.push_back({k, x, y});
    }
    return out;
  }
  emu_link::NativeLibPtr lib;
};

// Module state reset, a device folder and channels on made-up windows whose
// instances are put straight into the locate cache.
class ChannelTest : public EmuLinkTest {
 protected:
  void SetUp() override {
    EmuLinkTest::SetUp();
    device = std::make_unique<Device>(tmp.path() / "emu");
  }

  std::shared_ptr<emu_link::EmulatorInstance> instance(std::optional<std::string> dll, const std::string& kind = "mumu",
                                                       int index = 0, const std::string& manager = "") {
    return std::make_shared<emu_link::EmulatorInstance>(tmp.path().string(), manager, device->adb.string(),
                                                        std::move(dll), index, "127.0.0.1:16384", kind);
  }

  // A channel whose game area is `area` (none: unreadable).
  std::unique_ptr<emu_link::EmuLink> open(std::shared_ptr<emu_link::EmulatorInstance> inst,
                                          std::optional<common::Rect> area = common::Rect{0, 0, 540, 960},
                                          common::Hwnd hwnd = 1001) {
    {
      std::lock_guard<std::mutex> guard(emu_link::detail::_lock);
      emu_link::detail::_instances[hwnd] = inst;
      emu_link::detail::_keptlive_ok.insert(hwnd);
    }
    auto rect = std::make_shared<std::optional<common::Rect>>(area);
    areas[hwnd] = rect;
    return std::make_unique<emu_link::EmuLink>(
        hwnd, [this](const std::string& line) { logs.push_back(line); }, [rect](common::Hwnd) { return *rect; });
  }
  void set_area(common::Hwnd hwnd, std::optional<common::Rect> area) { *areas.at(hwnd) = area; }

  std::unique_ptr<Device> device;
  std::vector<std::string> logs;
  std::map<common::Hwnd, std::shared_ptr<std::optional<common::Rect>>> areas;
};

}  // namespace emu_test
