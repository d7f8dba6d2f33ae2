#include "updater/download.h"

#include <sodium.h>

#include <fstream>
#include <optional>

#include "common/clock.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/whole_numbers.h"

namespace updater {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t CHUNK = 65536;
// A body that outgrows the room left on the disk.
const char* NO_ROOM = "磁盘空间不足，已停止下载更新包";

bool ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::optional<std::int64_t> whole_number(std::string_view s) { return common::parse_int_saturated(s); }

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

bool cancelled(const std::atomic<bool>* ev) { return ev && ev->load(); }

// Compare in constant time: the digest is not secret, yet nothing learns
// how many leading digits matched.
bool same_digest(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string premature_end(std::int64_t downloaded, std::int64_t total) {
  return "连接提前中断（已下载 " + std::to_string(downloaded) + "/" + std::to_string(total) + " 字节）";
}

DownloadResult only_kind(const char* kind) {
  DownloadResult r;
  r.kind = kind;
  return r;
}

}  // namespace

std::string filename_hint(const HttpResponse& resp, std::string_view url) {
  std::string disp = resp.header("Content-Disposition");
  std::string low = common::to_lower(disp);
  std::size_t at = low.find("filename");
  while (at != std::string::npos) {
    std::size_t i = at + 8;
    if (i < low.size() && low[i] == '*') ++i;
    if (i < low.size() && low[i] == '=') {
      ++i;
      if (low.compare(i, 7, "utf-8''") == 0) i += 7;
      if (i < low.size() && (low[i] == '"' || low[i] == '\'')) ++i;
      std::size_t end = low.find_first_of("\"';", i);
      std::string name = low.substr(i, end == std::string::npos ? std::string::npos : end - i);
      if (!name.empty()) return common::to_lower(common::strip(name));
    }
    at = low.find("filename", at + 1);
  }
  std::string final_url = resp.final_url.empty() ? std::string(url) : resp.final_url;
  try {
    return common::to_lower(url_path(final_url));
  } catch (const std::exception&) {
    return {};
  }
}

std::pair<std::string, std::string> detect_package_kind(std::string_view head, std::string_view hint,
                                                        std::string_view ctype) {
  std::string_view t = head;
  while (!t.empty() && ws(t.front())) t.remove_prefix(1);
  std::string lead(t.substr(0, 32));
  for (char& c : lead)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lead.starts_with("<!doctype") || lead.starts_with("<html")) return {"webpage", ""};
  if (head.size() >= 4 && head.substr(0, 4) == std::string_view("PK\x03\x04", 4)) return {"zip", ".zip"};
  if (head.starts_with("MZ") && (hint.ends_with(".exe") || common::contains(ctype, "application/x-msdownload") ||
                                 common::contains(ctype, "application/octet-stream")))
    return {"exe", ".exe"};
  return {"", ""};
}

std::int64_t parse_content_range_total(std::string_view header_val) {
  std::string s = common::strip(header_val);
  std::size_t slash = s.rfind('/');
  // Digits right after the slash, to the end.
  if (slash == std::string::npos || !common::is_decimal(std::string_view(s).substr(slash + 1))) return 0;
  return whole_number(std::string_view(s).substr(slash + 1)).value_or(0);
}

std::string file_sha256(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + common::path_utf8(path));
  crypto_hash_sha256_state st;
  crypto_hash_sha256_init(&st);
  std::vector<char> buf(1 << 20);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    std::streamsize got = in.gcount();
    if (got > 0)
      crypto_hash_sha256_update(&st, reinterpret_cast<unsigned char*>(buf.data()),
                                static_cast<unsigned long long>(got));
  }
  if (in.bad()) throw std::runtime_error("read failed: " + common::path_utf8(path));
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&st, out);
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, out, sizeof out);
  return hex;
}

namespace {

// One download: where the package goes, the names it takes once its kind is
// known, and what the attempts so far have learned.
class Download {
 public:
  Download(const UpdateInfo& record, const DownloadOptions& opts)
      : info(record), options(opts), cancel(opts.cancel_event) {}
  DownloadResult run();
  // The close ends the download as a cancel does, but only the user's own
  // cancel drops the partial file: a download the program's exit ended is
  // resumed by the next one.
  bool cancel_seen() const { return user_cancelled() || closing(); }
  bool user_cancelled() const { return cancelled(cancel); }
  bool closing() const { return cancelled(options.close_event); }
  void drop_part_if_cancelled() const {
    if (user_cancelled() && !part_path.empty()) remove_quietly(part_path);
  }

