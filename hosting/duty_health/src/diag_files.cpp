#include "duty_health/diag_files.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include <opencv2/imgcodecs.hpp>

#include "common/clock.h"
#include "common/env.h"
#include "common/image_io.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/atomic_file.h"

namespace duty_health {

namespace fs = std::filesystem;

namespace {

double unix_seconds(fs::file_time_type t) {
  const auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration<double>(sys.time_since_epoch()).count();
}

// Longer than any one picture takes to write.
constexpr double TEMP_FILE_GRACE_SECONDS = 60.0;

bool ends_with_any(const std::string& name, const std::vector<std::string>& suffixes) {
  return std::any_of(suffixes.begin(), suffixes.end(), [&](const std::string& s) { return name.ends_with(s); });
}

}  // namespace

fs::path diagnostics_dir(std::string_view subdir) {
  fs::path dir = common::user_base_dir() / "VexoAssistant" / "logs";
  if (!subdir.empty()) dir /= common::utf8_path(subdir);
  fs::create_directories(dir);
  return dir;
}

std::optional<cv::Mat> imread_unicode(const fs::path& path, std::optional<int> flags) {
  return common::read_image(path, flags.value_or(cv::IMREAD_COLOR));
}

bool imwrite_unicode(const fs::path& path, const cv::Mat& frame, std::string_view ext) {
  if (frame.empty()) return false;
  try {
    if (const fs::path parent = path.parent_path(); !parent.empty()) fs::create_directories(parent);
    const std::string suffix = ext.starts_with('.') ? std::string(ext) : std::string(".").append(ext);
    std::vector<uchar> encoded;
    if (!cv::imencode(suffix, frame, encoded)) return false;
    return common::try_write_file_atomic(
        path, std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()));
  } catch (...) {
    return false;
  }
}

int prune_directory(const fs::path& directory, const PruneOptions& options) {
  try {
    std::error_code ec;
    if (directory.empty() || !fs::is_directory(directory, ec)) return 0;

    std::optional<double> cutoff;
    if (options.max_age_days && *options.max_age_days > 0) cutoff = common::now() - *options.max_age_days * 86400.0;
    const bool filtered = options.suffixes && !options.suffixes->empty();

    struct Entry {
      double mtime;
      std::uintmax_t size;
      fs::path path;
    };
    std::vector<Entry> entries;
    std::vector<Entry> leftovers;  // temporary files of writes that never finished
    fs::directory_iterator it(directory, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
      const fs::path path = it->path();
      const std::string name = common::to_lower(common::path_utf8(path.filename()));
      const std::optional<std::string> target = common::atomic_write_target(name);
      if (filtered && !ends_with_any(target.value_or(name), *options.suffixes)) continue;
      // Another thread may delete the file under us: any failed query skips it.
      std::error_code fe;
      if (!fs::is_regular_file(fs::status(path, fe)) || fe) continue;
      const std::uintmax_t size = fs::file_size(path, fe);
      if (fe) continue;
      const auto mtime = fs::last_write_time(path, fe);
      if (fe) continue;
      (target ? leftovers : entries).push_back({unix_seconds(mtime), size, path});
    }
    if (ec) return 0;

    int deleted = 0;
    for (const Entry& e : leftovers) {
      // A young one may be a write still going on in another thread.
      if (e.mtime > common::now() - TEMP_FILE_GRACE_SECONDS) continue;
      std::error_code re;
      if (fs::remove(e.path, re) && !re) ++deleted;
    }

    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.mtime > b.mtime; });

    const std::int64_t max_files = options.max_files.value_or(0);
    const std::int64_t max_bytes = options.max_bytes.value_or(0);
    std::int64_t kept_files = 0;
    std::int64_t kept_bytes = 0;
    for (const Entry& e : entries) {
      const auto size = static_cast<std::int64_t>(e.size);
      const bool expired = cutoff && e.mtime < *cutoff;
      const bool over_count = max_files != 0 && kept_files >= max_files;
      // The newest young file always stays, however large it is.
      const bool over_size = max_bytes != 0 && kept_bytes + size > max_bytes && kept_files > 0;
      if (expired || over_count || over_size) {
        std::error_code re;
        if (fs::remove(e.path, re) && !re) ++deleted;
      } else {
        ++kept_files;
        kept_bytes += size;
      }
    }
    return deleted;
  } catch (...) {
    return 0;
  }
}

}  // namespace duty_health
