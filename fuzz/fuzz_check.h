#pragma once
// What a fuzz target asserts beyond "no crash": a broken rule aborts, so
// libFuzzer keeps the input that showed it.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(cond)                                                           \
  do {                                                                             \
    if (!(cond)) {                                                                 \
      std::fprintf(stderr, "%s:%d: rule broken: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

namespace fuzz {

// Splits the input into a selector byte and the rest, so one target can feed
// several entry points from one corpus.
inline std::pair<unsigned, std::string_view> selector(const unsigned char* data, size_t size) {
  if (size == 0) return {0u, {}};
  return {data[0], std::string_view(reinterpret_cast<const char*>(data + 1), size - 1)};
}

}  // namespace fuzz
