#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <fmt/format.h>

#include "common/paths.h"
#include "rota_engine/hosting_logs.h"

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace rota_engine {

namespace fs = std::filesystem;

namespace {

std::mutex write_lock;

std::string temp_suffix() {
  static std::atomic<unsigned long long> counter{0};
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return fmt::format(".tmp-{:x}-{:x}", rng(), counter.fetch_add(1));
}

[[noreturn]] void fail(const char* what, const fs::path& path, int err) {
  throw fs::filesystem_error(what, path, std::error_code(err, std::generic_category()));
}

// Creates `temp` (never an existing file), writes all of `bytes` and forces
// them to the disk before closing.
void write_synced(const fs::path& temp, const std::string& bytes) {
#if defined(_WIN32)
  const int fd = _wopen(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
#endif
  if (fd < 0) fail("save_json: cannot create", temp, errno);
  std::size_t done = 0;
  int err = 0;
  while (done < bytes.size() && !err) {
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1 << 20);
#if defined(_WIN32)
    const int n = _write(fd, bytes.data() + done, static_cast<unsigned>(chunk));
#else
    const ssize_t n = ::write(fd, bytes.data() + done, chunk);
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      err = n < 0 ? errno : EIO;
    else
      done += static_cast<std::size_t>(n);
  }
#if defined(_WIN32)
  if (!err && _commit(fd) != 0) err = errno;
  if (_close(fd) != 0 && !err) err = errno;
#else
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
#endif
  if (err) fail("save_json: cannot write", temp, err);
}

void replace_file(const fs::path& temp, const fs::path& target) {
#if defined(_WIN32)
  if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw fs::filesystem_error("save_json: cannot replace", temp, target,
                               std::error_code(static_cast<int>(GetLastError()), std::system_category()));
#else
  fs::rename(temp, target);
#endif
}

}  // namespace

void save_json(std::string_view path, const nlohmann::ordered_json& data) {
  std::lock_guard guard(write_lock);
  // Text JSON cannot hold (invalid UTF-8) fails here, before any file exists.
  const std::string text = data.dump(2, ' ', false);
  const fs::path target = fs::absolute(common::utf8_path(path));
  fs::path temp = target;
  temp += temp_suffix();
  try {
    write_synced(temp, text);
    replace_file(temp, target);
  } catch (...) {
    std::error_code ec;
    if (fs::exists(temp, ec)) fs::remove(temp);
    throw;
  }
}

}  // namespace rota_engine
