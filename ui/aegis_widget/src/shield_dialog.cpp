#include "aegis_widget/shield_dialog.h"

#include <cmath>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "autopilot/shield_options.h"
#include "common/text.h"
#include "ui_kit/kit.h"

namespace aegis_widget {

namespace {

struct SyncEntry {
  QPointer<QWidget> widget;
  std::function<void()> sync;
};
std::vector<SyncEntry>& SYNCS() {
  static std::vector<SyncEntry> list;
  return list;
}

using ui_kit::qs;
QString pal(const char* key, const char* fallback) { return qs(ui_kit::palette_value(key, fallback)); }

QWidget* named(QWidget* w, const char* name) {
  w->setObjectName(name);
  return w;
}

QLabel* label(QWidget* parent, const QString& text, const QString& color, const QFont& font) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  l->setStyleSheet(QString("color: %1; background: transparent;").arg(color));
  return l;
}

}  // namespace

void register_sync(QWidget* widget, std::function<void()> sync) { SYNCS().push_back({widget, std::move(sync)}); }

void _notify_syncs() {
  std::vector<SyncEntry> kept;
  for (auto& e : SYNCS()) {
    if (!e.widget) continue;
    try {
      e.sync();
    } catch (...) {
      continue;
    }
    kept.push_back(std::move(e));
  }
  SYNCS() = std::move(kept);
}

std::size_t sync_count() { return SYNCS().size(); }

Controls build_controls(QWidget* parent, std::shared_ptr<ShieldRoot> root, const QFont* font,
                        std::function<void(bool)> on_change) {
  auto* frame = new QFrame(parent);
  frame->setObjectName("aegis_controls");
  frame->setStyleSheet("QFrame#aegis_controls { background: transparent; }");
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* box = new QCheckBox(frame);
  box->setObjectName("aegis_enabled");
  box->setFixedWidth(24);
  box->setChecked(settings(*root)["enabled"].get<bool>());
  row->addWidget(box);
  int font_size = 12;
  if (font && font->pixelSize() > 0)
    font_size = font->pixelSize();
  else if (font && font->pointSize() > 0)
    font_size = font->pointSize();
  const QString family = pal("UI_FONT", "Microsoft YaHei");
  QPointer<QFrame> frame_p(frame);
  ui_kit::LinkOptions lo;
  lo.font_size = font_size;
  lo.tooltip = "点击设置受袭保护参数";
  // Opens over whichever window holds the control at the time of the click.
  auto* link = ui_kit::link_label(
      frame, "自动开罩/防撞",
      [frame_p, root] {
        if (frame_p) open_dialog(frame_p->window(), root);
      },
      lo);
  link->setObjectName("aegis_link");
  row->addSpacing(2);
  row->addWidget(link);
  row->addSpacing(8);
  auto* note = label(frame, qs(summary(*root)), pal("TXT_MUTED", "#8a94a6"), ui_kit::cached_font(frame, family, 11));
  note->setObjectName("aegis_summary");
  row->addWidget(note);
  row->addStretch(1);

  QPointer<QCheckBox> box_p(box);
  QPointer<QLabel> note_p(note);
  auto sync = [root, box_p, note_p] {
    if (!box_p || !note_p) throw std::runtime_error("受袭保护控件已关闭");
    const QSignalBlocker quiet(box_p);  // a refresh never saves
    box_p->setChecked(settings(*root)["enabled"].get<bool>());
    note_p->setText(qs(summary(*root)));
  };
  QObject::connect(box, &QCheckBox::clicked, frame, [root, box_p, on_change](bool) {
    if (!box_p) return;
    const bool enabled = box_p->isChecked();
    save(*root, Json{{"enabled", enabled}});
    _notify_syncs();
    if (on_change) on_change(enabled);
  });
  register_sync(frame, sync);
  return {frame, sync};
}

QString interval_text(double v) {
  if (v == std::trunc(v)) return QString::number(static_cast<long long>(v));
  return QString::number(v, 'g', 6);
}

