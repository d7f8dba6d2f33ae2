#include <QDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "ui_kit/kit.h"
#include "ui_kit/scheduler.h"
#include "ui_kit/toast_room.h"

namespace ui_kit {

namespace {

QString pal(std::string_view name, std::string_view fallback) {
  return QString::fromStdString(palette_value(name, fallback));
}

QString ui_family() { return pal("UI_FONT", "Microsoft YaHei UI"); }

constexpr const char* KEEP_CLEAR = "kitKeepClearOfToasts";
constexpr const char* KIT_DIALOG = "kitDialogFrame";

// A kit dialog's buttons act on a click (or Space), never on Return.
void not_on_return(QPushButton* btn) {
  btn->setAutoDefault(false);
  btn->setDefault(false);
}

}  // namespace

QDialog* dialog(QWidget* parent, const QString& title, int width, int height, bool resizable, bool modal) {
  auto* dlg = new QDialog(parent);
  init_dialog(dlg, title, width, height, resizable, modal);
  return dlg;
}

void init_dialog(QDialog* dlg, const QString& title, int width, int height, bool resizable, bool modal) {
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setObjectName("kitDialog");
  dlg->setProperty(KIT_DIALOG, true);
  dlg->setWindowTitle(title);
  dlg->setStyleSheet(QString("QDialog#kitDialog{background:%1;}").arg(pal("BG_BASE", "#181b22")));
  if (resizable) {
    dlg->resize(width, height);
    dlg->setMinimumSize(std::min(width, 320), std::min(height, 200));
  } else {
    dlg->setFixedSize(width, height);
  }
  // A modal dialog blocks the whole program, never only its owner: a second
  // window of ours must not act under it.
  if (modal) dlg->setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(dlg);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

namespace {

Scheduler*& reveal_timers() {
  static Scheduler* scheduler = nullptr;
  return scheduler;
}

}  // namespace

// A modal dialog is the one thing the user can act on: one shown off every
// screen (a monitor since unplugged) would lock the program out of reach.
void ensure_visible_soon(QDialog* dlg) {
  QPointer<QDialog> guard(dlg);
  auto check = [guard] {
    if (guard) _ensure_visible(guard);
  };
  if (Scheduler* s = reveal_timers()) {
    s->after(300, check);
  } else {
    QTimer::singleShot(300, dlg, check);
  }
}

void no_return_buttons(QWidget* root) {
  for (QPushButton* b : root->findChildren<QPushButton*>()) not_on_return(b);
}

void set_reveal_scheduler(Scheduler* scheduler) { reveal_timers() = scheduler; }

Scheduler* reveal_scheduler() { return reveal_timers(); }

void show_dialog(QDialog* dlg) {
  if (!dlg) return;
  no_return_buttons(dlg);
  bool revealed = false;
  const bool shown = reveal_or_show_plainly(
      dlg, dlg->size(),
      [dlg] {
        QWidget* parent = dlg->parentWidget();
        QRect area;
        if (parent && parent->isVisible()) {
          area = parent->frameGeometry();
        } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
          area = screen->availableGeometry();
        }
        if (!area.isEmpty()) {
          QSize size = dlg->size();
          dlg->move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 3);
        }
      },
      [&revealed] { revealed = true; }, "dialog reveal");
  if (shown && revealed && dlg->windowModality() != Qt::NonModal) ensure_visible_soon(dlg);
}

