// The cost of a hosting day, end to end.
//  - BM_AccountTurnBreakdown: one account's status scan through the session,
//    the real background channel, the fake adb, the simulated device and our
//    OCR, split into captures, OCR, taps and keys, and the session's own
//    work, beside the waits it asked for (run on the fake clock) and the
//    process's processor time.
//  - BM_ProgramStart: program_main to the main window's first paint.
//  - BM_HostingIdle: the program as main() builds it hosting simulated
//    windows whose accounts all wait (standby), on the real clock and the
//    real timers: processor time over a stretch of real time.
// Processor time is the process's own (CLOCK_PROCESS_CPUTIME_ID), which a
// loaded machine distorts far less than wall time; the load average at the
// start of each run is a counter of its own.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "hosting/page_coordinator.h"
#include "common/clock.h"
#include "emu_link/detail/test_seams.h"
#include "emu_link/emu_channel.h"
#include "emu_link/instances.h"
#include "emu_link/module_state.h"
#include "familiar_reforge/db_tess_engine.h"
#include "familiar_reforge/detail/ocr_pool.h"
#include "familiar_reforge/ocr.h"
#include "hosting/hosting_controller.h"
#include "hosting/hosting_tables.h"
#include "hosting/session_link.h"
#include "hosting/windows_entries.h"
#include "hosting_page/account_table.h"
#include "hosting_page/hosting_window.h"
#include "humanize/human_channel.h"
#include "mining/mining_worker.h"
#include "mining_world.h"
#include "process_figures.h"
#include "program/program.h"
#include "scan_world.h"
#include "shell/main_window.h"
#include "sim_world.h"
#include "testing/fake_clock.h"
#include "testing/role_screens.h"
#include "testing/scoped_env.h"
#include "testing/sim_device.h"
#include "testing/temp_dir.h"

namespace {

namespace fr = familiar_reforge;
using Clock = std::chrono::steady_clock;

using benchfig::children_cpu_seconds;
using benchfig::cpu_seconds;
using benchfig::load_average;
using benchfig::rss_kb;
using benchfig::thread_count;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// ---- one account's turn, broken down ----------------------------------------

struct Tally {
  std::atomic<long long> ns{0};
  std::atomic<int> calls{0};
  void reset() {
    ns = 0;
    calls = 0;
  }
  double ms() const { return static_cast<double>(ns.load()) / 1e6; }
};

Tally capture_tally, input_tally, swipe_tally, ocr_tally;

// Times the outermost of nested calls only (a grab may grab through another).
thread_local int timing_depth = 0;

template <class F>
auto timed(Tally& t, F f) {
  if (timing_depth > 0) return f();
  ++timing_depth;
  const auto t0 = Clock::now();
  auto out = f();
  t.ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
  ++t.calls;
  --timing_depth;
  return out;
}

class TimedEngine : public fr::OcrEngine {
 public:
  explicit TimedEngine(std::unique_ptr<fr::OcrEngine> inner) : inner_(std::move(inner)) {}
  std::vector<fr::OcrItem> detect_and_read(const cv::Mat& patch) override {
    const auto t0 = Clock::now();
    auto out = timed(ocr_tally, [&] { return inner_->detect_and_read(patch); });
    if (std::getenv("VEXO_BENCH_TRACE")) {
      // Where the engine spent it: detection (on the share of the frame that
      // changed since a read of the same screen) and the lines' reading.
      std::string parts;
      if (const auto* db = dynamic_cast<const fr::DbTessEngine*>(inner_.get())) {
        const fr::EngineTiming t = db->last_timing();
        char buf[128];
        std::snprintf(buf, sizeof buf, " (detect %.0f ms on %.0f %%, read %d lines %.0f ms, %d kept)", t.detect_ms,
                      t.detected_share * 100, t.lines, t.read_ms, t.reused_lines);
        parts = buf;
      }
      std::fprintf(stderr, "read %dx%d: %zu lines, %.0f ms%s%s%s\n", patch.cols, patch.rows, out.size(), ms_since(t0),
                   parts.c_str(), out.empty() ? "" : ", first ", out.empty() ? "" : out.front().text.c_str());
    }
    return out;
  }
  std::vector<fr::RecItem> read_line(const cv::Mat& patch) override {
    return timed(ocr_tally, [&] { return inner_->read_line(patch); });
  }

