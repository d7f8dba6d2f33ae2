// The settings form of the mining page and the params record it reads back.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <limits>
#include <optional>
#include <algorithm>
#include <cmath>
#include <set>

#include "common/json_values.h"
#include "common/text.h"
#include "common/whole_numbers.h"
#include "ore_board/mining_panel.h"
#include "panel_look.h"
#include "ui_kit/kit.h"
#include "ui_kit/marks.h"

namespace ore_board {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

// A whole number of any length; one beyond a 64-bit count stands at the
// count's end, outside every range the form checks.
long long parse_whole(const std::string& text) {
  const std::optional<long long> v = common::parse_int_saturated(text);
  if (!v) throw ParamsError("无法识别的整数：「" + common::strip(text) + "」");
  return *v;
}

// Infinity and not-a-number are floating-point numbers too: outside every
// range the form checks, they fail there, not here; so does a number too
// large for a double, an infinity of its sign.
double parse_real(const std::string& text) {
  const std::optional<double> v = common::parse_float(text);
  if (!v) throw ParamsError("无法识别的数字：「" + common::strip(text) + "」");
  return *v;
}

std::string range_message() {
  return "请选择普通资源或联盟矿，等级为1–" + std::to_string(mining::MAX_LEVEL) + "，复查间隔为5–3600秒";
}

// An entry of a record, null when it has none (a const record has no operator[] for missing keys).
Json entry_of(const Json& record, const char* key) {
  if (!record.is_object()) return Json();
  auto it = record.find(key);
  return it == record.end() ? Json() : *it;
}

// A stored value converted to a whole number, as its digits at any size
// (true and false are 1 and 0); `fallback` for one that converts to none.
std::string whole_text_or(const Json& v, const char* fallback) {
  return common::json_whole_digits(v).value_or(fallback);
}

// The ten values that decide whether an edit is stored again.
std::vector<Json> signature(const Json& p) {
  std::vector<Json> out;
  for (const char* k : {"resources", "level", "interval", "boost", "buy_boost", "empty_policy", "fallback_levels",
                        "musk", "target_queues", "alliance_mine"})
    out.push_back(entry_of(p, k));
  return out;
}

// The resource kinds, two to a row, each ticked as stored.
QWidget* resource_grid(QWidget* kinds, const Json& settings, const QFont& fnt,
                       std::vector<std::pair<std::string, QCheckBox*>>& resources,
                       const std::function<void()>& changed) {
  auto* grid_host = new QWidget(kinds);
  auto* grid = new QGridLayout(grid_host);
  // The grid's 10 / 8 / 4 plus each box's own 2 at the sides and 3 above and below.
  grid->setContentsMargins(12, 11, 12, 7);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  std::set<std::string> listed;
  if (const Json res = entry_of(settings, "resources"); res.is_array())
    for (const auto& r : res)
      if (r.is_string()) listed.insert(r.get<std::string>());
  int i = 0;
  for (std::string_view name : mining::RESOURCES) {
    auto* cb = new QCheckBox(q(std::string(name)), grid_host);
    cb->setFont(fnt);
    cb->setMinimumWidth(100);
    cb->setChecked(listed.count(std::string(name)) > 0);
    grid->addWidget(cb, i / 2, i % 2, Qt::AlignLeft);
    resources.emplace_back(std::string(name), cb);
    QObject::connect(cb, &QCheckBox::clicked, grid_host, changed);
    ++i;
  }
  return grid_host;
}

}  // namespace

QString detail::form_style() {
  const std::string primary = ui_kit::colour("TXT_PRIMARY"), accent = ui_kit::colour("ACCENT");
  return q("QLabel{color:" + primary + ";background:transparent;}QCheckBox{color:" + primary +
           ";background:transparent;spacing:6px;}") +
         ui_kit::check_indicator_rules("QCheckBox", 18, ui_kit::colour("BTN_SEC_BORDER"), accent,
                                       ui_kit::colour("ACCENT_HOVER")) +
         q("QLineEdit,QComboBox{background:" + ui_kit::colour("GLASS_CARD") + ";color:" + primary +
           ";border:1px solid " + ui_kit::colour("GLASS_BORDER") + ";border-radius:6px;padding:2px 6px;}");
}

