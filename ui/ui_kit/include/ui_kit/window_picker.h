#pragma once
// The emulator window choice every page opens (hosting, mining, beast): one
// card per listed window with its tick; on the hosting page also 刷新 to
// list again and a confirm that says why it did nothing.

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ui_kit {

struct PickerWindow {
  std::string key;  // what the page knows the window by; ticks survive 刷新 by it
  QString title;
  QString hint;  // muted text after the title ("窗口 12"), may be empty
  bool ticked = false;
};

struct PickerSetup {
  QString name;  // object-name stem: "<name>_dialog", "<name>_box", "<name>_empty", ...
  QString window_title = "选择模拟器窗口";
  QString heading;
  QString subtitle;
  QString glyph;
  QString glyph_colour;
  QSize size{560, 460};
  // What the list says when no window is open.
  QString empty_text;
  // The pixel size of the line beside a window's title.
  int hint_size = 12;
  // The fill of a ticked box; empty: the application's.
  QString tick_colour;
  // A 刷新 button that lists again, and a confirm with nothing ticked that
  // says why it did nothing; without them such a confirm just does nothing.
  bool relist_and_tell = true;
  // The windows as listed now; called when the dialog opens and on 刷新.
  std::function<std::vector<PickerWindow>()> list;
  // The ticked windows (never none); true closes the dialog.
  std::function<bool(const std::vector<PickerWindow>&)> confirm;
  // Extra widgets at the right of a window's card (after the list is built).
  std::function<void(std::size_t index, QFrame* card, QHBoxLayout* row)> decorate;
};

inline constexpr const char* PICKER_NONE_TICKED = "请先勾选至少一个窗口";
inline constexpr const char* PICKER_NONE_LISTED = "没有可选的窗口：请打开模拟器后点「刷新」";
inline constexpr const char* PICKER_EMPTY = "未找到可用窗口，请打开模拟器后重新选择。";

class WindowPicker : public QDialog {
 public:
  WindowPicker(QWidget* parent, PickerSetup setup);

  // Lists the windows again; a window still listed keeps its tick.
  void refresh();
  void confirm();

  const std::vector<PickerWindow>& entries() const { return entries_; }
  QCheckBox* tick(std::size_t i) const { return ticks_[i]; }
  QPushButton* refresh_button() const { return refresh_; }
  QPushButton* confirm_button() const { return confirm_; }
  // The line under the list that says why a confirm did nothing.
  QLabel* notice() const { return notice_; }

 protected:
  // A subclass fills in its callbacks in its constructor.
  PickerSetup& picker_setup() { return setup_; }

 private:
  void say(const QString& text);

  PickerSetup setup_;
  QVBoxLayout* rows_ = nullptr;
  QWidget* box_ = nullptr;
  QLabel* notice_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* confirm_ = nullptr;
  std::vector<PickerWindow> entries_;
  std::vector<QCheckBox*> ticks_;
};

// Builds, lists and shows the picker.
WindowPicker* open_window_picker(QWidget* parent, PickerSetup setup);

}  // namespace ui_kit
