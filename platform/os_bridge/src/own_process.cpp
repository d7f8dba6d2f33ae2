#include "own_process.h"

#include "common/env.h"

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
  for (const char* k : {"USERPROFILE", "HOME"})
    if (auto v = common::env_utf8(k)) return *v;
  return {};
#else
  if (auto v = common::env_utf8("HOME")) return *v;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
#endif
}

}  // namespace os_bridge::detail