void SettingsForm::build_fields(QWidget* body, const Json& settings, std::function<void()> on_change) {
  // The host's style entries, where they hold a value, over the palette's.
  const Json* style = host_style();
  auto styled = [style](const char* key, const std::string& fallback) {
    const Json v = style ? entry_of(*style, key) : Json();
    return v.is_string() && !v.get_ref<const std::string&>().empty() ? v.get<std::string>() : fallback;
  };
  const QString family = q(styled("font", ui_kit::palette_value("UI_FONT", "Microsoft YaHei UI")));
  const QFont fnt = ui_kit::cached_font(body, family, 12);
  const QFont small = ui_kit::cached_font(body, family, 11);
  const std::string muted = styled("muted", ui_kit::colour("TXT_MUTED"));
  const std::string card_fill = styled("card2", ui_kit::colour("GLASS_CARD2"));
  body->setStyleSheet(body->styleSheet() + detail::form_style());
  auto* box = new QVBoxLayout(body);
  // The cards fill the width; only their captions stand 2 in.
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  auto subcard = [&](const QString& title, int top) {
    auto* cap = new QLabel(title, body);
    cap->setFont(small);
    cap->setObjectName("form_caption");
    cap->setStyleSheet(q("color:" + muted + ";background:transparent;"));
    cap->setContentsMargins(2, top, 2, 3);
    box->addWidget(cap);
    auto* card = new QFrame(body);
    card->setObjectName("form_card");
    card->setStyleSheet(q("#form_card{background:" + card_fill + ";border-radius:6px;}"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    box->addWidget(card);
    box->addSpacing(4);
    return card;
  };
  auto row_in = [&](QFrame* card, const QString& label, int top = 4, int bottom = 4) {
    auto* row = new QWidget(card);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(10, top, 10, bottom);
    auto* l = new QLabel(label, row);
    l->setFont(fnt);
    h->addWidget(l);
    h->addStretch(1);
    card->layout()->addWidget(row);
    return row;
  };
  auto check = [&](QWidget* parent, const QString& text) {
    auto* cb = new QCheckBox(text, parent);
    cb->setFont(fnt);
    return cb;
  };
  auto menu = [&](QWidget* parent, int width) {
    auto* m = new QComboBox(parent);
    m->setFont(fnt);
    m->setFixedWidth(width);
    return m;
  };
  auto changed = [on_change] {
    if (on_change) on_change();
  };
  // Every Return and every loss of focus, edited or not: the record's
  // signature decides whether anything is stored.
  auto entry = [&](QWidget* parent, int width) {
    auto* e = new QLineEdit(parent);
    e->setFont(fnt);
    e->setFixedWidth(width);
    QObject::connect(e, &QLineEdit::returnPressed, body, changed);
    ui_kit::on_focus_out(e, changed);
    return e;
  };

  // Card 1: resource kinds and level, and what to do when the area is searched empty.
  QFrame* kinds = subcard("矿种与等级", 2);
  kinds->layout()->addWidget(resource_grid(kinds, settings, fnt, resources, changed));
  auto* ally_row = new QWidget(kinds);
  auto* ally_line = new QHBoxLayout(ally_row);
  ally_line->setContentsMargins(10, 4, 10, 4);
  alliance_mine = check(ally_row, "优先采联盟矿");
  alliance_mine->setChecked(common::json_truthy(entry_of(settings, "alliance_mine")));
  ally_line->addWidget(alliance_mine);
  ally_line->addStretch(1);
  kinds->layout()->addWidget(ally_row);
  QObject::connect(alliance_mine, &QCheckBox::clicked, body, changed);
  QWidget* level_row = row_in(kinds, "主采等级");
  level = menu(level_row, 96);
  for (int l = mining::MAX_LEVEL; l >= 1; --l) level->addItem(q(std::to_string(l) + "级"));
  // A stored value the menu does not offer is shown, not offered.
  ui_kit::show_menu_text(level, q(whole_text_or(entry_of(settings, "level"), "1") + "级"));
  level_row->layout()->addWidget(level);
  QObject::connect(level, &QComboBox::activated, body, changed);
  QWidget* policy_row = row_in(kinds, "搜空策略");
  empty_policy = menu(policy_row, 136);
  for (auto p : mining::EMPTY_POLICIES) empty_policy->addItem(q(std::string(p)));
  const Json policy = entry_of(settings, "empty_policy");
  ui_kit::show_menu_text(empty_policy, q(policy.is_string() ? policy.get<std::string>() : ""));
  policy_row->layout()->addWidget(empty_policy);
  // Built under the wait policy, the card ends with a 4 px spacer for good,
  // and the fallback row, once shown, goes below it.
  const bool fallback_first = s(ui_kit::menu_text(empty_policy)) == mining::POLICY_FALLBACK;
  if (!fallback_first) {
    auto* spacer = new QWidget(kinds);
    spacer->setFixedHeight(4);
    kinds->layout()->addWidget(spacer);
  }
  _fallback_row = row_in(kinds, "备用等级", 2, 8);
  fallback = entry(_fallback_row, 116);
  fallback->setPlaceholderText("如 7,6");
  std::vector<std::string> fb;
  if (const Json levels = entry_of(settings, "fallback_levels"); levels.is_array())
    for (const auto& l : levels) fb.push_back(common::stored_number_text(l));
  fallback->setText(q(common::join(fb, ",")));
  _fallback_row->layout()->addWidget(fallback);
  auto sync_policy = [this] {
    _fallback_row->setVisible(s(ui_kit::menu_text(empty_policy)) == mining::POLICY_FALLBACK);
  };
  QObject::connect(empty_policy, &QComboBox::activated, body, [sync_policy, changed] {
    sync_policy();
    changed();
  });
  sync_policy();

  // Card 2: queues and re-check.
  QFrame* pace = subcard("队列与复查", 6);
  QWidget* queue_row = row_in(pace, "目标队数", 8, 4);
  target_queues = menu(queue_row, 116);
  target_queues->addItem("自动补满");
  for (int n = 1; n <= mining::MAX_TARGET_QUEUES; ++n) target_queues->addItem(q(std::to_string(n) + "队"));
  const std::string tq = whole_text_or(entry_of(settings, "target_queues"), "0");
  ui_kit::show_menu_text(target_queues, tq == "0" ? QString("自动补满") : q(tq + "队"));
  queue_row->layout()->addWidget(target_queues);
  QObject::connect(target_queues, &QComboBox::activated, body, changed);
  QWidget* interval_row = row_in(pace, "复查间隔", 4, 8);
  interval = entry(interval_row, 72);
  const Json iv = entry_of(settings, "interval");
  interval->setText(q(common::python_text(iv)));
  interval_row->layout()->addWidget(interval);
  auto* unit = new QLabel("秒", interval_row);
  unit->setFont(small);
  unit->setStyleSheet(q("color:" + muted + ";background:transparent;margin-left:4px;"));
  interval_row->layout()->addWidget(unit);

  // Card 3: boosts and skills.
  QFrame* extra = subcard("增益与技能", 6);
  QWidget* boost_row = row_in(extra, "采集加速", 8, 4);
  boost = menu(boost_row, 116);
  for (auto b : mining::BOOST_CHOICES) boost->addItem(q(std::string(b)));
  const Json boost_text = entry_of(settings, "boost");
  ui_kit::show_menu_text(boost, q(boost_text.is_string() ? boost_text.get<std::string>() : ""));
  boost_row->layout()->addWidget(boost);
  auto check_row = [&](QCheckBox** cb, const QString& text, int top, int bottom) {
    auto* row = new QWidget(extra);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, top, 10, bottom);
    *cb = check(row, text);
    line->addWidget(*cb);
    line->addStretch(1);
    extra->layout()->addWidget(row);
    return row;
  };
  _buy_row = check_row(&buy, "缺道具时允许花费钻石购买", 2, 4);
  buy->setChecked(common::json_truthy(entry_of(settings, "buy_boost")));
  QObject::connect(buy, &QCheckBox::clicked, body, changed);
  _musk_row = check_row(&musk, "自动使用麝牛技能", 4, 8);
  musk->setChecked(common::json_truthy(entry_of(settings, "musk")));
  QObject::connect(musk, &QCheckBox::clicked, body, changed);
  auto sync_boost = [this] { _buy_row->setVisible(s(ui_kit::menu_text(boost)) != mining::BOOST_OFF); };
  QObject::connect(boost, &QComboBox::activated, body, [sync_boost, changed] {
    sync_boost();
    changed();
  });
  sync_boost();
  box->addStretch(1);
}

Json SettingsForm::read_params() const {
  const long long lv = parse_whole(common::replace_all(s(ui_kit::menu_text(level)), "级", ""));
  const double iv = parse_real(s(interval->text()));
  long long tq = 0;
  const std::string tq_text = common::strip(s(ui_kit::menu_text(target_queues)));
  if (tq_text != "自动补满") tq = parse_whole(common::replace_all(tq_text, "队", ""));
  if (tq < 0 || tq > mining::MAX_TARGET_QUEUES) throw ParamsError("目标队数须为0–6，0表示自动补满队列");
  Json fb = Json::array();
  for (const auto& piece : common::split(common::replace_all(s(fallback->text()), "，", ","), ",")) {
    const std::string t = common::strip(piece);
    if (!t.empty()) fb.push_back(parse_whole(t));
  }
  Json res = Json::array();
  for (const auto& [name, cb] : resources)
    if (cb->isChecked()) res.push_back(name);
  const bool ally = alliance_mine->isChecked();
  bool bad = (res.empty() && !ally) || lv < 1 || lv > mining::MAX_LEVEL ||
             !(iv >= mining::MIN_INTERVAL && iv <= mining::MAX_INTERVAL);
  for (const auto& l : fb) bad = bad || l.get<long long>() < 1 || l.get<long long>() > mining::MAX_LEVEL;
  if (bad) throw ParamsError(range_message());
  return Json{{"resources", res},
              {"level", lv},
              {"interval", iv},
              {"boost", s(ui_kit::menu_text(boost))},
              {"buy_boost", buy->isChecked()},
              {"empty_policy", s(ui_kit::menu_text(empty_policy))},
              {"fallback_levels", fb},
              {"musk", musk->isChecked()},
              {"collision_guard", false},
              {"target_queues", tq},
              {"alliance_mine", ally}};
}

void MiningPanel::_auto_save() {
  if (_suppress_auto_save) return;
  Json p;
  try {
    p = read_params();
  } catch (const ParamsError&) {
    return;
  }
  auto sig = signature(p);
  if (_auto_save_seen && *_auto_save_seen == sig) return;
  _auto_save_seen = std::move(sig);
  root_.set_mining_settings(mining::settings_to_json(p, profiles));
  root_.save_settings();
  update_summaries();
}

bool MiningPanel::save_profile() {
  Json p;
  try {
    p = read_params();
  } catch (const ParamsError& e) {
    root_.warn(this, e.what());
    return false;
  }
  root_.set_mining_settings(mining::settings_to_json(p, profiles));
  // A file that cannot be written is the main window's to tell.
  root_.save_settings();
  update_summaries();
  return true;
}

std::string MiningPanel::_summary(const std::optional<Json>& params) {
  if (!params || !params->is_object()) return "跟随默认";
  const Json& p = *params;
  // A count left out is 0; a stored one fills the queues when it equals 0
  // (false among them), any other value is shown as stored.
  const bool given = p.contains("target_queues");
  const Json tq = entry_of(p, "target_queues");
  const bool fill = !given || (tq.is_number() && tq.get<double>() == 0) || (tq.is_boolean() && !tq.get<bool>());
  const std::string queue = fill ? "自动补满" : common::stored_number_text(tq) + "队";
  std::string initials;
  if (const Json res = entry_of(p, "resources"); res.is_array())
    for (const auto& r : res)
      if (r.is_string()) initials += common::cp_slice(r.get<std::string>(), 0, 1);
  std::string mine;
  if (!initials.empty()) {
    mine = initials + " · " + common::stored_number_text(entry_of(p, "level")) + "级";
    if (common::json_truthy(entry_of(p, "alliance_mine"))) mine += " · 联盟矿";
  } else {
    mine = "仅联盟矿";
  }
  return mine + " · " + queue;
}

std::string MiningPanel::profile_id(const mining::WindowRecord& window) const {
  const auto same = std::count_if(windows_order.begin(), windows_order.end(),
                                  [&](const std::string& label) { return windows.at(label).title == window.title; });
  // Shared by several listed windows, or not listed at all: the handle tells it apart.
  return same == 1 ? window.title : mining::handle_key(window.title, window.hwnd);
}

std::string MiningPanel::profile_summary(const mining::WindowRecord& window) const {
  const std::string key = profile_id(window);
  std::string text = profiles.contains(key) ? _summary(profiles[key]) : _summary(std::nullopt);
  const auto roles = role_entries(window);
  if (roles.empty()) return text;
  const auto custom = std::count_if(roles.begin(), roles.end(), [this](const RoleEntry& r) {
    return profiles.contains(mining::role_profile_key(r.entry));
  });
  text += " · " + std::to_string(roles.size()) + "个号";
  if (custom > 0) text += "(其中" + std::to_string(custom) + "个单独设置)";
  return text;
}

std::vector<RoleEntry> MiningPanel::role_entries(const mining::WindowRecord& window) const {
  std::vector<RoleEntry> all;
  try {
    all = root_.window_roles(window.hwnd, window.title);
  } catch (...) {
    // A source that fails treats the window as one account.
    return {};
  }
  std::vector<RoleEntry> roles;
  for (auto& r : all)
    if (!r.entry.role.empty() || !r.entry.app_slot.empty()) roles.push_back(std::move(r));
  if (roles.size() < 2) return {};
  return roles;
}

std::string MiningPanel::entry_name(const RoleEntry& entry) {
  const std::string app = entry.entry.app_slot.empty() ? "" : entry.app_label;
  const std::string name = entry.role_name.value_or("");
  if (!app.empty() && !name.empty()) return app + " · " + name;
  if (!app.empty() || !name.empty()) return app + name;
  return entry.entry.title;
}

}  // namespace ore_board
