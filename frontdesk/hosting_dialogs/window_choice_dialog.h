#pragma once
// The emulator window choice: one card per open emulator window, the hosted
// (or saved) windows ticked, a scan button per card, and the confirm that
// makes the ticked windows the hosted ones.

#include <QDialog>
#include <memory>
#include <vector>

#include "hosting_dialogs/account_scan_dialog.h"
#include "hosting_dialogs/dialog_parts.h"
#include "ui_kit/window_picker.h"

class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace frontdesk::hosting {

class WindowChoiceDialog : public ui_kit::WindowPicker {
 public:
  // Reads the roster, the hosted entries, and the scan for its cards' scan dialogs.
  WindowChoiceDialog(DialogParts parts, QWidget* page, ScanDialogServices services);

  int limit() const { return limit_; }
  const std::vector<CandidateWindow>& windows() const { return windows_; }
  QLabel* summary(std::size_t i) const { return summaries_[i]; }
  QPushButton* scan_button(std::size_t i) const { return scan_buttons_[i]; }
  // The card's "账号扫描": the scan dialog with this card's refresh as on_saved.
  AccountScanDialog* open_scan(std::size_t i);
  void on_window_scanned(std::size_t i);

 private:
  // The picker's name, texts and size for up to `limit` windows.
  static ui_kit::PickerSetup picker_texts(int limit);
  std::vector<ui_kit::PickerWindow> list();
  void decorate(std::size_t i, QFrame* card, QHBoxLayout* row);
  bool confirm_ticked(const std::vector<ui_kit::PickerWindow>& ticked);

  DialogParts parts_;
  QWidget* page_;
  ScanDialogServices services_;
  int limit_ = 4;
  std::vector<CandidateWindow> windows_;
  std::vector<QLabel*> summaries_;
  std::vector<QPushButton*> scan_buttons_;
};

// The page's "选择模拟器窗口": refused with an information box while hosting
// or an operation runs.
WindowChoiceDialog* open_window_choice(const DialogParts& parts, QWidget* page, const ScanDialogServices& services);

}  // namespace frontdesk::hosting
