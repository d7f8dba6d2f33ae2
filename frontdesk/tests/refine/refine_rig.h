#pragma once
// The refine run over a playing refine screen: a background channel whose
// frames the game draws and whose taps the game takes, the real recognition
// and OCR, and the fake clock so every wait passes in no real time.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "emu_link/background_extras.h"
#include "familiar_reforge/db_tess_engine.h"
#include "familiar_reforge/ocr.h"
#include "refine/refine_run.h"
#include "testing/fake_clock.h"
#include "testing/refine_game.h"
#include "testing/refine_screens.h"
#include "testing/wait.h"

#include <opencv2/imgproc.hpp>

namespace refinetest {

using frontdesk::refine::Json;
using testkit::refine::RefineGame;

inline std::optional<std::string> ocr_missing() {
  if (!std::filesystem::exists(familiar_reforge::default_model_path())) return "no OCR detection model";
  if (!familiar_reforge::get_ocr()) return "no OCR engine: " + familiar_reforge::ocr_error().value_or("");
  return std::nullopt;
}

class GameChannel : public common::InputChannel, public emu_link::BackgroundExtras {
 public:
  GameChannel(RefineGame& game, bool ipc) : InputChannel(77, {}), game_(game), ipc_(ipc) {}
  std::optional<common::Rect> rect() override { return common::Rect{0, 0, 540, 960}; }
  std::optional<common::Frame> grab() override {
    grabs.fetch_add(1);
    // Holds the run mid-way (real time) once the game showed `pause_at` rolls.
    if (pause_at > 0 && game_.rolls_shown() >= pause_at) {
      paused.store(true);
      testkit::wait_until([this] { return released.load(); });
    }
    if (fail_grabs.load()) return std::nullopt;
    if (stand_in)
      if (auto other = stand_in()) return other;
    common::Frame f = game_.frame();
    if (cover_row >= 0) cover(f, cover_row);
    return f;
  }
  bool click(common::FracPoint p) override {
    taps.fetch_add(1);
    game_.tap(p);
    last_ipc_.store(false);
    return true;
  }
  bool key(const std::string&) override { return true; }
  bool swipe(common::FracPoint, common::FracPoint, double, int) override { return true; }
  bool swipe_path(const std::vector<common::FracPoint>&, double) override { return true; }
  void close() override { closed.fetch_add(1); }
  std::optional<common::Frame> grab_fast(std::optional<int>) override { return grab(); }
  std::optional<common::Frame> grab_raw() override { return grab(); }
  bool click_fast(common::FracPoint p, std::optional<double>) override {
    taps.fetch_add(1);
    {
      std::lock_guard<std::mutex> lock(tap_lock);
      tap_log.emplace_back(p, common::monotonic());
    }
    game_.tap(p);
    last_ipc_.store(ipc_ && !disabled_.load());
    return true;
  }
  emu_link::GuardedTap click_guarded(common::FracPoint p, const emu_link::GuardedTapOptions&) override {
    click_fast(p, std::nullopt);
    return emu_link::GuardedTap::clicked;
  }
  void confirm_ipc_touch() override {}
  void disable_ipc_touch() override { disabled_.store(true); }
  bool ipc_touch_verified() const override { return false; }
  bool ipc_touch_failed() const override { return disabled_.load(); }
  bool last_click_was_ipc() const override { return last_ipc_.load(); }
  emu_link::InstancePtr instance() const override { return nullptr; }

  std::atomic<int> grabs{0}, taps{0}, closed{0};
  // Each background tap: where, and when on the fake clock.
  std::mutex tap_lock;
  std::vector<std::pair<common::FracPoint, double>> tap_log;
  std::atomic<bool> fail_grabs{false};
  std::atomic<int> pause_at{0};
  std::atomic<bool> paused{false}, released{false};
  // A row hidden under a floating banner on every frame (-1: none).
  std::atomic<int> cover_row{-1};
  // A frame served in place of the game's while it answers one; set before the run.
  std::function<std::optional<common::Frame>()> stand_in;

