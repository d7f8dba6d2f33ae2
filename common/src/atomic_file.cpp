#include "common/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <fmt/format.h>

#include "common/paths.h"
#include "common/system_error.h"

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace common {

namespace fs = std::filesystem;

namespace {

// Unique among threads and processes writing into the same folder.
std::string temp_suffix() {
  static std::atomic<unsigned long long> counter{0};
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return fmt::format("{}{:x}-{:x}", ATOMIC_TEMP_MARK, rng(), counter.fetch_add(1));
}

[[noreturn]] void fail(const char* what, const fs::path& path, int err) {
  throw fs::filesystem_error(what, path, std::error_code(err, std::generic_category()));
}

// Opens `temp` for writing: a new file of its own, or with `reuse` the file
// of that name, created or emptied.
int open_temp(const fs::path& temp, bool reuse) {
#if defined(_WIN32)
  const int how = reuse ? _O_TRUNC : _O_EXCL;
  const int fd = _wopen(temp.c_str(), _O_WRONLY | _O_CREAT | how | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  const int how = reuse ? O_TRUNC : O_EXCL;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | how | O_CLOEXEC, 0644);
#endif
  if (fd < 0) fail("cannot create", temp, errno);
  return fd;
}

// Writes all of `bytes` to `fd` and forces them to the disk before closing.
void write_synced(int fd, const fs::path& temp, const std::string& bytes) {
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
  if (err) fail("cannot write", temp, err);
}

void replace_file(const fs::path& temp, const fs::path& target) {
#if defined(_WIN32)
  // A reader holding the old file open (without delete sharing) refuses the
  // replacement only while it reads: a short while of retries, then its reason.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
    const DWORD err = GetLastError();
    if ((err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) || attempt >= 100)
      throw fs::filesystem_error("cannot replace", temp, target,
                                 std::error_code(static_cast<int>(err), system_utf8_category()));
    Sleep(10);
  }
#else
  fs::rename(temp, target);
#endif
}

bool lower_hex(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

void write_file_atomic(const fs::path& path, const std::function<void(std::string&)>& fill, const AtomicTemp& temp) {
  const fs::path target = fs::absolute(path);
  const bool kept = !temp.fixed_suffix.empty();
  fs::path temp_path = target;
  temp_path += kept ? utf8_path(temp.fixed_suffix) : utf8_path(temp_suffix());
  try {
    const int fd = open_temp(temp_path, kept);
    std::string bytes;
    std::exception_ptr unfinished;
    try {
      fill(bytes);
    } catch (...) {
      unfinished = std::current_exception();
    }
    // What was made before the failure still goes into the temporary file.
    write_synced(fd, temp_path, bytes);
    if (unfinished) std::rethrow_exception(unfinished);
    replace_file(temp_path, target);
  } catch (...) {
    // A temporary file that cannot be removed is the error the caller hears,
    // as it is what is left on the disk.
    std::error_code ec;
    if (!kept && fs::exists(temp_path, ec)) fs::remove(temp_path);
    throw;
  }
}

void write_file_atomic(const fs::path& path, std::string_view bytes, const AtomicTemp& temp) {
  write_file_atomic(
      path, [bytes](std::string& out) { out.assign(bytes); }, temp);
}

bool try_write_file_atomic(const fs::path& path, std::string_view bytes) noexcept {
  try {
    write_file_atomic(path, bytes);
    return true;
  } catch (const std::exception&) {
    // The caller only needs to know the file was not written.
    return false;
  }
}

std::optional<std::string> atomic_write_target(std::string_view file_name) {
  const size_t mark = file_name.rfind(ATOMIC_TEMP_MARK);
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  const std::string_view tail = file_name.substr(mark + ATOMIC_TEMP_MARK.size());
  const size_t dash = tail.find('-');
  if (dash == std::string_view::npos || !lower_hex(tail.substr(0, dash)) || !lower_hex(tail.substr(dash + 1)))
    return std::nullopt;
  return std::string(file_name.substr(0, mark));
}

}  // namespace common
