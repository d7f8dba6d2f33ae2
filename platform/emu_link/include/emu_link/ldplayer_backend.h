#pragma once
// LDPlayer 9, 5 and 4 on Windows: the install is the folder of ldconsole.exe,
// the instance comes from `ldconsole list2`, the serial from its number.

#include <optional>
#include <string>
#include <vector>

#include "emu_link/instances.h"

namespace emu_link {

struct LdInstall {
  std::string root;
  std::string console;             // ldconsole.exe
  std::optional<std::string> adb;  // none when adb.exe is missing
};

struct LdEntry {
  int index = 0;
  std::string name;
  Hwnd top_hwnd = 0;
  Hwnd bind_hwnd = 0;
  bool started = false;
  bool operator==(const LdEntry&) const = default;
};

// Searches the program's folder and up to four folders above it.
std::optional<LdInstall> find_ldplayer_install(const std::optional<std::string>& exe_path);
// One entry per usable line, its fields taken by their place: a title that
// holds a comma shifts the fields after it.
std::vector<LdEntry> parse_ldplayer_list2(const std::string& text);
std::optional<LdEntry> match_ldplayer_instance(const std::vector<LdEntry>& instances, Hwnd hwnd);

class LDPlayerBackend : public EmulatorBackend {
 public:
  std::string name() const override { return "ldplayer"; }
  InstancePtr locate(Hwnd hwnd, const std::optional<std::string>& exe_path) override;
};

}  // namespace emu_link
