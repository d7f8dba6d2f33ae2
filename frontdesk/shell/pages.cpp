// The function page, the settings page and the plain log page.
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <span>

#include "look/palette.h"
#include "os_bridge/platform.h"
#include "runtime/error_log.h"
#include "shell/mac_env_check.h"
#include "shell/main_window.h"
#include "look/widget_helpers.h"
#include "ui_kit/switch.h"
#include "ui_kit/kit.h"

namespace frontdesk::shell {

using look::add_section_header;
using look::add_setting_row;
using look::bind_click;
using look::bind_hover;
using look::configure;
using look::make_card;
using look::make_icon;
using look::make_icon_badge;
using look::make_label;
using look::make_sec_button;
using look::pack;
using look::SettingRow;
using look::ui_font;

namespace {

using look::P;
using ui_kit::qs;

// The buttons of the pages whose actions have no tile.
constexpr std::pair<std::string_view, std::string_view> BUTTON_ACTIONS[] = {
    {"_refresh_wins", "刷新窗口列表"},
    {"_check_update_manual", "检查更新"},
};

}  // namespace

std::string action_title(std::string_view action) {
  for (const auto& tiles :
       {std::span<const FeatureTile>(SHORTCUT_FEATURES), std::span<const FeatureTile>(STANDALONE_FEATURES)})
    for (const FeatureTile& t : tiles)
      if (t.action == action) return std::string(t.title);
  for (const auto& [name, title] : BUTTON_ACTIONS)
    if (name == action) return std::string(title);
  return "该功能";
}

QFrame* MainWindow::feature_card(QWidget* parent, const FeatureTile& tile, std::optional<int> row, int col) {
  std::string color = tile_color(tile.color);
  std::function<void()> cmd = action(tile.action);
  auto* card = new QFrame(parent);
  card->setObjectName(QString("tile_") + qs(tile.action));
  card->setFixedHeight(112);
  configure(
      card,
      {{"fg_color", qs(P().CARD)}, {"corner_radius", 12}, {"border_width", 1}, {"border_color", qs(P().CARD_BORDER)}});
  if (row) {
    static_cast<QGridLayout*>(parent->layout())->addWidget(card, *row, col);
  } else {
    pack(parent, card, 5, 5, 0, 10);
  }
  auto* body = new QVBoxLayout(card);
  const int pad = look::pad_inside(card, 16);
  body->setContentsMargins(pad, pad, pad, 0);
  body->setSpacing(0);
  auto* top = new QWidget(card);
  top->setFixedHeight(38);
  auto* top_row = new QHBoxLayout(top);
  top_row->setContentsMargins(0, 0, 0, 0);
  QLabel* badge = make_icon_badge(top, std::string(tile.glyph), color, 38, 17);
  top_row->addWidget(badge, 0, Qt::AlignLeft);
  top_row->addStretch(1);
  QLabel* arrow = make_icon(top, "\uE76C", 12, P().TXT_MUTED, 16);
  top_row->addWidget(arrow, 0, Qt::AlignTop);
  body->addWidget(top);
  body->addSpacing(10);
  QLabel* title = make_label(card, qs(tile.title), P().TXT_PRIMARY, ui_font(15, true));
  title->setFixedHeight(22);
  body->addWidget(title);
  body->addSpacing(2);
  QLabel* sub = make_label(card, qs(tile.subtitle), P().TXT_SECOND, ui_font(13));
  sub->setFixedHeight(20);
  body->addWidget(sub);
  body->addStretch(1);
  std::vector<QWidget*> ws{card, top, badge, arrow, title, sub};
  // A command that fails is written to the error log, each time, and the
  // window goes on.
  bind_click(ws, [cmd, what = "磁贴 " + std::string(tile.title)] { run_guarded(what, cmd); });
  bind_hover(
      card, ws,
      [card, arrow, color] {
        configure(card, {{"fg_color", qs(P().CARD_HOVER)}, {"border_color", QString::fromStdString(color)}});
        configure(arrow, {{"text_color", qs(P().TXT_PRIMARY)}});
      },
      [card, arrow] {
        configure(card, {{"fg_color", qs(P().CARD)}, {"border_color", qs(P().CARD_BORDER)}});
        configure(arrow, {{"text_color", qs(P().TXT_MUTED)}});
      });
  return card;
}

void MainWindow::build_page_func(QWidget* main) {
  SettingRow win = add_setting_row(main, "\uE7F4", "模拟器窗口", QString("加速优先后台识别"));
  win_desc_ = win.desc;
  QPushButton* refresh = make_sec_button(win.right, "刷新", action("_refresh_wins"), 68);
  win.right->layout()->addWidget(refresh);
  win_menu_ = new QComboBox(win.right);
  win_menu_->setFont(ui_font(13));
  win_menu_->setFixedSize(250, 32);
  win_menu_->addItem(qs(WINDOW_PLACEHOLDER));
  win_menu_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  win.right->layout()->addWidget(win_menu_);

  add_section_header(main, "快捷功能", 14);
  auto* grid_host = new QWidget(main);
  auto* grid = new QGridLayout(grid_host);
  // Each tile keeps 5 px at its sides and 10 px below it.
  grid->setContentsMargins(5, 0, 5, 10);
  grid->setHorizontalSpacing(10);
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  pack(main, grid_host, 0, 6, 0, 0);
  for (std::size_t i = 0; i < SHORTCUT_FEATURES.size(); ++i)
    feature_card(grid_host, SHORTCUT_FEATURES[i], 0, static_cast<int>(i));

  auto* hdr = new QWidget(main);
  auto* hdr_row = new QHBoxLayout(hdr);
  hdr_row->setContentsMargins(6, 0, 0, 0);
  hdr_row->addWidget(make_label(hdr, "快捷键目标", P().TXT_MUTED, ui_font(13, true)));
  hdr_row->addStretch(1);
  lbl_target_count_ = make_label(hdr, "", P().TXT_MUTED, ui_font(12), Qt::AlignRight | Qt::AlignVCenter);
  hdr_row->addWidget(lbl_target_count_);
  pack(main, hdr, 4, 10, 16, 8);

  targets_container_ = new QWidget(main);
  targets_container_->setObjectName("targetsContainer");
  auto* targets = new QVBoxLayout(targets_container_);
  targets->setContentsMargins(0, 0, 0, 0);
  pack(main, targets_container_, 0, 4, 0, 8);
  // The target list belongs to the hotkey targets; until they render their
  // cards the list says it is empty.
  if (auto it = options_.actions.find(std::string_view("_render_targets"));
      it != options_.actions.end() && it->second) {
    guarded("render targets", it->second);
  } else {
    lbl_target_count_->setText("共 0 项");
    QFrame* empty = make_card(targets_container_, 56, 0);
    auto* line = new QHBoxLayout(empty);
    line->setContentsMargins(16, 0, 16, 0);
    line->addWidget(make_label(empty, "暂无目标，点击上方卡片配置", P().TXT_MUTED, ui_font(13)));
  }
  static_cast<QVBoxLayout*>(main->layout())->addStretch(1);
}

void MainWindow::build_page_settings(QWidget* main) {
  add_section_header(main, "外观", 0);
  bool supported = false;
  if (options_.glass_supported) guarded("glass support test", [&] { supported = options_.glass_supported(); });
  SettingRow glass =
      add_setting_row(main, "\uE771", "毛玻璃效果",
                      QString(supported ? "仅 Win11 支持，默认关闭，重启生效" : "需 Win11 且开启系统透明效果"));
  auto* sw = new ui_kit::Switch(glass.right, 44);
  sw->set_off_color(QColor(QString::fromStdString(look::surface_color("#33333d", look::run_palette().glass_on))));
  sw->setChecked(settings.glass_switch.value_or(settings_file_.glass_pref()));
  sw->setEnabled(supported);
  glass.right->layout()->addWidget(sw);
  QObject::connect(sw, &QAbstractButton::toggled, this, [this] { on_glass_toggle(); });
  glass_switch_ = sw;

  add_section_header(main, "关于");
  if (os_bridge::is_mac()) {
    SettingRow mac = add_setting_row(main, "\uE946", "macOS 环境自检", QString("检查 MuMu、设备实例与系统权限"));
    auto check =
        options_.check_mac_env ? options_.check_mac_env : [this] { show_mac_env_check(this, keyboard_event_tap()); };
    mac.right->layout()->addWidget(make_sec_button(mac.right, "开始自检", check, 88));
  }
  SettingRow about =
      add_setting_row(main, "\uE946", QString("Vexo助手 v") + qs(APP_VERSION), QString("仅供学习交流，勿作商业用途"));
  btn_check_update_ = make_sec_button(about.right, "检查更新", action("_check_update_manual"), 88);
  about.right->layout()->addWidget(btn_check_update_);
  lbl_update_status_ = make_label(about.right, "", P().TXT_MUTED, ui_font(12));
  about.right->layout()->addWidget(lbl_update_status_);
  static_cast<QVBoxLayout*>(main->layout())->addStretch(1);
}

void MainWindow::on_glass_toggle() {
  save_settings();
  bool on = glass_switch_ && glass_switch_->isChecked();
  log(std::string("毛玻璃效果已") + (on ? "开启" : "关闭") + ", 重启程序后生效");
}

}  // namespace frontdesk::shell
