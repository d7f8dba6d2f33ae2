#pragma once
#include <cstdlib>
#include <optional>
#include <string>

#if defined(_WIN32)
#include "common/env.h"
#include "common/text.h"
#endif

namespace testkit {

// The variable as UTF-8 text; none when unset.
inline std::optional<std::string> get_env(const char* name) {
#if defined(_WIN32)
  // getenv would give the ANSI code page's spelling.
  return common::env_utf8(name);
#else
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
#endif
}

// Sets (none: removes) a variable of this process, for every reader of it.
inline void set_env(const char* name, const std::optional<std::string>& value) {
#if defined(_WIN32)
  // The wide call sets the C runtime's copies and the process's own block
  // (which common::env_utf8 reads); an empty value removes the variable.
  _wputenv_s(common::to_wide(name).c_str(), value ? common::to_wide(*value).c_str() : L"");
#else
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
#endif
}

// Sets (or, with none, removes) an environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name), old_(get_env(name)) {
    set_env(name, value);
  }
  ~ScopedEnv() { set_env(name_.c_str(), old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace testkit
