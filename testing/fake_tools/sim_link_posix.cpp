#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

#include "sim_link.h"

namespace sim_link {

struct Server::Impl {
  std::filesystem::path path;
  int listen_fd = -1;
  // Written once at the end: accept_one sleeps in poll until a connection or this.
  int wake_fds[2] = {-1, -1};
};

namespace {

bool fill_address(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

Server::Server() : impl_(std::make_unique<Impl>()) {
  static std::atomic<unsigned> made{0};
  // Socket paths are short; the test folder may not be.
  impl_->path = std::filesystem::temp_directory_path() /
                ("vexo-sim-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
  std::filesystem::remove(impl_->path);
  const std::string p = impl_->path.string();
  sockaddr_un addr{};
  impl_->listen_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (impl_->listen_fd < 0 || !fill_address(p, addr)) throw std::runtime_error("sim device: no socket");
  if (::bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(impl_->listen_fd, 16) != 0)
    throw std::runtime_error("sim device: cannot listen on " + p);
  if (::pipe2(impl_->wake_fds, O_CLOEXEC) != 0) throw std::runtime_error("sim device: no wake pipe");
}

Server::~Server() {
  if (impl_->listen_fd >= 0) ::close(impl_->listen_fd);
  for (int fd : impl_->wake_fds)
    if (fd >= 0) ::close(fd);
  std::error_code ec;
  std::filesystem::remove(impl_->path, ec);
}

std::string Server::address() const { return impl_->path.string(); }

Handle Server::accept_one() {
  // No timer: an idle device costs its host nothing.
  pollfd pfd[2] = {{impl_->listen_fd, POLLIN, 0}, {impl_->wake_fds[0], POLLIN, 0}};
  if (::poll(pfd, 2, -1) <= 0 || !(pfd[0].revents & POLLIN) || (pfd[1].revents & POLLIN)) return NONE;
  const int fd = ::accept(impl_->listen_fd, nullptr, nullptr);
  if (fd < 0) return NONE;
  // A device program that stops reading or writing holds the server, and so
  // the device's end, at most this long.
  const timeval limit{PEER_LIMIT_S, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return fd;
}

void Server::wake() {
  const char byte = 0;
  (void)!::write(impl_->wake_fds[1], &byte, 1);
}

Handle connect_to(const std::string& address) {
  sockaddr_un addr{};
  if (!fill_address(address, addr)) return NONE;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return NONE;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return NONE;
  }
  return fd;
}

bool write_some(Handle h, const char* data, std::size_t n, std::size_t& written) {
  const ssize_t w = ::write(static_cast<int>(h), data, n);
  written = w > 0 ? static_cast<std::size_t>(w) : 0;
  return w > 0;
}

bool read_some(Handle h, char* data, std::size_t n, std::size_t& got) {
  const ssize_t r = ::read(static_cast<int>(h), data, n);
  got = r > 0 ? static_cast<std::size_t>(r) : 0;
  return r > 0;
}

void close(Handle h) {
  if (h != NONE) ::close(static_cast<int>(h));
}

std::filesystem::path self_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

void binary_stdio() {}

bool start_sharing_output(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  return ::posix_spawn(&pid, words[0].c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

}  // namespace sim_link