  const UpdateInfo& info;
  const DownloadOptions& options;
  const std::atomic<bool>* cancel;
  std::string expected;
  fs::path dir;
  std::string base;
  fs::path part_path, final_path;
  std::string kind;
  double started = 0;
  double last_cb = 0;
  std::optional<std::string> last_err;

  std::optional<std::uintmax_t> free_bytes() const {
    if (options.free_space) return options.free_space(dir);
    std::error_code ec;
    auto sp = fs::space(dir, ec);
    if (ec) return std::nullopt;
    return sp.available;
  }
  void set_names(const std::string& ext) {
    final_path = dir / common::utf8_path(base + ext);
    part_path = dir / common::utf8_path(base + ext + ".part");
  }
  // Seconds since the call started, on the program's monotonic clock.
  double elapsed() const { return common::monotonic() - started; }
  static double speed(std::int64_t done, double elapsed_s) {
    return static_cast<double>(done) / std::max(0.05, elapsed_s);
  }
  void back_off(double s) const {
    if (options.sleep) return options.sleep(s);
    common::sleep(s);
  }

 private:
  void prepare();
};

// One request: resumed from the ".part" file when there is one, its first
// block held back until it tells the package's kind. A result ends the
// download; none goes on to the next attempt at once.
class Attempt {
 public:
  explicit Attempt(Download& download);
  std::optional<DownloadResult> run();
  // The file closed, and dropped when the attempt found it must not stay.
  void discard() {
    out.close();
    if (cleanup && !d.part_path.empty()) remove_quietly(d.part_path);
  }

 private:
  std::optional<DownloadResult> transfer();
  std::optional<DownloadResult> finish();
  bool on_response(const HttpResponse& r);
  bool on_data(const char* data, std::size_t n);
  bool classify_and_open();
  bool write_chunk(const char* data, std::size_t n);
  // The held-back first block, written now that the file is open.
  bool write_first() {
    std::string f = std::move(first);
    first.clear();
    return write_chunk(f.data(), f.size());
  }