QDialog* open_dialog(QWidget* parent, std::shared_ptr<ShieldRoot> root) {
  const Json cfg = settings(*root);
  QDialog* dlg = ui_kit::dialog(parent, "受袭保护设置", 390, 460, false);
  dlg->setObjectName("aegis_dialog");
  ui_kit::header(dlg, "受袭保护设置", "受袭时自动开罩或召回采矿部队", "◈");
  const QString family = pal("UI_FONT", "Microsoft YaHei");
  const QFont body = ui_kit::cached_font(dlg, family, 12);
  const QString text = pal("TXT_PRIMARY", "#e8ecf3");

  auto* form = new QFrame(dlg);
  form->setObjectName("aegis_form");
  form->setStyleSheet(QString("QFrame#aegis_form { background: %1; border: 1px solid %2; border-radius: 10px; }")
                          .arg(pal("CARD", "#1c2230"), pal("CARD_BORDER", "#2c3547")));
  auto* grid = new QGridLayout(form);
  grid->setContentsMargins(14, 0, 14, 0);
  grid->setHorizontalSpacing(14);
  grid->setVerticalSpacing(0);
  grid->setColumnStretch(1, 1);

  auto* interval = new QLineEdit(interval_text(cfg["interval"].get<double>()), form);
  interval->setObjectName("aegis_interval");
  interval->setFixedWidth(70);
  auto* troops = new QLineEdit(QString::number(cfg["min_troops"].get<long long>()), form);
  troops->setObjectName("aegis_min_troops");
  troops->setFixedWidth(90);
  auto* shield_city = new QCheckBox("攻城自动开罩", form);
  shield_city->setObjectName("aegis_shield_city");
  shield_city->setChecked(cfg["shield_city"].get<bool>());
  auto* recall_mine = new QCheckBox("撞矿自动召回", form);
  recall_mine->setObjectName("aegis_recall_mine");
  recall_mine->setChecked(cfg["recall_mine"].get<bool>());
  auto* fallback = new QComboBox(form);
  fallback->setObjectName("aegis_fallback");
  fallback->setFixedWidth(90);
  for (auto d : autopilot::SHIELD_DURATIONS) fallback->addItem(QString::fromUtf8(d.data(), d.size()) + "小时");
  fallback->setCurrentText(qs(cfg["fallback"].get<std::string>()) + "小时");
  auto* buy = new QCheckBox("允许钻石购买", form);
  buy->setObjectName("aegis_allow_buy");
  buy->setChecked(cfg["allow_buy"].get<bool>());
  for (QWidget* w : std::initializer_list<QWidget*>{interval, troops, shield_city, recall_mine, fallback, buy}) {
    w->setFont(body);
    if (auto* c = qobject_cast<QCheckBox*>(w)) c->setStyleSheet(QString("color: %1;").arg(text));
  }
  auto* note = label(form, "响应兵力填 0 表示不限兵力", pal("TXT_MUTED", "#8a94a6"), body);
  note->setObjectName("aegis_note");
  note->setWordWrap(true);
  note->setMinimumWidth(300);

  // Each row keeps its own padding above and below, so the gaps between rows
  // differ: the two recall boxes sit close, the note close under its box.
  struct Row {
    QWidget* left;
    QWidget* right;  // none: `left` spans both columns
    int above, below;
  };
  const Row rows[] = {
      {named(label(form, "检测间隔(秒)", text, body), "aegis_interval_label"), interval, 12, 8},
      {named(label(form, "响应兵力(大于)", text, body), "aegis_min_troops_label"), troops, 8, 8},
      {shield_city, nullptr, 8, 4},
      {recall_mine, nullptr, 4, 8},
      {label(form, "备用罩", text, body), fallback, 8, 8},
      {buy, nullptr, 8, 0},
      {note, nullptr, 4, 12},
  };
  int at = 0, pending = 0;
  for (const Row& r : rows) {
    grid->addItem(new QSpacerItem(0, pending + r.above, QSizePolicy::Minimum, QSizePolicy::Fixed), at++, 0);
    if (r.right) {
      grid->addWidget(r.left, at, 0, Qt::AlignLeft);
      grid->addWidget(r.right, at, 1, Qt::AlignRight);
    } else {
      grid->addWidget(r.left, at, 0, 1, 2, Qt::AlignLeft);
    }
    ++at;
    pending = r.below;
  }
  grid->addItem(new QSpacerItem(0, pending, QSizePolicy::Minimum, QSizePolicy::Fixed), at++, 0);
  grid->setRowStretch(at, 1);
  auto* outer = qobject_cast<QVBoxLayout*>(dlg->layout());
  auto* pad = new QWidget(dlg);
  auto* pl = new QVBoxLayout(pad);
  pl->setContentsMargins(18, 4, 18, 4);
  pl->addWidget(form);
  if (outer)
    outer->addWidget(pad, 1);
  else
    dlg->layout()->addWidget(pad);

  QWidget* bar = ui_kit::footer(dlg);
  QPointer<QDialog> dp(dlg);
  QPointer<QWidget> parent_p(parent);
  auto confirm = [dp, parent_p, root, interval, troops, shield_city, recall_mine, fallback, buy] {
    if (!dp) return;
    // The texts are stored as typed; every read of the settings normalises them.
    const std::string itext = common::strip(interval->text().toStdString());
    const std::string ttext = common::strip(troops->text().toStdString());
    std::string fb = common::strip(common::replace_all(fallback->currentText().toStdString(), "小时", ""));
    save(*root, Json{{"interval", itext.empty() ? Json(2) : Json(itext)},
                     {"min_troops", ttext.empty() ? Json(0) : Json(ttext)},
                     {"shield_city", shield_city->isChecked()},
                     {"recall_mine", recall_mine->isChecked()},
                     {"fallback", fb},
                     {"allow_buy", buy->isChecked()}});
    _notify_syncs();
    ui_kit::close(dp);
    if (parent_p) ui_kit::toast(parent_p, "受袭保护设置已保存", "ok");
  };
  // The kit adds buttons left to right: "取消" stands left of "保存".
  QPushButton* cancel = ui_kit::button(
      bar, "取消",
      [dp] {
        if (dp) ui_kit::close(dp);
      },
      "secondary", 76);
  cancel->setObjectName("aegis_cancel");
  QPushButton* save_btn = ui_kit::button(bar, "保存", confirm, "primary", 88);
  save_btn->setObjectName("aegis_save");
  ui_kit::show_dialog(dlg);
  return dlg;
}

}  // namespace aegis_widget
