#include "updater/records.h"

#include "common/paths.h"

namespace updater {

// The public half of the service's signing key; its private half never
// leaves the release machine. The build may name another (tools/sign-release).
#ifdef VEXO_UPDATE_PUBLIC_KEY_B64
const std::string_view EMBEDDED_UPDATE_PUBLIC_KEY_B64 = VEXO_UPDATE_PUBLIC_KEY_B64;
#else
const std::string_view EMBEDDED_UPDATE_PUBLIC_KEY_B64 = "8Dmxp5rMo7mE1mA7ZTfyG8vx1oW0Tj2lY9n0mGz0r2Q=";
#endif

std::string current_platform() {
#ifdef __APPLE__
  return "macos";
#else
  return "windows";
#endif
}

std::filesystem::path updates_dir() {
  std::filesystem::path dir = common::user_base_dir() / "VexoAssistant" / "updates";
  std::filesystem::create_directories(dir);
  return dir;
}

bool strict_update_security() {
#ifdef VEXO_UPDATE_TEST_BUILD
  return false;
#else
  return true;
#endif
}

bool is_sha256_text(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string safe_version(std::string_view version) {
  auto is_ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  std::string_view v = version.empty() ? std::string_view("latest") : version;
  while (!v.empty() && is_ws(v.front())) v.remove_prefix(1);
  while (!v.empty() && is_ws(v.back())) v.remove_suffix(1);
  std::string out;
  bool in_run = false;
  for (char c : v) {
    bool ok =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_' || c == '-';
    if (ok) {
      out.push_back(c);
      in_run = false;
    } else if (!in_run) {
      out.push_back('_');
      in_run = true;
    }
  }
  // Only dots would name the folder itself or its parent.
  if (out.empty() || out.find_first_not_of('.') == std::string::npos) return "latest";
  return out;
}

}  // namespace updater
