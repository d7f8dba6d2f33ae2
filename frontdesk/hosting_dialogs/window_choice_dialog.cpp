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
QString pal(const char* name) { return qs(ui_kit::palette_value(name, "#7f899a")); }

}  // namespace

WindowChoiceDialog::WindowChoiceDialog(std::shared_ptr<HostingController> controller, QWidget* page,
                                       ScanDialogServices services)
    : QDialog(page), ctl_(std::move(controller)), page_(page), services_(std::move(services)) {
  limit_ = ctl_->roster.window_limit();
  ui_kit::init_dialog(this, "选择模拟器窗口", 640, 520);
  ui_kit::header(
      this, "选择模拟器窗口",
      "勾选要托管的模拟器窗口（最多 " + QString::number(limit_) + " 个），可点击右侧「账号扫描」导入 App 与子账号。",
      "◎");
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* box = new QWidget(scroll);
  box->setObjectName("choiceBox");
  box->setStyleSheet(QString("QWidget#choiceBox{background:%1;border-radius:10px;}").arg(pal("GLASS_CARD2")));
  auto* bl = new QVBoxLayout(box);
  bl->setAlignment(Qt::AlignTop);
  bl->setContentsMargins(0, 3, 0, 3);
  windows_ = ctl_->roster._account_source();
  std::set<long long> current;
  for (const auto& e : ctl_->identities.hosted_entries())
    if (e.entry.hwnd) current.insert(e.entry.hwnd);
  std::set<std::string> saved;
  for (const auto& t : ctl_->roster.saved_choice().hosting_windows)
    if (t.is_string()) saved.insert(t.get<std::string>());
  int prechecked = 0;
  const QString family = qs(ui_kit::palette_value("UI_FONT", "Microsoft YaHei UI"));
  const QFont bold = ui_kit::cached_font(this, family, 13, "bold");
  const QFont small = ui_kit::cached_font(this, family, 12);
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    const auto& w = windows_[i];
    const bool qualifies = !current.empty() ? current.count(w.hwnd) > 0 : saved.count(w.title) > 0;
    const bool on = qualifies && prechecked < limit_;
    if (on) ++prechecked;
    auto* card = new QFrame(box);
    card->setObjectName("choiceCard");
    card->setStyleSheet(QString("QFrame#choiceCard{background:%1;border:1px solid %2;border-radius:8px;}")
                            .arg(pal("CARD"), pal("CARD_BORDER")));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 9, 10, 9);
    auto* tick = new QCheckBox(qs(w.title), card);
    tick->setFont(bold);
    tick->setChecked(on);
    row->addWidget(tick);
    auto* handle = new QLabel("窗口 " + QString::number(w.hwnd), card);
    handle->setFont(small);
    handle->setStyleSheet(QString("QLabel{color:%1;}").arg(pal("TXT_MUTED")));
    row->addWidget(handle);
    row->addStretch(1);
    auto* summary = new QLabel(qs(ctl_->roster._window_scan_summary(w.title)), card);
    summary->setFont(small);
    summary->setStyleSheet(QString("QLabel{color:%1;}").arg(pal("TXT_SECOND")));
    row->addWidget(summary);
    auto* scan = ui_kit::button(
        card, "账号扫描", [this, i] { open_scan(i); }, "secondary", 88);
    scan->setFixedHeight(26);
    scan->setMinimumHeight(26);
    ticks_.push_back(tick);
    summaries_.push_back(summary);
    scan_buttons_.push_back(scan);
    auto* holder = new QWidget(box);
    auto* hl = new QVBoxLayout(holder);
    hl->setContentsMargins(4, 3, 4, 3);
    hl->addWidget(card);
    bl->addWidget(holder);
  }
  if (windows_.empty()) {
    auto* none = new QLabel("未找到可用窗口，请打开模拟器后重新选择。", box);
    none->setObjectName("choiceEmpty");
    none->setAlignment(Qt::AlignCenter);
    none->setContentsMargins(0, 16, 0, 16);
    none->setStyleSheet(QString("QLabel{color:%1;}").arg(pal("TXT_MUTED")));
    bl->addWidget(none);
  }
  scroll->setWidget(box);
  auto* sh = new QWidget(this);
  auto* sl = new QVBoxLayout(sh);
  sl->setContentsMargins(18, 4, 18, 6);
  sl->addWidget(scroll);
  static_cast<QVBoxLayout*>(layout())->addWidget(sh, 1);
  QWidget* bar = ui_kit::footer(this);
  ui_kit::button(
      bar, "取消", [this] { ui_kit::close(this); }, "secondary", 80);
  ui_kit::button(
      bar, "确认选择", [this] { confirm(); }, "primary", 100);
}

AccountScanDialog* WindowChoiceDialog::open_scan(std::size_t i) {
  const auto& w = windows_[i];
  QPointer<WindowChoiceDialog> self(this);
  auto* dlg = new AccountScanDialog(
      ctl_, page_, WindowRecord{w.hwnd, w.title, w.width, w.height, ""},
      [self, i] {
        if (self) self->on_window_scanned(i);
      },
      services_);
  ui_kit::show_dialog(dlg);
  return dlg;
}

void WindowChoiceDialog::on_window_scanned(std::size_t i) {
  const auto& w = windows_[i];
  summaries_[i]->setText(qs(ctl_->roster._window_scan_summary(w.title)));
  if (ticks_[i]->isChecked()) return;
  const bool has = !ctl_->roster._saved_apps(w.title).empty() || !ctl_->roster._saved_roles(w.title).empty();
  int ticked = 0;
  for (auto* t : ticks_) ticked += t->isChecked();
  if (has && ticked < limit_) ticks_[i]->setChecked(true);
}

void WindowChoiceDialog::confirm() {
  std::vector<WindowRecord> chosen;
  std::set<long long> seen;
  for (std::size_t i = 0; i < windows_.size(); ++i)
    if (ticks_[i]->isChecked() && seen.insert(windows_[i].hwnd).second)
      chosen.push_back({windows_[i].hwnd, windows_[i].title, windows_[i].width, windows_[i].height, ""});
  if (chosen.empty()) return;
  const common::TaskResult r = ctl_->roster.confirm_windows(chosen);
  if (!r.ok) {
    if (services_.warn && !r.message.empty()) services_.warn(this, "提示", qs(r.message));
    return;
  }
  ui_kit::close(this);
  ui_kit::toast(page_, qs(r.message), "ok");
}

WindowChoiceDialog* open_window_choice(const std::shared_ptr<HostingController>& controller, QWidget* page,
                                       const ScanDialogServices& services) {
  const std::string refusal = controller->roster.window_choice_refusal();
  if (!refusal.empty()) {
    if (services.inform) services.inform(page, "提示", qs(refusal));
    return nullptr;
  }
  auto* dlg = new WindowChoiceDialog(controller, page, services);
  ui_kit::show_dialog(dlg);
  return dlg;
}

}  // namespace frontdesk::hosting
