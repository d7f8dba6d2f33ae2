#pragma once
// The pure rules of the sidebar entry search: which tabs to search, which rows
// name the wanted entry, the page layout signature, an entry's status text and
// whether that status allows a tap. One EntryRules is made per search.

#include <optional>
#include <string>
#include <vector>

#include "autopilot/recognition.h"
#include "common/ocr_line.h"

namespace autopilot {

inline constexpr const char* HIDE_COMPLETED_LABEL = "完成任务后隐藏";

// Tabs to search: the given ones in order, else by the entry tables.
std::vector<std::string> preferred_tabs(const std::vector<std::string>& names,
                                        const std::optional<std::vector<std::string>>& tab);

struct EntryRules {
  std::vector<std::string> names;
  std::vector<std::string> statuses;
  bool any_state = false;
  std::vector<std::string> disallow_statuses;
  bool pet_entry = false;
  bool cave_entry = false;
  bool arena_entry = false;
  bool tree_entry = false;
  bool journey_entry = false;
  double left = 0.22;
  double right = 0.48;
  double bottom = 0.68;

  EntryRules(std::vector<std::string> names, std::vector<std::string> statuses, bool any_state = false,
             std::vector<std::string> disallow_statuses = {});

  bool in_column(double x, double y) const;
  bool name_in_row(const std::string& compact) const;
  // The row's texts (compact) of the entry column, sorted; hide-completed rows left out.
  std::vector<std::string> layout(const OcrRows& rows) const;
  // Status text of the title at height y: the status rows beneath it joined,
  // else the title's own compact text.
  std::string entry_state(const OcrRows& rows, double y, const std::string& title_compact) const;
  bool state_disallowed(const std::string& state) const;
  bool status_ready(const std::string& state, bool tree) const;
};

// Text without any white space.
std::string compact_text(const std::string& text);
bool is_hide_completed_row(const std::string& compact);

}  // namespace autopilot