QWidget* header(QDialog* dlg, const QString& title, const QString& subtitle, const QString& glyph,
                const QString& color) {
  auto* band = new QWidget(dlg);
  band->setObjectName("kitHeader");
  auto* row = new QHBoxLayout(band);
  row->setContentsMargins(20, 16, 20, 10);
  row->setSpacing(10);
  if (!glyph.isEmpty()) {
    auto* ic = new QLabel(band);
    QString family = pal("ICON_FONT", "Segoe MDL2 Assets");
    if (!QFontDatabase::hasFamily(family)) family = ui_family();
    ic->setFont(cached_font(band, family, 18));
    // A symbol no font draws would be an empty box.
    ic->setText(drawable_symbols(glyph, ic->font()));
    ic->setObjectName("kitHeaderGlyph");
    ic->setStyleSheet(QString("QLabel{color:%1;background:transparent;}")
                          .arg(color.isEmpty() ? pal("ACCENT_TEXT", "#6cb6ff") : color));
    row->addWidget(ic, 0, Qt::AlignTop);
  }
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* t = new QLabel(title, band);
  t->setObjectName("kitHeaderTitle");
  t->setFont(cached_font(band, ui_family(), 17, "bold"));
  t->setStyleSheet(QString("QLabel{color:%1;background:transparent;}").arg(pal("TXT_PRIMARY", "#f5f7fb")));
  texts->addWidget(t);
  if (!subtitle.isEmpty()) {
    auto* s = new QLabel(subtitle, band);
    s->setWordWrap(true);
    s->setFont(cached_font(band, ui_family(), 13));
    s->setStyleSheet(QString("QLabel{color:%1;background:transparent;}").arg(pal("TXT_SECOND", "#b2bac8")));
    texts->addWidget(s);
  }
  row->addLayout(texts, 1);
  if (auto* layout = qobject_cast<QVBoxLayout*>(dlg->layout())) layout->insertWidget(0, band);
  return band;
}

QWidget* footer(QDialog* dlg) {
  auto* bar = new QWidget(dlg);
  bar->setObjectName("kitFooter");
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(20, 10, 20, 16);
  row->setSpacing(8);
  row->addStretch(1);
  if (auto* layout = qobject_cast<QVBoxLayout*>(dlg->layout())) layout->addWidget(bar);
  return bar;
}

QPushButton* button(QWidget* parent, const QString& text, std::function<void()> command, std::string_view kind,
                    int width) {
  auto* btn = new QPushButton(text, parent);
  btn->setCursor(Qt::PointingHandCursor);
  btn->setFont(cached_font(btn, ui_family(), 13));
  btn->setMinimumHeight(32);
  if (width > 0) btn->setFixedWidth(width);
  set_button_kind(btn, kind);
  if (parent && parent->window()->property(KIT_DIALOG).toBool()) not_on_return(btn);
  if (command) QObject::connect(btn, &QPushButton::clicked, btn, [command = std::move(command)] { command(); });
  if (auto* row = parent ? qobject_cast<QHBoxLayout*>(parent->layout()) : nullptr) row->addWidget(btn);
  return btn;
}

void set_button_kind(QPushButton* btn, std::string_view kind) {
  btn->setProperty("kind", QString::fromUtf8(kind.data(), static_cast<int>(kind.size())));
  QString bg, hover, border, fg = pal("TXT_PRIMARY", "#f5f7fb");
  if (kind == "primary") {
    bg = pal("ACCENT", "#1f6fd1");
    hover = pal("ACCENT_HOVER", "#2f7ee0");
    border = bg;
    fg = "#ffffff";
  } else if (kind == "danger") {
    bg = pal("DANGER", "#c4392f");
    hover = pal("DANGER_HOVER", "#d64a3f");
    border = bg;
    fg = "#ffffff";
  } else {
    bg = pal("BTN_SEC", "#2f3748");
    hover = pal("BTN_SEC_HOVER", "#3a445a");
    border = pal("BTN_SEC_BORDER", "#444f68");
  }
  // A disabled button loses its colour too: a bright red one reads as ready.
  btn->setStyleSheet(QString("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:0 14px;}"
                             "QPushButton:hover{background:%4;}"
                             "QPushButton:disabled{color:%5;background:%6;border-color:%7;}")
                         .arg(bg, fg, border, hover, pal("TXT_MUTED", "#7f899a"), pal("BTN_SEC", "#2f3748"),
                              pal("BTN_SEC_BORDER", "#444f68")));
}

void close(QWidget* dlg) {
  if (dlg) dlg->close();
}

