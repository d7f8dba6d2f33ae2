#pragma once
// Process-wide constants and caches of the emulator link, shared by discovery,
// the adb shell, the native library and the background channel.

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "emu_link/instances.h"

namespace emu_link {

class AdbShellSession;
struct NativeLib;

// Default end hold (s) of a native-touch swipe.
inline constexpr double END_HOLD = 0.25;

// Texts that mark an installed app as the game.
inline constexpr std::array<std::string_view, 6> GAME_HINTS = {"无尽冬日", "冬日", "whiteout",
                                                               "gof.",     ".gof", "century"};

namespace detail {

// Game picture size (width, height) used while no window size is known.
inline constexpr std::pair<int, int> DEFAULT_SIZE = {540, 960};

// Key names of the background channel's key operation and their Android key codes.
inline constexpr std::array<std::pair<std::string_view, int>, 4> KEYCODES = {
    {{"esc", 4}, {"back", 4}, {"home", 3}, {"enter", 66}}};
std::optional<int> keycode(std::string_view name);

// Display names of the game's known packages.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 10> KNOWN_APP_LABELS = {{
    {"com.gof.china", "无尽冬日"},
    {"com.gof.china.aligames", "无尽冬日(九游)"},
    {"com.gof.china.bilibili", "无尽冬日(B服)"},
    {"com.gof.china.huawei", "无尽冬日(华为)"},
    {"com.gof.china.xiaomi", "无尽冬日(小米)"},
    {"com.gof.china.oppo", "无尽冬日(OPPO)"},
    {"com.gof.china.vivo", "无尽冬日(vivo)"},
    {"com.gof.china.yingyongbao", "无尽冬日(应用宝)"},
    {"com.gof.global", "Whiteout Survival"},
    {"com.centurygames.whiteoutsurvival", "Whiteout Survival"},
}};

// Separator between title and intent in the launcher's favourites rows.
inline constexpr std::string_view DESK_SEP = "|@@|";

// An emulator instance as the native library knows it: (install folder, index).
using InstanceKey = std::pair<std::string, int>;
using ShellKey = std::pair<std::string, std::string>;  // (adb program, serial)

// A set of serials each of whose uses is one insertion, removal or test.
class SerialSet {
 public:
  bool contains(const std::string& serial) const;
  void insert(const std::string& serial);
  void erase(const std::string& serial);
  std::size_t size() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::set<std::string> serials_;
};

// The module lock: plain, held only for one look-up, insertion or removal in
// the caches below (and while a native library loads). Never taken twice by one
// thread, never held together with a shell session's lock.
extern std::mutex _lock;
extern std::map<std::string, std::shared_ptr<const NativeLib>> _dlls;     // under _lock
extern std::map<InstanceKey, std::optional<int>> _ipc;                    // under _lock
extern SerialSet _adb_connected;                                          // its own lock
extern std::map<ShellKey, std::shared_ptr<AdbShellSession>> _adb_shells;  // under _lock
extern std::map<Hwnd, InstancePtr> _instances;                            // under _lock
extern std::map<InstanceKey, std::unique_ptr<std::mutex>> _ipc_locks;     // under _lock
extern std::set<Hwnd> _keptlive_ok;                                       // under _lock

// The per-instance lock around native capture and touch calls, created on first
// use. Takes _lock for the look-up only; the caller then locks the result.
std::mutex& ipc_lock(const std::string& root, int index);

}  // namespace detail

}  // namespace emu_link
