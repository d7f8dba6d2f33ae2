#pragma once
// The screen kinds of the beast rally flow, judged from one frame's lines,
// upper layers (boxes, dialogs, popups, panels) before the views beneath.

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "common/ocr_line.h"
#include "titan_muster/march_queue.h"

namespace titan_muster {

inline constexpr std::string_view SCR_UNKNOWN = "unknown";
inline constexpr std::string_view SCR_TOWN = "town";
inline constexpr std::string_view SCR_SIDEBAR = "sidebar";
inline constexpr std::string_view SCR_MAP = "map";
inline constexpr std::string_view SCR_SEARCH = "search";
inline constexpr std::string_view SCR_POPUP = "popup";
inline constexpr std::string_view SCR_DIALOG = "dialog";
inline constexpr std::string_view SCR_MARCH = "march";
inline constexpr std::string_view SCR_SAME_TARGET = "same_target";

// Display name of every kind, for log lines.
const std::map<std::string, std::string, std::less<>>& SCR_NAMES();
// The display name of a kind; the kind itself for one that has none.
std::string screen_name(std::string_view kind);

// Hint phrases about exiting that are not the exit question.
inline constexpr std::array<std::string_view, 3> NON_EXIT_PHRASES = {"退出游戏后", "仅在退出游戏", "仅在退出"};

std::string classify(const common::OcrLines& lines);
// The game's own "exit the game?" box (never the auto-join settings dialog).
bool _is_exit_confirm(const common::OcrLines& lines);

}  // namespace titan_muster