  Download& d;
  std::int64_t resume_offset = 0;
  Headers headers;
  // State of the attempt, filled by the callbacks.
  bool cleanup = false;
  std::optional<DownloadResult> early;
  bool skip_to_next = false;
  bool resumed = false;
  std::int64_t total = 0, downloaded = 0;
  // The bytes this attempt may still add before the disk would be full;
  // none: the free space is not known.
  std::optional<std::uintmax_t> room;
  std::string first;
  bool classified = false;
  std::ofstream out;
  std::string ctype;
  HttpResponse resp_seen;
};

Attempt::Attempt(Download& download) : d(download) {
  if (!d.part_path.empty()) {
    std::error_code ec;
    if (fs::is_regular_file(d.part_path, ec)) {
      auto sz = fs::file_size(d.part_path, ec);
      resume_offset = ec ? 0 : static_cast<std::int64_t>(sz);
    }
  }
  if (resume_offset > 0) headers["Range"] = "bytes=" + std::to_string(resume_offset) + "-";
}

// A fresh file is named by the kind its first block shows; a resumed one
// keeps its name while its own head still shows a package.
bool Attempt::classify_and_open() {
  classified = true;
  if (!resumed) {
    if (first.empty()) {
      cleanup = true;
      throw UpdateError("下载内容为空");
    }
    auto [k2, ext] = detect_package_kind(first, filename_hint(resp_seen, d.info.download_url), ctype);
    if (k2 == "webpage") {
      cleanup = true;
      early = only_kind("webpage");
      return false;
    }
    if (k2.empty()) {
      cleanup = true;
      throw UpdateError("下载地址不是有效的更新安装包（仅支持 .zip 或 .exe 直链）");
    }
    d.kind = k2;
    d.set_names(ext);
    out.open(d.part_path, std::ios::binary | std::ios::trunc);
  } else {
    std::string head(64, '\0');
    {
      std::ifstream in(d.part_path, std::ios::binary);
      in.read(head.data(), 64);
      head.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    }
    auto [k2, ext] = detect_package_kind(head, filename_hint(resp_seen, d.info.download_url), ctype);
    if (k2 != "zip" && k2 != "exe") {
      remove_quietly(d.part_path);
      skip_to_next = true;
      return false;
    }
    d.kind = k2;
    out.open(d.part_path, std::ios::binary | std::ios::app);
  }
  if (!out) throw std::runtime_error("cannot write " + common::path_utf8(d.part_path));
  return true;
}

bool Attempt::write_chunk(const char* data, std::size_t n) {
  if (d.cancel_seen()) return false;
  // A body past the room would fill the disk: stopped and dropped. One
  // merely larger than the record says is kept to its end, where its digest
  // tells it apart.
  if (room && static_cast<std::uintmax_t>(downloaded - resume_offset) + n > *room) {
    cleanup = true;
    throw UpdateError(NO_ROOM);
  }
  out.write(data, static_cast<std::streamsize>(n));
  if (!out) throw std::runtime_error("write failed: " + common::path_utf8(d.part_path));
  downloaded += static_cast<std::int64_t>(n);
  double now = d.elapsed();
  if (d.options.on_progress && (now - d.last_cb >= 0.1 || (total != 0 && downloaded >= total))) {
    d.options.on_progress(downloaded, total, Download::speed(downloaded, now));
    d.last_cb = now;
  }
  return true;
}

// The response head: a web page or a cancel ends the attempt; the total and
// the disk's room are checked before a byte is written.
bool Attempt::on_response(const HttpResponse& r) {
  resp_seen = r;
  ctype = common::to_lower(r.header("Content-Type"));
  if (common::contains(ctype, "text/html")) {
    cleanup = true;
    early = only_kind("webpage");
    return false;
  }
  resumed = resume_offset > 0 && r.status == 206;
  if (resumed) {
    total = parse_content_range_total(r.header("Content-Range"));
    if (total == 0) {
      // An absent length adds nothing to the bytes already there.
      auto stated = r.headers.find("Content-Length");
      auto len = stated == r.headers.end() ? std::optional<std::int64_t>(0) : whole_number(stated->second);
      total = len ? common::plus_held(resume_offset, *len) : 0;
    }
  } else {
    resume_offset = 0;
    total = whole_number(r.header("Content-Length")).value_or(0);
  }
  room = d.free_bytes();
  if (total > 0) {
    auto need = static_cast<std::uintmax_t>(total - resume_offset);
    if (room && need > *room)
      throw UpdateError("磁盘空间不足，无法下载更新包（需要 " + std::to_string(need / 1048576 + 1) + " MB）");
  }
  if (d.cancel_seen()) {
    cleanup = d.user_cancelled();
    early = only_kind("cancelled");
    return false;
  }
  downloaded = resume_offset;
  return true;
}

bool Attempt::on_data(const char* data, std::size_t n) {
  if (!classified) {
    if (resumed) {
      if (!classify_and_open()) return false;
      return write_chunk(data, n);
    }
    first.append(data, n);
    if (first.size() < CHUNK) return true;
    if (!classify_and_open()) return false;
    return write_first();
  }
  return write_chunk(data, n);
}

std::optional<DownloadResult> Attempt::run() {
  if (auto ended = transfer()) return ended;
  if (skip_to_next) return std::nullopt;
  return finish();
}

// The request itself. A range the server refuses drops the partial file for
// the next attempt; a cut connection keeps what arrived.
std::optional<DownloadResult> Attempt::transfer() {
  try {
    open_url(
        d.info.download_url, d.options.timeout, headers, [this](const HttpResponse& r) { return on_response(r); },
        [this](const char* data, std::size_t n) { return on_data(data, n); }, d.options.close_event);
  } catch (const HttpStatusError& e) {
    if (e.code == 416 && !d.part_path.empty() && fs::exists(d.part_path)) {
      remove_quietly(d.part_path);
      d.last_err = friendly_network_error(e);
      skip_to_next = true;
      return std::nullopt;
    }
    throw UpdateError("下载失败（HTTP " + std::to_string(e.code) + "）");
  } catch (const NetworkError& e) {
    // A connection that breaks before the announced length is a premature
    // end, said with the bytes that arrived; the partial file stays.
    if (e.kind == NetworkError::Kind::truncated && total > 0) {
      // Cut before the first block was whole: what came is checked and
      // kept for the next attempt to resume, as a whole first block is.
      if (!classified && !resumed && !first.empty() && !d.cancel_seen()) {
        if (classify_and_open()) {
          write_first();
          out.close();
        } else if (early) {
          discard();
          return *early;
        }
      }
      if ((classified || resumed) && downloaded < total)
        throw NetworkError(NetworkError::Kind::truncated, premature_end(downloaded, total));
    }
    throw;
  }
  if (early) {
    discard();
    return *early;
  }
  return std::nullopt;
}

// The whole file: checked against the record's digest and given its name.
std::optional<DownloadResult> Attempt::finish() {
  if (d.cancel_seen()) {
    out.close();
    d.drop_part_if_cancelled();
    return only_kind("cancelled");
  }
  if (!classified) {
    if (!resumed && !first.empty()) {
      if (!classify_and_open()) {
        discard();
        if (early) return *early;
        return std::nullopt;
      }
      std::string f = std::move(first);
      if (!write_chunk(f.data(), f.size())) {
        // cancelled before the first write
      }
    } else if (!resumed) {
      cleanup = true;
      throw UpdateError("下载内容为空");
    } else if (!classify_and_open()) {
      // An empty resumed answer still needs a partial file that shows a package.
      return std::nullopt;
    }
  }
  out.close();
  if (d.cancel_seen()) {
    d.drop_part_if_cancelled();
    return only_kind("cancelled");
  }
  if (total > 0 && downloaded < total)
    throw NetworkError(NetworkError::Kind::truncated, premature_end(downloaded, total));
  if (d.options.on_progress) d.options.on_progress(downloaded, total, Download::speed(downloaded, d.elapsed()));
  std::string digest = file_sha256(d.part_path);
  if (!same_digest(digest, d.expected)) {
    remove_quietly(d.part_path);
    throw UpdateError("安装包 SHA256 校验失败，文件可能已损坏或被篡改");
  }
  fs::rename(d.part_path, d.final_path);
  return DownloadResult{d.kind, common::path_utf8(d.final_path), digest, downloaded};
}

// The record's digest and the folder checked, and the names taken from the
// address when it ends in a package's extension.
void Download::prepare() {
  if (sodium_init() < 0) throw UpdateError("下载更新失败");
  expected = common::to_lower(common::strip(info.sha256));
  if (!is_sha256_text(expected)) throw UpdateError("更新包缺少有效的 SHA256 校验码");
  dir = options.dest_dir.empty() ? updates_dir() : options.dest_dir;
  fs::create_directories(dir);
  base = "VexoAssistant_v" + safe_version(info.version);
  std::string addr_path;
  try {
    addr_path = common::to_lower(url_path(info.download_url));
  } catch (const std::exception&) {
  }
  if (addr_path.ends_with(".exe")) {
    set_names(".exe");
    kind = "exe";
  } else if (addr_path.ends_with(".zip")) {
    set_names(".zip");
    kind = "zip";
  }
  started = common::monotonic();
}

DownloadResult Download::run() {
  if (cancel_seen()) return only_kind("cancelled");
  prepare();
  const int attempts = std::max(1, options.max_retries);
  for (int k = 1; k <= attempts; ++k) {
    if (cancel_seen()) {
      drop_part_if_cancelled();
      return only_kind("cancelled");
    }
    Attempt attempt(*this);
    try {
      if (auto done = attempt.run()) return *done;
    } catch (const UpdateError&) {
      attempt.discard();
      throw;
    } catch (const std::exception& e) {
      attempt.discard();
      // A read the close cut is no network failure, and the closing window
      // waits for no back-off.
      if (closing()) {
        drop_part_if_cancelled();
        return only_kind("cancelled");
      }
      last_err = friendly_network_error(e);
      if (k < attempts) {
        back_off(std::min(2.0, 0.5 * k));
        continue;
      }
      throw UpdateError(*last_err);
    }
  }
  throw UpdateError(last_err ? *last_err : std::string("下载更新失败"));
}

}  // namespace

DownloadResult download_update(const UpdateInfo& info, const DownloadOptions& options) {
  return Download(info, options).run();
}

}  // namespace updater
