#pragma once
// The package download: streamed to a ".part" file, resumed with Range,
// retried on weak networks, told apart from a web page and verified against
// the record's SHA-256 before it gets its final name.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "updater/http.h"
#include "updater/records.h"

namespace updater {

using ProgressFn = std::function<void(std::int64_t downloaded, std::int64_t total, double speed_bps)>;

struct DownloadOptions {
  std::filesystem::path dest_dir;  // empty: updates_dir()
  ProgressFn on_progress;
  // Polled: at the start, at each attempt, after the headers, before each
  // chunk and after the last; a read that waits on the network runs on.
  const std::atomic<bool>* cancel_event = nullptr;
  // Set when the caller goes away and waits for the download to end (its
  // window closing joins the worker): a cancel that also cuts a read on
  // which no byte comes, and ends the download cancelled.
  const std::atomic<bool>* close_event = nullptr;
  double timeout = 30;
  int max_retries = 3;
  // The back-off wait, in seconds; none: the clock's sleep, run out whole
  // (a cancel is seen when the next attempt begins).
  std::function<void(double)> sleep;
  // Bytes free where the package goes; none: the file system's answer. A
  // body that would take more is stopped before the disk is full.
  std::function<std::uintmax_t(const std::filesystem::path&)> free_space;
};

DownloadResult download_update(const UpdateInfo& info, const DownloadOptions& options = {});

// The lower-case file name of Content-Disposition, else the final path.
std::string filename_hint(const HttpResponse& resp, std::string_view url);
// ("webpage", ""), ("zip", ".zip"), ("exe", ".exe") or ("", "").
std::pair<std::string, std::string> detect_package_kind(std::string_view head, std::string_view hint,
                                                        std::string_view ctype);
// The total of "bytes a-b/total", 0 when none.
std::int64_t parse_content_range_total(std::string_view header_val);

// SHA-256 of a file as 64 lower-case hex digits; throws std::runtime_error.
std::string file_sha256(const std::filesystem::path& path);

}  // namespace updater