QWidget* toast(QWidget* owner, const QString& text, std::string_view kind, int ms) {
  if (!owner) return nullptr;
  // Notices share one place: a new one replaces the one shown, never lies
  // on top of it.
  for (QLabel* old : owner->window()->findChildren<QLabel*>("kitToast", Qt::FindDirectChildrenOnly)) delete old;
  auto* note = new QLabel(text, owner->window());
  note->setObjectName("kitToast");
  note->setAttribute(Qt::WA_TransparentForMouseEvents);
  note->setFont(cached_font(note, ui_family(), 13));
  bool warn = kind == "warn";
  note->setStyleSheet(QString("QLabel#kitToast{background:%1;color:%2;border:1px solid %3;border-radius:10px;"
                              "padding:8px 16px;}")
                          .arg(warn ? pal("WARN_BG", "#423c2a") : pal("ACCENT_SOFT", "#253f64"),
                               warn ? pal("TXT_WARN", "#f2c661") : pal("TXT_PRIMARY", "#f5f7fb"),
                               warn ? pal("WARN_BORDER", "#625532") : pal("ACCENT", "#1f6fd1")));
  note->adjustSize();
  QWidget* host = owner->window();
  note->move((host->width() - note->width()) / 2, host->height() - note->height() - 64);
  // Lifted above what it must not cover, the lowest first.
  std::vector<QRect> clear;
  for (QWidget* w : host->findChildren<QWidget*>())
    if (w->property(KEEP_CLEAR).toBool() && w->isVisibleTo(host))
      clear.emplace_back(w->mapTo(host, QPoint(0, 0)), w->size());
  std::sort(clear.begin(), clear.end(), [](const QRect& a, const QRect& b) { return a.top() > b.top(); });
  for (const QRect& r : clear)
    if (r.intersects(note->geometry())) note->move(note->x(), std::max(0, r.top() - note->height() - 8));
  note->show();
  note->raise();
  QTimer::singleShot(ms, note, [note] { note->deleteLater(); });
  return note;
}

void keep_clear_of_toasts(QWidget* widget) {
  if (widget) widget->setProperty(KEEP_CLEAR, true);
}

QMessageBox* confirm(QWidget* parent, const QString& title, const QString& text, const QString& confirm_text,
                     std::function<void()> on_confirm, std::string_view kind) {
  auto* box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
  box->setObjectName("kitConfirm");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  QPushButton* yes = box->addButton(confirm_text, QMessageBox::AcceptRole);
  yes->setObjectName("kitConfirmYes");
  QPushButton* no = box->addButton("取消", QMessageBox::RejectRole);
  no->setObjectName("kitConfirmNo");
  for (QPushButton* b : {yes, no}) b->setMinimumSize(76, 32);
  set_button_kind(yes, kind);
  set_button_kind(no, "secondary");
  box->setDefaultButton(no);
  box->setEscapeButton(no);
  QObject::connect(box, &QMessageBox::buttonClicked, box,
                   [yes, on_confirm = std::move(on_confirm)](QAbstractButton* b) {
                     if (b == yes && on_confirm) on_confirm();
                   });
  box->open();
  return box;
}

void attach_tooltip(QWidget* widget, const QString& text) {
  if (widget) widget->setToolTip(text);
}

namespace messagebox {
namespace {

void show_box(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* parent) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  box.setObjectName("kitMessageBox");
  if (auto* ok = qobject_cast<QPushButton*>(box.button(QMessageBox::Ok))) {
    ok->setMinimumSize(76, 32);
    set_button_kind(ok, "primary");
  }
  apply_hooks(&box);
  box.exec();
}

}  // namespace

void showinfo(const QString& title, const QString& text, QWidget* parent) {
  show_box(QMessageBox::Information, title, text, parent);
}

void showwarning(const QString& title, const QString& text, QWidget* parent) {
  show_box(QMessageBox::Warning, title, text, parent);
}

bool askyesno(const QString& title, const QString& text, QWidget* parent) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setObjectName("kitQuestion");
  auto* yes = qobject_cast<QPushButton*>(box.button(QMessageBox::Yes));
  auto* no = qobject_cast<QPushButton*>(box.button(QMessageBox::No));
  yes->setText("是");
  no->setText("否");
  for (QPushButton* b : {yes, no}) b->setMinimumSize(76, 32);
  set_button_kind(yes, "primary");
  set_button_kind(no, "secondary");
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  apply_hooks(&box);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace messagebox

}  // namespace ui_kit
