#pragma once
// The framing of the simulated device's link, on both of its ends: each text
// goes as its 4-byte length, then its bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim_link.h"

namespace sim_wire {

using sim_link::Handle;

inline bool write_all(Handle h, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    std::size_t w = 0;
    if (!sim_link::write_some(h, p, n, w) || w == 0) return false;
    p += w;
    n -= w;
  }
  return true;
}

inline bool read_all(Handle h, void* data, std::size_t n) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    std::size_t r = 0;
    if (!sim_link::read_some(h, p, n, r) || r == 0) return false;
    p += r;
    n -= r;
  }
  return true;
}

inline bool put_text(Handle h, const std::string& s) {
  const std::uint32_t n = static_cast<std::uint32_t>(s.size());
  return write_all(h, &n, 4) && write_all(h, s.data(), s.size());
}

// `limit`: the largest length taken; a longer one is refused unread.
inline bool get_text(Handle h, std::string& s, std::uint32_t limit = UINT32_MAX) {
  std::uint32_t n = 0;
  if (!read_all(h, &n, 4) || n > limit) return false;
  s.resize(n);
  return n == 0 || read_all(h, s.data(), n);
}

}  // namespace sim_wire
