#include "testing/sim_device.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "../fake_tools/sim_link.h"
#include "../fake_tools/sim_wire.h"
#include "testing/fake_tools.h"

namespace testkit {
namespace {

const char* const DEVICE_PROGRAMS[] = {"screencap", "input", "pm", "dumpsys", "am", "monkey", "cmd"};

using sim_wire::put_text;
using sim_wire::read_all;
using sim_wire::write_all;

// A command line is small; a length beyond this is no device program's.
bool get_text(sim_link::Handle h, std::string& s) { return sim_wire::get_text(h, s, 1u << 20); }

// Notes `line`, dropping the oldest past SimulatedDevice::KEPT.
void keep(std::deque<std::string>& lines, std::string line) {
  lines.push_back(std::move(line));
  if (lines.size() > SimulatedDevice::KEPT) lines.pop_front();
}

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) {
    if (!out.empty()) out += ' ';
    out += s;
  }
  return out;
}

bool inside(common::FracRegion r, double x, double y) { return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2; }

std::string raw_rgba(const cv::Mat& bgr) {
  std::string out;
  auto put = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(static_cast<std::uint32_t>(bgr.cols));
  put(static_cast<std::uint32_t>(bgr.rows));
  put(1);
  cv::Mat rgba;
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  out.append(reinterpret_cast<const char*>(rgba.data), rgba.total() * 4);
  return out;
}

}  // namespace

SimulatedDevice::SimulatedDevice(const std::filesystem::path& dir, int width, int height)
    : dir_(dir), width_(width), height_(height) {
  std::filesystem::create_directories(dir_ / "device_bin");
  adb_ = install_fake_tool("fake_adb", dir_, "adb.exe");
  for (const char* prog : DEVICE_PROGRAMS)
    install_fake_tool("sim_device_cmd", dir_ / "device_bin", std::string(prog) + fake_tool_suffix());
  link_ = std::make_unique<sim_link::Server>();
  std::ofstream(dir_ / "sim_socket") << link_->address() << "\n";
  server_ = std::thread([this] { serve(); });
}

SimulatedDevice::~SimulatedDevice() {
  release();
  stopping_ = true;
  link_->wake();
  if (server_.joinable()) server_.join();
}

void SimulatedDevice::serve() {
  while (!stopping_) {
    const sim_link::Handle fd = link_->accept_one();
    if (fd == sim_link::NONE) continue;
    std::uint32_t n = 0;
    std::vector<std::string> argv;
    bool ok = read_all(fd, &n, 4) && n > 0 && n < 256;
    for (std::uint32_t i = 0; ok && i < n; ++i) {
      std::string a;
      ok = get_text(fd, a);
      argv.push_back(std::move(a));
    }
    if (ok) {
      Answer a;
      try {
        a = handle(argv);
      } catch (const std::exception& e) {
        a = {1, "", std::string("sim device: ") + e.what() + "\n"};
      }
      const std::int32_t status = a.status;
      (void)(write_all(fd, &status, 4) && put_text(fd, a.out) && put_text(fd, a.err));
    }
    sim_link::close(fd);
  }
}

