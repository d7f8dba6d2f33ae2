#include "side_chores/templates.h"

#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <tuple>
#include <vector>

#include "common/image_io.h"
#include "common/paths.h"
#include "common/trace.h"
#include "matcher/template_matcher.h"
#include "side_chores/detail/town_hud.h"

namespace side_chores {
namespace {

struct Entry {
  std::string where;  // the file's path: the folder can change while running
  int mode;
  std::optional<cv::Mat> image;  // none for bytes that do not decode, kept too
};

std::mutex mutex;
std::list<Entry> cache;  // most recently used first
using MatcherPtr = std::shared_ptr<matcher::FrameScaledTemplateMatcher>;
// Per loader, its matchers by file, most recently used first.
std::map<std::string, std::list<std::pair<std::string, MatcherPtr>>> matchers;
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
  const auto path = template_path(name);
  const std::string where = path ? common::path_utf8(*path) : std::string();
  if (path) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
      if (it->where != where || it->mode != mode) continue;
      cache.splice(cache.begin(), cache, it);
      return it->image;
    }
  }
  std::optional<std::vector<unsigned char>> bytes;
  if (path) bytes = read_bytes(*path);
  if (!bytes) {
    // Not cached: the next call reads the file again.
    note_missing_template(name);
    return std::nullopt;
  }
  std::optional<cv::Mat> image;
  if (!bytes->empty())
    image = common::decode_image(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), mode);
  if (!image) VEXO_TRACE("template undecodable", name);
  std::lock_guard<std::mutex> lock(mutex);
  ++reads;
  cache.push_front(Entry{where, mode, image});
  while (cache.size() > static_cast<std::size_t>(TEMPLATE_CACHE_SIZE)) cache.pop_back();
  return image;
}

std::shared_ptr<matcher::FrameScaledTemplateMatcher> cached_matcher(const std::string& loader, std::size_t entries,
                                                                    const std::string& path, cv::Size reference,
                                                                    const std::vector<double>& factors, int min_side) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto& kept = matchers[loader];
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      if (it->first != path) continue;
      kept.splice(kept.begin(), kept, it);
      return it->second;
    }
  }
  // Read outside the lock; two threads that miss together may both read.
  // This cache is the loader's only one: what it drops is read again.
  MatcherPtr m = std::make_shared<matcher::FrameScaledTemplateMatcher>(path, reference, factors, min_side);
  std::lock_guard<std::mutex> lock(mutex);
  auto& kept = matchers[loader];
  kept.emplace_front(path, m);
  while (kept.size() > entries) kept.pop_back();
  return m;
}

namespace detail {

void reset_templates() {
  std::lock_guard<std::mutex> lock(mutex);
  cache.clear();
  matchers.clear();
  missing_noted.clear();
  reads = 0;
}

int template_reads() {
  std::lock_guard<std::mutex> lock(mutex);
  return reads;
}

}  // namespace detail
}  // namespace side_chores
