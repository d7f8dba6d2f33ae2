// A system that makes no window for the main window: the program says so in
// its error log and, where the system has a box of its own, in that box, and
// ends the normal way, so the next start is a new one and not handed over to
// a copy nobody can see.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "common/file_text.h"
#include "common/paths.h"
#include "common/process.h"
#include "program_rig.h"
#include "os_bridge/sim_desktop.h"
#include "os_bridge/win32_binding.h"
#include "runtime/error_log.h"
#include "runtime/run_log.h"
#include "shell/main_window.h"
#include "tools/claim_preset.h"
#include "system_box.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace programtest {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr char REFUSED_LINE[] = "主窗口无法显示：平台 nowindow 未能创建系统窗口，程序退出";
constexpr char BOX_TEXT[] = "主窗口无法显示，程序将退出。";

#if defined(_WIN32)
constexpr char PATH_LIST_SEPARATOR = ';';
#else
constexpr char PATH_LIST_SEPARATOR = ':';
#endif

// The build's folders as this system spells them (under Wine a drive's path,
// which Qt reads as absolute).
std::filesystem::path built(const char* path) { return std::filesystem::absolute(common::utf8_path(path)); }

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::string read_if_there(const std::filesystem::path& file) {
  return std::filesystem::exists(file) ? testkit::read_file(file) : std::string();
}

// Every day's run log of the per-user folder, one after another.
std::string run_logs(const std::filesystem::path& logs) {
  std::string out;
  if (!std::filesystem::exists(logs)) return out;
  for (const auto& entry : std::filesystem::directory_iterator(logs))
    if (common::path_utf8(entry.path().filename()).rfind("run_", 0) == 0) out += testkit::read_file(entry.path());
  return out;
}

std::vector<std::string> entries(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    out.push_back(common::path_utf8(entry.path().filename()));
  return out;
}

// The program itself, started twice as a user starts it, on a platform whose
// windows cannot be made: each start writes its line, shows the system's box
// where there is one, never says it is ready, and ends with a failure's code,
// its temporary folder gone; the second is a new run (a start handed over to
// a running copy ends with 0 and writes nothing). The third start's system
// refuses the program's boxes too: it still ends the same way, and a box
// that comes is the one the system shows itself.
TEST(RefusedMainWindow, TheProgramSaysSoEndsAndTheNextStartIsANewOne) {
  testkit::TempDir tmp;
  const auto home = tmp.path() / "home";
  const auto temp = tmp.path() / "temp";
  // Qt's own folder on Linux, apart from the run's temporary one.
  const auto runtime = tmp.path() / "runtime";
  for (const auto& folder : {home, temp, runtime}) std::filesystem::create_directories(folder);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  std::string plugins = common::path_utf8(built(VEXO_TEST_PLUGINS));
  if (const auto found = testkit::get_env("QT_PLUGIN_PATH"); found && !found->empty())
    plugins += PATH_LIST_SEPARATOR + *found;
  testkit::ScopedEnv local("LOCALAPPDATA", common::path_utf8(home));
  testkit::ScopedEnv home_env("HOME", common::path_utf8(home));
  testkit::ScopedEnv tmpdir("TMPDIR", common::path_utf8(temp));
  testkit::ScopedEnv tmp_env("TMP", common::path_utf8(temp));
  testkit::ScopedEnv temp_env("TEMP", common::path_utf8(temp));
  testkit::ScopedEnv xdg("XDG_RUNTIME_DIR", common::path_utf8(runtime));
  testkit::ScopedEnv plugin_path("QT_PLUGIN_PATH", plugins);
  const auto logs = home / "VexoAssistant" / "logs";

  for (std::size_t start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const bool boxes_refused = start == 3;
    testkit::ScopedEnv platform("QT_QPA_PLATFORM", std::string(boxes_refused ? "nowindow:nobox" : "nowindow"));
    // Only a program that stays running, or a box nobody answers, reaches it.
    constexpr std::chrono::seconds LIMIT{120};
    std::atomic<bool> ended{false};
    auto run = std::async(std::launch::async, [&]() -> std::optional<common::CompletedProcess> {
      common::ProcessOptions options;
      options.timeout = static_cast<double>(LIMIT.count());
      std::optional<common::CompletedProcess> done;
      try {
        done = common::run_process({common::path_utf8(built(VEXO_PROGRAM))}, options);
      } catch (const common::ProcessTimeout&) {
      }
      ended = true;
      return done;
    });
    if (system_has_own_boxes()) {
      const auto box = answer_system_box(
          "Vexo助手", [&] { return ended.load(); }, LIMIT);
      if (!boxes_refused) {
        EXPECT_TRUE(box) << "no system box";
      }
      if (box) {
        EXPECT_THAT(*box, HasSubstr(BOX_TEXT));
        EXPECT_THAT(*box, HasSubstr("error.log"));
        EXPECT_FALSE(entries(temp).empty()) << "the run had no temporary folder while its box waited";
      }
    }
    const auto done = run.get();
    ASSERT_TRUE(done) << "the program kept running with no window";
    EXPECT_EQ(done->returncode, 1) << done->stderr_bytes;
    const std::string errors = read_if_there(logs / "error.log");
    EXPECT_EQ(count_of(errors, REFUSED_LINE), start) << errors;
    EXPECT_EQ(count_of(run_logs(logs), "程序就绪"), 0u) << "a start that showed nothing said it was ready";
    EXPECT_THAT(entries(temp), IsEmpty()) << "the run's temporary folder was left";
  }
}

