#pragma once
// The hotkey tools that watch no button: the equipment swap (three fixed
// taps through the background channel, the foreground macro when it cannot
// be had) and the bear squad (wait for the march page, tap the queue slot,
// march). Each is plugged into the dispatcher by its kind.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "boost_forms/tool_records.h"
#include "common/frame.h"
#include "common/input_channel.h"
#include "tools/hotkey_targets.h"

namespace frontdesk::tools {

using boost_forms::Ratio;

// What the equipment swap needs of the platform; every member may stay empty.
struct EquipLinks {
  // The first visible window whose title holds the text; none: no window.
  std::function<std::optional<common::Hwnd>(const std::string& title)> hwnd_for_title;
  // The background channel of that window; throws with the reason.
  std::function<std::shared_ptr<common::InputChannel>(common::Hwnd hwnd, common::LogFn log)> make_channel;
  std::function<double(double)> jitter;
  std::function<common::FracPoint(common::FracPoint)> offset_point;
};

inline constexpr double EQUIP_SPREAD_X = 0.006;
inline constexpr double EQUIP_SPREAD_Y = 0.004;

class EquipSwap {
 public:
  EquipSwap(HotkeyTargets& targets, EquipLinks links = {});
  ~EquipSwap();
  EquipSwap(const EquipSwap&) = delete;
  EquipSwap& operator=(const EquipSwap&) = delete;

  void _start_equip(const HotkeyTargets::RunHandle& run);
  static bool _equip_uses_bg_coords(const TargetRecord& t);
  std::shared_ptr<common::InputChannel> _equip_bg_channel();
  void _run_equip_sequence(const HotkeyTargets::RunHandle& run, std::vector<Ratio> game_coords, double interval,
                           const std::string& fallback_macro);
  // The cached channel's window; none when the slot is empty.
  std::optional<common::Hwnd> cached_hwnd() const;

 private:
  // Empties the slot.
  void drop_channel();

  HotkeyTargets& targets_;
  EquipLinks links_;
  mutable std::mutex mutex_;
  std::optional<std::pair<common::Hwnd, std::shared_ptr<common::InputChannel>>> _equip_bg;
};

// What the bear squad needs; every member may stay empty.
struct BearLinks {
  // The march page test; none: the bear hunt's own.
  std::function<bool(const std::optional<common::Frame>&)> is_march_page;
  // Brings the emulator window to the front before a tap; none: the refine
  // tool's way (the dispatcher's pet_ensure_foreground).
  std::function<void()> ensure_foreground;
};

// The bear hunt's march page test.
bool bear_march_page(const std::optional<common::Frame>& frame);

struct BearSettings {
  std::string slot = "1";
  double delay = 0.15;
  double wait = 30.0;
};

// The run's settings from the record's `_bear` block, with the defaults for
// what is missing or unreadable.
BearSettings bear_settings(const TargetRecord& t);

class BearSquad {
 public:
  BearSquad(HotkeyTargets& targets, BearLinks links = {});
  void _start_bear(const HotkeyTargets::RunHandle& run);
  void _bear_run(const HotkeyTargets::RunHandle& run);

 private:
  HotkeyTargets& targets_;
  BearLinks links_;
};

struct ToolSet {
  std::shared_ptr<EquipSwap> equip;
  std::shared_ptr<BearSquad> bear;
};

// The equipment swap and the bear squad plugged into the dispatcher, each
// living as long as the component.
ToolSet install_equip_and_bear_tools(HotkeyTargets& targets, EquipLinks equip = {}, BearLinks bear = {});

// "%g" of a number of seconds: 30, 0.5, 12.25.
std::string general_number(double v);

}  // namespace frontdesk::tools
