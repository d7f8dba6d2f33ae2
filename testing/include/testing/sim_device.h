#pragma once
// A simulated Android device for end-to-end tests: the real background
// channel talks to it through the fake adb, whose device programs
// (screencap, input, pm, dumpsys, am, monkey, cmd) hand their command lines
// to this object over a local socket. It holds screens drawn as the game
// draws them (labels in real Chinese glyphs on coloured backgrounds, plus
// painters), answers screencap with the current screen, moves between
// screens on taps, keys and swipes, and keeps the state of its apps.
//
//   testkit::SimulatedDevice dev(tmp / "emu");
//   dev.screen({"home", {{"城镇", {0.5, 0.95}}}});
//   dev.on_tap("home", {0.4, 0.9, 0.6, 1.0}, "town");
//   dev.start("home");
//   // dev.adb() is the adb the channel's emulator instance names.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/frame.h"
#include "common/geometry.h"
#include "testing/screen_script.h"
#include "testing/synthetic.h"

namespace sim_link {
class Server;
}

namespace testkit {

struct SimLabel {
  std::string text;
  common::FracPoint pos;
  int height_px = 22;
  Color color = Color(255, 255, 255);
};

struct SimScreen {
  std::string name;
  std::vector<SimLabel> labels;
  Color background = Color(40, 32, 24);
  // Drawn over the background, before the labels.
  std::function<void(common::Frame&)> paint;
};

class SimulatedDevice {
 public:
  // Installs the fake adb and the device programs in `dir` and starts
  // answering. Throws when the fake tools were not built.
  explicit SimulatedDevice(const std::filesystem::path& dir, int width = 540, int height = 960);
  ~SimulatedDevice();
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  std::filesystem::path adb() const { return adb_; }
  int width() const { return width_; }
  int height() const { return height_; }

  SimulatedDevice& screen(SimScreen s);
  // A move that holds only while the game behind the screen says so (called
  // on the device's thread, its lock held: it may only read that state).
  using When = std::function<bool()>;
  // A tap inside `region` (frame ratios, bounds inclusive) on `from` moves to `to`.
  SimulatedDevice& on_tap(const std::string& from, common::FracRegion region, const std::string& to, When when = {});
  // An Android key code (4 back, 3 home) on `from`.
  SimulatedDevice& on_key(const std::string& from, int code, const std::string& to, When when = {});
  // With `upward` set, only swipes ending above (true) or below (false) their start.
  SimulatedDevice& on_swipe(const std::string& from, const std::string& to, std::optional<bool> upward = std::nullopt,
                            When when = {});
  // A screen with a game of its own behind it: a tap or key no move rule
  // takes goes to these (on the device's thread, its lock held).
  SimulatedDevice& on_input(const std::string& screen, std::function<void(common::FracPoint)> tapped,
                            std::function<void(int code)> keyed = {});
  // Called with each screen entered (on the device's thread, its lock held:
  // the hook may only note it, e.g. for a painter that draws the game's state).
  SimulatedDevice& on_enter(std::function<void(const std::string&)> hook);
  // Takes over the screens and moves of a flow test's script: each screen's
  // painter over a plain background of its own, with its OCR lines drawn as text
  // (`label_px` high) at their places. Timed moves are left out. `shade`
  // shifts the backgrounds' blue a little: two devices of one script then
  // never show the same pixels, as two real windows never do.
  void load(const ScreenScript& script, int label_px = 22, int shade = 0);
  void start(const std::string& name);
  std::string current() const;
  std::vector<std::string> history() const;
  // The frame of a screen as screencap gives it.
  common::Frame frame_of(const std::string& name) const;

  // Apps: installed third-party packages and the one in front.
  void install(const std::string& package);
  void set_focus(const std::string& package);
  std::string focused() const;
  // Screencap answers with a failure from now on (true) or again (false).
  void fail_screencap(bool on);
  // Screencap answers `n` more times, then fails from then on.
  void fail_screencap_after(int n);
  // Every device program answers "device offline" (true) or again (false),
  // as while the emulator restarts.
  void set_offline(bool on);
  // The next command is answered only after `seconds` of real time, as a
  // shell that hangs past its caller's time-out.
  void hang_next(double seconds);
  // A command is held by such a hang right now.
  bool hanging() const { return hanging_.load() > 0; }
  // Once the device enters a screen whose name begins with `prefix`, the
  // next command it is sent waits until release(): the game stays on that
  // screen while a test acts on the program. held() says a command waits.
  void hold_after_entering(const std::string& prefix);
  bool held() const;
  void release();
  // Drawn on every screen under its labels, whatever screen is shown, until
  // cleared with an empty painter (a glow the game keeps while it lasts).
  void overlay(std::function<void(common::Frame&)> paint);
  // A touch went down and has not come up.
  bool finger_down() const;
  // A touch the emulator's window passes on from its own mouse: "DOWN",
  // "MOVE" or "UP" at a point in frame ratios. Noted as "window PHASE X Y".
  void touch(const std::string& phase, common::FracPoint p);
  // A key the emulator's window passes on from its own keyboard (an Android
  // key code: 4 back). Noted as "window key CODE".
  void press_key(int code);

  // The command lines the device ran, in order ("input tap 270 480"): the
  // last KEPT of them, as history() keeps the last KEPT screens entered (a
  // night of hosting sends a device hundreds of thousands).
  std::vector<std::string> commands() const;
  static constexpr std::size_t KEPT = 20000;
  int screencaps() const;

 private:
  struct Rule {
    enum class Kind { Tap, Key, Swipe } kind;
    std::string from, to;
    common::FracRegion region{};
    int code = 0;
    std::optional<bool> upward;
    When when;
    bool holds() const { return !when || when(); }
  };
  struct Answer {
    int status = 0;
    std::string out, err;
  };
  void serve();
  Answer handle(const std::vector<std::string>& argv);
  Answer input(const std::vector<std::string>& argv);
  void tap_at(double x, double y);
  void swipe(double y_from, double y_to);
  void key(int code);
  void enter_locked(const std::string& name);
  common::Frame paint_locked(const SimScreen& s) const;

  std::filesystem::path dir_, adb_;
  int width_, height_;
  // The device programs' link; the server sleeps in it until a command or the end.
  std::unique_ptr<sim_link::Server> link_;
  std::atomic<bool> stopping_{false};
  std::thread server_;

  mutable std::mutex mutex_;
  std::map<std::string, SimScreen> screens_;
  std::vector<Rule> rules_;
  struct Handlers {
    std::function<void(common::FracPoint)> tapped;
    std::function<void(int)> keyed;
  };
  std::map<std::string, Handlers> handlers_;
  std::vector<std::function<void(const std::string&)>> enter_hooks_;
  std::string current_;
  std::deque<std::string> history_;
  std::deque<std::string> commands_;
  std::vector<std::string> packages_;
  std::string focused_;
  bool fail_screencap_ = false;
  bool offline_ = false;
  double hang_next_ = 0;
  std::atomic<int> hanging_{0};
  std::optional<int> screencaps_left_;
  int screencaps_ = 0;
  std::optional<std::pair<double, double>> touch_down_;
  std::string hold_prefix_;
  bool hold_armed_ = false;  // the next command waits
  bool holding_ = false;     // a command waits now
  std::condition_variable released_;
  std::function<void(common::Frame&)> overlay_;
};

}  // namespace testkit
