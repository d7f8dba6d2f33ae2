#include "duty_health/diag_writers.h"

#include <cmath>
#include <ctime>
#include <system_error>

#include <fmt/format.h>
#include <opencv2/imgcodecs.hpp>

#include "common/clock.h"
#include "common/paths.h"
#include "common/text.h"
#include "duty_health/diag_files.h"
#include "common/atomic_file.h"

namespace duty_health {

namespace fs = std::filesystem;

namespace {

fs::path with_suffix(const fs::path& base, const char* suffix) {
  fs::path p = base;
  p += suffix;
  return p;
}

// Whole seconds and the fraction apart, so the product does not lose digits.
long long unix_nanoseconds(double unix_seconds) {
  const double whole = std::floor(unix_seconds);
  return static_cast<long long>(whole) * 1'000'000'000LL + std::llround((unix_seconds - whole) * 1e9);
}

#ifdef _WIN32
constexpr const char* LINE_BREAK = "\r\n";
#else
constexpr const char* LINE_BREAK = "\n";
#endif

fs::path write_png_into(const fs::path& dir, std::string_view png, std::string_view stem,
                        const DiagnosticFrameOptions& options) {
  // A double clock has sub-microsecond steps, not nanosecond ones: step past
  // a name another thread took within the same tick.
  long long ns = unix_nanoseconds(common::now());
  fs::path path;
  std::error_code ec;
  do {
    path = dir / common::utf8_path(fmt::format("{}_{}.png", stem, ns++));
  } while (fs::exists(path, ec));
  common::write_file_atomic(path, png);
  prune_directory(dir, {.max_files = options.max_files,
                        .max_bytes = options.max_bytes,
                        .max_age_days = 14,
                        .suffixes = std::vector<std::string>{".png"}});
  return path;
}

}  // namespace

bool rotate_log_file(const fs::path& path, const RotateOptions& options) {
  try {
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(path, ec)) || ec) return false;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || static_cast<std::int64_t>(size) < options.max_bytes) return false;
    if (options.backups <= 0) return fs::remove(path, ec) && !ec;

    auto backup = [&](int n) { return with_suffix(path, std::string(".").append(std::to_string(n)).c_str()); };
    const fs::path oldest = backup(options.backups);
    if (fs::exists(oldest, ec)) {
      // Only files are dropped; a folder in the way fails the rotation.
      if (fs::is_directory(oldest, ec) || !fs::remove(oldest, ec) || ec) return false;
    }
    for (int n = options.backups - 1; n >= 1; --n) {
      const fs::path from = backup(n);
      if (!fs::exists(from, ec)) continue;
      fs::rename(from, backup(n + 1), ec);
      if (ec) return false;
    }
    fs::rename(path, backup(1), ec);
    return !ec;
  } catch (...) {
    return false;
  }
}

std::string safe_name(std::string_view tag, std::string_view fallback) {
  static const common::Regex unsafe(R"([\\/:*?"<>|\s]+)");
  return common::cp_slice(unsafe.sub("_", tag.empty() ? fallback : tag), 0, 40);
}

fs::path write_diagnostic_png(std::string_view png, std::string_view stem, std::string_view subdir,
                              const DiagnosticFrameOptions& options) {
  return write_png_into(diagnostics_dir(subdir), png, stem, options);
}

std::optional<fs::path> save_diagnostic_frame(const cv::Mat& frame, std::string_view prefix, std::string_view subdir,
                                              const DiagnosticFrameOptions& options) {
  if (frame.empty()) return std::nullopt;
  try {
    const fs::path dir = diagnostics_dir(subdir);
    std::vector<uchar> png;
    if (!cv::imencode(".png", frame, png)) return std::nullopt;
    return write_png_into(dir, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                          safe_name(prefix, "diag"), options);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<fs::path> save_error_snapshot(const cv::Mat& frame, const common::OcrLines& lines, std::string_view task,
                                            const fs::path& directory) {
  try {
    fs::create_directories(directory);
    const std::tm tm = common::local_tm(common::now());
    char stamp[32];
    if (std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm) == 0) return std::nullopt;
    const fs::path base = directory / common::utf8_path(fmt::format("{}_{}", stamp, safe_name(task, "task")));

    // A picture that fails to write does not stop the text.
    if (!frame.empty()) imwrite_unicode(with_suffix(base, ".png"), frame);

    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) text += LINE_BREAK;
      text += fmt::format("{}\t{:.3f}\t{:.3f}", lines[i].text, lines[i].x, lines[i].y);
    }
    if (!common::try_write_file_atomic(with_suffix(base, ".txt"), text)) return std::nullopt;

    prune_directory(directory, {.max_files = 200,
                                .max_bytes = 52428800,
                                .max_age_days = 14,
                                .suffixes = std::vector<std::string>{".png", ".txt"}});
    return base;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace duty_health
