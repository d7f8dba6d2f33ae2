#pragma once
// The framing of the simulated device's socket, on both of its ends: each
// text goes as its 4-byte length, then its bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim_wire {

inline bool write_all(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

inline bool read_all(int fd, void* data, std::size_t n) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    ssize_t r = ::read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

inline bool put_text(int fd, const std::string& s) {
  const std::uint32_t n = static_cast<std::uint32_t>(s.size());
  return write_all(fd, &n, 4) && write_all(fd, s.data(), s.size());
}

// `limit`: the largest length taken; a longer one is refused unread.
inline bool get_text(int fd, std::string& s, std::uint32_t limit = UINT32_MAX) {
  std::uint32_t n = 0;
  if (!read_all(fd, &n, 4) || n > limit) return false;
  s.resize(n);
  return n == 0 || read_all(fd, s.data(), n);
}

}  // namespace sim_wire
