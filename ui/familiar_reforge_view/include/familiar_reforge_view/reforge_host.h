#pragma once
// What the refine window needs of the program: the stored preferences, the
// run flag and statistics, the window list, the refine tool's screen, the
// run control and the keyboard. The program implements it; tests give a
// fake.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QSize>

#include <nlohmann/json.hpp>

#include "common/frame.h"
#include "familiar_reforge_view/pet_stats.h"

class QWidget;

namespace os_bridge {
class KeyboardModule;
}

namespace familiar_reforge_view {

using Json = nlohmann::ordered_json;

struct WindowEntry {
  std::string title;
  int width = 0;
  int height = 0;
  long long hwnd = 0;
  bool emulator = false;
};

// One background read: the six rows and the stones, or why none came.
struct ReadResult {
  familiar_reforge::Attrs attrs;
  std::optional<long long> low;
  std::optional<long long> high;
  std::optional<std::string> error;  // "抓不到模拟器画面", a dialog, a failure
};

class ReforgeHost {
 public:
  virtual ~ReforgeHost() = default;
  virtual Json pet_settings() const = 0;
  virtual void set_pet_settings(Json record) = 0;
  virtual bool save_settings() = 0;
  virtual bool pet_active() const = 0;
  virtual std::optional<PetStats> pet_stats() const = 0;
  virtual std::vector<WindowEntry> list_windows() const = 0;
  virtual std::string main_window_title() const = 0;
  virtual std::optional<std::string> pet_target_title() const = 0;
  // The window's own choice, which the run's thread reads.
  virtual void window_choice_changed(std::optional<std::string> title) = 0;
  virtual void pet_reset_bg_cache() = 0;
  virtual void forget_bg_failures() = 0;
  virtual void log(const std::string& line) = 0;
  // `params` carries `_from_ui`.
  virtual bool start_familiar_reforge(const Json& params) = 0;
  virtual void stop_familiar_reforge() = 0;
  // Runs the start press once another feature's start checks, running off
  // the UI thread, have answered; at once when none run.
  virtual void after_checks(std::function<void()> press) { press(); }
  // Grabs the refine target and reads it on a thread the host owns (and
  // joins before it goes); `done` runs on the UI thread.
  virtual void read_pet_async(std::function<void(ReadResult)> done) = 0;
  // The OCR engine, made now when nothing has made it yet: none when it is
  // up, else why it could not be made.
  virtual std::optional<std::string> ocr_unavailable() const { return std::nullopt; }
  virtual std::string pet_hotkey() const = 0;
  // Stores the key and binds it again.
  virtual void set_pet_hotkey(const std::string& key) = 0;
  virtual os_bridge::KeyboardModule* keyboard() = 0;
  // Runs fn on the UI thread (from any thread).
  virtual void post(std::function<void()> fn) = 0;
  // A box over `parent`, information or warning; it returns once the user
  // has closed it, so what follows a box waits for it.
  virtual void message(QWidget* parent, const std::string& title, const std::string& text, bool info) = 0;
  // Told when the window destroys itself, so the program forgets it.
  virtual void on_window_closed(QWidget* window) = 0;
  // Sizes the hidden window to `want`, as far as the screen leaves room, and
  // answers the size set.
  virtual QSize fit_dialog_geometry(QWidget* window, QSize want) = 0;
  // Places the hidden window before it is first shown (centred).
  virtual void place_window(QWidget* /*window*/) {}
  // The main window's permission guide, where it has one; `on_background`
  // is what the guide's switch to background mode runs.
  virtual void guide_permission(const std::string& /*scene*/, const std::string& /*feature_name*/, QWidget* /*parent*/,
                                std::function<void()> /*on_background*/) {}
};

}  // namespace familiar_reforge_view
