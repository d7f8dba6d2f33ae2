#pragma once
// The fortress quick-claim wizard: target name and start/stop key, the march
// button screenshot, the three game keys, the timings and cycle count (by
// hand or by a speed preset), the test switch and a live preview of the
// macro. OK checks every field in a fixed order, closes the wizard and then
// hands the collected parameters to `on_save`; a refused field keeps the
// dialog open as typed.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "boost_forms/accel_window.h"
#include "boost_forms/hotkey_cruise.h"
#include "boost_forms/tool_records.h"
#include "os_bridge/keyboard.h"

class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace boost_forms {

class KeyRecorder;

// What the wizard needs of the program.
struct QuickClaimServices {
  // The macro text of the parameters; throws with the reason.
  std::function<std::string(const Record& params)> build_macro;
  // The key table's names.
  std::vector<std::string> key_names;
  // Whether the picture at the path can be read as a template.
  std::function<bool(const std::string& path)> template_ok;
  // Opens the key-placement guide over the dialog.
  std::function<void(QWidget* dialog)> show_key_guide;
};

// The screenshot chooser's file kinds.
inline constexpr const char* CLAIM_PICTURE_FILTER = "图片 (*.png *.jpg *.jpeg *.bmp)";

// Speed presets in button order, each setting the click and first-march delays.
struct SpeedPreset {
  const char* name;
  double t_after_click;
  double t_after_first_march;
};
inline constexpr SpeedPreset SPEED_PRESETS[] = {{"极致", 0.08, 0.2}, {"均衡", 0.12, 0.28}, {"稳定", 0.18, 0.4}};

class QuickClaimDialog : public HotkeyCruiseMixin, public AccelerationWindow {
 public:
  // `initial` is laid over a copy of `defaults` (the built-in parameters),
  // with `hotkey` and `cruise` when the target has them; `on_save` gets the
  // confirmed parameters after the wizard has closed.
  QuickClaimDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard, QuickClaimServices services,
                   const Record& initial, Record defaults, std::function<void(Record)> on_save = {});

  void _apply_speed_preset(const std::string& name);
  void _reset_defaults();
  void _refresh_test_mode();
  void _refresh_preview();
  Record _collect() const;
  static double _estimate_seconds(const Record& p);
  std::optional<std::string> _validate_key(const std::string& key, const std::string& label) const;
  void _ok();

  std::function<void(Record)> on_save;
  // What OK handed to `on_save`; none while the wizard is open or was cancelled.
  const std::optional<Record>& result() const { return result_; }
  // Where the picture browser opens; tests set the picked file.
  std::function<QString()> pick_image;
  void _select_image();

  QLineEdit* e_name = nullptr;
  QLineEdit* e_img = nullptr;
  KeyRecorder *e_key_a = nullptr, *e_key_b = nullptr, *e_key_w = nullptr;
  QCheckBox* delay_after_click = nullptr;
  QLineEdit *e_t1 = nullptr, *e_t2 = nullptr, *e_t3 = nullptr, *e_t4 = nullptr, *e_cycles = nullptr, *e_cool = nullptr;
  QCheckBox* test_mode = nullptr;
  QPlainTextEdit* preview = nullptr;
  QLabel* preview_info = nullptr;
  std::string image_path;
  // The game picture size the screenshot was taken at; a new screenshot has none.
  Record reference_size;
  void _show_image_name();

 private:
  void _build();
  void _build_header(QVBoxLayout* outer, const QFont& fnt_s);
  void _build_buttons(QVBoxLayout* outer, const QFont& fnt, const QFont& fnt_b);
  void fill(const Record& p);
  QLineEdit* _kv_row(QWidget* parent, QBoxLayout* column, const QString& label, const Record& value, bool last);
  KeyRecorder* _key_row(QWidget* parent, QBoxLayout* column, const QString& label, bool last);

  QuickClaimServices services_;
  Record initial_;
  Record defaults_;
  std::optional<Record> result_;
};

}  // namespace boost_forms
