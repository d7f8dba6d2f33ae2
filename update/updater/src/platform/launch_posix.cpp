#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/paths.h"
#include "launch.h"

extern char** environ;

namespace updater::platform {

void start_detached(const std::vector<std::string>& argv, const std::optional<std::filesystem::path>& cwd, unsigned) {
  if (argv.empty()) throw std::runtime_error("nothing to start");
  // A grandchild of our own: the program may end at once without leaving a
  // zombie, and the started one outlives it.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error(std::strerror(errno));
  pid_t mid = fork();
  if (mid < 0) throw std::runtime_error(std::strerror(errno));
  if (mid == 0) {
    close(fds[0]);
    setsid();
    int null = open("/dev/null", O_RDWR);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, null, 0);
    posix_spawn_file_actions_adddup2(&fa, null, 1);
    posix_spawn_file_actions_adddup2(&fa, null, 2);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    if (cwd) {
      if (chdir(common::path_utf8(*cwd).c_str()) != 0) {
        int e = errno;
        (void)!write(fds[1], &e, sizeof e);
        _exit(1);
      }
    }
    pid_t pid;
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    if (rc != 0) (void)!write(fds[1], &rc, sizeof rc);
    _exit(rc == 0 ? 0 : 1);
  }
  close(fds[1]);
  int err = 0;
  ssize_t got = read(fds[0], &err, sizeof err);
  close(fds[0]);
  int status = 0;
  while (waitpid(mid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof err)) throw std::runtime_error(std::strerror(err));
}

long long current_pid() { return static_cast<long long>(getpid()); }

std::filesystem::path running_exe() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

}  // namespace updater::platform
