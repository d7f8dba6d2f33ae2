// A device program (screencap, input, pm, dumpsys, am, monkey, cmd) of the
// simulated device: it hands its command line to the test process that holds
// the device, through the socket named in ../sim_socket, and passes the
// answer on as its output and exit status.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "sim_wire.h"

namespace fs = std::filesystem;

namespace {

using sim_wire::get_text;
using sim_wire::put_text;
using sim_wire::read_all;
using sim_wire::write_all;

}  // namespace

int main(int argc, char** argv) {
  // Run through PATH, argv[0] is the bare name: the copy's own path tells
  // where the device folder is.
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return 127;
  std::ifstream where(self.parent_path().parent_path() / "sim_socket");
  std::string path;
  if (!std::getline(where, path) || path.size() >= sizeof(sockaddr_un::sun_path)) {
    std::cerr << "sim device: no socket\n";
    return 127;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::cerr << "error: device offline\n";
    return 1;
  }
  std::vector<std::string> args{self.filename().string()};
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const std::uint32_t n = static_cast<std::uint32_t>(args.size());
  bool ok = write_all(fd, &n, 4);
  for (const auto& a : args) ok = ok && put_text(fd, a);
  std::int32_t status = 1;
  std::string out, err;
  ok = ok && read_all(fd, &status, 4) && get_text(fd, out) && get_text(fd, err);
  ::close(fd);
  if (!ok) {
    std::cerr << "error: device offline\n";
    return 1;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return status;
}
