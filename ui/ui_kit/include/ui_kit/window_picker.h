#pragma once
// The emulator window choice every page opens (hosting, mining, beast): one
// card per window listed when it opens, with its tick, and a confirm that
// does nothing while nothing is ticked.

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QFrame;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace ui_kit {

struct PickerWindow {
  std::string key;  // what the page knows the window by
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
  // Window titles in bold; false: the default font.
  bool bold_titles = true;
  // The pixel size of the line beside a window's title.
  int hint_size = 12;
  // The fill of a ticked box; empty: the application's.
  QString tick_colour;
  // The windows as listed now; called once, when the dialog opens.
  std::function<std::vector<PickerWindow>()> list;
  // The ticked windows (never none); true closes the dialog.
  std::function<bool(const std::vector<PickerWindow>&)> confirm;
  // Extra widgets at the right of a window's card (after the list is built).
  std::function<void(std::size_t index, QFrame* card, QHBoxLayout* row)> decorate;
};

inline constexpr const char* PICKER_EMPTY = "未找到可用窗口，请打开模拟器后重新选择。";

class WindowPicker : public QDialog {
 public:
  WindowPicker(QWidget* parent, PickerSetup setup);

  // Lists the windows (once, as the dialog opens).
  void refresh();
  void confirm();

  const std::vector<PickerWindow>& entries() const { return entries_; }
  QCheckBox* tick(std::size_t i) const { return ticks_[i]; }
  QPushButton* confirm_button() const { return confirm_; }

 protected:
  // A subclass fills in its callbacks in its constructor.
  PickerSetup& picker_setup() { return setup_; }

 private:
  PickerSetup setup_;
  QVBoxLayout* rows_ = nullptr;
  QWidget* box_ = nullptr;
  QPushButton* confirm_ = nullptr;
  std::vector<PickerWindow> entries_;
  std::vector<QCheckBox*> ticks_;
};

// Builds, lists and shows the picker.
WindowPicker* open_window_picker(QWidget* parent, PickerSetup setup);

}  // namespace ui_kit
