#pragma once
// MuMu 12 on Windows: the install is found upward from the window's program,
// the instance and its adb port come from `MuMuManager info -v all`.

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "emu_link/instances.h"

namespace emu_link {

struct MuMuInstall {
  std::string root;
  std::string manager;
  std::optional<std::string> adb;  // none when adb.exe is missing
  std::optional<std::string> dll;  // none when the native library is missing
};

// Searches the program's folder and up to five folders above it.
std::optional<MuMuInstall> find_install(const std::optional<std::string>& exe_path);
// The manager printed something that is not a readable instance list: not
// JSON, a number out of range, or nested deeper than common::JSON_MAX_DEPTH.
class MalformedInstanceList : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The instance objects of the manager's list, in member order; throws
// MalformedInstanceList, and only that, for text it cannot read.
std::vector<nlohmann::ordered_json> parse_instances(const std::string& text);
// The first instance whose "main_wnd" or "render_wnd" (hexadecimal) is the window.
std::optional<nlohmann::ordered_json> match_instance(const std::vector<nlohmann::ordered_json>& instances, Hwnd hwnd);

class MuMuBackend : public EmulatorBackend {
 public:
  std::string name() const override { return "mumu"; }
  InstancePtr locate(Hwnd hwnd, const std::optional<std::string>& exe_path) override;
};

}  // namespace emu_link
