// A child for the process runner's tests that reports how it was started.
//   stdin       "first_fd=N stdin_null=0|1": the descriptor its first open
//               gets, and whether standard input is /dev/null
//   fds         every open descriptor above 2, one a line
//   close-exit  closes its output, then exits at once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "stdin") == 0) {
    int fd = ::open(argv[0], O_RDONLY);
    struct stat in {
    }, null{};
    bool is_null =
        ::fstat(0, &in) == 0 && ::stat("/dev/null", &null) == 0 && in.st_dev == null.st_dev && in.st_ino == null.st_ino;
    std::printf("first_fd=%d stdin_null=%d\n", fd, is_null ? 1 : 0);
    return 0;
  }
  if (std::strcmp(mode, "fds") == 0) {
    for (int fd = 3; fd < 1024; ++fd)
      if (::fcntl(fd, F_GETFD) != -1) std::printf("%d\n", fd);
    return 0;
  }
  if (std::strcmp(mode, "close-exit") == 0) {
    ::close(1);
    ::close(2);
    ::_exit(0);
  }
  return 2;
}
