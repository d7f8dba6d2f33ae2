// Stands in for adb. Its controls are files in its own folder, so a test sets
// them up after installing it:
//   offline     every device command prints "error: device offline" and exits 1
//   devices     the device lines `adb devices` prints after its header
//   device_bin/ put first on PATH of the device shell: drop scripts named like
//               device programs (screencap, input, pm, dumpsys, am) there
//   adb_calls.log  one line per invocation with its arguments, appended
//   trickle     the persistent shell's output is passed on in pieces of that
//               many bytes with a pause after each, as a network link splits
//               it (a marker line then arrives over several reads)
//   status_noise  its text is printed after the status of every end-marker
//               line of the persistent shell, as a device whose shell adds
//               to what it echoes
// `-s SERIAL shell` runs a real /bin/sh on standard input (the persistent shell);
// `-s SERIAL shell CMD...` and `-s SERIAL exec-out CMD...` run `sh -c "CMD..."`
// once (exec-out output is binary: device_bin/screencap serves canned frames).
// New sub-commands go into the COMMANDS table.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Call {
  fs::path dir;                   // the folder the fake lies in
  std::string serial;             // after -s, may be empty
  std::vector<std::string> rest;  // arguments after the sub-command
};

bool offline(const Call& c) { return fs::exists(c.dir / "offline"); }

int device_offline() {
  std::cerr << "error: device offline\n";
  return 1;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

[[noreturn]] void exec_sh(const Call& c, const std::vector<std::string>& extra) {
  fs::path bin = c.dir / "device_bin";
  const char* path = std::getenv("PATH");
  std::string new_path = bin.string() + ":" + (path ? path : "/usr/bin:/bin");
  ::setenv("PATH", new_path.c_str(), 1);
  if (!c.serial.empty()) ::setenv("FAKE_ADB_SERIAL", c.serial.c_str(), 1);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("sh"));
  for (const auto& e : extra) argv.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  std::cout.flush();
  ::execv("/bin/sh", argv.data());
  std::perror("fake adb: exec /bin/sh");
  std::_Exit(127);
}

// Puts `noise` before the line feed of each line that holds the end marker.
std::string with_noise(std::string& line_buf, const char* data, std::size_t n, const std::string& noise) {
  if (noise.empty()) return std::string(data, n);
  std::string out;
  line_buf.append(data, n);
  std::size_t nl;
  while ((nl = line_buf.find('\n')) != std::string::npos) {
    std::string line = line_buf.substr(0, nl);
    if (line.find("__VEXO_DONE_") != std::string::npos) line += noise;
    out += line + "\n";
    line_buf.erase(0, nl + 1);
  }
  return out;
}

// Runs the shell with its output through a pipe and passes that on in small
// pieces (each its own write after a pause), or with noise after the markers.
int relay_sh(const Call& c, std::size_t piece, const std::string& noise) {
  int fds[2];
  if (::pipe(fds) != 0) return 1;
  pid_t pid = ::fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    exec_sh(c, {});
  }
  ::close(fds[1]);
  char buf[4096];
  std::string line_buf;
  if (piece == 0) piece = sizeof buf;
  while (true) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    const std::string out = with_noise(line_buf, buf, static_cast<std::size_t>(n), noise);
    for (std::size_t at = 0; at < out.size(); at += piece) {
      std::size_t len = std::min(piece, out.size() - at);
      if (::write(1, out.data() + at, len) != static_cast<ssize_t>(len)) return 1;
      if (piece < sizeof buf) ::usleep(2000);
    }
  }
  if (!line_buf.empty() && ::write(1, line_buf.data(), line_buf.size()) < 0) return 1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int cmd_shell(const Call& c) {
  if (offline(c)) return device_offline();
  if (c.rest.empty()) {
    std::ifstream trickle(c.dir / "trickle");
    std::size_t piece = 0;
    if (!(trickle >> piece)) piece = 0;
    std::string noise;
    if (std::ifstream in(c.dir / "status_noise"); in) std::getline(in, noise);
    if (piece > 0 || !noise.empty()) return relay_sh(c, piece, noise);
    exec_sh(c, {});
  }
  exec_sh(c, {"-c", joined(c.rest)});
}

int cmd_connect(const Call& c) {
  std::string target = c.rest.empty() ? c.serial : c.rest.front();
  if (offline(c)) {
    std::cout << "failed to connect to " << target << "\n";
    return 1;
  }
  std::cout << "already connected to " << target << "\n";
  return 0;
}

int cmd_devices(const Call& c) {
  std::cout << "List of devices attached\n";
  std::ifstream in(c.dir / "devices");
  if (in) std::cout << in.rdbuf();
  std::cout << "\n";
  return 0;
}

const std::map<std::string, std::function<int(const Call&)>> COMMANDS = {
    {"shell", cmd_shell},
    {"exec-out", cmd_shell},
    {"connect", cmd_connect},
    {"devices", cmd_devices},
};

}  // namespace

int main(int argc, char** argv) {
  Call call;
  call.dir = fs::absolute(argv[0]).parent_path();
  {
    std::ofstream log(call.dir / "adb_calls.log", std::ios::app);
    std::vector<std::string> args(argv + 1, argv + argc);
    log << joined(args) << "\n";
  }
  int i = 1;
  if (i + 1 < argc && std::string(argv[i]) == "-s") {
    call.serial = argv[i + 1];
    i += 2;
  }
  if (i >= argc) {
    std::cerr << "fake adb: no command\n";
    return 1;
  }
  std::string command = argv[i++];
  call.rest.assign(argv + i, argv + argc);
  auto it = COMMANDS.find(command);
  if (it == COMMANDS.end()) {
    std::cerr << "fake adb: unknown command " << command << "\n";
    return 1;
  }
  return it->second(call);
}
