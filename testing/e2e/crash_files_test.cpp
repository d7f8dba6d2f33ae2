// Files that survive a kill: a child process saves settings, the daily
// state's account records and both learned-offset tables in a loop through
// the program's own stores, and is killed with SIGKILL at random moments.
// After every kill each file is whole (old or new), parses, and no number it
// holds went back; a file that was unreadable before the first start stays
// kept aside with its bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json_parse.h"
#include "file_checks.h"
#include "immutable_folder.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using e2e::kept_aside;
using e2e::read_text;
using e2e::set_immutable;
using e2e::write_text;

// The child, its output read through a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string text;

  Child(const fs::path& root, long long rounds = 0) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::close(fds[1]);
      const std::string local = "LOCALAPPDATA=" + (root / "local").string();
      ::putenv(const_cast<char*>(local.c_str()));
      const std::string program = (root / "program").string();
      const std::string n = std::to_string(rounds);
      if (rounds > 0)
        ::execl(VEXO_SAVE_LOOP, VEXO_SAVE_LOOP, program.c_str(), n.c_str(), static_cast<char*>(nullptr));
      else
        ::execl(VEXO_SAVE_LOOP, VEXO_SAVE_LOOP, program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    out = fds[0];
    ::fcntl(out, F_SETFL, O_NONBLOCK);
  }
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }
  void drain() {
    char buf[4096];
    for (ssize_t n; (n = ::read(out, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  }
  // Waits until the child said it loaded its files (real seconds).
  bool wait_loaded(double seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < limit) {
      drain();
      if (text.find("loaded ") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  int kill_now() {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    drain();
    return status;
  }
  int wait_exit() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    drain();
    return status;
  }
};

// What the files hold: -1 for a file that is not there yet.
struct Numbers {
  long long settings = -1, a = -1, b = -1, town = -1, flow = -1;
};

long long ok_of(const fs::path& p, std::string& why) {
  if (!fs::exists(p)) return -1;
  const auto doc = common::parse_json<Json>(read_text(p));
  if (!doc || !doc->is_object()) {
    why += p.filename().string() + " does not parse; ";
    return -2;
  }
  const auto it = doc->find("k");
  return it != doc->end() && it->is_object() ? it->value("ok", 0LL) : 0;
}

Numbers read_numbers(const fs::path& root, std::string& why) {
  Numbers n;
  const fs::path data = root / "program";
  if (fs::exists(data / "settings.json")) {
    const auto doc = common::parse_json<Json>(read_text(data / "settings.json"));
    if (!doc || !doc->is_object()) {
      why += "settings.json does not parse; ";
    } else {
      n.settings = std::atoll(doc->value("ignored_update_version", "0").c_str());
      if (doc->value("hosting_windows", Json()) != Json::array({"留着的窗口"})) why += "settings lost a value; ";
    }
  }
  if (fs::exists(data / "hosting_daily_state.json")) {
    const auto doc = common::parse_json<Json>(read_text(data / "hosting_daily_state.json"));
    if (!doc || !doc->is_object()) {
      why += "daily state does not parse; ";
    } else {
      n.a = doc->contains("a") ? (*doc)["a"].value("n", 0LL) : 0;
      n.b = doc->contains("b") ? (*doc)["b"].value("n", 0LL) : 0;
      if (!doc->contains("kept")) why += "daily state lost another account's record; ";
    }
  }
  n.town = ok_of(root / "local" / "KelmOCR_Torvik" / "town_learned.json", why);
  n.flow = ok_of(root / "local" / "KelmOCR_Torvik" / "flow_learned.json", why);
  return n;
}

constexpr const char* BROKEN_DAILY = "{\"kept\": {\"saved_at\": 1e12, \"n\": 0}, \"a\": ";
constexpr const char* BROKEN_TOWN = "{\"k\": {\"ok\": 5";

TEST(CrashFiles, FiftyKillsLeaveEveryFileWholeAndNothingReset) {
  const char* given = std::getenv("VEXO_CRASH_SEED");
  const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                              : static_cast<unsigned>(std::random_device{}() % 1'000'000 + 1);
  std::printf("crash: seed %u (replay: VEXO_CRASH_SEED=%u)\n", seed, seed);
  std::mt19937 rng(seed);
  testkit::TempDir tmp;
  const fs::path root = tmp.path();
  // One record of another account the loop never writes, and two files the
  // user broke before the first start.
  write_text(root / "program" / "settings.json", R"({"hosting_windows": ["留着的窗口"]})");
  write_text(root / "program" / "hosting_daily_state.json", BROKEN_DAILY);
  write_text(root / "local" / "KelmOCR_Torvik" / "town_learned.json", BROKEN_TOWN);
  {
    // The first start sets both aside and starts the daily state over with
    // the record that must never be lost.
    Child c(root, 1);
    ASSERT_TRUE(c.wait_loaded(60)) << c.text;
    c.wait_exit();
  }
  const auto daily_aside = kept_aside(root / "program" / "hosting_daily_state.json");
  const auto town_aside = kept_aside(root / "local" / "KelmOCR_Torvik" / "town_learned.json");
  ASSERT_EQ(daily_aside.size(), 1u) << "the broken daily state is kept aside";
  ASSERT_EQ(town_aside.size(), 1u) << "the broken learned offsets are kept aside";
  {
    std::string why;
    Json d = common::parse_json<Json>(read_text(root / "program" / "hosting_daily_state.json")).value_or(Json());
    ASSERT_TRUE(d.is_object()) << why;
    d["kept"] = {{"saved_at", 4e9}, {"n", 7}};
    write_text(root / "program" / "hosting_daily_state.json", d.dump(1));
  }

  std::string why;
  Numbers last = read_numbers(root, why);
  ASSERT_TRUE(why.empty()) << why;
  int kills = 0, during_start = 0;
  for (int round = 0; round < 50; ++round) {
    Child c(root);
    ASSERT_GT(c.pid, 0);
    // One kill in five lands while the child reads its files.
    const bool at_start = rng() % 5 == 0;
    if (at_start) {
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300'000));
      ++during_start;
    } else {
      ASSERT_TRUE(c.wait_loaded(60)) << c.text;
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 150'000));
    }
    const int status = c.kill_now();
    if (WIFSIGNALED(status)) ++kills;
    EXPECT_EQ(c.text.find("notice:"), std::string::npos) << "round " << round << ": " << c.text;
    why.clear();
    const Numbers now = read_numbers(root, why);
    EXPECT_TRUE(why.empty()) << "round " << round << " (seed " << seed << "): " << why;
    EXPECT_GE(now.settings, last.settings) << "round " << round << " (seed " << seed << ")";
    EXPECT_GE(now.a, last.a) << "round " << round;
    EXPECT_GE(now.b, last.b) << "round " << round;
    EXPECT_GE(now.town, last.town) << "round " << round;
    EXPECT_GE(now.flow, last.flow) << "round " << round;
    last = now;
  }
  std::printf(
      "crash: %d kills (%d while starting); numbers at the end: settings %lld, a %lld, b %lld, town %lld, "
      "flow %lld\n",
      kills, during_start, last.settings, last.a, last.b, last.town, last.flow);
  EXPECT_GE(kills, 45);
  EXPECT_GT(last.settings, 0);
  EXPECT_GT(last.town, 0);
  // Still aside, with the bytes the user left.
  EXPECT_EQ(kept_aside(root / "program" / "hosting_daily_state.json"), daily_aside);
  EXPECT_EQ(read_text(daily_aside.front()), BROKEN_DAILY);
  EXPECT_EQ(read_text(town_aside.front()), BROKEN_TOWN);
  // No temporary file is left but those of a write the kill cut short, and
  // the next start is not troubled by them.
  Child c(root, 1);
  ASSERT_TRUE(c.wait_loaded(60)) << c.text;
  EXPECT_TRUE(WIFEXITED(c.wait_exit()));
  EXPECT_EQ(c.text.find("notice:"), std::string::npos) << c.text;
}

// An unreadable settings file that cannot be moved aside is never written
// over, and the program says so.
TEST(CrashFiles, AnUnreadableSettingsFileThatCannotBeMovedIsNotOverwritten) {
  testkit::TempDir tmp;
  const fs::path root = tmp.path();
  const std::string broken = "{\"hosting_windows\": [\"窗口\"";
  write_text(root / "program" / "settings.json", broken);
  fs::create_directories(root / "local");
  ASSERT_TRUE(set_immutable(root / "program", true)) << "the immutable flag is needed for this test";
  std::string out;
  {
    Child c(root, 3);
    ASSERT_TRUE(c.wait_loaded(60)) << c.text;
    c.wait_exit();
    out = c.text;
  }
  set_immutable(root / "program", false);
  EXPECT_EQ(read_text(root / "program" / "settings.json"), broken);
  EXPECT_NE(out.find("设置文件无法读取，也无法移到一旁"), std::string::npos) << out;
  EXPECT_NE(out.find("原设置文件无法读取，也无法移到一旁，为保护它本次未保存"), std::string::npos) << out;
}

}  // namespace