 private:
  RefineGame& game_;
  static void cover(common::Frame& f, int row) {
    const double y = testkit::refine::row_centre(testkit::refine::Screen{}, row);
    cv::rectangle(f, cv::Point(0, static_cast<int>((y - 0.03) * f.rows)),
                  cv::Point(f.cols - 1, static_cast<int>((y + 0.03) * f.rows)), cv::Scalar(20, 20, 20), cv::FILLED);
  }

  bool ipc_;
  std::atomic<bool> disabled_{false}, last_ipc_{false};
};

// The full-orange caps of the six rows and a pet whose first row is blue,
// 0.30 below purple.
inline std::vector<double> FULL() { return {19.16, 26.83, 19.16, 26.83, 19.16, 26.83}; }
inline std::vector<double> PET() { return {9.28, 12.10, 7.40, 10.50, 3.90, 9.70}; }

inline std::vector<std::optional<double>> roll(std::optional<double> first, double rest = -0.02) {
  std::vector<std::optional<double>> r(6, rest);
  r[0] = first;
  return r;
}

struct Rig {
  testkit::ScopedFakeClock clock;
  RefineGame game;
  std::shared_ptr<GameChannel> channel = std::make_shared<GameChannel>(game, true);
  mutable std::mutex m;
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, std::string>> boxes;
  std::vector<std::function<void()>> posted;
  std::unique_ptr<frontdesk::refine::RefineRun> run;
  // Sees each log line as the run writes it (on the run's thread).
  std::function<void(const std::string&)> on_line;

  explicit Rig(std::optional<long long> stones = 40) : game(FULL(), PET(), stones) {
    frontdesk::refine::RunHost h;
    h.log = [this](const std::string& l) {
      {
        std::lock_guard<std::mutex> lock(m);
        lines.push_back(l);
      }
      if (on_line) on_line(l);
    };
    h.post = [this](std::function<void()> fn) {
      std::lock_guard<std::mutex> lock(m);
      posted.push_back(std::move(fn));
    };
    h.message = [this](const std::string& t, const std::string& text, bool) {
      std::lock_guard<std::mutex> lock(m);
      boxes.emplace_back(t, text);
    };
    h.ocr_ready = [] { return true; };
    frontdesk::refine::ToolSources src;
    src.saved_title = [] { return std::string("MuMu-1"); };
    src.background = [] { return true; };
    src.log = h.log;
    frontdesk::refine::ToolPlatform p;
    p.hwnd_for_title = [](const std::string& t) -> std::optional<common::Hwnd> {
      return t == "MuMu-1" ? std::optional<common::Hwnd>(77) : std::nullopt;
    };
    p.open_channel = [this](common::Hwnd, common::LogFn) -> std::shared_ptr<common::InputChannel> { return channel; };
    p.offset_point = [](common::FracPoint pt, common::FracPoint) { return pt; };
    run = std::make_unique<frontdesk::refine::RefineRun>(std::move(h), std::move(src), std::move(p));
  }
  ~Rig() {
    if (run) {
      run->stop_familiar_reforge();
      run->join(60);
    }
  }
  static Json params(int max_rolls = 0, std::string tier = "purple") {
    return Json{{"pet_mode", "单洗"},         {"pet_picks", {0}},   {"pet_target_tier", tier}, {"pet_delay", 0.6},
                {"pet_max_rolls", max_rolls}, {"background", true}, {"_from_ui", true}};
  }
  // Starts, waits for the worker (real seconds: the OCR is real) and runs
  // what it handed to the UI thread.
  bool run_to_end(const Json& p, double seconds = 240) {
    if (!run->start_familiar_reforge(p)) return false;
    const bool ended = run->join(seconds);
    drain();
    return ended;
  }
  void drain() {
    std::vector<std::function<void()>> fns;
    {
      std::lock_guard<std::mutex> lock(m);
      fns.swap(posted);
    }
    for (auto& f : fns) f();
  }
  bool logged(const std::string& part) const {
    std::lock_guard<std::mutex> lock(m);
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  int count(const std::string& part) const {
    std::lock_guard<std::mutex> lock(m);
    int n = 0;
    for (const auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
  }
  std::string trail() const {
    std::lock_guard<std::mutex> lock(m);
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
};

}  // namespace refinetest
