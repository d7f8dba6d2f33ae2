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
#include "testing/own_process.h"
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

// The program itself, started as a user starts it, on a platform whose
// windows cannot be made. A refused start writes its line and, in place of
// its box, starts the program once more; that copy, refused too, writes its
// line, shows the system's box where there is one and ends with a failure's
// code, its temporary folder gone; neither says it is ready, and the next
// start is a new run (a start handed over to a running copy ends with 0 and
// writes nothing). The third start's system refuses the program's boxes
// too: a box that comes is the one the system shows itself. The fourth
// start's system refuses only the first process: the player sees the copy's
// window, no box, and the copy says it is ready.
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
  const auto mark = tmp.path() / "mark.txt";
  testkit::ScopedEnv mark_env("VEXO_NOWINDOW_MARK", common::path_utf8(mark));
  const auto logs = home / "VexoAssistant" / "logs";

  struct Start {
    const char* platform;
    bool copy_refused;
    bool box;
  };
  const std::vector<Start> starts = {{"nowindow", true, true},
                                     {"nowindow", true, true},
                                     {"nowindow:nobox", true, false},
                                     {"nowindow:once", false, false}};
  std::size_t refused_lines = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const Start& start = starts[i];
    SCOPED_TRACE("start " + std::to_string(i + 1) + " on " + start.platform);
    testkit::ScopedEnv platform("QT_QPA_PLATFORM", start.platform);
    refused_lines += start.copy_refused ? 2 : 1;
    // The copy has ended: refused, once its line is written and its
    // temporary folder gone; shown, once its platform has gone.
    const auto copy_ended = [&] {
      if (!start.copy_refused) return read_if_there(mark).find("ended") != std::string::npos;
      return count_of(read_if_there(logs / "error.log"), REFUSED_LINE) == refused_lines && entries(temp).empty();
    };
    // Only a program that stays running, or a box nobody answers, reaches it.
    constexpr std::chrono::seconds LIMIT{120};
    auto run = std::async(std::launch::async, [&]() -> std::optional<common::CompletedProcess> {
      common::ProcessOptions options;
      options.timeout = static_cast<double>(LIMIT.count());
      try {
        return common::run_process({common::path_utf8(built(VEXO_PROGRAM))}, options);
      } catch (const common::ProcessTimeout&) {
        return std::nullopt;
      }
    });
    if (system_has_own_boxes()) {
      const auto box = answer_system_box("Vexo助手", copy_ended, LIMIT);
      EXPECT_EQ(box.has_value(), start.box) << box.value_or("");
      if (box) {
        EXPECT_THAT(*box, HasSubstr(BOX_TEXT));
        EXPECT_THAT(*box, HasSubstr("error.log"));
        EXPECT_FALSE(entries(temp).empty()) << "the run had no temporary folder while its box waited";
      }
    }
    const auto done = run.get();
    ASSERT_TRUE(done) << "the program kept running with no window";
    EXPECT_EQ(done->returncode, 1) << done->stderr_bytes;
    ASSERT_TRUE(testkit::wait_until(copy_ended, LIMIT)) << "the copy kept running";
    const std::string errors = read_if_there(logs / "error.log");
    EXPECT_EQ(count_of(errors, REFUSED_LINE), refused_lines) << errors;
    EXPECT_EQ(count_of(run_logs(logs), "程序就绪"), start.copy_refused ? 0u : 1u)
        << "only a start that showed its window says it is ready";
    EXPECT_TRUE(testkit::wait_until([&] { return entries(temp).empty(); })) << "the run's temporary folder was left";
  }
  EXPECT_EQ(read_if_there(mark), "refused\nshown\nended\n");
}

// In the program's own process, on the simulated desktop's user32. A refused
// start asks for one more start of the program and shows no box once it is
// under way; one that cannot be started, or a refused second start, shows
// the box: it names the error log; where the system can make no box for the
// program, it shows it itself as a service notification; where it shows none
// at all, the error log alone has it, and the run still ends. A start whose
// window is made shows none, asks for no other start, runs on and says it is
// ready; one whose window is not never says so, while every other line of its
// start still reaches the run log, each on disk as it is logged, before the
// reveal. Each case is one start in a process of its own, as a player's is:
// Qt's plugin loader keeps for the process's life what each application
// found in the test's platform folder.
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
    bool second_start;
    bool copy_starts;
    Refusal boxes;
    int code;
    std::vector<Box> tried;
  };
  const std::vector<Case> cases = {
      {"the window is made", false, false, true, Refusal::none, 0, {}},
      {"the second start's window is made", false, true, true, Refusal::none, 0, {}},
      {"no window is made and the copy starts", true, false, true, Refusal::none, 1, {}},
      {"no window is made and no copy starts", true, false, false, Refusal::none, 1, {{OWN, true}}},
      {"no window is made for the second start", true, true, true, Refusal::none, 1, {{OWN, true}}},
      {"neither the window nor its own box is made",
       true,
       true,
       true,
       Refusal::own,
       1,
       {{OWN, false}, {SERVICE, true}}},
      {"neither the window nor its own box is made, no copy",
       true,
       false,
       false,
       Refusal::own,
       1,
       {{OWN, false}, {SERVICE, true}}},
      {"nothing can be shown", true, true, true, Refusal::every, 1, {{OWN, false}, {SERVICE, false}}},
  };
  // A line the start writes before the reveal: the packaged claim preset it cannot seed.
  const std::string seed_line = "[抢首占] 无法载入发布预设: 不支持的抢首占预设版本";
  constexpr const char* ONE_CASE = "VEXO_REFUSED_WINDOW_CASE";
  const std::optional<std::string> only = testkit::get_env(ONE_CASE);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    if (!only) {
      testkit::in_a_process_of_its_own({{ONE_CASE, std::to_string(i)}});
      continue;
    }
    if (*only != std::to_string(i)) continue;
    testkit::TempDir logs;
    const auto log_file = logs.path() / "error.log";
    frontdesk::install_error_log(std::make_unique<frontdesk::ErrorLog>(log_file));
    std::optional<testkit::ScopedEnv> second;
    if (c.second_start) second.emplace("VEXO_SECOND_START", "1");
    ProgramRig rig(1);
    rig.copy_starts(c.copy_starts);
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
    std::string program;
    rig.after_build([&](ProgramRig&) {
      program = QCoreApplication::applicationFilePath().toStdString();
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
    // The mark stays with the copy: what it starts (the update's relaunch) is a first start.
    EXPECT_EQ(testkit::get_env("VEXO_SECOND_START").value_or(""), "") << "the run left the mark for its children";
    // One more start, of this program, only for a first start the system refused.
    const bool asked = c.refused && !c.second_start;
    ASSERT_EQ(rig.starts_again().size(), asked ? 1u : 0u);
    if (asked) {
      ASSERT_FALSE(rig.starts_again()[0].empty());
      EXPECT_EQ(rig.starts_again()[0][0], program);
    }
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
