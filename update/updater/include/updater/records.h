#pragma once
// The update client's shared records: the error whose text reaches the user,
// the update record, the download result, the module constants, the platform
// word and the updates folder.

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace updater {

// Its message is Chinese, written for the user.
class UpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct UpdateInfo {
  std::string version;
  std::string download_url;
  std::string notes;
  std::string sha256;
  bool force = false;
  std::string title;
  std::string updated_at;
  bool signed_ = false;  // "signed" is a reserved word
  std::string source = "update";
  std::string patch_url;
  std::string patch_sha256;
  std::string patch_min_base;
  std::string full_url;
  std::string full_sha256;
  bool is_patch = false;
  // Bytes of the package at download_url (and of the full package) as the
  // signed payload states them; 0: not stated.
  std::int64_t size = 0;
  std::int64_t full_size = 0;
};

struct DownloadResult {
  std::string kind;  // "zip", "exe", "webpage" or "cancelled"
  std::string path;
  std::string sha256;
  std::int64_t size = 0;
};

inline constexpr std::array<std::string_view, 5> PRESERVED_ITEMS = {
    "settings.json", "auto_targets.json", "quick_claim_defaults.json", "hosting_daily_state.json", "diagnostics"};
inline constexpr std::string_view MAC_PATCH_MANIFEST = ".vexo_patch_manifest.json";
inline constexpr unsigned FLAG_CREATE_NEW_PROCESS_GROUP = 0x200;
inline constexpr unsigned FLAG_DETACHED_PROCESS = 0x8;
inline constexpr unsigned FLAG_CREATE_NO_WINDOW = 0x08000000;
inline constexpr std::string_view DEFAULT_EXE_NAME = "Vexo助手.exe";

// The update service's Ed25519 public key (32 bytes, standard base64).
extern const std::string_view EMBEDDED_UPDATE_PUBLIC_KEY_B64;

// "windows" on Windows and on the Linux development build, "macos" on macOS.
std::string current_platform();
// <LOCALAPPDATA or home>/VexoAssistant/updates, created when missing.
std::filesystem::path updates_dir();
// Fixed by the build: only a build made with VEXO_UPDATE_TEST_BUILD is lax.
bool strict_update_security();

// Exactly 64 lower-case hexadecimal digits.
bool is_sha256_text(std::string_view text);
// The version as a file-name part: runs outside [0-9A-Za-z._-] become "_";
// empty gives "latest".
std::string safe_version(std::string_view version);

}  // namespace updater
