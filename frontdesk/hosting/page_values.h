#pragma once
// Plain values a page command hands back, apart from the parts that make
// them so the page reads them without those parts' headers.

#include <string>

namespace frontdesk::hosting {

// What a preset change tells the user: a toast text of a kind ("ok" or
// "warn"); `changed` when anything was stored.
struct PageNotice {
  bool changed = false;
  std::string text;
  std::string kind = "ok";
};

// One item of a window's role menu.
struct SwitchMenuItem {
  std::string label;
  bool enabled = true;
  std::string key;
};

}  // namespace frontdesk::hosting
