// Hosting for hours under faults: the program as main() builds it hosts four
// simulated emulator windows of two characters each, switching between them
// through the game's role manager, with attack protection on, through the
// real background channel and the real OCR, on the fake clock, while a
// seeded plan of faults hits the devices and the data folder. CI runs a
// fixed list of seeds, half with the program's defaults and half with
// 故障自动恢复 on; the seed and every end figure are printed, and tools/soak
// replays any seed at any length (VEXO_SOAK_SEED, VEXO_SOAK_HOURS,
// VEXO_SOAK_RECOVER).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>

#include "common/json_parse.h"
#include "file_checks.h"
#include "immutable_folder.h"
#include "common/paths.h"
#include "emu_link/adb_shell.h"
#include "emu_link/module_state.h"
#include "familiar_reforge/db_tess_engine.h"
#include "familiar_reforge/detail/ocr_pool.h"
#include "familiar_reforge/ocr.h"
#include "hosting/hosting_tables.h"
#include "program_rig.h"
#include "runtime/error_log.h"
#include "runtime/folders.h"
#include "testing/own_process.h"
#include "testing/wait.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of live blocks (its interface header is not
// shipped with GCC).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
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

// One plan as a run hosts it: its seed, its length and 故障自动恢复, which
// the program leaves off.
struct SoakCase {
  unsigned seed = 0;
  double hours = 0;
  bool auto_recover = false;
};

// CI's plans: fixed seeds, half with the program's defaults and half with
// 故障自动恢复 on, as a user hosting overnight may set it. The plan is long
// enough for every check: each account's scan and the switches through the
// role manager, every attack answered, the daily state of all eight
// accounts, and what the night left in memory once the program ended.
constexpr double CI_HOURS = 1;
const SoakCase CI_PLANS[] = {{612977, CI_HOURS, false}, {777001, CI_HOURS, true}};

std::string case_name(const ::testing::TestParamInfo<SoakCase>& info) {
  return std::string(info.param.auto_recover ? "recover_" : "defaults_") + std::to_string(info.param.seed);
}

// tools/soak's plan: VEXO_SOAK_SEED and VEXO_SOAK_HOURS, 故障自动恢复 on
// with VEXO_SOAK_RECOVER=1; none without a seed.
std::vector<SoakCase> replay_plans() {
  const double seed = env_number("VEXO_SOAK_SEED", 0);
  if (seed < 1 || seed > 4e9) return {};
  const char* recover = std::getenv("VEXO_SOAK_RECOVER");
  return {
      {static_cast<unsigned>(seed), env_number("VEXO_SOAK_HOURS", 24), recover && std::string_view(recover) == "1"}};
}

// ---- the process and the file system ---------------------------------------

long rss_kb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// What the allocator holds in live blocks: memory kept for good shows here
// byte for byte, apart from the pages an allocator keeps free (resident
// memory counts those, and the address sanitizer's quarantine).
long live_kb() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#elif defined(__GLIBC__)
  const struct mallinfo2 m = mallinfo2();
  return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
#else
  return 0;
#endif
}

