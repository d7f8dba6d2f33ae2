#pragma once
// A hotkey component over fakes: a keyboard whose keys a test presses, a
// screen capture that shows scripted frames, the simulated desktop for the
// foreground window, and the fake clock for every wait.

#include <atomic>
#include <map>
#include <mutex>

#include <fmt/format.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "os_bridge/sim_desktop.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"
#include "titan_runner/desktop_capture.h"
#include "tools/hotkey_targets.h"
#include "testing/wait.h"

namespace fdtest {

class FakeKeyboard : public os_bridge::KeyboardModule {
 public:
  using KeyboardModule::add_hotkey;
  std::optional<os_bridge::KeyHandle> add_hotkey(const std::string& hotkey, os_bridge::HotkeyCallback cb) override {
    std::lock_guard<std::mutex> lock(m);
    if (refuse == hotkey) throw std::runtime_error("系统拒绝");
    keys[hotkey] = std::move(cb);
    return os_bridge::KeyHandle{os_bridge::KeyHandle::Kind::hotkey, hotkey, nullptr, 0};
  }
  os_bridge::KeyHandle hook(os_bridge::HookCallback cb) override {
    std::lock_guard<std::mutex> lock(m);
    hooks[++next] = std::move(cb);
    return os_bridge::KeyHandle{os_bridge::KeyHandle::Kind::hook, "", nullptr, next};
  }
  void unhook(const os_bridge::KeyHandle& h) override {
    std::lock_guard<std::mutex> lock(m);
    hooks.erase(h.token);
  }
  // A key event as the hook thread reports it.
  void type(const std::string& name) {
    std::vector<os_bridge::HookCallback> cbs;
    {
      std::lock_guard<std::mutex> lock(m);
      for (auto& [token, cb] : hooks) cbs.push_back(cb);
    }
    for (auto& cb : cbs) cb(os_bridge::KeyEvent{"down", name});
  }
  std::map<std::uint64_t, os_bridge::HookCallback> hooks;
  std::uint64_t next = 0;
  void unhook_all() override {
    std::lock_guard<std::mutex> lock(m);
    keys.clear();
  }
  // The hook thread's call for one press.
  void press(const std::string& key) {
    os_bridge::HotkeyCallback cb;
    {
      std::lock_guard<std::mutex> lock(m);
      auto it = keys.find(key);
      if (it == keys.end()) return;
      cb = it->second;
    }
    cb();
  }
  std::mutex m;
  std::map<std::string, os_bridge::HotkeyCallback> keys;
  std::string refuse;
};

// Frames by number of captures; the button shows from `appear_at` on.
class ScriptCapture : public titan_runner::DesktopCapture {
 public:
  std::function<cv::Mat(int n)> frame_at;
  std::atomic<int> grabs{0};
  std::atomic<bool> fail{false};
  class Grabber : public titan_runner::ScreenGrabber {
   public:
    explicit Grabber(ScriptCapture& c) : c_(c) {}
    cv::Mat grab(const common::Rect&) override {
      if (c_.fail) throw std::runtime_error("截图失败");
      cv::Mat bgr = c_.frame_at(c_.grabs++);
      cv::Mat bgra;
      cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
      return bgra;
    }
    void close() override {}

