#include "hosting_dialogs/window_choice_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <set>

#include "ui_kit/kit.h"

namespace frontdesk::hosting {

namespace {

using ui_kit::qs;
QString pal(const char* name) { return qs(ui_kit::colour(name)); }

}  // namespace

ui_kit::PickerSetup WindowChoiceDialog::picker_texts(int limit) {
  ui_kit::PickerSetup s;
  s.name = "hosting_choose";
  s.heading = "选择模拟器窗口";
  s.subtitle =
      "勾选要托管的模拟器窗口（最多 " + QString::number(limit) + " 个），可点击右侧「账号扫描」导入 App 与子账号。";
  s.glyph = "◎";
  s.size = QSize(640, 520);
  return s;
}

WindowChoiceDialog::WindowChoiceDialog(DialogParts parts, QWidget* page, ScanDialogServices services)
    : ui_kit::WindowPicker(page, picker_texts(parts.roster->window_limit())),
      parts_(std::move(parts)),
      page_(page),
      services_(std::move(services)) {
  limit_ = parts_.roster->window_limit();
  ui_kit::PickerSetup& s = picker_setup();
  s.list = [this] { return list(); };
  s.confirm = [this](const std::vector<ui_kit::PickerWindow>& ticked) { return confirm_ticked(ticked); };
  s.decorate = [this](std::size_t i, QFrame* card, QHBoxLayout* row) { decorate(i, card, row); };
}

std::vector<ui_kit::PickerWindow> WindowChoiceDialog::list() {
  windows_ = parts_.roster->_account_source();
  summaries_.clear();
  scan_buttons_.clear();
  std::set<long long> current;
  for (const auto& e : parts_.identities->hosted_entries())
    if (e.entry.hwnd) current.insert(e.entry.hwnd);
  std::set<std::string> saved;
  for (const auto& t : parts_.roster->saved_choice().hosting_windows)
    if (t.is_string()) saved.insert(t.get<std::string>());
  int prechecked = 0;
  std::vector<ui_kit::PickerWindow> out;
  for (const auto& w : windows_) {
    const bool qualifies = !current.empty() ? current.count(w.hwnd) > 0 : saved.count(w.title) > 0;
    const bool on = qualifies && prechecked < limit_;
    if (on) ++prechecked;
    out.push_back({std::to_string(w.hwnd), qs(w.title), "窗口 " + QString::number(w.hwnd), on});
  }
  return out;
}

void WindowChoiceDialog::decorate(std::size_t i, QFrame* card, QHBoxLayout* row) {
  const QFont small = ui_kit::cached_font(this, qs(ui_kit::palette_value("UI_FONT", "Microsoft YaHei UI")), 12);
  auto* summary = new QLabel(qs(parts_.roster->_window_scan_summary(windows_[i].title)), card);
  summary->setFont(small);
  summary->setStyleSheet(QString("QLabel{color:%1;}").arg(pal("TXT_SECOND")));
  row->addWidget(summary);
  auto* scan = ui_kit::button(
      card, "账号扫描", [this, i] { open_scan(i); }, "secondary", 88);
  scan->setFixedHeight(26);
  scan->setMinimumHeight(26);
  // 4 px right of the summary and 6 left of the button: 10 with the row's 6.
  row->insertSpacing(row->indexOf(scan), 4);
  summaries_.push_back(summary);
  scan_buttons_.push_back(scan);
}

AccountScanDialog* WindowChoiceDialog::open_scan(std::size_t i) {
  const auto& w = windows_[i];
  QPointer<WindowChoiceDialog> self(this);
  // The card is found again by its window when the scan is saved.
  const long long hwnd = w.hwnd;
  auto* dlg = new AccountScanDialog(
      parts_, page_, WindowRecord{w.hwnd, w.title, w.width, w.height, ""},
      [self, hwnd] {
        if (!self) return;
        for (std::size_t k = 0; k < self->windows_.size(); ++k)
          if (self->windows_[k].hwnd == hwnd) return self->on_window_scanned(k);
      },
      services_);
  ui_kit::show_dialog(dlg);
  return dlg;
}

void WindowChoiceDialog::on_window_scanned(std::size_t i) {
  if (i >= windows_.size() || i >= summaries_.size() || i >= entries().size()) return;
  const auto& w = windows_[i];
  summaries_[i]->setText(qs(parts_.roster->_window_scan_summary(w.title)));
  if (tick(i)->isChecked()) return;
  const bool has = !parts_.roster->_saved_apps(w.title).empty() || !parts_.roster->_saved_roles(w.title).empty();
  int ticked = 0;
  for (std::size_t k = 0; k < entries().size(); ++k) ticked += tick(k)->isChecked();
  if (has && ticked < limit_) tick(i)->setChecked(true);
}

bool WindowChoiceDialog::confirm_ticked(const std::vector<ui_kit::PickerWindow>& ticked) {
  std::vector<WindowRecord> chosen;
  std::set<long long> seen;
  for (const auto& t : ticked)
    for (const auto& w : windows_)
      if (std::to_string(w.hwnd) == t.key && seen.insert(w.hwnd).second)
        chosen.push_back({w.hwnd, w.title, w.width, w.height, ""});
  if (chosen.empty()) return false;
  const common::TaskResult r = parts_.roster->confirm_windows(chosen);
  if (!r.ok) {
    if (services_.warn && !r.message.empty()) services_.warn(this, "提示", qs(r.message));
    return false;
  }
  ui_kit::toast(page_, qs(r.message), "ok");
  return true;
}

WindowChoiceDialog* open_window_choice(const DialogParts& parts, QWidget* page, const ScanDialogServices& services) {
  const std::string refusal = parts.roster->window_choice_refusal();
  if (!refusal.empty()) {
    if (services.inform) services.inform(page, "提示", qs(refusal));
    return nullptr;
  }
  auto* dlg = new WindowChoiceDialog(parts, page, services);
  dlg->refresh();
  ui_kit::show_dialog(dlg);
  return dlg;
}

}  // namespace frontdesk::hosting
