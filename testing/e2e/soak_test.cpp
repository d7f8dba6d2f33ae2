// Hosting for hours under faults: the program as main() builds it hosts four
// simulated emulator windows of two characters each, switching between them
// through the game's role manager, with attack protection on, through the
// real background channel and the real OCR, on the fake clock, while a
// seeded plan of faults hits the devices and the data folder. The seed and every end figure are printed, so a failing
// run can be replayed with VEXO_SOAK_SEED (and VEXO_SOAK_HOURS for its length).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "common/json_parse.h"
#include "file_checks.h"
#include "immutable_folder.h"
#include "common/paths.h"
#include "familiar_reforge/detail/ocr_pool.h"
#include "familiar_reforge/ocr.h"
#include "hosting/hosting_tables.h"
#include "program_rig.h"
#include "runtime/error_log.h"
#include "runtime/folders.h"

namespace programtest {
namespace {

namespace fs = std::filesystem;

// ---- the plan -------------------------------------------------------------

enum class Fault { screencap, hang, offline, home, popup, garbage, read_only, attack };

const char* fault_name(Fault f) {
  switch (f) {
    case Fault::screencap:
      return "截图失败";
    case Fault::hang:
      return "adb 卡住";
    case Fault::offline:
      return "设备消失";
    case Fault::home:
      return "回到主页";
    case Fault::popup:
      return "意外弹窗";
    case Fault::garbage:
      return "乱码画面";
    case Fault::read_only:
      return "文件夹只读";
    case Fault::attack:
      return "来袭";
  }
  return "?";
}

struct Event {
  double at = 0;     // simulated seconds after the start
  double lasts = 0;  // simulated seconds (a hang: real seconds)
  Fault fault = Fault::home;
  std::size_t window = 0;
  bool started = false, ended = false;
  int raised_before = 0;    // an attack: the window's shields raised when it began
  int captures_before = 0;  // an attack: the window's screen captures when it began
  bool answered = false;    // an attack: a shield was raised while it lasted
  double ended_at = 0;      // simulated seconds it ended (an attack may last past its plan)
};

struct Plan {
  unsigned seed = 0;
  double hours = 2;
  std::vector<Event> events;
};

double env_number(const char* name, double fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const double d = std::strtod(v, &end);
  return end && *end == '\0' && std::isfinite(d) && d > 0 ? d : fallback;
}

// Each fault comes as a Poisson stream of its own rate per simulated hour,
// and at least once in any plan; the start is left quiet (a quarter hour, or
// a fifth of a short plan) so every account's first scan begins undisturbed.
Plan make_plan(unsigned seed, double hours, std::size_t windows) {
  Plan p;
  p.seed = seed;
  p.hours = hours;
  std::mt19937 rng(seed);
  struct Rate {
    Fault f;
    double per_hour, min_s, max_s;
  };
  const Rate rates[] = {{Fault::screencap, 2, 20, 120}, {Fault::hang, 0.5, 4, 6},     {Fault::offline, 1, 30, 240},
                        {Fault::home, 2, 0, 0},         {Fault::popup, 2, 0, 0},      {Fault::garbage, 2, 0, 0},
                        {Fault::read_only, 1, 60, 600}, {Fault::attack, 0.5, 60, 180}};
  const double end = hours * 3600;
  const double quiet = std::min(900.0, end / 5);
  const double last = end - std::min(600.0, end / 5);
  for (const Rate& r : rates) {
    std::exponential_distribution<double> gap(r.per_hour / 3600.0);
    std::uniform_real_distribution<double> lasts(r.min_s, r.max_s);
    std::uniform_int_distribution<std::size_t> which(0, windows - 1);
    // Real seconds for a hang; simulated ones, at most a tenth of the plan, else.
    auto length = [&] { return r.f == Fault::hang ? lasts(rng) : std::min(lasts(rng), end / 10); };
    bool any = false;
    for (double t = quiet + gap(rng); t < last; t += gap(rng)) {
      p.events.push_back({t, length(), r.f, which(rng)});
      any = true;
    }
    if (!any) p.events.push_back({std::uniform_real_distribution<double>(quiet, last)(rng), length(), r.f, which(rng)});
  }
  // An attack keeps its full length and ends before the plan does: a first
  // look that misses the badge checks again a few seconds later, and an
  // attack cut short by the plan's end could never be answered.
  std::uniform_real_distribution<double> attack_length(60, 180);
  for (Event& e : p.events) {
    if (e.fault != Fault::attack) continue;
    e.lasts = attack_length(rng);
    e.at = std::min(e.at, std::max(quiet, end - e.lasts - 60));
  }
  std::sort(p.events.begin(), p.events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
  return p;
}

Plan plan_from_env(std::size_t windows) {
  const double hours = env_number("VEXO_SOAK_HOURS", 0.1);
  const unsigned seed = static_cast<unsigned>(env_number("VEXO_SOAK_SEED", std::random_device{}() % 1'000'000 + 1));
  return make_plan(seed, hours, windows);
}

// ---- the process and the file system ---------------------------------------

long rss_kb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

std::size_t thread_count() {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/self/task", ec); !ec && it != fs::directory_iterator(); ++it) ++n;
  return n;
}

// What is likely to grow over a night, beside the resident figure: the OCR
// pool's engines, their detector nets by input size and the widest
// recognition pass (each keeps its working memory), the line readers, the
// read cache, the threads, and the C library's heap (its arenas' size
// against what is in use, so fragmentation shows apart from live data;
// pages trimmed back stay counted in the arenas).
std::string memory_figures() {
  const familiar_reforge::detail::OcrPoolStats ocr = familiar_reforge::detail::ocr_pool_stats();
  char text[512];
  int n = std::snprintf(
      text, sizeof text,
      "%ld KB resident, OCR engines %zu (%zu released, %zu heap trims), line readers %zu, cached %zu, threads %zu, "
      "detector nets [%s] (%lld made), widest recognition pass %d",
      rss_kb(), ocr.engines, ocr.engines_released, ocr.heap_trims, ocr.line_readers, ocr.cached_answers, thread_count(),
      ocr.detector_nets.c_str(), ocr.detector_nets_made, ocr.widest_rec_strip);
#if defined(__GLIBC__)
  // The sanitizer's allocator answers zeros: no figure then.
  const struct mallinfo2 m = mallinfo2();
  if (n > 0 && static_cast<std::size_t>(n) < sizeof text && m.arena + m.hblkhd > 0)
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                  ", heap %zu KB in arenas (%zu mapped) %zu KB in use", (m.arena + m.hblkhd) / 1024, m.hblkhd / 1024,
                  (m.uordblks + m.hblkhd) / 1024);
#else
  (void)n;
#endif
  return text;
}

// A screen of random glyphs where the game should be.
testkit::SimScreen garbage_screen(unsigned seed) {
  static const char* const glyphs[] = {"龘", "靐", "齉", "爨", "#", "@", "%", "&", "丨", "乂", "巛", "Ω"};
  std::mt19937 rng(seed);
  testkit::SimScreen s;
  s.name = "garbage";
  s.background = testkit::Color(90, 10, 120);
  for (int i = 0; i < 14; ++i) {
    std::string t;
    for (int k = 0; k < 5; ++k) t += glyphs[rng() % std::size(glyphs)];
    s.labels.push_back({t, {0.1 + (rng() % 80) / 100.0, 0.05 + (rng() % 90) / 100.0}, 22});
  }
  return s;
}

// The cause of an error-log entry: its first line of text without digits,
// names in brackets and what follows a path, so one fault repeated counts
// once.
std::string cause_of(std::string_view line) {
  std::string out;
  for (char c : line) {
    if (c == '[' || c == '/') break;
    const bool digit = c >= '0' && c <= '9';
    if (!digit)
      out += c;
    else if (out.empty() || out.back() != '#')
      out += '#';
    if (out.size() >= 120) break;
  }
  return out;
}

// The causes of an error log's entries ("[time]" then its text), counted.
std::map<std::string, int> error_causes(const std::string& text) {
  std::map<std::string, int> out;
  std::istringstream in(text);
  std::string line;
  bool want = false;
  while (std::getline(in, line)) {
    if (line.starts_with("[") && line.ends_with("]")) {
      want = true;
    } else if (want && !line.empty()) {
      ++out[cause_of(line)];
      want = false;
    }
  }
  return out;
}

// ---- accounts paused for the user --------------------------------------------

bool device_fault(Fault f) { return f != Fault::read_only && f != Fault::attack; }

// A hosting line that pauses an account until the user looks: an error
// naming the pause ("[错误] 统帅礼包未返回主界面，该账号已暂停，其他账号继续").
bool pauses_for_user(std::string_view line) {
  return line.find("[错误]") != std::string_view::npos && line.find("已暂停") != std::string_view::npos;
}

// A line that says the character's pause ends on its own: a pause with a
// recovery time, or the recovery itself. The character must rotate again.
bool pause_recovers(std::string_view line) {
  return line.find("故障自动恢复后重新核对") != std::string_view::npos ||
         line.find("故障恢复：重新核对账号并扫描") != std::string_view::npos;
}

// The character of a hosting line "[time][window · handle · character] text".
std::string line_character(std::string_view line) {
  const std::size_t open = line.find("][");
  const std::size_t close = open == std::string_view::npos ? open : line.find(']', open + 2);
  if (close == std::string_view::npos) return {};
  const std::string_view title = line.substr(open + 2, close - open - 2);
  constexpr std::string_view SEP = " · ";
  const std::size_t dot = title.rfind(SEP);
  return std::string(dot == std::string_view::npos ? std::string_view() : title.substr(dot + SEP.size()));
}

// A device fault on the window explains a pause at `at` when it began before
// it and lasted to within ten minutes of it: a flow meets a fault's screen
// or a lost device a little after it came.
constexpr double PAUSE_AFTER_FAULT_S = 600;
const Event* fault_behind(const std::vector<Event>& events, std::size_t window, double at) {
  for (const Event& e : events)
    if (e.window == window && device_fault(e.fault) && e.at <= at && at <= e.at + e.lasts + PAUSE_AFTER_FAULT_S)
      return &e;
  return nullptr;
}

// ---- the test ---------------------------------------------------------------

constexpr std::size_t WINDOWS = 4;
constexpr std::size_t ROLES = 2;
constexpr std::size_t ACCOUNTS = WINDOWS * ROLES;
// The longest jump of the clock while every account waits: the engines'
// checks run after it as after a wait of that length, and the attack guard
// looks at every window in each (an attack lasts a minute or more).
constexpr double IDLE_JUMP_S = 10;
// Captures of a window an attack lasts at least.
constexpr int ATTACK_LOOKS = 3;

// Every window hosts both characters of its game account, the first logged
// in, as the role scan of the window choice saves them.
nlohmann::ordered_json soak_settings(devsim::SimWorld& world) {
  nlohmann::ordered_json windows = nlohmann::ordered_json::array();
  nlohmann::ordered_json roles = nlohmann::ordered_json::object();
  for (const auto& w : world.windows()) {
    windows.push_back(w.title);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < w.roles->roles().size(); ++i) {
      const testkit::SimRole& r = w.roles->roles()[i];
      list.push_back({{"name", r.name},
                      {"kingdom", w.roles->kingdom()},
                      {"power", r.power},
                      {"account", r.account},
                      {"current", i == w.roles->current()},
                      {"selected", true}});
    }
    roles[w.title] = {{"roles", list}};
  }
  // Only the account scans run: the simulated game draws no task's screens.
  nlohmann::ordered_json switches = nlohmann::ordered_json::object();
  for (const auto& row : frontdesk::hosting::SWITCHES) switches[std::string(row.key)] = false;
  return {
      {"hosting_windows", windows},
      {"hosting_roles", roles},
      {"auto_shield", {{"enabled", true}}},
      // A user hosting overnight lets a paused character retry on its own.
      {"hosting_auto_recover", true},
      {"hosting_presets", nlohmann::ordered_json::array({{{"id", "s"}, {"name", "只扫描"}, {"switches", switches}}})},
      {"hosting_active_preset", "s"}};
}

// Which account pauses the soak accepts: an error line that names the pause,
// after a device fault on the account's window; nothing else.
TEST(SoakRules, APauseCountsOnlyAsAnErrorAfterADeviceFaultOnItsWindow) {
  const std::string gift =
      "[00:03:10][MuMu模拟器12-1 · 65568 · 极地猎手阿强] [错误] 统帅礼包未返回主界面，该账号已暂停，其他账号继续";
  EXPECT_TRUE(pauses_for_user(gift));
  EXPECT_EQ(line_character(gift), "极地猎手阿强");
  EXPECT_FALSE(
      pauses_for_user("[00:03:10][MuMu模拟器12-1 · 65568 · 极地猎手阿强] 已暂停本号（含自动开罩），其他账号继续"));
  EXPECT_FALSE(
      pauses_for_user("[00:03:10][MuMu模拟器12-1 · 65568 · 极地猎手阿强] [错误] 宠物技能界面未打开，30分钟后再试"));
  EXPECT_EQ(line_character("no title"), "");
  // A pause that recovers on its own leaves the character to rotate.
  EXPECT_TRUE(
      pause_recovers("[12:03:10][MuMu模拟器12-1 · 65568 · 极地猎手阿强] 没有读到任何角色资料（画面无法到达），12:33 "
                     "故障自动恢复后重新核对"));
  EXPECT_TRUE(
      pause_recovers("[12:33:10][MuMu模拟器12-1 · 65568 · 极地猎手阿强] 故障恢复：重新核对账号并扫描，不沿用旧画面"));
  EXPECT_FALSE(pause_recovers(gift));

  const std::vector<Event> events = {{100, 200, Fault::offline, 0},
                                     {100, 200, Fault::read_only, 1},
                                     {100, 200, Fault::attack, 2},
                                     {5000, 0, Fault::garbage, 0},
                                     {100, 0, Fault::home, 3}};
  struct Case {
    std::size_t window;
    double at;
    bool explained;
  } const cases[] = {{0, 250, true},  {0, 900, true},  {0, 901, false}, {0, 50, false}, {0, 5100, true},
                     {1, 250, false}, {2, 250, false}, {3, 700, true},  {3, 701, false}};
  for (const Case& c : cases)
    EXPECT_EQ(fault_behind(events, c.window, c.at) != nullptr, c.explained) << "window " << c.window << " at " << c.at;
}

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!familiar_reforge::get_ocr()) GTEST_SKIP() << "no OCR engine: " << familiar_reforge::ocr_error().value_or("");
  }
};