   private:
    ScriptCapture& c_;
  };
  std::atomic<bool> open_fails{false};
  std::unique_ptr<titan_runner::ScreenGrabber> open_fast() override {
    if (open_fails) throw std::runtime_error("高速截图不可用");
    return std::make_unique<Grabber>(*this);
  }
  // The slower grab answers (in red, green, blue order, as the system's does) only while set.
  std::atomic<bool> box_grabs{false};
  cv::Mat grab_box(int, int, int, int) override {
    if (!box_grabs) throw std::runtime_error("no grab");
    cv::Mat rgb;
    cv::cvtColor(frame_at(grabs++), rgb, cv::COLOR_BGR2RGB);
    return rgb;
  }
};

// A button picture with enough texture to match only itself.
inline cv::Mat button_picture() {
  cv::Mat b(36, 60, CV_8UC3, cv::Scalar(40, 160, 230));
  cv::rectangle(b, {6, 6}, {54, 30}, cv::Scalar(255, 255, 255), 2);
  cv::circle(b, {18, 18}, 6, cv::Scalar(20, 20, 120), -1);
  cv::line(b, {30, 10}, {50, 26}, cv::Scalar(0, 90, 0), 3);
  return b;
}

inline cv::Mat scene(bool with_button, cv::Point at = {200, 120}) {
  cv::Mat f(300, 400, CV_8UC3, cv::Scalar(30, 30, 30));
  cv::rectangle(f, {20, 20}, {120, 80}, cv::Scalar(90, 90, 90), -1);
  if (with_button) button_picture().copyTo(f(cv::Rect(at.x, at.y, 60, 36)));
  return f;
}

struct ToolFixture {
  testkit::ScopedFakeClock clock;
  testkit::TempDir dir;
  os_bridge::ScopedSimDesktop desk;
  std::shared_ptr<ScriptCapture> capture = std::make_shared<ScriptCapture>();
  std::shared_ptr<titan_runner::DesktopCapture> previous_capture;
  FakeKeyboard keyboard;
  std::mutex m;
  std::vector<std::string> lines, warnings, infos, statuses, did;
  std::atomic<int> triggers{0};
  // Hardware clicks answer false while set, and so do the next
  // clicks_to_fail ones.
  std::atomic<bool> clicks_fail{false};
  std::atomic<int> clicks_to_fail{0};
  // The chosen window's game picture is gone while set.
  std::atomic<bool> no_game_rect{false};
  std::atomic<bool> verbose{false};
  common::Rect game{1000, 200, 400, 300};
  common::Rect outer{990, 160, 420, 360};
  std::string image;
  os_bridge::Hwnd emu = 0, other = 0;
  std::unique_ptr<frontdesk::tools::HotkeyTargets> t;

  ToolFixture() {
    previous_capture = titan_runner::set_desktop_capture(capture);
    capture->frame_at = [](int) { return scene(false); };
    image = (dir / "button.png").string();
    cv::imwrite(image, button_picture());
    emu = desk->add_window("MuMu模拟器12", {990, 160, 420, 360});
    other = desk->add_window("记事本", {0, 0, 600, 400});
    desk->set_foreground(emu);
    make();
  }
  ~ToolFixture() {
    t.reset();
    titan_runner::set_desktop_capture(previous_capture);
  }
  // Rebuilds the component with host links a test adds.
  void make_with(const std::function<void(frontdesk::tools::HotkeyHost&)>& adjust) {
    t.reset();
    make(adjust);
  }
  void make(const std::function<void(frontdesk::tools::HotkeyHost&)>& adjust = {}) {
    frontdesk::tools::HotkeyHost h;
    h.log = [this](const std::string& l) { add(lines, l); };
    h.warn = [this](const std::string&, const std::string& text) { add(warnings, text); };
    h.info = [this](const std::string&, const std::string& text) { add(infos, text); };
    h.set_status = [this](const std::string& text, const std::string&, bool) { add(statuses, text); };
    h.game_rect = [this](const std::string&) {
      return no_game_rect ? std::optional<common::Rect>() : std::optional<common::Rect>(game);
    };
    h.window_rect = [this](const std::string&) { return std::optional<common::Rect>(outer); };
    h.robust_click = [this](int x, int y) {
      if (clicks_fail || clicks_to_fail.fetch_sub(1) > 0) return false;
      add(did, fmt::format("click {} {}", x, y));
      return true;
    };
    h.count_trigger = [this] { ++triggers; };
    h.verbose = [this] { return verbose.load(); };
    h.press_key = [this](const std::string& k) {
      add(did, "key " + k);
      return true;
    };
    if (adjust) adjust(h);
    t = std::make_unique<frontdesk::tools::HotkeyTargets>(dir / "auto_targets.json", keyboard, std::move(h));
  }
  void add(std::vector<std::string>& v, const std::string& s) {
    std::lock_guard<std::mutex> lock(m);
    v.push_back(s);
  }
  std::vector<std::string> get(const std::vector<std::string>& v) {
    std::lock_guard<std::mutex> lock(m);
    return v;
  }
  bool logged(const std::string& part) {
    for (const auto& l : get(lines))
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  frontdesk::tools::TargetRecord image_target(const std::string& name, const std::string& key,
                                              const std::string& macro = "click, key q") {
    frontdesk::tools::TargetRecord r;
    r["name"] = name;
    r["type"] = "image";
    r["image_path"] = image;
    r["macro"] = macro;
    r["cooldown"] = 3.0;
    r["enabled"] = true;
    r["hotkey"] = key;
    return r;
  }
  // Waits (in real time) for the tool threads to settle.
  bool eventually(const std::function<bool()>& p) { return testkit::wait_until(p); }
};

}  // namespace fdtest