// The adb shells whose child still runs: each has one reader thread.
std::size_t open_shell_readers() {
  std::vector<std::shared_ptr<emu_link::AdbShellSession>> shells;
  {
    std::lock_guard<std::mutex> guard(emu_link::detail::_lock);
    for (const auto& [key, shell] : emu_link::detail::_adb_shells) shells.push_back(shell);
  }
  return static_cast<std::size_t>(
      std::count_if(shells.begin(), shells.end(), [](const auto& shell) { return shell->child_pid().has_value(); }));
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
// threads, and the C library's heap (its arenas' size
// against what is in use, so fragmentation shows apart from live data;
// pages trimmed back stay counted in the arenas).
std::string memory_figures() {
  const familiar_reforge::detail::OcrPoolStats ocr = familiar_reforge::detail::ocr_pool_stats();
  char text[640];
  int n = std::snprintf(text, sizeof text,
                        "%ld KB resident, %ld KB live, OCR engines %zu (%zu heap trims), line readers %zu, reads %lld, "
                        "threads %zu, detector nets [%s] (%lld made), widest recognition pass %d",
                        rss_kb(), live_kb(), ocr.engines, ocr.heap_trims, ocr.line_readers, ocr.reads, thread_count(),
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

// A hosting line that pauses an account until the user looks: an error
// naming the pause ("[错误] 统帅礼包未返回主界面，该账号已暂停，其他账号继续").
bool pauses_for_user(std::string_view line) {
  return line.find("[错误]") != std::string_view::npos && line.find("已暂停") != std::string_view::npos;
}

// A line that says the character's pause ends on its own: a pause with a
// recovery time, or the recovery itself. The character must rotate again.
bool pause_recovers(std::string_view line) {
  return line.find("故障恢复：重新核对账号并扫描") != std::string_view::npos;
}

// What a pause says about its cause, as far as a device fault can explain it.
enum class PauseCause {
  gifts_not_home,  // the gift pages left and the home screen not confirmed again
  role_checks,     // three failed role checks in a row
  no_channel,      // the window or its channel could not be had
  other,           // a role's id seen wrong, a session's exception, …
};

PauseCause pause_cause(std::string_view line) {
  if (line.find("统帅礼包未返回主界面") != std::string_view::npos) return PauseCause::gifts_not_home;
  if (line.find("角色连续失败") != std::string_view::npos) return PauseCause::role_checks;
  if (line.find("窗口或OCR不可用") != std::string_view::npos) return PauseCause::no_channel;
  return PauseCause::other;
}

const char* cause_name(PauseCause c) {
  switch (c) {
    case PauseCause::gifts_not_home:
      return "统帅礼包未回主界面";
    case PauseCause::role_checks:
      return "核对角色连续失败";
    case PauseCause::no_channel:
      return "窗口或OCR不可用";
    case PauseCause::other:
      return "其他";
  }
  return "?";
}

// Whether a device fault of this kind can bring a pause of this cause. The
// gift flow fails on any screen it did not expect or cannot see; three failed
// role checks need the screen gone for their three tries (no capture, no
// device); a channel that cannot be had needs the device away. An id that
// differs, or anything else, no device fault explains.
bool fault_explains(Fault f, PauseCause c) {
  const bool screen_gone = f == Fault::screencap || f == Fault::offline;
  switch (c) {
    case PauseCause::gifts_not_home:
      return f != Fault::read_only && f != Fault::attack;
    case PauseCause::role_checks:
      return screen_gone;
    case PauseCause::no_channel:
      return screen_gone || f == Fault::hang;
    case PauseCause::other:
      return false;
  }
  return false;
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

// When a fault ended: a held fault (no capture, the device away, an attack)
// when the run ended it, which may be past its plan; any other at its plan.
double fault_end(const Event& e) { return e.ended ? e.ended_at : e.at + e.lasts; }

// A device fault on the window explains a pause at `at` of `cause` when it
// can bring that cause, began before the pause and ended at most ten
// minutes before it: a flow meets a fault's screen or a lost device a little
// after it came.
constexpr double PAUSE_AFTER_FAULT_S = 600;
const Event* fault_behind(const std::vector<Event>& events, std::size_t window, double at, PauseCause cause) {
  for (const Event& e : events)
    if (e.window == window && fault_explains(e.fault, cause) && e.at <= at && at <= fault_end(e) + PAUSE_AFTER_FAULT_S)
      return &e;
  return nullptr;
}

// How an account rotated until `until`, the plan's end or the moment of a
// pause a fault explains (the pause excuses only what follows it): at least
// a session per simulated hour before it, and one within `within` of it.
struct Rotation {
  std::size_t sessions = 0, needed = 0;
  double latest = -1e300;
  bool recent = true;
};

Rotation rotation_until(const std::vector<double>& starts, double until, double within) {
  Rotation r;
  for (double m : starts)
    if (m <= until) {
      ++r.sessions;
      r.latest = std::max(r.latest, m);
    }
  r.needed = static_cast<std::size_t>(std::max(1.0, std::floor(until / 3600)));
  r.recent = until <= within || r.latest >= until - within;
  return r;
}

// A pause seen in the hosting log.
struct Pause {
  double at = 0;  // simulated seconds into the plan
  std::string line;
  PauseCause cause = PauseCause::other;
};

// ---- memory ---------------------------------------------------------------

// What the program leaves in the process once it has ended, the OCR pool
// back to the one engine of the start and its line readers to those of the
// start: every window, page and log is gone with it, so what stays is what a
// store that lives as long as the process took in (a record, a cache that
// only grows). The simulated world's records stay too (at most 20,000 each).
// Under the sanitizer the count leaves out what it holds back; resident
// memory counts that, and the pages an allocator keeps free.
constexpr long RESIDUE_LIMIT_KB = 24 * 1024;

// ---- a planted leak -----------------------------------------------------------

// Memory kept for good at every read of the OCR service, the reads its
// cache answers too (as the pool counts them): an engine that wraps the real
// one keeps, at each of its calls, the bytes of every read since its last.
// It comes in through the pool's test seam, which nothing of the program's
// start calls, once the simulated world is built (its screen script resets
// the pool). The blocks stay reachable, as in a store that only grows, so
// the leak checker at exit is silent; they go with the plant.
class PlantedLeak {
 public:
  explicit PlantedLeak(std::size_t bytes_per_read) : state_(std::make_shared<State>()) {
    state_->per_read = bytes_per_read;
    familiar_reforge::detail::reset_ocr_pool([s = state_](int threads) -> std::unique_ptr<familiar_reforge::OcrEngine> {
      return std::make_unique<Engine>(familiar_reforge::make_default_engine(threads), s);
    });
  }
  ~PlantedLeak() { familiar_reforge::detail::reset_ocr_pool(nullptr); }
  PlantedLeak(const PlantedLeak&) = delete;
  PlantedLeak& operator=(const PlantedLeak&) = delete;

  long kept_kb() const { return static_cast<long>(state_->bytes.load() / 1024); }

 private:
  struct State {
    std::size_t per_read = 0;
    std::mutex lock;
    std::vector<std::unique_ptr<char[]>> kept;
    long long reads_seen = 0;
    std::atomic<std::size_t> bytes{0};

    void plant() {
      const long long reads = familiar_reforge::detail::ocr_pool_stats().reads;
      std::lock_guard guard(lock);
      for (; reads_seen < reads; ++reads_seen) {
        auto block = std::make_unique<char[]>(per_read);
        // Touched, so it is resident as a real leak would be.
        std::memset(block.get(), 0x5a, per_read);
        kept.push_back(std::move(block));
        bytes += per_read;
      }
    }
  };
  class Engine : public familiar_reforge::OcrEngine {
   public:
    Engine(std::unique_ptr<familiar_reforge::OcrEngine> inner, std::shared_ptr<State> state)
        : inner_(std::move(inner)), state_(std::move(state)) {}
    std::vector<familiar_reforge::OcrItem> detect_and_read(const cv::Mat& patch) override {
      state_->plant();
      return inner_->detect_and_read(patch);
    }
    std::vector<familiar_reforge::RecItem> read_line(const cv::Mat& patch) override {
      state_->plant();
      return inner_->read_line(patch);
    }

   private:
    std::unique_ptr<familiar_reforge::OcrEngine> inner_;
    std::shared_ptr<State> state_;
  };
  std::shared_ptr<State> state_;
};

constexpr std::size_t PLANTED_LEAK_PER_READ = 30 * 1024;

// ---- the run ------------------------------------------------------------------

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
nlohmann::ordered_json soak_settings(devsim::SimWorld& world, bool auto_recover) {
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
  nlohmann::ordered_json s = {
      {"hosting_windows", windows},
      {"hosting_roles", roles},
      {"auto_shield", {{"enabled", true}}},
      {"hosting_presets", nlohmann::ordered_json::array({{{"id", "s"}, {"name", "只扫描"}, {"switches", switches}}})},
      {"hosting_active_preset", "s"}};
  // A user hosting overnight may let a paused character retry on its own;
  // the defaults leave it waiting for the user.
  if (auto_recover) s["hosting_auto_recover"] = true;
  return s;
}

// One plan hosted by the program: what it saw, for the checks.
class SoakRun {
 public:
  explicit SoakRun(const SoakCase& c)
      : plan_(make_plan(c.seed, c.hours, WINDOWS)),
        auto_recover_(c.auto_recover),
        rig_(static_cast<int>(WINDOWS), {}, static_cast<int>(ROLES)) {
    rig_.settings_text(soak_settings(rig_.world(), auto_recover_).dump(2));
  }

  // A leak planted through the OCR engine (after the world is built).
  void plant_leak(std::size_t bytes_per_read) { leak_ = std::make_unique<PlantedLeak>(bytes_per_read); }

  // Hosts the whole plan and stops hosting; the program has ended after it.
  void host();

  // The checks of a plan; each says what it saw.
  void check_rotation();
  void check_attacks();
  void check_end_state();
  void check_files();
  void check_memory();
  // Live-heap KB left after the program ended, and of it the planted leak's.
  long residue_kb() const { return live_after_ - live_before_; }
  long planted_kb() const { return planted_at_end_ - planted_before_; }

 private:
  std::size_t window_of(const std::string& key) {
    const std::string hwnd = key.substr(0, key.find('#'));
    for (std::size_t i = 0; i < WINDOWS; ++i)
      if (std::to_string(rig_.world().windows()[i].hwnd) == hwnd) return i;
    return WINDOWS;
  }
  void inject(Event& e, double t, bool idle_step);
  void end_due(Event& e, double t, const std::set<std::string>& shielding);
  void read_log(double t);
  void measure_residue();

  Plan plan_;
  bool auto_recover_ = false;
  ProgramRig rig_;
  std::unique_ptr<PlantedLeak> leak_;

  int code_ = -1;
  std::size_t threads_before_ = 0;
  std::map<Fault, int> injected_;
  std::map<std::string, std::vector<double>> starts_;  // account key → moments its sessions started
  std::map<std::string, int> scans_;                   // account key → account scans started
  std::map<std::string, int> shields_;                 // window handle → shield runs started
  long rss_hour1_ = 0, rss_end_ = 0;
  std::vector<long> rss_early_hours_, rss_last_hour_;  // KB, a sample a simulated minute
  double early_hours_end_ = 0;
  long live_before_ = 0, live_after_ = 0, planted_before_ = 0, planted_at_end_ = 0;  // KB
  double idle_lag_ = 0;   // simulated seconds an idle step's own moves of the clock went past a fault's moment
  double idle_late_ = 0;  // simulated seconds a fault began late after an idle step, the program's waits counted
  double step_end_ = 0;   // simulated seconds the last step's own moves of the clock reached
  std::vector<double> read_only_ends_;  // Unix seconds each read-only spell ended
  double last_failed_save_ = 0;         // Unix seconds the log last said a daily save failed
  double end_unix_ = 0;                 // Unix seconds at the plan's end
  long long log_version_ = 0;
  std::map<std::string, Pause> pauses_;                   // account key → its pause for the user, while it lasts
  std::vector<std::pair<std::string, Pause>> recovered_;  // pauses that ended on their own
  std::map<std::size_t, std::vector<double>> raised_at_;  // window → moments a shield went up
  std::map<std::string, double> excused_;                 // account key → moment of its explained pause
  fs::path data_, user_, error_file_;
  std::vector<std::string> stuck_;
};

void SoakRun::inject(Event& e, double t, bool idle_step) {
  auto& dev = *rig_.world().windows()[e.window].device;
  e.started = true;
  // An idle jump lands on the fault's moment, never past it. The sessions
  // and waits of the program move the clock too, the more the slower the
  // machine lets the loop come round: that lateness is the program's time,
  // as while a session runs, and not the jump's.
  if (idle_step) {
    idle_lag_ = std::max(idle_lag_, step_end_ - e.at);
    idle_late_ = std::max(idle_late_, t - e.at);
  }
  ++injected_[e.fault];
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
      // A fault that could not be made is a run that did not check it.
      EXPECT_TRUE(e2e::set_immutable(data_, true)) << "the data folder could not be made read-only";
      break;
    case Fault::attack:
      e.raised_before = rig_.world().windows()[e.window].attack->shields_raised();
      e.captures_before = dev.screencaps();
      rig_.world().glow_attack(e.window, true);
      break;
  }
}

void SoakRun::end_due(Event& e, double t, const std::set<std::string>& shielding) {
  auto& dev = *rig_.world().windows()[e.window].device;
  // An attack still being answered lands only once its shield run ends:
  // under load the clock runs on while the run reads the screen. Nor
  // does one end before the program has captured the window a few
  // times under it: a session's waits move the clock by whole seconds
  // while the guard's looks take real time, so on a loaded machine a
  // minute can pass between two of them (a real one looks every two
  // seconds of a real minute); ten simulated minutes at most.
  const bool answering =
      e.fault == Fault::attack && shielding.count(std::to_string(rig_.world().windows()[e.window].hwnd));
  const bool unlooked =
      e.fault == Fault::attack && dev.screencaps() - e.captures_before < ATTACK_LOOKS && t < e.at + e.lasts + 600;
  if (!e.started || e.ended || t < e.at + e.lasts || answering || unlooked) return;
  e.ended = true;
  e.ended_at = t;
  if (e.fault == Fault::screencap) dev.fail_screencap(false);
  if (e.fault == Fault::offline) dev.set_offline(false);
  if (e.fault == Fault::attack) {
    e.answered = rig_.world().windows()[e.window].attack->shields_raised() > e.raised_before;
    rig_.world().glow_attack(e.window, false);
  }
  if (e.fault == Fault::read_only) {
    e2e::set_immutable(data_, false);
    read_only_ends_.push_back(rig_.clock().now());
  }
}

// The hosting log's new lines: a pause for the user is noted with its moment
// and cause (the log keeps its last lines only).
void SoakRun::read_log(double t) {
  const auto [version, lines] = rig_.controller().host_logs->snapshot(std::nullopt);
  const auto fresh = static_cast<std::size_t>(std::max(0LL, version - log_version_));
  log_version_ = version;
  const std::vector<std::string> all = lines.value_or(std::vector<std::string>{});
  for (std::size_t k = all.size() > fresh ? all.size() - fresh : 0; k < all.size(); ++k) {
    const std::string& line = all[k];
    if (std::getenv("VEXO_SOAK_TRACE")) std::fprintf(stderr, "soak: log %.0f %s\n", t, line.c_str());
    if (line.find("每日状态保存失败") != std::string::npos) last_failed_save_ = rig_.clock().now();
    const bool recovers = pause_recovers(line), pauses = pauses_for_user(line);
    if (!recovers && !pauses) continue;
    const std::string who = line_character(line);
    for (const auto& [key, moments] : starts_) {
      if (who.empty() || !key.ends_with(":" + who)) continue;
      auto it = pauses_.find(key);
      if (recovers && it != pauses_.end()) {
        std::printf("soak: %s paused at %.2f h recovers on its own\n", key.c_str(), it->second.at / 3600);
        recovered_.emplace_back(key, it->second);
        pauses_.erase(it);
      } else if (pauses && it == pauses_.end()) {
        pauses_[key] = {t, line, pause_cause(line)};
      }
    }
  }
}

// The frames the start reads, read again at the end by the pool made anew
// with its one engine: it then holds what it held before the program
// started. A line reader makes its second language's reader on the first
// line it reads again with it (some 15 MB for three readers): lines of
// Latin text make them all before the start is measured.
void read_start_frame(devsim::SimWorld& world) {
  auto& dev = *world.windows()[0].device;
  (void)familiar_reforge::ocr_lines(dev.frame_of("home"));
  testkit::SimScreen latin;
  latin.name = "soak_latin";
  for (int i = 0; i < 12; ++i)
    latin.labels.push_back(
        {"Level " + std::to_string(17 + i) + " Power 1234" + std::to_string(i), {0.5, 0.06 + 0.075 * i}, 22});
  dev.screen(latin);
  for (int i = 0; i < 3; ++i) (void)familiar_reforge::ocr_lines(dev.frame_of("soak_latin"));
}

void SoakRun::measure_residue() {
  // Line readers beyond those of the start, made for frames read at once,
  // go once idle; a planted leak's engine goes with the pool, its blocks
  // stay.
  rig_.clock().advance(familiar_reforge::detail::IDLE_LINE_READER_RELEASE_S + 60);
  familiar_reforge::detail::reset_ocr_pool(nullptr);
  read_start_frame(rig_.world());
  live_after_ = live_kb();
  planted_at_end_ = leak_ ? leak_->kept_kb() : 0;
}

void SoakRun::host() {
  std::printf(
      "soak: seed %u, %.1f simulated hours, 故障自动恢复 %s, %zu faults planned (replay: tools/soak --seed %u --hours "
      "%g%s)\n",
      plan_.seed, plan_.hours, auto_recover_ ? "on" : "off (the default)", plan_.events.size(), plan_.seed, plan_.hours,
      auto_recover_ ? " --recover" : "");
  std::printf("soak: attacks planned:");
  for (const Event& e : plan_.events)
    if (e.fault == Fault::attack) std::printf(" window %zu at %.2f h (%.0f s)", e.window + 1, e.at / 3600, e.lasts);
  std::printf("\n");
  std::fflush(stdout);
  ::testing::Test::RecordProperty("seed", static_cast<int>(plan_.seed));

  // The attack guard waits on a condition between its passes: those waits
  // leave the clock to the sessions and the pump.
  rig_.clock().set_waits_move_time(false);
  // The OCR engine's and OpenCV's pools live as long as the process: a whole
  // frame is read first, so only the program's own threads are counted.
  read_start_frame(rig_.world());
  threads_before_ = thread_count();
  live_before_ = live_kb();
  planted_before_ = leak_ ? leak_->kept_kb() : 0;
  std::printf("soak: at the start: %s\n", memory_figures().c_str());
  for (std::size_t i = 0; i < WINDOWS; ++i) {
    auto& dev = *rig_.world().windows()[i].device;
    dev.screen(garbage_screen(plan_.seed + static_cast<unsigned>(i)));
    dev.on_key("garbage", 4, "home");
  }
  early_hours_end_ = std::min(4.0, plan_.hours - 1);

  code_ = rig_.run([&](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    r.pump(400);
    ASSERT_EQ(r.table_rows().size(), ACCOUNTS) << r.trail();
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return r.engines().size() == WINDOWS; }, 600'000)) << r.trail();
    data_ = frontdesk::data_dir();
    user_ = common::user_base_dir();
    error_file_ = frontdesk::default_error_log_path();

    const double start = r.clock().monotonic();
    const double end = start + plan_.hours * 3600;
    // A session ended and the next begun between two looks can get the old
    // one's address: a weak reference keeps the old one's storage, so a new
    // session is always another object.
    std::map<const HostingController*, std::weak_ptr<frontdesk::hosting::HostedSession>> was_running;
    double next_minute = start;
    long figures_hour = 0;
    bool idle_step = false;
    std::set<std::string> shielding;  // windows (handles) with a shield run going
    std::vector<int> raised_seen(WINDOWS, 0);
    while (r.clock().monotonic() < end) {
      const double t = r.clock().monotonic() - start;
      for (Event& e : plan_.events) {
        if (!e.started && t >= e.at) inject(e, t, idle_step);
        end_due(e, t, shielding);
      }
      for (std::size_t i = 0; i < WINDOWS; ++i) {
        const int raised = r.world().windows()[i].attack->shields_raised();
        if (raised > raised_seen[i]) raised_at_[i].push_back(t);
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
        if (session && session->mode == autopilot::Mode::shield) {
          const std::string key = engines[i]->kernel().active_key();
          shielding.insert(key.substr(0, key.find('#')));
        }
        if (session && was_running[engines[i].get()].lock() != session) {
          const std::string key = engines[i]->kernel().active_key();
          starts_[key].push_back(t);
          if (session->mode == autopilot::Mode::all) ++scans_[key];
          if (session->mode == autopilot::Mode::shield) ++shields_[key.substr(0, key.find('#'))];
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
        step_end_ = t + 0.1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      } else {
        // Every account waits: time jumps to the next fault's moment, at
        // most IDLE_JUMP_S on, and the windows' timers and the attack
        // guard then run once, as they would after that wait.
        double next = t + IDLE_JUMP_S;
        for (const Event& e : plan_.events) {
          if (!e.started) next = std::min(next, e.at);
          if (e.started && !e.ended) next = std::min(next, e.at + e.lasts);
        }
        const double jump = std::max(0.0, next - t - 0.4);
        r.clock().advance(jump);
        r.pump(400);
        step_end_ = t + jump + 0.4;
      }
      if (r.clock().monotonic() < next_minute) continue;
      next_minute += 60;
      read_log(t);
      // One sample moves by a fifth with the engines and readers a burst
      // of windows reading at once holds until their idle time ends, so
      // samples a simulated minute apart are compared by their floor. The
      // reference is the three hours after the first: one hour alone is as
      // quiet or as busy as the faults the plan put in it (a seed whose
      // second hour has two devices offline reads half as much then).
      if (!rss_hour1_ && t >= 3600) rss_hour1_ = rss_kb();
      if (t >= 3600 && t < early_hours_end_ * 3600) rss_early_hours_.push_back(rss_kb());
      if (t >= plan_.hours * 3600 - 3600) rss_last_hour_.push_back(rss_kb());
      if (static_cast<long>(t) / 3600 > figures_hour) {
        figures_hour = static_cast<long>(t) / 3600;
        std::printf("soak: hour %ld: %s\n", figures_hour, memory_figures().c_str());
        std::fflush(stdout);
      }
      // A plan says how far it got every simulated half hour.
      if (t >= 60 && static_cast<long>(t) / 60 % 30 == 0) {
        int n = 0;
        for (const auto& [key, k] : scans_) n += k;
        std::printf("soak: %.1f h, %zu accounts scanned (%d scans), %ld KB resident, %ld KB live\n", t / 3600,
                    scans_.size(), n, rss_kb(), live_kb());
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
    rss_end_ = rss_kb();
    end_unix_ = r.clock().now();
    std::printf("soak: at the end: %s\n", memory_figures().c_str());
    for (const auto& [title, lines] : r.table_rows())
      for (const auto& l : lines)
        if (l.find("启动中") != std::string::npos) stuck_.push_back(title + ": " + l);
    std::printf("soak: hosting lines at the end:\n%s", r.trail().c_str());
    ProgramRig::click(h->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
  });
  for (Event& e : plan_.events)
    if (e.fault == Fault::read_only && e.started && !e.ended) e2e::set_immutable(data_, false);
  EXPECT_EQ(code_, 0);
  measure_residue();

  std::printf("soak: faults injected:");
  int total = 0;
  for (const auto& [f, n] : injected_) {
    std::printf(" %s %d", fault_name(f), n);
    total += n;
  }
  std::printf(" (total %d); latest start after an idle jump %.2f s (%.2f s with the program's own waits)\n", total,
              idle_lag_, idle_late_);
}

void SoakRun::check_rotation() {
  // The jump stops 0.4 s short and the pump's ticks cover the rest: a step
  // of the loop's own that lands further past a fault skipped its moment.
  EXPECT_LE(idle_lag_, 0.4 + 1e-9) << "an idle jump went past a fault's moment";

  // Every account kept rotating, none left starting.
  std::printf("soak: sessions (account scans) per account:");
  for (const auto& [key, moments] : starts_) std::printf(" %s %zu (%d)", key.c_str(), moments.size(), scans_[key]);
  std::printf("\n");
  // A first scan of four windows read by the real OCR takes many simulated
  // minutes, the second character's comes after it (within the first half
  // hour): every plan of CI's length sees every account's and the switches
  // through the role manager. The full scan runs once per account (again
  // only when it is needed); the rotation after it is the sessions, at
  // least one per account and simulated hour.
  EXPECT_EQ(scans_.size(), ACCOUNTS) << "accounts scanned";
  for (const auto& [key, n] : scans_) EXPECT_GE(n, 1) << key;

  // An account paused for the user, its reason in the hosting log, is
  // excused from what follows its pause when an injected device fault on
  // its window can explain that pause: it then waits for the user, as
  // specified. Its sessions before the pause still count, and a pause no
  // fault explains fails.
  for (const auto& [key, pause] : recovered_)
    std::printf("soak: %s was paused at %.2f h (%s) and rotated again\n", key.c_str(), pause.at / 3600,
                cause_name(pause.cause));
  for (const auto& [key, pause] : pauses_) {
    const Event* f = fault_behind(plan_.events, window_of(key), pause.at, pause.cause);
    char after[96] = "no injected fault on its window that explains it";
    if (f) std::snprintf(after, sizeof after, "%s at %.2f h", fault_name(f->fault), f->at / 3600);
    std::printf("soak: %s paused for the user at %.2f h (%s: %s), after %s\n", key.c_str(), pause.at / 3600,
                cause_name(pause.cause), pause.line.c_str(), after);
    if (f)
      excused_[key] = pause.at;
    else
      ADD_FAILURE() << key << " was paused with no injected fault that explains it: " << pause.line;
  }
  // Sessions counted over the whole plan hide a window whose hosting
  // stopped early: every account still starts one in the last two
  // simulated hours (a character waits up to an hour for its turn), or in
  // the last half of a shorter plan; an excused account before its pause.
  const double plan_s = plan_.hours * 3600;
  const double last_within = std::min(7200.0, plan_s / 2);
  std::printf("soak: latest session start per account (simulated s before the end or its pause):");
  for (const auto& [key, moments] : starts_) {
    const double until = excused_.count(key) ? excused_[key] : plan_s;
    const Rotation r = rotation_until(moments, until, last_within);
    std::printf(" %s %.0f", key.c_str(), until - r.latest);
    EXPECT_GE(r.sessions, r.needed) << key << ": sessions";
    EXPECT_TRUE(r.recent) << key << " stopped rotating without a word";
  }
  std::printf("\n");
  EXPECT_TRUE(stuck_.empty()) << (stuck_.empty() ? "" : stuck_.front());
  std::printf("soak: logins through the role manager per window:");
  for (auto& w : rig_.world().windows()) std::printf(" %d", w.roles->logins());
  std::printf("\n");
  for (auto& w : rig_.world().windows()) EXPECT_GE(w.roles->logins(), 1) << w.title;
}

void SoakRun::check_attacks() {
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
  for (const Event& a : plan_.events) {
    if (a.fault != Fault::attack || !a.started) continue;
    const double a_end = fault_end(a);
    const bool hid = std::any_of(plan_.events.begin(), plan_.events.end(), [&](const Event& e) {
      return e.window == a.window && (e.fault == Fault::offline || e.fault == Fault::screencap) && e.started &&
             e.at < a_end && a.at < e.at + e.lasts;
    });
    const bool overlaps = last_end.count(a.window) && a.at < last_end[a.window];
    last_end[a.window] = std::max(last_end[a.window], a.at + a.lasts);
    const auto& ups = raised_at_[a.window];
    const bool shielded = std::any_of(ups.begin(), ups.end(), [&](double u) { return u < a.at && a.at - u < 1800; });
    int waiting = 0;
    for (const auto& [key, at] : excused_) waiting += window_of(key) == a.window && at < a.at;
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
  auto shield_runs = [&](std::size_t i) { return shields_[std::to_string(rig_.world().windows()[i].hwnd)]; };
  std::printf("soak: shield runs / shields raised per window:");
  int spent = 0;
  for (std::size_t i = 0; i < WINDOWS; ++i) {
    const auto& attack = *rig_.world().windows()[i].attack;
    std::printf(" %d/%d", shield_runs(i), attack.shields_raised());
    spent += attack.diamonds_spent();
  }
  std::printf(" (attacks answered:");
  for (const auto& [i, n] : answered) std::printf(" window %zu %d of %d", i + 1, n.first, n.second);
  std::printf("; %d hidden by a device fault, %d not counted; diamonds spent %d)\n", hidden, unseen, spent);
  for (const auto& [i, n] : answered) {
    EXPECT_GE(shield_runs(i), 1) << "window " << i + 1 << " was attacked";
    EXPECT_EQ(n.first, n.second) << "window " << i + 1 << ": attacks answered by a raised shield";
  }
  EXPECT_EQ(spent, 0) << "a shield was bought with diamonds the settings do not allow";
}

void SoakRun::check_end_state() {
  // No finger left down on any device, no mouse button held.
  int fingers = 0;
  for (auto& w : rig_.world().windows()) {
    if (!w.device->finger_down()) continue;
    ++fingers;
    // What the device was told last says which step left the finger down.
    const auto cmds = w.device->commands();
    std::printf("soak: %s finger down after:", w.title.c_str());
    for (std::size_t k = cmds.size() > 6 ? cmds.size() - 6 : 0; k < cmds.size(); ++k)
      std::printf(" [%s]", cmds[k].c_str());
    std::printf("\n");
  }
  std::printf("soak: fingers down %d, mouse held %d\n", fingers, rig_.world().desktop().left_button_down());
  EXPECT_EQ(fingers, 0);
  EXPECT_FALSE(rig_.world().desktop().left_button_down());

  // Every thread of the program joined within its limit, but the readers of
  // the adb shells the device layer keeps open for the life of the process.
  // A joined thread leaves the task list a moment after its join returned.
  std::size_t threads_after = 0, shell_readers = 0;
  testkit::wait_until([&] {
    threads_after = thread_count();
    shell_readers = open_shell_readers();
    return threads_after <= threads_before_ + shell_readers;
  });
  {
    std::error_code ec;
    std::string names;
    for (auto it = fs::directory_iterator("/proc/self/task", ec); !ec && it != fs::directory_iterator(); ++it)
      names += " " + e2e::file_text(it->path() / "comm").value_or("?\n");
    std::printf("soak: threads left:%s", names.c_str());
  }
  std::printf("soak: threads before %zu, after stop %zu (%zu adb shells still open), quit took %.1f s\n",
              threads_before_, threads_after, shell_readers, rig_.quit_took());
  EXPECT_LE(threads_after, threads_before_ + shell_readers);
  EXPECT_LT(rig_.quit_took(), 30.0);
}

void SoakRun::check_files() {
  // Every saved file parses; none is left half written beside it.
  int files = 0;
  for (const fs::path& dir : {data_, user_ / "KelmOCR_Torvik"}) {
    const e2e::FolderCheck c = e2e::check_folder(dir);
    files += c.json_files;
    for (const auto& name : c.temporaries) ADD_FAILURE() << "a temporary file outlived its save: " << name;
    for (const auto& name : c.unreadable) ADD_FAILURE() << name << " does not parse";
  }
  // Error-log lines within their per-cause rate.
  const std::map<std::string, int> causes = error_causes(e2e::file_text(error_file_).value_or(""));
  const double per_cause_limit = 60 * plan_.hours + 20;
  std::printf("soak: error-log causes %zu (limit %.0f lines each)\n", causes.size(), per_cause_limit);
  for (const auto& [cause, n] : causes) {
    std::printf("  %5d  %s\n", n, cause.c_str());
    EXPECT_LE(n, per_cause_limit) << cause;
  }

  // Every account is identified, and so saved.
  const auto daily = e2e::file_text(data_ / "hosting_daily_state.json");
  ASSERT_TRUE(daily) << "no daily state saved";
  const auto doc = common::parse_json<nlohmann::ordered_json>(*daily);
  ASSERT_TRUE(doc && doc->is_object());
  double newest = 0;
  for (const auto& [k, rec] : doc->items())
    if (rec.is_object() && rec.contains("saved_at") && rec["saved_at"].is_number())
      newest = std::max(newest, rec["saved_at"].get<double>());
  std::printf("soak: %d JSON files parse; daily state holds %zu records, newest %.0f s after the last read-only end\n",
              files, doc->size(), newest - (read_only_ends_.empty() ? 0.0 : read_only_ends_.back()));
  EXPECT_EQ(doc->size(), ACCOUNTS) << *daily;
  // A save that failed is written once the folder takes writes again: the
  // newest record is later than the end of the spell of the last failure
  // (the log is read once a simulated minute). A spell during which nothing
  // was saved leaves nothing to resume.
  if (last_failed_save_ > 0) {
    double spell_end = 0;
    for (double end : read_only_ends_)
      if (end >= last_failed_save_ - 60) {
        spell_end = end;
        break;
      }
    std::printf("soak: the last failed daily save at %.0f s before the end, its spell ended %.0f s before\n",
                end_unix_ - last_failed_save_, end_unix_ - spell_end);
    EXPECT_GT(spell_end, 0) << "a save failed outside every read-only spell";
    EXPECT_GT(newest, spell_end) << "saving resumed once the folder could be written";
  }
}

void SoakRun::check_memory() {
  // What the night left in the process: memory kept for good shows here
  // byte for byte, whatever the allocator keeps free or the sanitizer holds
  // back.
  std::printf("soak: live heap %ld KB before the program started, %ld KB after it ended: %+ld KB left (limit %ld)\n",
              live_before_, live_after_, residue_kb(), RESIDUE_LIMIT_KB);
  EXPECT_LE(residue_kb(), RESIDUE_LIMIT_KB) << "memory stayed after the program ended";

  // Resident memory, what the user sees: the last hour within 10 % of the
  // three after the first (a plan of one to three hours: the end within
  // 10 % of the first hour). Each side is the floor of its samples (their
  // tenth percentile): an extra engine, net or line reader held for its
  // idle time lifts the busy minutes only, while memory kept for good lifts
  // every minute, the quietest too. Under the sanitizer its quarantine
  // lifts them all; tools/soak measures it without.
  auto quantile = [](std::vector<long> v, std::size_t num, std::size_t den) {
    if (v.empty()) return 0L;
    const auto at = v.begin() + static_cast<std::ptrdiff_t>(v.size() * num / den);
    std::nth_element(v.begin(), at, v.end());
    return *at;
  };
  const long early_floor = quantile(rss_early_hours_, 1, 10), last_floor = quantile(rss_last_hour_, 1, 10);
  std::printf(
      "soak: resident memory after hour 1 %ld KB, at the end %ld KB; hours 2-%.0f: floor %ld KB, median %ld KB (%zu "
      "samples); the last hour: floor %ld KB, median %ld KB (%zu samples)\n",
      rss_hour1_, rss_end_, std::max(2.0, early_hours_end_), early_floor, quantile(rss_early_hours_, 1, 2),
      rss_early_hours_.size(), last_floor, quantile(rss_last_hour_, 1, 2), rss_last_hour_.size());
  if (plan_.hours >= 3 && early_floor && last_floor) {
    EXPECT_LE(last_floor, early_floor * 11 / 10) << "memory grew over the night";
  } else if (plan_.hours > 1.5 && rss_hour1_) {
    EXPECT_LE(rss_end_, rss_hour1_ * 11 / 10);
  }
}

// ---- the tests ------------------------------------------------------------

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!familiar_reforge::get_ocr()) GTEST_FAIL() << "no OCR engine: " << familiar_reforge::ocr_error().value_or("");
  }
};

class SoakPlan : public Soak, public ::testing::WithParamInterface<SoakCase> {};

TEST_P(SoakPlan, HostingKeepsRotatingUnderFaultsAndLosesNothing) {
  SoakRun run(GetParam());
  run.host();
  run.check_rotation();
  run.check_attacks();
  run.check_end_state();
  run.check_memory();
  run.check_files();
}

INSTANTIATE_TEST_SUITE_P(Ci, SoakPlan, ::testing::ValuesIn(CI_PLANS), case_name);
// tools/soak's replay of any seed at any length; no test without a seed.
INSTANTIATE_TEST_SUITE_P(Replay, SoakPlan, ::testing::ValuesIn(replay_plans()), case_name);

// The memory check catches a leak: CI's first plan with 30 KB kept for good
// at every read fails it, and passes it once the planted bytes are taken
// off (as that plan does on its own in Ci/SoakPlan).
TEST_F(Soak, APlantedLeakOf30KBAReadFailsTheMemoryCheck) {
  SoakRun run(CI_PLANS[0]);
  run.plant_leak(PLANTED_LEAK_PER_READ);
  run.host();
  std::printf("soak: planted leak: %+ld KB left after the program ended, %ld KB of it planted (limit %ld)\n",
              run.residue_kb(), run.planted_kb(), RESIDUE_LIMIT_KB);
  EXPECT_GT(run.residue_kb(), RESIDUE_LIMIT_KB) << "the check let the planted leak pass";
  EXPECT_LE(run.residue_kb() - run.planted_kb(), RESIDUE_LIMIT_KB) << "the check fails the plan without the leak";
}

// Which account pauses the soak excuses: an error line that names the pause,
// of a cause an injected device fault on the account's window can bring,
// while that fault lasted or up to ten minutes after it ended; nothing else.
TEST(SoakRules, APauseIsExcusedOnlyByADeviceFaultThatCanExplainIt) {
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
      pause_recovers("[12:33:10][MuMu模拟器12-1 · 65568 · 极地猎手阿强] 故障恢复：重新核对账号并扫描，不沿用旧画面"));
  EXPECT_FALSE(pause_recovers(gift));

  // The causes by their lines.
  EXPECT_EQ(pause_cause(gift), PauseCause::gifts_not_home);
  EXPECT_EQ(pause_cause("[错误] 核对角色连续失败3次，该角色已暂停；其他角色继续"), PauseCause::role_checks);
  EXPECT_EQ(pause_cause("[错误] 切换角色连续失败3次，该角色已暂停；其他角色继续"), PauseCause::role_checks);
  EXPECT_EQ(pause_cause("[错误] 窗口或OCR不可用，该账号已暂停；其他账号继续"), PauseCause::no_channel);
  EXPECT_EQ(pause_cause("[错误] 角色账号ID与记录不符（记录1，当前2），该角色已暂停，避免进度串号"), PauseCause::other);
  EXPECT_EQ(pause_cause("[错误] 该账号执行异常已暂停，请查看错误日志"), PauseCause::other);

  // Each fault ended at 300 s (a held one ended by the run at 400 s).
  std::vector<Event> events = {{100, 200, Fault::offline, 0},   {100, 200, Fault::read_only, 1},
                               {100, 200, Fault::attack, 2},    {100, 0, Fault::home, 3},
                               {100, 200, Fault::screencap, 4}, {5000, 0, Fault::garbage, 0},
                               {100, 0, Fault::popup, 5},       {100, 5, Fault::hang, 6}};
  events[4].ended = true;
  events[4].ended_at = 400;
  using C = PauseCause;
  struct Case {
    std::size_t window;
    double at;
    C cause;
    bool explained;
  } const cases[] = {
      // The gift flow: any device fault, from its start to ten minutes after its end.
      {0, 250, C::gifts_not_home, true},
      {0, 900, C::gifts_not_home, true},
      {0, 901, C::gifts_not_home, false},
      {0, 50, C::gifts_not_home, false},
      {0, 5100, C::gifts_not_home, true},  // the garbage screen
      {3, 700, C::gifts_not_home, true},
      {3, 701, C::gifts_not_home, false},
      {5, 650, C::gifts_not_home, true},
      // A held fault ends when the run ended it.
      {4, 1000, C::gifts_not_home, true},
      {4, 1001, C::gifts_not_home, false},
      // Neither the folder nor an attack is a device fault.
      {1, 250, C::gifts_not_home, false},
      {2, 250, C::gifts_not_home, false},
      // Three failed role checks: the screen gone for a while.
      {0, 250, C::role_checks, true},
      {4, 900, C::role_checks, true},
      {0, 5100, C::role_checks, false},  // a garbage screen goes at the next key
      {3, 250, C::role_checks, false},   // the home screen opens the profile
      {5, 250, C::role_checks, false},
      {6, 250, C::role_checks, false},  // one command held a few seconds
      // A channel that cannot be had: the device away or a command held.
      {0, 250, C::no_channel, true},
      {6, 250, C::no_channel, true},
      {3, 250, C::no_channel, false},
      // An id that differs, an exception: never.
      {0, 250, C::other, false},
      {4, 250, C::other, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fault_behind(events, c.window, c.at, c.cause) != nullptr, c.explained)
        << "window " << c.window << " at " << c.at << " cause " << cause_name(c.cause);
}

// An excused pause ends the account's count at its moment, not before: the
// sessions before it still make a session an hour, the latest near it.
TEST(SoakRules, AnExcusedPauseCountsTheSessionsBeforeIt) {
  const std::vector<double> starts = {300, 2000, 4000, 7300, 9000, 20000};
  struct Case {
    double until, within;
    std::size_t sessions, needed;
    bool ok;
  } const cases[] = {
      {21600, 7200, 6, 6, true},   // the whole plan: six hours, six sessions
      {21600, 1200, 6, 6, false},  // the latest 1600 s before the end
      {9500, 7200, 5, 2, true},    // paused at 2.6 h: what came before counts
      {9500, 300, 5, 2, false},   {3000, 7200, 2, 1, true},
      {1000, 300, 1, 1, false},  // the latest 700 s before its pause
      {250, 300, 0, 1, false},   // not one session before it
      {250, 7200, 0, 1, false},
  };
  for (const Case& c : cases) {
    const Rotation r = rotation_until(starts, c.until, c.within);
    EXPECT_EQ(r.sessions, c.sessions) << c.until;
    EXPECT_EQ(r.needed, c.needed) << c.until;
    EXPECT_EQ(r.sessions >= r.needed && r.recent, c.ok) << c.until << " within " << c.within;
  }
}

// A daily save that failed while the data folder could not be written is
// written by the window's engine once it can, with nothing else changing
// (hosting is paused, so no later session saves it). In a process of its
// own: the program's error log stays in the per-user folder of the
// process's first start.
TEST_F(Soak, ADailySaveThatFailedIsWrittenLateOnceTheFolderTakesWrites) {
  if (!testkit::in_a_process_of_its_own()) return;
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
    // A save the folder refused is written to the error log once.
    auto refused = [&] {
      const auto log = e2e::file_text(frontdesk::default_error_log_path());
      return log && log->find("保存每日状态文件") != std::string::npos;
    };
    ASSERT_TRUE(r.pump_until(refused, 6'000'000, 240)) << r.trail();
    ProgramRig::click(h->btn_pause());
    ASSERT_TRUE(r.pump_until([&] { return !r.engines().front()->host_session(); }, 600'000)) << r.trail();
    r.pump(30'000);
    EXPECT_FALSE(e2e::file_text(data / "hosting_daily_state.json")) << "nothing was on file before";
    ASSERT_TRUE(e2e::set_immutable(data, false));
    // The tick writes it within its retry interval, with no session to save it.
    EXPECT_TRUE(r.pump_until([&] { return e2e::file_text(data / "hosting_daily_state.json").has_value(); }, 20'000))
        << r.trail();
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
