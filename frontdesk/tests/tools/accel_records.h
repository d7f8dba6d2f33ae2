#pragma once
// What the acceleration tools' tests build their games from: a tool's hotkey
// target and a page with a button drawn where the game's reference picture
// has it.

#include <functional>
#include <string>

#include <opencv2/core.hpp>

#include "testing/button_art.h"
#include "tools/hotkey_targets.h"

namespace fdtest {

// A host whose log lines and warnings all go to `add`, with no status bar
// and every key press granted.
inline frontdesk::tools::HotkeyHost logging_host(std::function<void(const std::string&)> add) {
  frontdesk::tools::HotkeyHost h;
  h.log = add;
  h.warn = [add](const std::string&, const std::string& text) { add(text); };
  h.set_status = [](const std::string&, const std::string&, bool) {};
  h.press_key = [](const std::string&) { return true; };
  return h;
}

// An enabled target of tool `kind` on `key`, with its settings under `settings_key`.
inline frontdesk::tools::TargetRecord accel_target(const std::string& name, const std::string& kind,
                                                   const std::string& key, const char* settings_key,
                                                   frontdesk::tools::TargetRecord settings) {
  frontdesk::tools::TargetRecord r;
  r["name"] = name;
  r["type"] = "image";
  r["_macro_kind"] = kind;
  r["hotkey"] = key;
  r["enabled"] = true;
  r[settings_key] = std::move(settings);
  return r;
}

// `page` with a button at `ref_box` of a reference picture `rw` × `rh`.
inline cv::Mat with_button(cv::Mat page, cv::Rect ref_box, int rw, int rh, cv::Scalar fill, int glyphs = 3) {
  testkit::draw_button(
      page, testkit::scaled_rect(ref_box.x, ref_box.y, ref_box.width, ref_box.height, rw, rh, page.cols, page.rows),
      fill, glyphs);
  return page;
}

}  // namespace fdtest
