#pragma once
// The simulated device's local link between the test process that holds the
// device and its device programs: a Unix socket on POSIX, loopback TCP on
// Windows (the system's own socket layer, which Wine also has). The address
// is text the device writes to its folder's sim_socket file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sim_link {

using Handle = std::intptr_t;
inline constexpr Handle NONE = -1;
// Seconds a served connection may go without a byte either way.
inline constexpr int PEER_LIMIT_S = 30;

class Server {
 public:
  // Listens on a new address of its own; throws std::runtime_error when it cannot.
  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::string address() const;
  // The next connection; NONE once wake() was called (or on a failed accept).
  Handle accept_one();
  // Ends a waiting accept_one(), from another thread.
  void wake();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A connection to a server's address, NONE when it cannot be made.
Handle connect_to(const std::string& address);
bool write_some(Handle h, const char* data, std::size_t n, std::size_t& written);
bool read_some(Handle h, char* data, std::size_t n, std::size_t& got);
void close(Handle h);

// The running program's own file.
std::filesystem::path self_path();
// The program's arguments as UTF-8 (Windows hands main() the ANSI code page's).
std::vector<std::string> arguments(int argc, char** argv);
// Standard output and error pass bytes as written (no CR before LF on Windows).
void binary_stdio();
// Starts `program` with `args` (plain words, no quotes) on this program's
// standard output and error, and does not wait for it: a child that keeps
// its parent's pipes open. False when it cannot be started.
bool start_sharing_output(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace sim_link
