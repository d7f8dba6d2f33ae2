// The fixed left column: brand row, the page entries and the standalone tools.
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "look/palette.h"
#include "shell/main_window.h"
#include "look/widget_helpers.h"
#include "ui_kit/kit.h"

namespace frontdesk::shell {

using look::bind_click;
using look::bind_hover;
using look::configure;
using look::fitting_pixel_size;
using look::make_icon;
using look::make_label;
using look::pack;
using look::ui_font;

namespace {

using look::P;
using ui_kit::qs;

}  // namespace

void MainWindow::nav_group_label(QWidget* side, const QString& text, int top) {
  QLabel* label = make_label(side, text, P().TXT_MUTED, ui_font(12, true));
  pack(side, label, 16, 16, top, 6);
}

void MainWindow::build_sidebar(QWidget* host) {
  auto* side = new QFrame(host);
  side->setObjectName("sidebar");
  side->setFixedWidth(212);
  configure(side, {{"fg_color", qs(P().SIDEBAR_BG)}, {"corner_radius", 0}});
  static_cast<QHBoxLayout*>(host->layout())->addWidget(side);
  auto* col = new QVBoxLayout(side);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto* brand = new QWidget(side);
  auto* brand_row = new QHBoxLayout(brand);
  brand_row->setContentsMargins(0, 0, 0, 0);
  brand_row->setSpacing(12);
  // The square stays 36 px. The word is bold 14 px; only in a font where
  // that is wider than the square does it take the largest size that fits.
  const int badge_px = fitting_pixel_size(ui_font(14, true), "Vexo", 36, 14);
  QLabel* badge = make_label(brand, "Vexo", "#ffffff", ui_font(badge_px, true), Qt::AlignCenter);
  badge->setObjectName("brandBadge");
  badge->setFixedSize(36, 36);
  configure(badge, {{"fg_color", qs(P().ACCENT)}, {"corner_radius", 10}});
  brand_row->addWidget(badge);
  auto* tb = new QWidget(brand);
  auto* tb_col = new QVBoxLayout(tb);
  tb_col->setContentsMargins(0, 0, 0, 0);
  tb_col->setSpacing(0);
  QLabel* product = make_label(tb, "Vexo助手", P().TXT_PRIMARY, ui_font(15, true));
  product->setFixedHeight(20);
  tb_col->addWidget(product);
  QLabel* version = make_label(tb, QString("v") + qs(APP_VERSION), P().TXT_MUTED, ui_font(12));
  version->setObjectName("versionLabel");
  version->setFixedHeight(18);
  tb_col->addWidget(version);
  brand_row->addWidget(tb, 1);
  pack(side, brand, 18, 18, 22, 16);

  tab_btns_.clear();
  nav_group_label(side, "快捷工具", 4);
  add_nav(side, std::string(PAGE_FUNC), "\uE80F");
  nav_group_label(side, "独立工具", 14);
  for (const FeatureTile& tile : STANDALONE_FEATURES) add_standalone_card(side, tile);
  nav_group_label(side, "系统", 14);
  add_nav(side, std::string(PAGE_LOGS), "\uE7C3");
  add_nav(side, std::string(PAGE_SETTINGS), "\uE713");
  col->addStretch(1);
}

void MainWindow::add_nav(QWidget* side, const std::string& name, const std::string& glyph) {
  NavEntry e;
  e.item = new QFrame(side);
  e.item->setFixedHeight(42);
  configure(e.item, {{"fg_color", "transparent"}, {"corner_radius", 8}});
  auto* line = new QHBoxLayout(e.item);
  line->setContentsMargins(4, 0, 0, 0);
  line->setSpacing(0);
  e.bar = new QFrame(e.item);
  e.bar->setFixedSize(3, 20);
  configure(e.bar, {{"fg_color", "transparent"}, {"corner_radius", 2}});
  line->addWidget(e.bar);
  line->addSpacing(10);
  e.icon = make_icon(e.item, glyph, 16, P().TXT_SECOND, 24);
  line->addWidget(e.icon);
  line->addSpacing(10);
  e.label = make_label(e.item, QString::fromStdString(name), P().TXT_SECOND, ui_font(14));
  line->addWidget(e.label, 1);
  pack(side, e.item, 12, 12, 2, 2);

  std::vector<QWidget*> ws{e.item, e.bar, e.icon, e.label};
  // A page builder that fails must not unwind into the event loop.
  bind_click(ws, [this, name] { guarded("page switch", [&] { switch_tab(name); }); });
  QFrame* item = e.item;
  bind_hover(
      item, ws,
      [this, item, name] {
        configure(item, {{"fg_color", qs(current_tab_ == name ? P().NAV_ACTIVE : P().NAV_HOVER)}});
      },
      [this, item, name] {
        configure(item, {{"fg_color", current_tab_ == name ? qs(P().NAV_ACTIVE) : QString("transparent")}});
      });
  tab_btns_.emplace_back(name, e);
}

void MainWindow::add_standalone_card(QWidget* side, const FeatureTile& tile) {
  std::string color = tile_color(tile.color);
  std::function<void()> cmd = action(tile.action);
  auto* btn = new QFrame(side);
  btn->setObjectName(QString("tool_") + qs(tile.action));
  btn->setFixedHeight(42);
  configure(
      btn,
      {{"fg_color", qs(P().CARD)}, {"corner_radius", 8}, {"border_width", 1}, {"border_color", qs(P().CARD_BORDER)}});
  auto* line = new QHBoxLayout(btn);
  // From the card's outer edge, its border included.
  line->setContentsMargins(look::pad_inside(btn, 12), 0, look::pad_inside(btn, 10), 0);
  line->setSpacing(0);
  QLabel* ic = make_icon(btn, std::string(tile.glyph), 16, color, 24);
  line->addWidget(ic);
  line->addSpacing(10);
  QLabel* lb = make_label(btn, qs(tile.title), P().TXT_PRIMARY, ui_font(14));
  line->addWidget(lb, 1);
  QLabel* ext = make_icon(btn, "\uE8A7", 12, P().TXT_MUTED, 18);
  line->addWidget(ext);
  pack(side, btn, 12, 12, 3, 3);
  std::vector<QWidget*> ws{btn, ic, lb, ext};
  bind_click(ws, [cmd] { guarded("tool window", cmd); });
  bind_hover(
      btn, ws,
      [btn, ext, color] {
        configure(btn, {{"fg_color", qs(P().CARD_HOVER)}, {"border_color", QString::fromStdString(color)}});
        configure(ext, {{"text_color", qs(P().TXT_PRIMARY)}});
      },
      [btn, ext] {
        configure(btn, {{"fg_color", qs(P().CARD)}, {"border_color", qs(P().CARD_BORDER)}});
        configure(ext, {{"text_color", qs(P().TXT_MUTED)}});
      });
}

}  // namespace frontdesk::shell