SimulatedDevice::Answer SimulatedDevice::handle(const std::vector<std::string>& argv) {
  const std::string& prog = argv[0];
  const std::vector<std::string> args(argv.begin() + 1, argv.end());
  double hang = 0;
  {
    std::unique_lock g(mutex_);
    keep(commands_, joined(argv));
    if (hold_armed_) {
      hold_armed_ = false;
      holding_ = true;
      released_.wait(g, [&] { return !holding_; });
    }
    if (offline_) return {1, "", "error: device offline\n"};
    std::swap(hang, hang_next_);
  }
  if (hang > 0) {
    ++hanging_;
    std::this_thread::sleep_for(std::chrono::duration<double>(hang));
    --hanging_;
  }
  if (prog == "screencap") {
    std::lock_guard g(mutex_);
    ++screencaps_;
    if (screencaps_left_ && (*screencaps_left_)-- <= 0) fail_screencap_ = true;
    if (fail_screencap_) return {1, "", "screencap: capture failed\n"};
    auto it = screens_.find(current_);
    const common::Frame frame =
        it == screens_.end() ? common::Frame(height_, width_, CV_8UC3, cv::Scalar(0, 0, 0)) : paint_locked(it->second);
    if (!args.empty() && args[0] == "-p") {
      std::vector<unsigned char> png;
      cv::imencode(".png", frame, png);
      return {0, std::string(png.begin(), png.end()), ""};
    }
    return {0, raw_rgba(frame), ""};
  }
  if (prog == "input") return input(args);
  std::lock_guard g(mutex_);
  const std::string line = joined(args);
  if (prog == "pm") {
    if (line == "list users") return {0, "Users:\n\tUserInfo{0:机主:c13} running\n", ""};
    if (line.rfind("list packages", 0) == 0) {
      std::string out;
      for (const auto& p : packages_) out += "package:" + p + "\n";
      return {0, out, ""};
    }
    return {0, "", ""};
  }
  if (prog == "dumpsys") {
    const std::string f = focused_.empty() ? "com.android.launcher3" : focused_;
    return {0,
            "  mCurrentFocus=Window{1a2b u0 " + f + "/" + f + ".MainActivity}\n  mFocusedApp=ActivityRecord{3c4d u0 " +
                f + "/.MainActivity t7}\n  mResumedActivity: ActivityRecord{3c4d u0 " + f + "/.MainActivity t7}\n",
            ""};
  }
  if (prog == "monkey") {
    // monkey -p PKG -c CATEGORY 1
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == "-p") focused_ = args[i + 1];
    return {0, "Events injected: 1\n", ""};
  }
  if (prog == "am") {
    if (!args.empty() && args[0] == "force-stop" && args.back() == focused_) focused_.clear();
    if (!args.empty() && args[0] == "start") {
      for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "-n") continue;
        std::string comp = args[i + 1];
        if (!comp.empty() && comp.front() == '\'') comp = comp.substr(1, comp.size() - 2);
        focused_ = comp.substr(0, comp.find('/'));
      }
      return {0, "Starting: Intent { cmp=" + focused_ + " }\n", ""};
    }
    return {0, "", ""};
  }
  if (prog == "cmd") {
    // cmd package resolve-activity --brief ... PKG
    if (args.size() >= 2 && args[1] == "resolve-activity") {
      const std::string pkg = args.back();
      return {0,
              "priority=0 preferredOrder=0 match=0x108000 specificIndex=-1 isDefault=true\n" + pkg + "/" + pkg +
                  ".MainActivity\n",
              ""};
    }
    return {0, "", ""};
  }
  return {127, "", prog + ": not found\n"};
}

SimulatedDevice::Answer SimulatedDevice::input(const std::vector<std::string>& args) {
  auto num = [&](std::size_t i) { return i < args.size() ? std::stod(args[i]) : 0.0; };
  if (args.empty()) return {1, "", "input: no command\n"};
  const std::string& what = args[0];
  std::lock_guard g(mutex_);
  if (what == "tap") {
    tap_at(num(1) / width_, num(2) / height_);
  } else if (what == "swipe") {
    const double dx = num(3) - num(1), dy = num(4) - num(2);
    if (dx * dx + dy * dy < 16)
      tap_at(num(1) / width_, num(2) / height_);
    else
      swipe(num(2), num(4));
  } else if (what == "keyevent") {
    key(static_cast<int>(num(1)));
  } else if (what == "motionevent" && args.size() >= 4) {
    const double x = num(2) / width_, y = num(3) / height_;
    if (args[1] == "DOWN") {
      touch_down_ = {x, y};
    } else if (args[1] == "UP" && touch_down_) {
      const double dx = (x - touch_down_->first) * width_, dy = (y - touch_down_->second) * height_;
      if (dx * dx + dy * dy < 16)
        tap_at(x, y);
      else
        swipe(touch_down_->second, y);
      touch_down_.reset();
    }
  } else {
    return {1, "", "input: unknown command " + what + "\n"};
  }
  return {0, "", ""};
}

void SimulatedDevice::tap_at(double x, double y) {
  for (const Rule& r : rules_) {
    if (r.kind == Rule::Kind::Tap && r.from == current_ && inside(r.region, x, y) && r.holds()) {
      enter_locked(r.to);
      return;
    }
  }
  if (auto it = handlers_.find(current_); it != handlers_.end() && it->second.tapped) it->second.tapped({x, y});
}