 private:
  std::unique_ptr<fr::OcrEngine> inner_;
};

// The real background channel, its captures and input timed.
class TimedLink : public emu_link::EmuLink {
 public:
  using EmuLink::EmuLink;
  std::optional<common::Frame> grab() override {
    return timed(capture_tally, [&] { return EmuLink::grab(); });
  }
  std::optional<common::Frame> grab_fast(std::optional<int> max_width) override {
    return timed(capture_tally, [&] { return EmuLink::grab_fast(max_width); });
  }
  std::optional<common::Frame> grab_raw() override {
    return timed(capture_tally, [&] { return EmuLink::grab_raw(); });
  }
  bool click(common::FracPoint p) override {
    return timed(input_tally, [&] { return EmuLink::click(p); });
  }
  bool click_fast(common::FracPoint p, std::optional<double> hold) override {
    return timed(input_tally, [&] { return EmuLink::click_fast(p, hold); });
  }
  bool key(const std::string& name) override {
    return timed(input_tally, [&] { return EmuLink::key(name); });
  }
  bool swipe(common::FracPoint a, common::FracPoint b, double duration, int steps) override {
    return timed(swipe_tally, [&] { return EmuLink::swipe(a, b, duration, steps); });
  }
  bool swipe_path(const std::vector<common::FracPoint>& path, double duration) override {
    return timed(swipe_tally, [&] { return EmuLink::swipe_path(path, duration); });
  }
};

// One round of the account's gathering worker on the session's channel, as
// the hosting run's mining mode drives it.
common::TaskResult gathering_round(const std::shared_ptr<TimedLink>& link, common::Hwnd hwnd) {
  auto human = std::make_shared<humanize::HumanChannel>(link, [](double) { return true; });
  mining::MiningWorker worker(mining::WindowRecord{"MuMu-1", 540, 960, hwnd}, mining::DEFAULTS(),
                              mining::MiningRoot{[](const std::string&) {}, [] {}}, nullptr, "", human);
  worker.step(true);
  const mining::WorkerView v = worker.view();
  if (v.stats.launched < 1) return {false, "采矿：没有派出队伍：" + v.stats.state};
  return {true, "采矿：派出 " + std::to_string(v.stats.launched) + " 队"};
}

// The explore page reached by the home's bottom tab, its claim and the
// idle-income dialog, which hands the page back once claimed.
void describe_explore(testkit::ScreenScript& script) {
  script.screen("explore", {{"探险", 0.2, 0.05}, {"第12章 冰原", 0.5, 0.3}, {"领取", 0.864, 0.677}});
  script.on_tap("home", {0.07, 0.93, 0.14, 0.98}, "explore");
  script.on_tap("explore", {0.8, 0.65, 0.93, 0.71}, "idle_reward");
  script.on_key("explore", "esc", "home");
  script.screen("idle_reward", {{"挂机收益", 0.5, 0.3}, {"累计时长 08:00:00", 0.5, 0.45}, {"领取", 0.5, 0.72}});
  script.on_tap("idle_reward", {0.4, 0.69, 0.6, 0.75}, "explore");
  // The world map shows the lord's avatar as the town does.
  for (const char* map : {"map", "map2", "map3"}) script.on_tap(map, {0.04, 0.0, 0.09, 0.06}, "profile");
}

testkit::RoleScreens& turn_roles() {
  static testkit::RoleScreens roles(
      {{"冰雪领主小明", "12345678", "12,345,000"}, {"极地猎手阿强", "87654321", "8,765,400"}});
  return roles;
}

autopilot::RoleTarget role_target(const testkit::SimRole& r) {
  autopilot::RoleTarget t;
  t.name = r.name;
  t.kingdom = "1234";
  t.power = r.power;
  t.account = r.account;
  return t;
}

constexpr const char* STEP_NAMES[] = {"scan", "explore", "gathering", "switch"};

// One account's turn: the status scan alone (range 0), or a full turn
// (range 1): the scan, the explore claim, a gathering round and the switch
// to the window's other character. The second range runs the engine's
// networks on 0: OpenCV's DNN (before ONNX Runtime), 1: ONNX Runtime.
void BM_AccountTurnBreakdown(benchmark::State& state) {
  const bool full = state.range(0) == 1;
  const fr::NetRuntime runtime = state.range(1) == 0 ? fr::NetRuntime::OpenCv : fr::NetRuntime::OnnxRuntime;
  state.SetLabel(std::string(full ? "scan, explore, gathering, switch" : "status scan") +
                 (state.range(1) == 0 ? ", OpenCV" : ", ONNX Runtime"));
  state.counters["load"] = load_average();
  if (!fr::get_ocr()) {
    state.SkipWithError("no OCR engine (run tools/setup.d/ocr-model)");
    return;
  }
  double wall_ms = 0, cpu_ms = 0, child_cpu_ms = 0, waits_s = 0, capture_ms = 0, input_ms = 0, ocr_ms = 0;
  double grab_ms = 0, raw_ms = 0, paint_ms = 0, tap_apart_ms = 0;
  double swipe_ms = 0;
  int captures = 0, inputs = 0, swipes = 0, reads = 0;
  double step_ms[std::size(STEP_NAMES)] = {};
  for (auto _ : state) {
    state.PauseTiming();
    testkit::TempDir tmp;
    testkit::ScopedFakeClock clock;
    emu_link::detail::reset_module_state();
    auto device = std::make_unique<testkit::SimulatedDevice>(tmp.path() / "emu");
    {
      testkit::ScreenScript script;
      e2e::describe_scan(script);
      if (full) {
        describe_explore(script);
        e2e::describe_mining_map(script);
      }
      device->load(script, 20);
    }
    if (full) {
      turn_roles().set_current(0);
      turn_roles().install(*device);
      device->start("welcome");
    }
    fr::detail::reset_ocr_pool(
        [runtime](int t) { return std::make_unique<TimedEngine>(fr::make_default_engine_on(t, runtime)); });
    constexpr common::Hwnd hwnd = 4445;
    e2e::attach_device(*device, tmp.path(), hwnd);
    auto link = std::make_shared<TimedLink>(
        hwnd, [](const std::string&) {},
        [](common::Hwnd) {
          return std::optional<common::Rect>({0, 0, 540, 960});
        });
    autopilot::SessionArgs a;
    a.hwnd = hwnd;
    a.channel = link;
    a.log = [](const std::string& l) {
      if (std::getenv("VEXO_BENCH_TRACE")) std::fprintf(stderr, "%s\n", l.c_str());
    };
    e2e::ScanSession session(std::move(a));
    capture_tally.reset();
    input_tally.reset();
    swipe_tally.reset();
    ocr_tally.reset();
    const double slept0 = clock->slept();
    const double cpu0 = cpu_seconds();
    const double child0 = children_cpu_seconds();
    state.ResumeTiming();

    const auto t0 = Clock::now();
    common::TaskResult r = session._scan_account();
    step_ms[0] += ms_since(t0);
    if (full) {
      const std::function<common::TaskResult()> steps[] = {
          [&] { return session.claim_explore(); }, [&] { return gathering_round(link, hwnd); },
          [&] { return session.switch_role(role_target(turn_roles().roles()[1])); }};
      for (std::size_t i = 0; i < std::size(steps) && r.ok; ++i) {
        const auto s0 = Clock::now();
        r = steps[i]();
        step_ms[i + 1] += ms_since(s0);
        if (!r.ok) r.message = std::string(STEP_NAMES[i + 1]) + ": " + r.message;
      }
    }
    const double scan = ms_since(t0);

    state.PauseTiming();
    cpu_ms += (cpu_seconds() - cpu0) * 1e3;
    child_cpu_ms += (children_cpu_seconds() - child0) * 1e3;
    waits_s += clock->slept() - slept0;
    if (!r.ok) {
      state.SkipWithError(r.message.c_str());
      link->close();
      emu_link::detail::reset_module_state();
      break;
    }
    wall_ms += scan;
    capture_ms += capture_tally.ms();
    input_ms += input_tally.ms();
    swipe_ms += swipe_tally.ms();
    swipes += swipe_tally.calls.load();
    ocr_ms += ocr_tally.ms();
    captures += capture_tally.calls.load();
    inputs += input_tally.calls.load();
    reads += ocr_tally.calls.load();
    // The simulated device's encoded capture against the raw one, apart.
    constexpr int kGrabs = 5;
    auto g0 = Clock::now();
    for (int i = 0; i < kGrabs; ++i) benchmark::DoNotOptimize(link->EmuLink::grab());
    grab_ms += ms_since(g0) / kGrabs;
    g0 = Clock::now();
    for (int i = 0; i < kGrabs; ++i) benchmark::DoNotOptimize(link->EmuLink::grab_raw());
    raw_ms += ms_since(g0) / kGrabs;
    // The simulated device's own drawing of a screen, which a real one does not pay.
    g0 = Clock::now();
    for (int i = 0; i < kGrabs; ++i) benchmark::DoNotOptimize(device->frame_of("home"));
    paint_ms += ms_since(g0) / kGrabs;
    g0 = Clock::now();
    for (int i = 0; i < kGrabs; ++i) benchmark::DoNotOptimize(link->EmuLink::click({0.99, 0.99}));
    tap_apart_ms += ms_since(g0) / kGrabs;
    link->close();
    emu_link::detail::reset_module_state();
    state.ResumeTiming();
  }
  fr::detail::reset_ocr_pool(nullptr);
  if (state.error_occurred()) return;
  const double n = static_cast<double>(state.iterations());
  for (std::size_t i = 0; i < (full ? std::size(STEP_NAMES) : 1); ++i)
    state.counters[std::string(STEP_NAMES[i]) + "_ms"] = step_ms[i] / n;
  const double own_ms = wall_ms - capture_ms - input_ms - swipe_ms - ocr_ms;
  state.counters["turn_ms"] = wall_ms / n;
  state.counters["cpu_ms"] = cpu_ms / n;
  state.counters["child_cpu_ms"] = child_cpu_ms / n;
  state.counters["captures"] = captures / n;
  state.counters["capture_ms"] = capture_ms / n;
  state.counters["taps_keys"] = inputs / n;
  state.counters["tap_ms"] = input_ms / n;
  state.counters["swipes"] = swipes / n;
  state.counters["swipe_ms"] = swipe_ms / n;
  state.counters["ocr_calls"] = reads / n;
  state.counters["ocr_ms"] = ocr_ms / n;
  state.counters["own_ms"] = own_ms / n;
  // What the session asked to wait (settle times, polls), run on the fake clock.
  state.counters["waits_ms"] = waits_s * 1e3 / n;
  // The goal: the session's own work and OCR together at most the captures.
  state.counters["x_capture"] = capture_ms > 0 ? (own_ms + ocr_ms) / capture_ms : 0.0;
  state.counters["grab_ms"] = grab_ms / n;
  state.counters["grab_raw_ms"] = raw_ms / n;
  state.counters["device_paint_ms"] = paint_ms / n;
  state.counters["tap_apart_ms"] = tap_apart_ms / n;
}
BENCHMARK(BM_AccountTurnBreakdown)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- the program: start and idle -------------------------------------------

// Notes the first paint of the window it watches.
class FirstPaint : public QObject {
 public:
  FirstPaint(QObject* parent, std::function<void()> on_paint) : QObject(parent), on_paint_(std::move(on_paint)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (on_paint_ && (event->type() == QEvent::Paint || event->type() == QEvent::Expose)) {
      auto fn = std::move(on_paint_);
      on_paint_ = nullptr;
      fn();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> on_paint_;
};

// The program through program_main on a simulated desktop of `windows`
// emulator windows, its settings file in a fresh folder. `body` runs in its
// event loop once the main window is built; the program ends when the main
// window is closed.
struct ProgramRun {
  testkit::TempDir tmp;
  testkit::ScopedEnv env{"LOCALAPPDATA", (tmp.path() / "local").string()};
  std::unique_ptr<devsim::SimWorld> world;

  explicit ProgramRun(int windows, const nlohmann::ordered_json& settings) {
    world = std::make_unique<devsim::SimWorld>(tmp.path() / "devices", windows);
    tmp.write("program/settings.json", settings.dump(2));
  }

  int run(const std::function<void(frontdesk::shell::MainWindow&)>& on_window) {
    frontdesk::ProgramSetup setup;
    setup.program_folder = tmp.path() / "program";
    setup.window_options = [](frontdesk::shell::MainWindowOptions& o) {
      o.screen_size = [] { return std::optional<QSize>(QSize(1920, 1080)); };
    };
    setup.on_window = on_window;
    static char name[] = "vexo_bench";
    static char platform[] = "-platform";
    static char offscreen[] = "offscreen";
    char* argv[] = {name, platform, offscreen, nullptr};
    // QT_QPA_PLATFORM chooses another (xcb under Xvfb for a real window system).
    const bool chosen = std::getenv("QT_QPA_PLATFORM") && *std::getenv("QT_QPA_PLATFORM");
    return frontdesk::program_main(chosen ? 1 : 3, argv, setup);
  }
};

nlohmann::ordered_json scan_only_settings(int windows) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (int i = 0; i < windows; ++i) list.push_back("MuMu模拟器12-" + std::to_string(i + 1));
  // Only the account scans: the simulated game draws no task's screens.
  nlohmann::ordered_json switches = nlohmann::ordered_json::object();
  for (const auto& row : frontdesk::hosting::SWITCHES) switches[std::string(row.key)] = false;
  return {
      {"hosting_windows", list},
      {"hosting_presets", nlohmann::ordered_json::array({{{"id", "s"}, {"name", "只扫描"}, {"switches", switches}}})},
      {"hosting_active_preset", "s"}};
}

// The first start in a process is the user's cold start (fonts, Qt's
// plug-ins, the OCR model not read yet); run it alone to see that figure:
// --benchmark_filter=BM_ProgramStart.
void BM_ProgramStart(benchmark::State& state) {
  state.counters["load"] = load_average();
  double first_ms = -1, total_ms = 0, total_cpu_ms = 0, built_ms = 0;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ProgramRun program(1, nlohmann::ordered_json::object());
    state.ResumeTiming();
    const auto t0 = Clock::now();
    const double cpu0 = cpu_seconds();
    double shown_ms = -1, shown_cpu_ms = 0, built = -1;
    const int code = program.run([&](frontdesk::shell::MainWindow& w) {
      built = ms_since(t0);
      w.installEventFilter(new FirstPaint(&w, [&, win = &w] {
        if (std::getenv("VEXO_BENCH_TRACE"))
          std::fprintf(stderr, "first paint: visible %d, %dx%d, opacity %.2f\n", win->isVisible(), win->width(),
                       win->height(), win->windowOpacity());
        shown_ms = ms_since(t0);
        shown_cpu_ms = (cpu_seconds() - cpu0) * 1e3;
        QTimer::singleShot(0, win, [win] { win->close(); });
      }));
      // A window never painted still ends the run, without a figure.
      QTimer::singleShot(20'000, &w, [win = &w] { win->close(); });
    });
    state.PauseTiming();
    if (code != 0 || shown_ms < 0) {
      state.SkipWithError("the main window was never painted");
      return;
    }
    if (first_ms < 0) first_ms = shown_ms;
    built_ms += built;
    total_ms += shown_ms;
    total_cpu_ms += shown_cpu_ms;
    ++runs;
    state.ResumeTiming();
  }
  state.counters["first_shown_ms"] = first_ms;
  state.counters["shown_ms"] = total_ms / runs;
  state.counters["shown_cpu_ms"] = total_cpu_ms / runs;
  // program_main to the main window built, before its first event loop turn.
  state.counters["built_ms"] = built_ms / runs;
}
BENCHMARK(BM_ProgramStart)->Unit(benchmark::kMillisecond)->Iterations(3);

// The host log's lines, oldest first.
std::vector<std::string> host_lines(frontdesk::hosting::HostingWindow& h) {
  return h.controller().host_logs->snapshot(std::nullopt).second.value_or(std::vector<std::string>{});
}

std::string last_line(const std::vector<std::string>& lines) { return lines.empty() ? "（无）" : lines.back(); }

// Every account's next task an hour off (`until`): its retries, the
// periodic alliance help and the gift and pet-skill times, so a long stretch
// of standby stays one.
void push_tasks_off(frontdesk::hosting::HostingWindow& h, double until) {
  for (const auto& e : h.controller()._live_engines()) {
    std::lock_guard guard(e->kernel().lock());
    for (const auto& hosted : h.coordinator().engine_parts(*e).identities.hosted_entries()) {
      const std::shared_ptr<rota_engine::AccountContext> c = e->kernel().stored_context(hosted.entry);
      if (!c) continue;
      for (auto& [mode, at] : c->_retry_at) at = std::max(at, until);
      c->_last_run["alliance_help"] = until;
      if (c->_gift_next) c->_gift_next = std::max(c->_gift_next, until);
      if (c->host_daily_progress.is_object())
        for (const char* k : {"petskill_next", "stamina_wait_until", "snow_deadline", "pet_deadline"})
          if (c->host_daily_progress.contains(k) && c->host_daily_progress[k].is_number())
            c->host_daily_progress[k] = std::max(c->host_daily_progress[k].get<double>(), until);
    }
  }
}

double one_window_turn_cpu_s = 0;
double one_window_turn_wall_s = 0;

// Hosting on through the program, one scan an account, then every account
// waiting for its next alarm: the processor time and wall time of the turns
// (from the switch to the last standby), then the program's processor time
// over a stretch of real time (goal: under 1 % of a core) and its memory.
// The program hosts at most four windows; with more the bench raises its
// limit and hands it the windows as the window choice does.
void BM_HostingIdle(benchmark::State& state) {
  const int windows = static_cast<int>(state.range(0));
  const double measure_s = static_cast<double>(state.range(1));
  // A long stretch: the accounts' next tasks are moved an hour off first, so
  // they all keep waiting, and memory is sampled every ten seconds.
  const bool far_off = state.range(2) != 0;
  // Scans run at once, each a few seconds of OCR a window on a loaded machine.
  const double standby_wait_s = 300.0 + 60.0 * windows;
  state.counters["load"] = load_average();
  if (!fr::get_ocr()) {
    state.SkipWithError("no OCR engine (run tools/setup.d/ocr-model)");
    return;
  }
  double core_share = -1, rss_start = 0, rss_end = 0, rss_before = 0, reach_s = 0, threads_before = 0,
         threads_standby = 0, threads_busy = 0, turn_cpu_s = 0, renders = 0, clock_renders = 0, rss_min = 0,
         rss_max = 0, woke = 0;
  std::string failure;
  for (auto _ : state) {
    ProgramRun program(windows, scan_only_settings(windows));
    const auto started = Clock::now();
    const int code = program.run([&](frontdesk::shell::MainWindow& w) {
      QTimer::singleShot(300, &w, [&, win = &w] {
        auto* card = win->findChild<QWidget*>("tool__open_hosting_window");
        if (!card) {
          failure = "no automation window card";
          win->close();
          return;
        }
        QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        frontdesk::hosting::HostingWindow* h = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
          if (auto* hw = qobject_cast<frontdesk::hosting::HostingWindow*>(top)) h = hw;
        if (!h) {
          failure = "the automation window did not open";
          win->close();
          return;
        }
        auto& c = h->controller();
        const frontdesk::hosting::ControllerParts& parts = h->coordinator().page_parts();
        if (windows > parts.roster.window_limit()) {
          c.services.max_windows = windows;
          parts.roster.max_windows_fn = [windows] { return windows; };
          std::vector<frontdesk::hosting::WindowRecord> chosen;
          for (const auto& sw : program.world->windows()) chosen.push_back({sw.hwnd, sw.title, 540, 960, ""});
          const common::TaskResult r = parts.roster.confirm_windows(chosen);
          if (!r.ok) {
            failure = "the windows were not taken: " + r.message;
            win->close();
            return;
          }
          h->_render_account_table();
        }
        QTimer::singleShot(1000, h, [&, win, h] {
          threads_before = thread_count();
          rss_before = static_cast<double>(rss_kb());
          const double click_cpu = cpu_seconds();
          const auto click_at = Clock::now();
          QTest::mouseClick(h->btn_master(), Qt::LeftButton);
          // Every account scanned once and waiting: then the stretch starts.
          auto* poll = new QTimer(h);
          QObject::connect(poll, &QTimer::timeout, h, [&, win, h, poll, click_cpu, click_at] {
            threads_busy = std::max(threads_busy, static_cast<double>(thread_count()));
            const auto engines = h->controller()._live_engines();
            int waiting = 0;
            for (const auto& e : engines)
              waiting += !e->host_session() && e->run_state_seen() != autopilot::RunState::running;
            const auto lines = host_lines(*h);
            int standby = 0;
            for (const auto& l : lines) standby += l.find("进入待机") != std::string::npos;
            if (std::chrono::duration<double>(Clock::now() - started).count() > standby_wait_s) {
              failure = "the accounts did not all reach standby in " +
                        std::to_string(static_cast<int>(standby_wait_s)) + " s: " + std::to_string(engines.size()) +
                        " engines, " + std::to_string(waiting) + " waiting, " + std::to_string(standby) +
                        " standby lines; last line: " + last_line(lines);
              poll->stop();
              win->close();
              return;
            }
            if (static_cast<int>(engines.size()) != windows || waiting < windows || standby < windows) return;
            poll->stop();
            poll->deleteLater();
            if (std::getenv("VEXO_BENCH_TRACE"))
              for (const auto& l : lines) std::fprintf(stderr, "host: %s\n", l.c_str());
            turn_cpu_s = cpu_seconds() - click_cpu;
            reach_s = std::chrono::duration<double>(Clock::now() - click_at).count();
            // Let the last scan's posted work settle first.
            QTimer::singleShot(2000, win, [&, win, h] {
              if (far_off) {
                push_tasks_off(*h, common::now() + 3600);
                auto* sample = new QTimer(h);
                QObject::connect(sample, &QTimer::timeout, h, [&, h] {
                  const double rss = static_cast<double>(rss_kb());
                  rss_min = rss_min > 0 ? std::min(rss_min, rss) : rss;
                  rss_max = std::max(rss_max, rss);
                  for (const auto& e : h->controller()._live_engines())
                    woke += e->host_session() != nullptr || e->run_state_seen() == autopilot::RunState::running;
                });
                sample->start(10'000);
              }
              rss_start = static_cast<double>(rss_kb());
              threads_standby = thread_count();
              const double cpu0 = cpu_seconds();
              const auto wall0 = Clock::now();
              const int renders0 = h->account_view().renders, clock0 = h->account_view().clock_renders;
              QTimer::singleShot(static_cast<int>(measure_s * 1000), win, [&, win, h, cpu0, wall0, renders0, clock0] {
                const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
                core_share = (cpu_seconds() - cpu0) / wall;
                rss_end = static_cast<double>(rss_kb());
                renders = (h->account_view().renders - renders0) / wall;
                clock_renders = (h->account_view().clock_renders - clock0) / wall;
                win->close();
              });
            });
          });
          poll->start(500);
        });
      });
    });
    if (failure.empty() && core_share < 0)
      failure = "the program ended (code " + std::to_string(code) + ") before the idle stretch was measured";
  }
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  const double cpu_per_turn = turn_cpu_s / windows;
  const double wall_per_turn = reach_s;
  if (windows == 1) {
    one_window_turn_cpu_s = cpu_per_turn;
    one_window_turn_wall_s = wall_per_turn;
  }
  state.counters["core_percent"] = core_share * 100;
  // From the switch to every account's standby: each window scanned once.
  state.counters["turns_wall_s"] = wall_per_turn;
  state.counters["cpu_per_turn_s"] = cpu_per_turn;
  // Against one window in the same run (goal: at most 1.2x for CPU).
  state.counters["x_cpu_one_window"] = one_window_turn_cpu_s > 0 ? cpu_per_turn / one_window_turn_cpu_s : 0.0;
  state.counters["x_wall_one_window"] = one_window_turn_wall_s > 0 ? wall_per_turn / one_window_turn_wall_s : 0.0;
  // The threads hosting added: each window's engine and session, shared pools.
  state.counters["threads_before"] = threads_before;
  state.counters["threads_standby"] = threads_standby;
  state.counters["threads_scanning"] = threads_busy;
  // Before the switch: the program and the simulated devices, which a real
  // host does not carry in its process.
  state.counters["rss_before_mb"] = rss_before / 1024;
  state.counters["rss_start_mb"] = rss_start / 1024;
  state.counters["rss_end_mb"] = rss_end / 1024;
  // The page's whole passes and clock-only passes a second of standby.
  state.counters["renders_per_s"] = renders;
  state.counters["clock_renders_per_s"] = clock_renders;
  if (far_off) {
    state.counters["rss_min_mb"] = rss_min / 1024;
    state.counters["rss_max_mb"] = rss_max / 1024;
    // Samples (every ten seconds, per engine) that found a session running.
    state.counters["woke"] = woke;
  }
}
BENCHMARK(BM_HostingIdle)
    ->Args({1, 30, 0})
    ->Args({2, 30, 0})
    ->Args({4, 30, 0})
    ->Args({8, 30, 0})
    // Forty minutes of standby (run it alone: --benchmark_filter=BM_HostingIdle/8/2400).
    ->Args({8, 2400, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
