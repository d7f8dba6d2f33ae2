#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "child_process.h"
#include "common/process.h"

extern char** environ;

namespace os_bridge::detail {

// common::run_process runs a child to its end and collects its output; these
// children outlive the call (caffeinate holds the system awake until
// released, the settings opener is left to itself), so they are started here,
// under the same start lock as every other child.
long long spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::invalid_argument("no program");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = 0;
  {
    std::lock_guard<std::mutex> lock(common::process_start_mutex());
    rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

void spawn_and_forget(const std::vector<std::string>& argv) {
  pid_t pid = static_cast<pid_t>(spawn_detached(argv));
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
}

bool child_running(long long pid) {
  int status = 0;
  pid_t r = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
  if (r == 0) return true;
  // Collected elsewhere (children reaped automatically): ask the process itself.
  if (r < 0 && errno == ECHILD) return kill(static_cast<pid_t>(pid), 0) == 0;
  return false;
}

bool terminate_child(long long pid, double seconds) {
  kill(static_cast<pid_t>(pid), SIGTERM);
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (child_running(pid)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace os_bridge::detail