void SimulatedDevice::swipe(double y_from, double y_to) {
  const bool up = y_to < y_from;
  for (const Rule& r : rules_) {
    if (r.kind == Rule::Kind::Swipe && r.from == current_ && (!r.upward || *r.upward == up) && r.holds()) {
      enter_locked(r.to);
      return;
    }
  }
}

void SimulatedDevice::key(int code) {
  for (const Rule& r : rules_) {
    if (r.kind == Rule::Kind::Key && r.from == current_ && r.code == code && r.holds()) {
      enter_locked(r.to);
      return;
    }
  }
  if (auto it = handlers_.find(current_); it != handlers_.end() && it->second.keyed) it->second.keyed(code);
}

void SimulatedDevice::enter_locked(const std::string& name) {
  current_ = name;
  if (!hold_prefix_.empty() && name.rfind(hold_prefix_, 0) == 0) {
    hold_prefix_.clear();
    hold_armed_ = true;
  }
  keep(history_, name);
  for (const auto& hook : enter_hooks_) hook(name);
}

SimulatedDevice& SimulatedDevice::on_enter(std::function<void(const std::string&)> hook) {
  std::lock_guard g(mutex_);
  enter_hooks_.push_back(std::move(hook));
  return *this;
}

common::Frame SimulatedDevice::paint_locked(const SimScreen& s) const {
  common::Frame f = blank(width_, height_, s.background);
  if (s.paint) s.paint(f);
  if (overlay_) overlay_(f);
  for (const SimLabel& l : s.labels) text(f, l.text, l.pos, l.height_px, l.color);
  return f;
}

void SimulatedDevice::overlay(std::function<void(common::Frame&)> paint) {
  std::lock_guard g(mutex_);
  overlay_ = std::move(paint);
}

SimulatedDevice& SimulatedDevice::screen(SimScreen s) {
  std::lock_guard g(mutex_);
  screens_[s.name] = std::move(s);
  return *this;
}

SimulatedDevice& SimulatedDevice::on_input(const std::string& screen, std::function<void(common::FracPoint)> tapped,
                                           std::function<void(int code)> keyed) {
  std::lock_guard g(mutex_);
  handlers_[screen] = Handlers{std::move(tapped), std::move(keyed)};
  return *this;
}

SimulatedDevice& SimulatedDevice::on_tap(const std::string& from, common::FracRegion region, const std::string& to,
                                         When when) {
  std::lock_guard g(mutex_);
  rules_.push_back({Rule::Kind::Tap, from, to, region, 0, std::nullopt, std::move(when)});
  return *this;
}

SimulatedDevice& SimulatedDevice::on_key(const std::string& from, int code, const std::string& to, When when) {
  std::lock_guard g(mutex_);
  rules_.push_back({Rule::Kind::Key, from, to, {}, code, std::nullopt, std::move(when)});
  return *this;
}

SimulatedDevice& SimulatedDevice::on_swipe(const std::string& from, const std::string& to, std::optional<bool> upward,
                                           When when) {
  std::lock_guard g(mutex_);
  rules_.push_back({Rule::Kind::Swipe, from, to, {}, 0, upward, std::move(when)});
  return *this;
}

