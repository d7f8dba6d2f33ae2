#pragma once
// One running copy per user: a second start hands the running copy a request
// to come to the front and ends, so two copies never drive the same
// emulators or save over each other's settings.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QLocalServer;

namespace frontdesk {

class RaiseBell;

// What a later start sends, and the running copy's answer.
inline constexpr std::string_view RAISE_REQUEST = "vexo-raise\n";
inline constexpr std::string_view RAISE_ANSWER = "ok\n";
// The most a connection may send before it is dropped.
inline constexpr std::size_t MAX_REQUEST_BYTES = 64;

// Whether `bytes` is the whole raise request. Anything else, longer or
// shorter, is not.
bool is_raise_request(std::string_view bytes);

// Takes the next chunk a connection sent into `got`: `raise` once `got` is
// the whole request, `refuse` as soon as it can no longer become it (or
// would pass MAX_REQUEST_BYTES), `more` while it is still a beginning of it.
enum class RequestRead { more, raise, refuse };
RequestRead read_request(std::string& got, std::string_view chunk);

// The local socket's name for this user: the same for every start by one
// user (one per-user folder), another for every other user.
std::string instance_key();
// A short, stable name part for a run on a folder of its own.
std::string instance_suffix(const std::filesystem::path& folder);

class SingleInstance {
 public:
  explicit SingleInstance(std::string key = instance_key());
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process is the first: it then listens on the UI thread
  // for later starts and runs `on_raise` for each. False when a running copy
  // answered the raise request, or took it and is too busy to answer yet:
  // this start should end.
  bool claim(std::function<void()> on_raise);
  // Whether claim made this process the listening copy.
  bool listening() const;

 private:
  std::string key_;
  std::unique_ptr<QLocalServer> server_;
  // After the server: it goes first.
  std::unique_ptr<RaiseBell> bell_;
  std::function<void()> on_raise_;
};

// Shows, un-minimises and activates every main window of the program.
void bring_main_windows_to_front();

}  // namespace frontdesk
