#pragma once
// A small state machine of game screens for flow tests. Each screen has the
// OCR lines a read of it gives and, where a recogniser looks at pixels, a
// painter for its frame. Taps inside a ratio region, key presses and swipes
// move it to the next screen; so may time on the fake clock. It drives a
// ScriptedChannel (frames, inputs) and the scripted OCR engine (lines of the
// screen whose frame was grabbed last).
//
//   testkit::ScopedFakeClock clock;
//   testkit::ScreenScript script(&*clock);
//   script.screen("popup", {{"确定", 0.5, 0.8}});
//   script.screen("home", home_lines());
//   script.on_tap("popup", {0.4, 0.7, 0.6, 0.9}, "home");
//   script.start("popup");
//   auto ch = script.channel();   // hand this to the code under test
//
// Every frame is distinct per screen (its own background and stripes), so a
// picture-settling wait sees the change; a painter draws on top of that, or
// replaces it with `replace_background`.
//
// A script installs the scripted OCR engines for its life and restores the
// built-in engine when it goes: keep one script per test at a time.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"
#include "testing/fake_clock.h"
#include "testing/scripted_channel.h"
#include "testing/scripted_ocr.h"

namespace testkit {

using Painter = std::function<void(common::Frame&)>;

struct Screen {
  std::string name;
  // What a whole-frame read of this screen gives.
  common::OcrLines lines;
  // When not empty, successive reads give these in turn, the last one staying.
  std::vector<common::OcrLines> reads;
  // Lines (frame ratios) that a read of a patch cut out of the middle band
  // gives (the deep retry of the whole-frame OCR); none by default.
  common::OcrLines band_lines;
  Painter paint;
  // The painter draws the whole frame: no default background is drawn first.
  bool replace_background = false;
  // Grabs of this screen give no frame (a capture failure).
  bool no_frame = false;
};

class ScreenScript {
 public:
  // With a fake clock, time-driven moves (`after`) work; without, they never fire.
  explicit ScreenScript(FakeClock* clock = nullptr, int width = 540, int height = 960,
                        std::shared_ptr<ScriptedChannel> channel = {});
  ~ScreenScript();
  ScreenScript(const ScreenScript&) = delete;
  ScreenScript& operator=(const ScreenScript&) = delete;

  // Adds or replaces a screen.
  ScreenScript& screen(Screen s);
  ScreenScript& screen(const std::string& name, common::OcrLines lines, Painter paint = {});

  // A tap inside `region` (bounds inclusive) on `from` moves to `to`.
  ScreenScript& on_tap(const std::string& from, common::FracRegion region, const std::string& to);
  // Any tap on `from` that no region rule takes.
  ScreenScript& on_any_tap(const std::string& from, const std::string& to);
  // A key press (as the channel gets it, e.g. "esc") on `from`.
  ScreenScript& on_key(const std::string& from, const std::string& key, const std::string& to);
  // A swipe (or swipe path) on `from`; with `upward` set only swipes whose end
  // lies above (true) or below (false) their start.
  ScreenScript& on_swipe(const std::string& from, const std::string& to, std::optional<bool> upward = std::nullopt);
  // `seconds` of fake-clock time after `from` was entered, it moves to `to`.
  ScreenScript& after(const std::string& from, double seconds, const std::string& to);
  // Called whenever a screen is entered (tests use it for app state and the like).
  ScreenScript& on_enter(std::function<void(const std::string&)> hook);

  // Shows `name` now (also from a test hook).
  void start(const std::string& name);
  void go(const std::string& name) { start(name); }
  std::string current() const;
  // Screens entered so far, in order, the start included.
  std::vector<std::string> history() const;
  // How many frames of `name` were grabbed, and OCR reads of it made.
  int grabs_of(const std::string& name) const;
  int reads_of(const std::string& name) const;
  // Of those reads, how many read a region of the frame in place.
  int region_reads_of(const std::string& name) const;

  // The frame of a screen as the channel gives it.
  common::Frame frame_of(const std::string& name) const;

  std::shared_ptr<ScriptedChannel> channel() const { return channel_; }
  int ocr_calls() const { return ocr_->calls(); }

  // The region of the frame whose patches get a screen's `band_lines`; the
  // middle band that the deep whole-frame read cuts out, by default.
  void set_band(common::FracRegion band);

  struct Rule {
    enum class Kind { Tap, AnyTap, Key, Swipe, After } kind;
    std::string from;
    std::string to;
    common::FracRegion region;
    std::string key;
    std::optional<bool> upward;
    double seconds = 0.0;
  };
  // What the script holds, for a simulated device that draws the same screens.
  std::vector<Screen> screens() const;
  std::vector<Rule> rules() const;

 private:
  void on_time(double mono);
  void handle_input(const InputEvent& e);
  void enter_locked(const std::string& name);
  std::optional<common::Frame> grab_frame();
  common::OcrLines answer(const cv::Mat& patch);
  common::Frame paint_locked(const Screen& s) const;

  mutable std::mutex mutex_;
  FakeClock* clock_;
  int width_;
  int height_;
  std::shared_ptr<ScriptedChannel> channel_;
  std::map<std::string, Screen> screens_;
  std::vector<Rule> rules_;
  common::FracRegion band_{0.12, 0.3, 0.88, 0.72};
  std::vector<std::function<void(const std::string&)>> enter_hooks_;
  std::string current_;
  std::string last_grabbed_;
  double entered_at_ = 0.0;
  std::vector<std::string> history_;
  std::map<std::string, int> grabs_;
  std::map<std::string, int> reads_;
  std::map<std::string, int> region_reads_;
  std::shared_ptr<bool> alive_;
  std::unique_ptr<ScopedScriptedOcr> ocr_;
};

}  // namespace testkit
