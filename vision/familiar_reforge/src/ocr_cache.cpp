#include "ocr_cache.h"

#include <cstring>
#include <list>
#include <mutex>
#include <variant>

namespace familiar_reforge::detail {

namespace {

constexpr std::uint64_t K1 = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t K2 = 0xC2B2AE3D27D4EB4FULL;

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v * K2;
  h = (h << 31) | (h >> 33);
  return h * K1;
}

std::uint64_t finish(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  return h;
}

using Answer = std::variant<std::vector<OcrItem>, std::vector<RecItem>>;

struct Entry {
  ReadKey key;
  Answer answer;
};

struct Cache {
  std::mutex lock;
  std::list<Entry> entries;  // most recent first
};

Cache& cache() {
  static Cache* c = new Cache;
  return *c;
}

template <typename T>
std::optional<T> find(const ReadKey& key) {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
    if (!(it->key == key)) continue;
    const T* answer = std::get_if<T>(&it->answer);
    if (!answer) return std::nullopt;
    c.entries.splice(c.entries.begin(), c.entries, it);
    return *answer;
  }
  return std::nullopt;
}

void store(const ReadKey& key, Answer answer) {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  for (auto it = c.entries.begin(); it != c.entries.end(); ++it)
    if (it->key == key) {
      c.entries.erase(it);
      break;
    }
  c.entries.push_front(Entry{key, std::move(answer)});
  while (c.entries.size() > READ_CACHE_SIZE) c.entries.pop_back();
}

}  // namespace

ReadKey read_key(ReadKind kind, const cv::Mat& patch) {
  ReadKey key{kind, patch.rows, patch.cols, patch.type(), 0};
  std::uint64_t h = K1 ^ (static_cast<std::uint64_t>(patch.rows) << 32) ^ static_cast<std::uint64_t>(patch.cols);
  const std::size_t row_bytes = static_cast<std::size_t>(patch.cols) * patch.elemSize();
  for (int y = 0; y < patch.rows; ++y) {
    const uchar* p = patch.ptr<uchar>(y);
    std::size_t i = 0;
    for (; i + 8 <= row_bytes; i += 8) {
      std::uint64_t v;
      std::memcpy(&v, p + i, 8);
      h = mix(h, v);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, p + i, row_bytes - i);
    h = mix(h, tail ^ (static_cast<std::uint64_t>(y) << 56));
  }
  key.hash = finish(h);
  return key;
}

std::optional<std::vector<OcrItem>> cached_lines(const ReadKey& key) { return find<std::vector<OcrItem>>(key); }
std::optional<std::vector<RecItem>> cached_rec(const ReadKey& key) { return find<std::vector<RecItem>>(key); }
void store_lines(const ReadKey& key, const std::vector<OcrItem>& items) { store(key, items); }
void store_rec(const ReadKey& key, const std::vector<RecItem>& items) { store(key, items); }

void clear_read_cache() {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  c.entries.clear();
}

std::size_t read_cache_entries() {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  return c.entries.size();
}

}  // namespace familiar_reforge::detail
