#include "ursa_form/bear_form.h"

#include <algorithm>

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/json_values.h"
#include "common/text.h"
#include "ui_kit/kit.h"
#include "ursa_raid/constants.h"

namespace ursa_form {

namespace {

using ui_kit::qs;
QString pal(const char* key, const char* fallback) { return qs(ui_kit::palette_value(key, fallback)); }

// No value, a zero (false among them) and an empty text are no slot; an empty
// list or map is still a value and gives its text.
std::string slot_text(const Json& v) {
  const bool unset = v.is_null() || ((v.is_boolean() || v.is_number() || v.is_string()) && !common::json_truthy(v));
  return unset ? "1" : common::python_text(v);
}

}  // namespace

std::vector<Group> bear_groups(const FormRoot* root) {
  std::vector<Group> out;
  const Json targets = root ? root->targets() : Json();
  if (!targets.is_array()) return out;
  for (const auto& t : targets) {
    if (!t.is_object()) continue;
    const auto kind = t.find("_macro_kind");
    if (kind == t.end() || *kind != "bear") continue;
    const auto b = t.find("_bear");
    const Json bear = b != t.end() && b->is_object() ? *b : Json::object();
    Group g;
    if (const auto n = t.find("name"); n != t.end()) g.name = common::python_text(*n);
    g.slot = bear.contains("slot") ? slot_text(bear["slot"]) : "1";
    g.delay = bear.contains("delay") ? bear["delay"] : Json(ursa_raid::BEAR_DEFAULT_DELAY);
    out.push_back(std::move(g));
  }
  return out;
}

std::pair<std::vector<Group>, int> hunt_groups(const FormRoot* root, int count) {
  count = std::max(0, count);
  std::vector<Group> groups = bear_groups(root);
  if (static_cast<int>(groups.size()) > count) groups.resize(count);
  const int missing = count - static_cast<int>(groups.size());
  for (int n = 1; n <= missing; ++n)
    groups.push_back({"编队1(补" + std::to_string(n) + ")", "1", Json(ursa_raid::BEAR_DEFAULT_DELAY)});
  return {groups, missing};
}

std::string summary(const FormRoot* root) {
  const auto s = ursa_raid::settings(root);
  return s.time + " 起 · " + std::to_string(s.minutes) + " 分钟";
}

std::vector<int> duration_entries(int current) {
  std::vector<int> out(std::begin(DURATION_CHOICES), std::end(DURATION_CHOICES));
  if (std::find(out.begin(), out.end(), current) == out.end()) out.push_back(current);
  std::sort(out.begin(), out.end());
  return out;
}

QDialog* open_dialog(QWidget* parent, std::shared_ptr<FormRoot> root, std::function<void()> on_saved) {
  const auto cfg = ursa_raid::settings(root.get());
  QDialog* dlg = ui_kit::dialog(parent, "打熊低保设置", 420, 230);
  dlg->setObjectName("ursa_dialog");
  ui_kit::header(dlg, "打熊低保设置", "设置活动开始时间与持续时长", "✦", "#c0523f");
  const QString family = pal("UI_FONT", "Microsoft YaHei");
  const QFont body = ui_kit::cached_font(dlg, family, 13);
  const QString text = pal("TXT_PRIMARY", "#e8ecf3");

  auto* form = new QWidget(dlg);
  form->setObjectName("ursa_form");
  auto* row = new QHBoxLayout(form);
  row->setContentsMargins(16, 16, 16, 8);
  row->setSpacing(0);
  const auto make_label = [&](const QString& t) {
    auto* l = new QLabel(t, form);
    l->setFont(body);
    l->setStyleSheet(QString("QLabel{color:%1;background:transparent;}").arg(text));
    return l;
  };
  // Wider than the entries need: the program style pads its menus.
  const auto make_menu = [&](const char* name, int width) {
    auto* m = new QComboBox(form);
    m->setObjectName(name);
    m->setFont(body);
    m->setFixedWidth(width);
    return m;
  };
  const auto parts = common::split(cfg.time, ":");
  auto* hour = make_menu("ursa_hour", 66);
  for (int h = 0; h < 24; ++h) hour->addItem(QString("%1").arg(h, 2, 10, QChar('0')));
  hour->setCurrentText(qs(parts.at(0)));
  auto* minute = make_menu("ursa_minute", 66);
  for (int m = 0; m < 60; ++m) minute->addItem(QString("%1").arg(m, 2, 10, QChar('0')));
  minute->setCurrentText(qs(parts.at(1)));
  auto* minutes = make_menu("ursa_minutes", 96);
  for (int m : duration_entries(cfg.minutes)) minutes->addItem(QString("%1分钟").arg(m));
  minutes->setCurrentText(QString("%1分钟").arg(cfg.minutes));

  row->addWidget(make_label("开始时间"));
  row->addSpacing(8);
  row->addWidget(hour);
  row->addWidget(make_label(" : "));
  row->addWidget(minute);
  row->addSpacing(14);
  row->addWidget(make_label("持续"));
  row->addSpacing(8);
  row->addWidget(minutes);
  row->addStretch(1);
  if (auto* outer = qobject_cast<QVBoxLayout*>(dlg->layout())) {
    outer->addWidget(form);
    outer->addStretch(1);
  }

  QWidget* bar = ui_kit::footer(dlg);
  QPointer<QDialog> dp(dlg);
  QPointer<QWidget> parent_p(parent);
  auto confirm = [dp, parent_p, root, hour, minute, minutes, on_saved] {
    if (!dp) return;
    const std::string time = hour->currentText().toStdString() + ":" + minute->currentText().toStdString();
    const std::string length = common::replace_all(minutes->currentText().toStdString(), "分钟", "");
    const auto n = common::parse_int(length);
    ursa_raid::save(*root, {nlohmann::ordered_json(time), n ? nlohmann::ordered_json(*n) : nlohmann::ordered_json()});
    if (on_saved) on_saved();
    ui_kit::close(dp);
    if (parent_p) ui_kit::toast(parent_p, "打熊低保设置已保存", "ok");
  };
  // The kit adds buttons left to right: "取消" stands left of "保存".
  QPushButton* cancel = ui_kit::button(
      bar, "取消",
      [dp] {
        if (dp) ui_kit::close(dp);
      },
      "secondary", 76);
  cancel->setObjectName("ursa_cancel");
  QPushButton* save = ui_kit::button(bar, "保存", confirm, "primary", 92);
  save->setObjectName("ursa_save");
  ui_kit::show_dialog(dlg);
  return dlg;
}

}  // namespace ursa_form
