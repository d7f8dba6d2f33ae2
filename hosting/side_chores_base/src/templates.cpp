#include "side_chores/templates.h"

#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <set>
#include <system_error>
#include <tuple>
#include <vector>

#include "common/clock.h"
#include "common/image_io.h"
#include "common/paths.h"
#include "common/trace.h"
#include "side_chores/detail/town_hud.h"

namespace side_chores {
namespace {

struct Entry {
  std::string where;  // the file's path: the folder can change while running
  int mode;
  std::optional<cv::Mat> image;
  double loaded_at;  // monotonic seconds
};

std::mutex mutex;
std::list<Entry> cache;  // most recently used first
std::set<std::string> missing_noted;
int reads = 0;

std::optional<std::vector<unsigned char>> read_bytes(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<std::filesystem::path> template_path(std::string_view name) {
  const std::filesystem::path rel = common::utf8_path(std::string(name));
  // On Windows "/etc/x" is no absolute path, but joined it leaves the folder.
  if (name.empty() || rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return std::nullopt;
  for (const auto& part : rel) {
    if (part == "..") return std::nullopt;
  }
  return detail::town_assets_dir() / rel;
}

void note_missing_template(std::string_view name) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!missing_noted.insert(std::string(name)).second) return;
  }
  VEXO_TRACE("template missing", name);
}

std::optional<cv::Mat> template_image(std::string_view name, int mode) {
  const double t = common::monotonic();
  const auto path = template_path(name);
  const std::string where = path ? common::path_utf8(*path) : std::string();
  if (path) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
      if (it->where != where || it->mode != mode) continue;
      if (!it->image && t - it->loaded_at < RETRY_UNDECODABLE) {
        cache.splice(cache.begin(), cache, it);
        return std::nullopt;
      }
      if (it->image) {
        cache.splice(cache.begin(), cache, it);
        return it->image;
      }
      cache.erase(it);
      break;
    }
  }
  std::optional<std::vector<unsigned char>> bytes;
  if (path) bytes = read_bytes(*path);
  if (!bytes) {
    // Not cached: the file may be put in while the program runs.
    note_missing_template(name);
    return std::nullopt;
  }
  std::optional<cv::Mat> image;
  if (!bytes->empty())
    image = common::decode_image(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), mode);
  if (!image) VEXO_TRACE("template undecodable", name);
  std::lock_guard<std::mutex> lock(mutex);
  ++reads;
  cache.push_front(Entry{where, mode, image, t});
  while (cache.size() > static_cast<std::size_t>(TEMPLATE_CACHE_SIZE)) cache.pop_back();
  return image;
}

namespace detail {

void reset_templates() {
  std::lock_guard<std::mutex> lock(mutex);
  cache.clear();
  missing_noted.clear();
  reads = 0;
}

int template_reads() {
  std::lock_guard<std::mutex> lock(mutex);
  return reads;
}

}  // namespace detail
}  // namespace side_chores