// In the program's own process, on the simulated desktop's user32: the box
// names the error log; where the system can make no box for the program, it
// shows it itself as a service notification; where it shows none at all, the
// error log alone has it, and the run still ends. A start whose window is
// made shows none, runs on and says it is ready; one whose window is not
// never says so, while every other line of its start still reaches the run log,
// each on disk as it is logged, before the reveal.
TEST(RefusedMainWindow, OnlyAWindowTheSystemDidNotMakeEndsTheRunWithTheBox) {
  using Refusal = os_bridge::SimDesktop::BoxRefusal;
  constexpr os_bridge::wt::UINT OWN = os_bridge::wt::mb_ok | os_bridge::wt::mb_iconerror;
  constexpr os_bridge::wt::UINT SERVICE = OWN | os_bridge::wt::mb_service_notification;
  struct Box {
    os_bridge::wt::UINT type;
    bool shown;
  };
  struct Case {
    const char* what;
    bool refused;
    Refusal boxes;
    int code;
    std::vector<Box> tried;
  };
  const std::vector<Case> cases = {
      {"the window is made", false, Refusal::none, 0, {}},
      {"no window is made", true, Refusal::none, 1, {{OWN, true}}},
      {"neither the window nor its own box is made", true, Refusal::own, 1, {{OWN, false}, {SERVICE, true}}},
      {"nothing can be shown", true, Refusal::every, 1, {{OWN, false}, {SERVICE, false}}},
  };
  // A line the start writes before the reveal: the packaged claim preset it cannot seed.
  const std::string seed_line = "[抢首占] 无法载入发布预设: 不支持的抢首占预设版本";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir logs;
    const auto log_file = logs.path() / "error.log";
    frontdesk::install_error_log(std::make_unique<frontdesk::ErrorLog>(log_file));
    ProgramRig rig(1);
    if (c.refused) rig.platform("nowindow", built(VEXO_TEST_PLUGINS) / "platforms");
    rig.world().desktop().set_box_refusal(c.boxes);
    rig.before_start([](ProgramRig& r) {
      common::write_file_with_folders(r.root() / "program" / "assets" / frontdesk::tools::CLAIM_PRESET_FILE,
                                      R"({"version": 2})");
    });
    auto run_log = std::make_shared<std::vector<std::string>>();
    // The lines as the program's run log file gets them, in a folder that
    // lives as long as the case.
    auto on_disk = std::make_shared<frontdesk::RunLog>(logs.path());
    rig.before_build([run_log, on_disk](frontdesk::shell::MainWindowOptions& o) {
      o.run_log = [run_log, on_disk, write = o.run_log](const std::string& line) {
        run_log->push_back(line);
        on_disk->append(line);
        if (write) write(line);
      };
    });
    std::string at_build;
    rig.after_build([&](ProgramRig&) {
      if (const auto day = on_disk->open_day()) at_build = read_if_there(logs.path() / ("run_" + *day + ".log"));
    });
    bool made = false;
    const int code = rig.run([&](ProgramRig& r) {
      made = r.main().windowHandle() && r.main().windowHandle()->handle();
      // A run that went on with no window is not ended by closing it: only
      // a run that failed is still there to be ended.
      if (!made) QTimer::singleShot(testkit::WAIT_BOUND, &r.main(), [] { QCoreApplication::exit(2); });
    });
    frontdesk::install_error_log(nullptr);
    EXPECT_EQ(code, c.code);
    const auto boxes = rig.world().desktop().message_boxes();
    const std::string errors = read_if_there(log_file);
    EXPECT_EQ(count_of(errors, REFUSED_LINE), c.refused ? 1u : 0u) << errors;
    std::vector<std::size_t> ready, seed;
    for (std::size_t i = 0; i < run_log->size(); ++i) {
      if ((*run_log)[i].find("程序就绪") != std::string::npos) ready.push_back(i);
      if ((*run_log)[i].find(seed_line) != std::string::npos) seed.push_back(i);
    }
    const std::string lines = ::testing::PrintToString(*run_log);
    EXPECT_EQ(ready.size(), c.refused ? 0u : 1u) << lines;
    // Written once, while the list is loaded, before the ready line where there is one.
    ASSERT_EQ(seed.size(), 1u) << lines;
    if (!ready.empty()) {
      EXPECT_LT(seed[0], ready[0]) << lines;
    }
    EXPECT_EQ(count_of(at_build, "程序就绪"), c.refused ? 0u : 1u) << at_build;
    EXPECT_EQ(count_of(at_build, seed_line), 1u) << at_build;
    if (!c.refused) {
      EXPECT_TRUE(made);
      EXPECT_THAT(boxes, IsEmpty());
      continue;
    }
    ASSERT_EQ(boxes.size(), c.tried.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      SCOPED_TRACE("box " + std::to_string(i));
      EXPECT_EQ(boxes[i].owner, 0);
      EXPECT_EQ(boxes[i].caption, "Vexo助手");
      EXPECT_EQ(boxes[i].text, std::string(BOX_TEXT) + "\n原因已写入错误日志：" + common::path_utf8(log_file));
      EXPECT_EQ(boxes[i].type, c.tried[i].type);
      EXPECT_EQ(boxes[i].shown, c.tried[i].shown);
    }
  }
}

}  // namespace
}  // namespace programtest