TEST_F(Soak, HostingKeepsRotatingUnderFaultsAndLosesNothing) {
  Plan plan = plan_from_env(WINDOWS);
  std::printf(
      "soak: seed %u, %.1f simulated hours, %zu faults planned (replay: VEXO_SOAK_SEED=%u VEXO_SOAK_HOURS=%g)\n",
      plan.seed, plan.hours, plan.events.size(), plan.seed, plan.hours);
  std::printf("soak: attacks planned:");
  for (const Event& e : plan.events)
    if (e.fault == Fault::attack) std::printf(" window %zu at %.2f h (%.0f s)", e.window + 1, e.at / 3600, e.lasts);
  std::printf("\n");
  std::fflush(stdout);
  RecordProperty("seed", static_cast<int>(plan.seed));

  ProgramRig rig(static_cast<int>(WINDOWS), {}, static_cast<int>(ROLES));
  rig.settings_text(soak_settings(rig.world()).dump(2));
  // The attack guard waits on a condition between its passes: those waits
  // leave the clock to the sessions and the pump.
  rig.clock().set_waits_move_time(false);
  // The OCR engine's and OpenCV's pools live as long as the process: a whole
  // frame is read first, so only the program's own threads are counted.
  (void)familiar_reforge::ocr_lines(rig.world().windows()[0].device->frame_of("home"));
  const std::size_t threads_before = thread_count();
  std::printf("soak: at the start: %s\n", memory_figures().c_str());
  for (std::size_t i = 0; i < WINDOWS; ++i) {
    auto& dev = *rig.world().windows()[i].device;
    dev.screen(garbage_screen(plan.seed + static_cast<unsigned>(i)));
    dev.on_key("garbage", 4, "home");
  }

  std::map<Fault, int> injected;
  std::map<std::string, int> starts;         // account key → sessions started
  std::map<std::string, int> scans;          // account key → account scans started
  std::map<std::string, int> shields;        // window handle → shield runs started
  std::map<std::string, double> last_start;  // account key → simulated seconds of its latest session start
  long rss_hour1 = 0, rss_end = 0;
  std::vector<long> rss_early_hours, rss_last_hour;  // KB, a sample a simulated minute
  const double early_hours_end = std::min(4.0, plan.hours - 1);
  double idle_lag = 0;                 // simulated seconds a fault began late after an idle jump
  std::vector<double> read_only_ends;  // Unix seconds each read-only spell ended
  double last_failed_save = 0;         // Unix seconds the log last said a daily save failed
  double r_end_unix = 0;               // Unix seconds at the plan's end
  std::map<std::string, std::pair<double, std::string>> user_pauses;  // account key → (moment, line)
  std::map<std::size_t, std::vector<double>> raised_at;               // window → moments a shield went up
  fs::path data, user, error_file;
  std::vector<std::string> stuck;

  const int code = rig.run([&](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    r.pump(400);
    ASSERT_EQ(r.table_rows().size(), ACCOUNTS) << r.trail();
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return r.engines().size() == WINDOWS; }, 600'000)) << r.trail();
    data = frontdesk::data_dir();
    user = common::user_base_dir();
    error_file = frontdesk::default_error_log_path();

    const double start = r.clock().monotonic();
    const double end = start + plan.hours * 3600;
    // A session ended and the next begun between two looks can get the old
    // one's address: a weak reference keeps the old one's storage, so a new
    // session is always another object.
    std::map<const HostingController*, std::weak_ptr<frontdesk::hosting::HostedSession>> was_running;
    double next_minute = start;
    long figures_hour = 0;
    bool idle_step = false;
    std::set<std::string> shielding;  // windows (handles) with a shield run going
    std::vector<int> raised_seen(WINDOWS, 0);
    long long log_version = 0;
    while (r.clock().monotonic() < end) {
      const double t = r.clock().monotonic() - start;
      for (Event& e : plan.events) {
        auto& dev = *r.world().windows()[e.window].device;
        if (!e.started && t >= e.at) {
          e.started = true;
          // An idle jump lands on the fault's moment, never past it.
          if (idle_step) idle_lag = std::max(idle_lag, t - e.at);
          ++injected[e.fault];
          switch (e.fault) {
            case Fault::screencap:
              dev.fail_screencap(true);
              break;
            case Fault::hang:
              dev.hang_next(e.lasts);
              break;
            case Fault::offline:
              dev.set_offline(true);
              break;
            case Fault::home:
              dev.start("home");
              break;
            case Fault::popup:
              dev.start("welcome");
              break;
            case Fault::garbage:
              dev.start("garbage");
              break;
            case Fault::read_only:
              if (!e2e::set_immutable(data, true)) --injected[e.fault];
              break;
            case Fault::attack:
              e.raised_before = r.world().windows()[e.window].attack->shields_raised();
              e.captures_before = dev.screencaps();
              r.world().glow_attack(e.window, true);
              break;
          }
        }
        // An attack still being answered lands only once its shield run ends:
        // under load the clock runs on while the run reads the screen. Nor
        // does one end before the program has captured the window a few
        // times under it: a session's waits move the clock by whole seconds
        // while the guard's looks take real time, so on a loaded machine a
        // minute can pass between two of them (a real one looks every two
        // seconds of a real minute); ten simulated minutes at most.
        const bool answering =
            e.fault == Fault::attack && shielding.count(std::to_string(r.world().windows()[e.window].hwnd));
        const bool unlooked =
            e.fault == Fault::attack && dev.screencaps() - e.captures_before < ATTACK_LOOKS && t < e.at + e.lasts + 600;
        if (e.started && !e.ended && t >= e.at + e.lasts && !answering && !unlooked) {
          e.ended = true;
          e.ended_at = t;
          if (e.fault == Fault::screencap) dev.fail_screencap(false);
          if (e.fault == Fault::offline) dev.set_offline(false);
          if (e.fault == Fault::attack) {
            e.answered = r.world().windows()[e.window].attack->shields_raised() > e.raised_before;
            r.world().glow_attack(e.window, false);
          }
          if (e.fault == Fault::read_only) {
            e2e::set_immutable(data, false);
            read_only_ends.push_back(r.clock().now());
          }
        }
      }
      for (std::size_t i = 0; i < WINDOWS; ++i) {
        const int raised = r.world().windows()[i].attack->shields_raised();
        if (raised > raised_seen[i]) raised_at[i].push_back(t);
        raised_seen[i] = raised;
      }
      // Any message box a fault raised is read and closed, as a user would.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMessageBox*>(w); m && m->isVisible()) m->close();
      // A session reads the screen with the real OCR between its waits, so
      // time moves slowly while one runs and fast while all wait.
      bool busy = false;
      shielding.clear();
      const auto engines = r.engines();
      for (std::size_t i = 0; i < engines.size(); ++i) {
        const auto session = engines[i]->host_session();
        busy = busy || session;
        if (session && session->mode == "shield") {
          const std::string key = engines[i]->_account_key();
          shielding.insert(key.substr(0, key.find('#')));
        }
        if (session && was_running[engines[i].get()].lock() != session) {
          const std::string key = engines[i]->_account_key();
          ++starts[key];
          last_start[key] = t;
          if (session->mode == "all") ++scans[key];
          if (session->mode == "shield") ++shields[key.substr(0, key.find('#'))];
        }
        was_running[engines[i].get()] = session;
      }
      idle_step = !busy;
      if (busy) {
        // The sessions' own waits move the clock; the pump only lets the
        // window's timers and posted jobs run beside them.
        r.clock().advance(0.02);
        r.scheduler().advance(20);
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      } else if (std::any_of(r.world().windows().begin(), r.world().windows().end(),
                             [](const auto& w) { return w.device->hanging(); })) {
        // A hung command holds its caller (the attack guard among them) for
        // real seconds: the clock moves with real time until it answers, as
        // it would for the program.
        r.pump(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      } else {
        // Every account waits: time jumps to the next fault's moment, at
        // most IDLE_JUMP_S on, and the windows' timers and the attack
        // guard then run once, as they would after that wait.
        double next = t + IDLE_JUMP_S;
        for (const Event& e : plan.events) {
          if (!e.started) next = std::min(next, e.at);
          if (e.started && !e.ended) next = std::min(next, e.at + e.lasts);
        }
        r.clock().advance(std::max(0.0, next - t - 0.4));
        r.pump(400);
      }
      if (r.clock().monotonic() >= next_minute) {
        next_minute += 60;
        // The hosting log's new lines: a pause for the user is noted with
        // its moment (the log keeps its last lines only).
        {
          const auto [version, lines] = r.controller().host_logs->snapshot(std::nullopt);
          const auto fresh = static_cast<std::size_t>(std::max(0LL, version - log_version));
          log_version = version;
          const std::vector<std::string> all = lines.value_or(std::vector<std::string>{});
          for (std::size_t k = all.size() > fresh ? all.size() - fresh : 0; k < all.size(); ++k) {
            if (std::getenv("VEXO_SOAK_TRACE")) std::fprintf(stderr, "soak: log %.0f %s\n", t, all[k].c_str());
            if (all[k].find("每日状态保存失败") != std::string::npos) last_failed_save = r.clock().now();
            const bool recovers = pause_recovers(all[k]);
            if (!recovers && !pauses_for_user(all[k])) continue;
            const std::string who = line_character(all[k]);
            for (const auto& [key, n] : starts) {
              if (who.empty() || !key.ends_with(":" + who)) continue;
              if (recovers) {
                if (user_pauses.erase(key))
                  std::printf("soak: %s paused at %.2f h recovers on its own\n", key.c_str(), t / 3600);
              } else if (!user_pauses.count(key)) {
                user_pauses[key] = {t, all[k]};
              }
            }
          }
        }
        // One sample moves by a fifth with the engines and readers a burst
        // of windows reading at once holds until their idle time ends, so
        // samples a simulated minute apart are compared by their floor. The
        // reference is the three hours after the first: one hour alone is as
        // quiet or as busy as the faults the plan put in it (a seed whose
        // second hour has two devices offline reads half as much then).
        if (!rss_hour1 && t >= 3600) rss_hour1 = rss_kb();
        if (t >= 3600 && t < early_hours_end * 3600) rss_early_hours.push_back(rss_kb());
        if (t >= plan.hours * 3600 - 3600) rss_last_hour.push_back(rss_kb());
        if (static_cast<long>(t) / 3600 > figures_hour) {
          figures_hour = static_cast<long>(t) / 3600;
          std::printf("soak: hour %ld: %s\n", figures_hour, memory_figures().c_str());
          std::fflush(stdout);
        }
        // A long plan says how far it got every simulated half hour.
        if (plan.hours >= 1 && t >= 60 && static_cast<long>(t) / 60 % 30 == 0) {
          int n = 0;
          for (const auto& [key, k] : scans) n += k;
          std::printf("soak: %.1f h, %zu accounts scanned (%d scans), %ld KB resident\n", t / 3600, scans.size(), n,
                      rss_kb());
          std::fflush(stdout);
        }
        if (std::getenv("VEXO_SOAK_TRACE")) {
          std::string states;
          for (const auto& e : engines) states += " " + e->host_state_seen() + (e->host_session() ? "*" : "");
          for (auto& w : r.world().windows()) {
            const auto cmds = w.device->commands();
            states += " [" + w.device->current() + " " + std::to_string(w.device->screencaps()) + " " +
                      (cmds.empty() ? "" : cmds.back()) + "]";
          }
          std::fprintf(stderr, "soak: t=%.0f busy=%d%s\n", t, busy, states.c_str());
          for (const auto& [title, lines] : r.table_rows()) {
            std::string all;
            for (const auto& l : lines) all += l + "|";
            std::fprintf(stderr, "   %s: %s\n", title.c_str(), all.c_str());
          }
        }
      }
    }
    rss_end = rss_kb();
    r_end_unix = r.clock().now();
    std::printf("soak: at the end: %s\n", memory_figures().c_str());
    for (const auto& [title, lines] : r.table_rows())
      for (const auto& l : lines)
        if (l.find("启动中") != std::string::npos) stuck.push_back(title + ": " + l);
    std::printf("soak: hosting lines at the end:\n%s", r.trail().c_str());
    ProgramRig::click(h->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
  });
  for (Event& e : plan.events)
    if (e.fault == Fault::read_only && e.started && !e.ended) e2e::set_immutable(data, false);
  EXPECT_EQ(code, 0);

  std::printf("soak: faults injected:");
  int total = 0;
  for (const auto& [f, n] : injected) {
    std::printf(" %s %d", fault_name(f), n);
    total += n;
  }
  std::printf(" (total %d); latest start after an idle jump %.2f s\n", total, idle_lag);
  // The jump stops 0.4 s short and the pump's ticks cover the rest, but a
  // session starting in those ticks moves the clock by its own first wait
  // (0.75 s seen on a loaded machine): more than that means a skipped moment.
  EXPECT_LT(idle_lag, 2.0) << "an idle jump went past a fault's moment";

  // Every account kept rotating, none left starting.
  std::printf("soak: sessions (account scans) per account:");
  for (const auto& [key, n] : starts) std::printf(" %s %d (%d)", key.c_str(), n, scans[key]);
  std::printf("\n");
  // A first scan of four windows read by the real OCR takes many simulated
  // minutes, the second character's comes after it: a short plan sees the
  // first scan of each window, a plan of an hour or more every account's
  // and the switches through the role manager. The full scan runs once per
  // account (again only when it is needed); the rotation after it is the
  // sessions, at least one per account and simulated hour.
  const bool long_plan = plan.hours >= 1;
  // A second character may start its switch in a short plan without
  // reaching its scan yet: there, the accounts scanned count.
  int scanned = 0;
  for (const auto& [key, n] : scans) scanned += n >= 1;
  EXPECT_GE(scanned, static_cast<int>(long_plan ? ACCOUNTS : WINDOWS));
  if (long_plan) {
    for (const auto& [key, n] : scans) EXPECT_GE(n, 1) << key;
  }
  // An account paused for the user, its reason in the hosting log, is
  // accepted when an injected device fault on its window explains the pause:
  // it then waits for the user, as specified. Any other account that stops
  // rotating fails below.
  auto window_of = [&](const std::string& key) {
    const std::string hwnd = key.substr(0, key.find('#'));
    for (std::size_t i = 0; i < WINDOWS; ++i)
      if (std::to_string(rig.world().windows()[i].hwnd) == hwnd) return i;
    return WINDOWS;
  };
  std::map<std::string, double> paused_by_fault;  // account key → moment of its pause
  for (const auto& [key, pause] : user_pauses) {
    const Event* f = fault_behind(plan.events, window_of(key), pause.first);
    char after[96] = "no injected fault on its window";
    if (f) std::snprintf(after, sizeof after, "%s at %.2f h", fault_name(f->fault), f->at / 3600);
    std::printf("soak: %s paused for the user at %.2f h (%s), after %s\n", key.c_str(), pause.first / 3600,
                pause.second.c_str(), after);
    if (f)
      paused_by_fault[key] = pause.first;
    else
      ADD_FAILURE() << key << " was paused with no injected fault behind it: " << pause.second;
  }
  for (const auto& [key, n] : starts)
    if (!paused_by_fault.count(key)) {
      EXPECT_GE(n, std::max(1, static_cast<int>(plan.hours))) << key;
    }
  // Sessions counted over the whole plan hide a window whose hosting
  // stopped early: every account still starts one in the last two
  // simulated hours (a character waits up to an hour for its turn).
  std::printf("soak: latest session start per account (simulated s before the end):");
  for (const auto& [key, at] : last_start) std::printf(" %s %.0f", key.c_str(), plan.hours * 3600 - at);
  std::printf("\n");
  constexpr double LAST_START_WITHIN_S = 7200;
  if (plan.hours * 3600 > LAST_START_WITHIN_S) {
    for (const auto& [key, at] : last_start)
      if (!paused_by_fault.count(key)) {
        EXPECT_GE(at, plan.hours * 3600 - LAST_START_WITHIN_S) << key << " stopped rotating without a word";
      }
  }
  EXPECT_TRUE(stuck.empty()) << (stuck.empty() ? "" : stuck.front());
  std::printf("soak: logins through the role manager per window:");
  for (auto& w : rig.world().windows()) std::printf(" %d", w.roles->logins());
  std::printf("%s\n", long_plan ? "" : " (not checked in a plan under an hour)");
  if (long_plan) {
    for (auto& w : rig.world().windows()) EXPECT_GE(w.roles->logins(), 1) << w.title;
  }
  // Every attack the guard could see was answered by a shield raised while
  // it lasted: raised shields count, not shield runs. Not counted: one the
  // device hid (offline, no screencap) for any part of its time (until it
  // ended, which may be past its planned end while it waits for the guard's
  // looks or a shield run under way), one that
  // overlaps an earlier attack on its window, one that came while the
  // window's last shield still stood (the guard rests half an hour after a
  // shield), and one on a window whose every character waits for the user.
  std::map<std::size_t, std::pair<int, int>> answered;  // window → (answered, seen)
  int hidden = 0, unseen = 0;
  std::map<std::size_t, double> last_end;
  for (const Event& a : plan.events) {
    if (a.fault != Fault::attack || !a.started) continue;
    const double a_end = a.ended ? a.ended_at : a.at + a.lasts;
    const bool hid = std::any_of(plan.events.begin(), plan.events.end(), [&](const Event& e) {
      return e.window == a.window && (e.fault == Fault::offline || e.fault == Fault::screencap) && e.started &&
             e.at < a_end && a.at < e.at + e.lasts;
    });
    const bool overlaps = last_end.count(a.window) && a.at < last_end[a.window];
    last_end[a.window] = std::max(last_end[a.window], a.at + a.lasts);
    const auto& ups = raised_at[a.window];
    const bool shielded = std::any_of(ups.begin(), ups.end(), [&](double u) { return u < a.at && a.at - u < 1800; });
    int waiting = 0;
    for (const auto& [key, at] : paused_by_fault) waiting += window_of(key) == a.window && at < a.at;
    if (hid) {
      ++hidden;
    } else if (overlaps || shielded || waiting == static_cast<int>(ROLES)) {
      ++unseen;
    } else {
      auto& [yes, all] = answered[a.window];
      ++all;
      yes += a.answered;
      std::printf("soak: attack on window %zu at %.2f h for %.0f s (ended after %.0f s): %s\n", a.window + 1,
                  a.at / 3600, a.lasts, a_end - a.at, a.answered ? "shield raised" : "NOT ANSWERED");
    }
  }
  auto shield_runs = [&](std::size_t i) { return shields[std::to_string(rig.world().windows()[i].hwnd)]; };
  std::printf("soak: shield runs / shields raised per window:");
  int spent = 0;
  for (std::size_t i = 0; i < WINDOWS; ++i) {
    const auto& attack = *rig.world().windows()[i].attack;
    std::printf(" %d/%d", shield_runs(i), attack.shields_raised());
    spent += attack.diamonds_spent();
  }
  std::printf(" (attacks answered:");
  for (const auto& [i, n] : answered) std::printf(" window %zu %d of %d", i + 1, n.first, n.second);
  std::printf("; %d hidden by a device fault, %d not counted; diamonds spent %d)\n", hidden, unseen, spent);
  for (const auto& [i, n] : answered) {
    EXPECT_GE(shield_runs(i), 1) << "window " << i + 1 << " was attacked";
    // A short plan leaves an attack one answer: a first look that misses the
    // badge, or a boost page not entered, has no time to try again.
    if (long_plan) {
      EXPECT_EQ(n.first, n.second) << "window " << i + 1 << ": attacks answered by a raised shield";
    }
  }
  EXPECT_EQ(spent, 0) << "a shield was bought with diamonds the settings do not allow";

  // No finger left down on any device, no mouse button held.
  int fingers = 0;
  for (auto& w : rig.world().windows()) {
    if (!w.device->finger_down()) continue;
    ++fingers;
    // What the device was told last says which step left the finger down.
    const auto cmds = w.device->commands();
    std::printf("soak: %s finger down after:", w.title.c_str());
    for (std::size_t k = cmds.size() > 6 ? cmds.size() - 6 : 0; k < cmds.size(); ++k)
      std::printf(" [%s]", cmds[k].c_str());
    std::printf("\n");
  }
  std::printf("soak: fingers down %d, mouse held %d\n", fingers, rig.world().desktop().left_button_down());
  EXPECT_EQ(fingers, 0);
  EXPECT_FALSE(rig.world().desktop().left_button_down());

  // Every thread of the program joined within its limit.
  std::size_t threads_after = thread_count();
  for (int i = 0; i < 100 && threads_after > threads_before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    threads_after = thread_count();
  }
  {
    std::error_code ec;
    std::string names;
    for (auto it = fs::directory_iterator("/proc/self/task", ec); !ec && it != fs::directory_iterator(); ++it)
      names += " " + e2e::file_text(it->path() / "comm").value_or("?\n");
    std::printf("soak: threads left:%s", names.c_str());
  }
  std::printf("soak: threads before %zu, after stop %zu, quit took %.1f s\n", threads_before, threads_after,
              rig.quit_took());
  EXPECT_LE(threads_after, threads_before);
  EXPECT_LT(rig.quit_took(), 30.0);

  // Every saved file parses; none is left half written beside it.
  int files = 0;
  for (const fs::path& dir : {data, user / "KelmOCR_Torvik"}) {
    const e2e::FolderCheck c = e2e::check_folder(dir);
    files += c.json_files;
    for (const auto& name : c.temporaries) ADD_FAILURE() << "a temporary file outlived its save: " << name;
    for (const auto& name : c.unreadable) ADD_FAILURE() << name << " does not parse";
  }
  // Error-log lines within their per-cause rate.
  const std::map<std::string, int> causes = error_causes(e2e::file_text(error_file).value_or(""));
  const double per_cause_limit = 60 * plan.hours + 20;
  std::printf("soak: error-log causes %zu (limit %.0f lines each)\n", causes.size(), per_cause_limit);
  for (const auto& [cause, n] : causes) {
    std::printf("  %5d  %s\n", n, cause.c_str());
    EXPECT_LE(n, per_cause_limit) << cause;
  }

  // Memory: the last hour within 10 % of the three after the first (a short
  // plan: the end within 10 % of the first hour). Each side is the floor of
  // its samples (their tenth percentile): an extra engine, net or line reader
  // held for its idle time lifts the busy minutes only, while memory kept
  // for good lifts every minute, the quietest too.
  auto quantile = [](std::vector<long> v, std::size_t num, std::size_t den) {
    if (v.empty()) return 0L;
    const auto at = v.begin() + static_cast<std::ptrdiff_t>(v.size() * num / den);
    std::nth_element(v.begin(), at, v.end());
    return *at;
  };
  const long early_floor = quantile(rss_early_hours, 1, 10), last_floor = quantile(rss_last_hour, 1, 10);
  std::printf(
      "soak: resident memory after hour 1 %ld KB, at the end %ld KB; hours 2-%.0f: floor %ld KB, median %ld KB (%zu "
      "samples); the last hour: floor %ld KB, median %ld KB (%zu samples)\n",
      rss_hour1, rss_end, std::max(2.0, early_hours_end), early_floor, quantile(rss_early_hours, 1, 2),
      rss_early_hours.size(), last_floor, quantile(rss_last_hour, 1, 2), rss_last_hour.size());
  if (plan.hours >= 3 && early_floor && last_floor) {
    EXPECT_LE(last_floor, early_floor * 11 / 10) << "memory grew over the night";
  } else if (rss_hour1) {
    EXPECT_LE(rss_end, rss_hour1 * 11 / 10);
  }

  // Every account is identified, and so saved, in a plan of an hour or more.
  const auto daily = e2e::file_text(data / "hosting_daily_state.json");
  if (plan.hours < 1 && !daily) {
    std::printf("soak: no daily state saved yet (%.1f h plan: first scans not finished)\n", plan.hours);
    return;
  }
  ASSERT_TRUE(daily) << "no daily state saved";
  const auto doc = common::parse_json<nlohmann::ordered_json>(*daily);
  ASSERT_TRUE(doc && doc->is_object());
  double newest = 0;
  for (const auto& [k, rec] : doc->items())
    if (rec.is_object() && rec.contains("saved_at") && rec["saved_at"].is_number())
      newest = std::max(newest, rec["saved_at"].get<double>());
  std::printf("soak: %d JSON files parse; daily state holds %zu records, newest %.0f s after the last read-only end\n",
              files, doc->size(), newest - (read_only_ends.empty() ? 0.0 : read_only_ends.back()));
  if (plan.hours >= 1) {
    EXPECT_EQ(doc->size(), ACCOUNTS) << *daily;
  }
  // A save that failed is written once the folder takes writes again: the
  // newest record is later than the end of the spell of the last failure
  // (the log is read once a simulated minute). A spell during which nothing
  // was saved leaves nothing to resume.
  if (last_failed_save > 0) {
    double spell_end = 0;
    for (double end : read_only_ends)
      if (end >= last_failed_save - 60) {
        spell_end = end;
        break;
      }
    std::printf("soak: the last failed daily save at %.0f s before the end, its spell ended %.0f s before\n",
                r_end_unix - last_failed_save, r_end_unix - spell_end);
    EXPECT_GT(spell_end, 0) << "a save failed outside every read-only spell";
    EXPECT_GT(newest, spell_end) << "saving resumed once the folder could be written";
  }
}

// A daily save that failed while the data folder could not be written is
// written by the window's engine once it can, with nothing else changing
// (hosting is paused, so no later session saves it).
TEST_F(Soak, ADailySaveThatFailedIsWrittenLateOnceTheFolderTakesWrites) {
  ProgramRig rig(1);
  fs::path data;
  rig.run([&](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(r.choose_windows({0}));
    data = frontdesk::data_dir();
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return r.engines().size() == 1; }, 600'000)) << r.trail();
    ASSERT_TRUE(e2e::set_immutable(data, true));
    ASSERT_TRUE(r.pump_until([&] { return r.logged("每日状态保存失败，稍后自动重试"); }, 6'000'000, 240)) << r.trail();
    ProgramRig::click(h->btn_pause());
    ASSERT_TRUE(r.pump_until([&] { return !r.engines().front()->host_session(); }, 600'000)) << r.trail();
    r.pump(30'000);
    EXPECT_FALSE(r.logged("现已补存")) << "saved while the folder could not be written";
    EXPECT_FALSE(e2e::file_text(data / "hosting_daily_state.json")) << "nothing was on file before";
    ASSERT_TRUE(e2e::set_immutable(data, false));
    EXPECT_TRUE(r.pump_until([&] { return r.logged("每日状态此前保存失败，现已补存"); }, 20'000)) << r.trail();
    const auto daily = e2e::file_text(data / "hosting_daily_state.json");
    ASSERT_TRUE(daily);
    const auto doc = common::parse_json<nlohmann::ordered_json>(*daily);
    EXPECT_TRUE(doc && doc->is_object() && doc->size() == 1) << *daily;
    ProgramRig::click(h->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
  });
  if (!data.empty()) e2e::set_immutable(data, false);
}

}  // namespace
}  // namespace programtest
