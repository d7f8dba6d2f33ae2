#pragma once
// What the bookkeeping of a controller reads of the main window.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace frontdesk::hosting {

// What the bookkeeping reads of the main window; every part may be unset
// (a windowless test controller has none of them).
struct BooksRoot {
  // The main window's run log (`_log`); its failures are ignored.
  std::function<void(const std::string&)> log;
  // The run-log file, for a snapshot report the main log did not take.
  std::function<void(const std::string&)> append_run_log;
  // Folder of the error snapshots; none: beside the program's error log.
  std::optional<std::filesystem::path> snapshot_dir;
  std::function<nlohmann::ordered_json()> mining_settings;
  std::function<bool()> beast_active;
  // The bear hunt schedule at a moment: its phase ("prep", "hunt" or
  // none), the event's slot ("%Y-%m-%d") and its start and end.
  struct BearEvent {
    std::optional<std::string> kind;
    std::string slot;
    double start = 0;
    double end = 0;
  };
  std::function<BearEvent(double now)> bear_event;
};

}  // namespace frontdesk::hosting
