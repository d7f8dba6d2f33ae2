#pragma once
// The reads' answers by the pixels they were given: polling loops read the
// same screen many times, and a repeat costs a hash instead of the models.

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "familiar_reforge/ocr.h"

namespace familiar_reforge::detail {

enum class ReadKind : std::uint8_t { Lines, RecOnly };

struct ReadKey {
  ReadKind kind = ReadKind::Lines;
  int rows = 0, cols = 0, type = 0;
  std::uint64_t hash = 0;
  bool operator==(const ReadKey&) const = default;
};

// The key of a patch's pixels (continuous or a view into a larger picture).
ReadKey read_key(ReadKind kind, const cv::Mat& patch);
// Bounded: the least recently used answer goes first.
inline constexpr std::size_t READ_CACHE_SIZE = 64;

std::optional<std::vector<OcrItem>> cached_lines(const ReadKey& key);
std::optional<std::vector<RecItem>> cached_rec(const ReadKey& key);
void store_lines(const ReadKey& key, const std::vector<OcrItem>& items);
void store_rec(const ReadKey& key, const std::vector<RecItem>& items);
void clear_read_cache();
std::size_t read_cache_entries();

}  // namespace familiar_reforge::detail
