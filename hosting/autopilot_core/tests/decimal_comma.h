#pragma once
// LC_NUMERIC switched to a decimal-comma locale for the life of the object,
// the build's own where the system has none (VEXO_TEST_LOCALES names its
// folder, else the build's folder as configured); the previous locale comes
// back at the end. name() is null when none exists: a test that needs one
// fails then.

#include <clocale>
#include <cstdlib>
#include <string>

namespace autopilot::test {

class DecimalCommaLocale {
 public:
  DecimalCommaLocale() : before_(std::setlocale(LC_NUMERIC, nullptr)) {
#ifndef _WIN32
    const char* own = std::getenv("VEXO_TEST_LOCALES");
#ifdef VEXO_TEST_LOCALES_DIR
    if (!own || !*own) own = VEXO_TEST_LOCALES_DIR;
#endif
    const char* old_path = std::getenv("LOCPATH");
    const std::string kept_path = old_path ? old_path : "";
    if (own && *own) ::setenv("LOCPATH", own, 1);
#endif
    for (const char* n : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8", "German"})
      if (std::setlocale(LC_NUMERIC, n)) {
        name_ = n;
        break;
      }
#ifndef _WIN32
    if (own && *own) {
      if (old_path)
        ::setenv("LOCPATH", kept_path.c_str(), 1);
      else
        ::unsetenv("LOCPATH");
    }
#endif
  }
  ~DecimalCommaLocale() { std::setlocale(LC_NUMERIC, before_.c_str()); }
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
  const char* name() const { return name_; }

 private:
  std::string before_;
  const char* name_ = nullptr;
};

}  // namespace autopilot::test
