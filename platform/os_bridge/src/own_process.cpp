#include "own_process.h"

#include <cstdlib>

#if defined(_WIN32)
#include <process.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace os_bridge::detail {

long long own_pid() {
#if defined(_WIN32)
  return _getpid();
#else
  return getpid();
#endif
}

std::string home_dir() {
#if defined(_WIN32)
  const char* keys[] = {"USERPROFILE", "HOME"};
  for (const char* k : keys)
    if (const char* v = std::getenv(k); v && *v) return v;
  return {};
#else
  if (const char* v = std::getenv("HOME"); v && *v) return v;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
#endif
}

}  // namespace os_bridge::detail
