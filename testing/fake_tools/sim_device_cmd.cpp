// A device program (screencap, input, pm, dumpsys, am, monkey, cmd) of the
// simulated device: it hands its command line to the test process that holds
// the device, through the link named in ../sim_socket, and passes the
// answer on as its output and exit status.
#include <cstdint>
#include <cstdio>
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
  sim_link::binary_stdio();
  // Run through PATH, argv[0] is the bare name: the copy's own path tells
  // where the device folder is.
  const fs::path self = sim_link::self_path();
  if (self.empty()) return 127;
  std::ifstream where(self.parent_path().parent_path() / "sim_socket");
  std::string address;
  if (!std::getline(where, address)) {
    std::cerr << "sim device: no socket\n";
    return 127;
  }
  const sim_link::Handle h = sim_link::connect_to(address);
  if (h == sim_link::NONE) {
    std::cerr << "error: device offline\n";
    return 1;
  }
  // The program's name without the ".exe" Windows gives it.
  std::vector<std::string> args = sim_link::arguments(argc, argv);
  if (args.empty()) return 127;
  args[0] = self.stem().string();
  const std::uint32_t n = static_cast<std::uint32_t>(args.size());
  bool ok = write_all(h, &n, 4);
  for (const auto& a : args) ok = ok && put_text(h, a);
  std::int32_t status = 1;
  std::string out, err;
  ok = ok && read_all(h, &status, 4) && get_text(h, out) && get_text(h, err);
  sim_link::close(h);
  if (!ok) {
    std::cerr << "error: device offline\n";
    return 1;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return status;
}