void SimulatedDevice::load(const ScreenScript& script, int label_px, int shade) {
  for (const Screen& s : script.screens()) {
    SimScreen sim;
    sim.name = s.name;
    // A plain dark background of its own per screen, as the game's pages have:
    // the script's stripes, made for its settling waits, would cross the labels.
    const std::size_t h = std::hash<std::string>{}(s.name);
    sim.background = Color(30 + h % 25 + shade % 16, 24 + (h / 25) % 25, 18 + (h / 625) % 25);
    if (s.replace_background) {
      const common::Frame base = script.frame_of(s.name);
      sim.paint = [base](common::Frame& f) { base.copyTo(f); };
    } else {
      sim.paint = s.paint;
    }
    const common::OcrLines& lines = s.lines.empty() && !s.reads.empty() ? s.reads.back() : s.lines;
    for (const auto& l : lines) sim.labels.push_back({l.text, {l.x, l.y}, label_px});
    screen(std::move(sim));
  }
  // Android key codes of the key names the channel sends.
  const std::map<std::string, int> codes = {{"esc", 4}, {"back", 4}, {"home", 3}, {"enter", 66}};
  std::vector<ScreenScript::Rule> any_taps;
  for (const auto& r : script.rules()) {
    using K = ScreenScript::Rule::Kind;
    if (r.kind == K::Tap) on_tap(r.from, r.region, r.to);
    if (r.kind == K::AnyTap) any_taps.push_back(r);
    if (r.kind == K::Key && codes.count(r.key)) on_key(r.from, codes.at(r.key), r.to);
    if (r.kind == K::Swipe) on_swipe(r.from, r.to, r.upward);
  }
  // A tap no region takes: after every region rule, as the script orders them.
  for (const auto& r : any_taps) on_tap(r.from, {0, 0, 1, 1}, r.to);
  start(script.current());
}

void SimulatedDevice::start(const std::string& name) {
  std::lock_guard g(mutex_);
  enter_locked(name);
}

std::string SimulatedDevice::current() const {
  std::lock_guard g(mutex_);
  return current_;
}

std::vector<std::string> SimulatedDevice::history() const {
  std::lock_guard g(mutex_);
  return {history_.begin(), history_.end()};
}

common::Frame SimulatedDevice::frame_of(const std::string& name) const {
  std::lock_guard g(mutex_);
  auto it = screens_.find(name);
  if (it == screens_.end()) throw std::invalid_argument("sim device: no screen " + name);
  return paint_locked(it->second);
}

void SimulatedDevice::install(const std::string& package) {
  std::lock_guard g(mutex_);
  packages_.push_back(package);
}

void SimulatedDevice::set_focus(const std::string& package) {
  std::lock_guard g(mutex_);
  focused_ = package;
}

std::string SimulatedDevice::focused() const {
  std::lock_guard g(mutex_);
  return focused_;
}

void SimulatedDevice::fail_screencap(bool on) {
  std::lock_guard g(mutex_);
  fail_screencap_ = on;
}

void SimulatedDevice::set_offline(bool on) {
  std::lock_guard g(mutex_);
  // Coming back is an emulator restart: no touch survives it.
  if (offline_ && !on) touch_down_.reset();
  offline_ = on;
}

void SimulatedDevice::hang_next(double seconds) {
  std::lock_guard g(mutex_);
  hang_next_ = seconds;
}

bool SimulatedDevice::finger_down() const {
  std::lock_guard g(mutex_);
  return touch_down_.has_value();
}

void SimulatedDevice::touch(const std::string& phase, common::FracPoint p) {
  const std::string x = std::to_string(std::lround(std::clamp(p.x, 0.0, 1.0) * (width_ - 1)));
  const std::string y = std::to_string(std::lround(std::clamp(p.y, 0.0, 1.0) * (height_ - 1)));
  {
    std::lock_guard g(mutex_);
    keep(commands_, "window " + phase + " " + x + " " + y);
  }
  input({"motionevent", phase, x, y});
}

void SimulatedDevice::hold_after_entering(const std::string& prefix) {
  std::lock_guard g(mutex_);
  hold_prefix_ = prefix;
}

bool SimulatedDevice::held() const {
  std::lock_guard g(mutex_);
  return holding_;
}

void SimulatedDevice::release() {
  {
    std::lock_guard g(mutex_);
    hold_prefix_.clear();
    hold_armed_ = false;
    holding_ = false;
  }
  released_.notify_all();
}

void SimulatedDevice::press_key(int code) {
  {
    std::lock_guard g(mutex_);
    keep(commands_, "window key " + std::to_string(code));
  }
  input({"keyevent", std::to_string(code)});
}

void SimulatedDevice::fail_screencap_after(int n) {
  std::lock_guard g(mutex_);
  screencaps_left_ = n;
}

std::vector<std::string> SimulatedDevice::commands() const {
  std::lock_guard g(mutex_);
  return {commands_.begin(), commands_.end()};
}

int SimulatedDevice::screencaps() const {
  std::lock_guard g(mutex_);
  return screencaps_;
}

}  // namespace testkit
