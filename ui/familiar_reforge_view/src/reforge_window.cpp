#include "familiar_reforge_view/reforge_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QPolygonF>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "common/text.h"
#include "familiar_reforge_view/bar_canvas.h"
#include "cut_column.h"
#include "side_by_side.h"
#include "ui_kit/kit.h"
#include "ui_kit/status_strip.h"

namespace familiar_reforge_view {
namespace fr = familiar_reforge;
using ui_kit::qs;

namespace {

constexpr TierStyle UNREAD{"#252a36", "#2d3442", "#384052", "#3a4254", "#c9d1e0", "待读", "#4cc3ff", "#294263"};
constexpr std::array<std::pair<std::string_view, TierStyle>, 6> STYLES = {{
    {fr::TIER_WHITE, {"#5b6472", "#677180", "#7d8797", "#7e8898", "#ffffff", "白", "#4cc3ff", "#294263"}},
    {fr::TIER_GREEN, {"#3d7652", "#46875e", "#5da374", "#4e9a67", "#ffffff", "绿", "#4cc3ff", "#294263"}},
    {fr::TIER_BLUE, {"#2e6ca6", "#357ab9", "#529be0", "#3b87d1", "#ffffff", "蓝", "#4cc3ff", "#294263"}},
    {fr::TIER_PURPLE, {"#684ea3", "#7559b5", "#9678de", "#8463d4", "#ffffff", "紫", "#4cc3ff", "#294263"}},
    {fr::TIER_ORANGE, {"#965330", "#a85f39", "#cf7b4a", "#c96d38", "#ffffff", "橙", "#4cc3ff", "#294263"}},
    {fr::TIER_ORANGE_MAX, {"#9e582f", "#af6438", "#f5c86b", "#e6a93e", "#1f1405", "橙满", "#56cdff", "#f5c86b"}},
}};
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> DESCS = {{
    {fr::TIER_GREEN, "达到【绿】及以上即停"},
    {fr::TIER_BLUE, "达到【蓝】及以上即停"},
    {fr::TIER_PURPLE, "达到【紫】及以上即停"},
    {fr::TIER_ORANGE, "进阶【橙】即停"},
    {fr::TIER_ORANGE_MAX, "洗到【橙满】即停"},
}};

// A whole bar is one click target: the filter sits on the bar and every
// widget inside it at build time.
class ClickFilter : public QObject {
 public:
  ClickFilter(QObject* parent, std::function<void()> fn) : QObject(parent), fn_(std::move(fn)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      fn_();
      return true;
    }
    return false;
  }

 private:
  std::function<void()> fn_;
};

void bind_click_tree(QWidget* w, QObject* owner, const std::function<void()>& fn) {
  auto* f = new ClickFilter(owner, fn);
  w->setCursor(Qt::PointingHandCursor);
  w->installEventFilter(f);
  for (QWidget* child : w->findChildren<QWidget*>()) {
    child->setCursor(Qt::PointingHandCursor);
    child->installEventFilter(f);
  }
}

// How wide `text` is drawn in `font` on this system: where a font is
// missing, its stand-in runs wider than the font the layout was made for.
int drawn_width(const QFont& font, const QString& text) { return QFontMetrics(font).horizontalAdvance(text); }

// The cards' and bars' borders are drawn inside their edge; the gaps of their
// rows are measured from that edge.
constexpr int CARD_BORDER = 1;

QLabel* label(QWidget* parent, const std::string& text, const QFont& font, const std::string& color) {
  auto* l = new QLabel(qs(text), parent);
  l->setFont(font);
  l->setStyleSheet(qs("color:" + color + ";background:transparent;"));
  return l;
}

// The small right-pointing triangle between the tiers, painted: the Chinese
// fonts Qt falls back to for it after Chinese text lack the glyph, and it
// drew as a box.
QLabel* tier_arrow(QWidget* parent, const QFont& font, const std::string& color) {
  const int side = std::max(6, QFontMetrics(font).ascent() / 2);
  const qreal ratio = parent->devicePixelRatioF();
  QPixmap picture(QSize(side, side) * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  {
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(qs(color)));
    const qreal s = side;
    p.drawPolygon(QPolygonF({QPointF(s * 0.15, 0), QPointF(s * 0.95, s / 2), QPointF(s * 0.15, s)}));
  }
  auto* l = new QLabel(parent);
  l->setObjectName("tierArrow");
  l->setPixmap(picture);
  l->setAlignment(Qt::AlignCenter);
  l->setFixedWidth(side + 6);
  l->setStyleSheet("background:transparent;");
  return l;
}

}  // namespace

const TierStyle& tier_style(const std::optional<std::string>& tier) {
  if (tier)
    for (const auto& [k, s] : STYLES)
      if (k == *tier) return s;
  return UNREAD;
}

std::string_view target_desc(std::string_view tier) {
  for (const auto& [k, d] : DESCS)
    if (k == tier) return d;
  return {};
}

int mode_need(std::string_view mode) {
  for (const auto& [m, n] : PET_MODES)
    if (m == mode) return n;
  return 1;
}

std::string FamiliarReforgeWindow::colour(std::string_view name, std::string_view fallback) const {
  return ui_kit::palette_value(name, fallback);
}

void FamiliarReforgeWindow::warn(const std::string& text) { host_.message(this, "提示", text, false); }
void FamiliarReforgeWindow::info(const std::string& text) { host_.message(this, "提示", text, true); }

FamiliarReforgeWindow::FamiliarReforgeWindow(QWidget* parent, ReforgeHost& host)
    : QWidget(parent, Qt::Window), host_(host), self_(this) {
  setObjectName("familiar_reforge_window");
  setWindowTitle(qs("宠物洗炼"));
  const QSize fitted = host_.fit_dialog_geometry(this, QSize(1080, 760));
  // 900 x 600 at least, never more than the size just set.
  setMinimumSize(std::min(900, fitted.width()), std::min(600, fitted.height()));
  setAttribute(Qt::WA_DontShowOnScreen, false);
  // Built hidden; shown once, complete, about 10 ms later.
  // The wanted size is the one set now, before the widgets are built.
  QTimer::singleShot(10, this, [this, want = size()] {
    if (closing_) return;
    // A build that fails still shows the window, and the failure is
    // recorded once the window is up.
    std::exception_ptr failed;
    try {
      _build();
    } catch (...) {
      failed = std::current_exception();
    }
    if (hidden_) return;
    ui_kit::reveal_or_show_plainly(
        this, want, [this] { host_.place_window(this); }, {}, "pet refine window reveal");
    if (failed) ui_kit::record_error("pet refine window build", failed);
  });
}

FamiliarReforgeWindow::~FamiliarReforgeWindow() { end_recording(); }

std::pair<QFrame*, QHBoxLayout*> FamiliarReforgeWindow::_card(QWidget* parent, const std::string& title, bool expand,
                                                              QLabel* beside) {
  auto* card = new QFrame(parent);
  card->setObjectName("pet_card");
  card->setStyleSheet(qs("#pet_card{background:" + colour("GLASS_CARD", "#161b26") + ";border:1px solid " +
                         colour("GLASS_BORDER", "#2a3142") + ";border-radius:8px;}"));
  // Each card gives its own gaps below the header, between its rows and
  // under its last one.
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(12 - CARD_BORDER, 6 - CARD_BORDER, 12 - CARD_BORDER, 0);
  v->setSpacing(0);
  auto* header = new QHBoxLayout();
  QLabel* name = label(card, title, ui_kit::cached_font(this, qs(colour("UI_FONT", "Microsoft YaHei")), 14, "bold"),
                       colour("TXT_PRIMARY", "#e5e7eb"));
  if (beside) {
    header->addWidget(new detail::SideBySide(card, name, beside), 1);
  } else {
    header->addWidget(name);
    header->addStretch(1);
  }
  v->addLayout(header);
  card->setSizePolicy(QSizePolicy::Preferred, expand ? QSizePolicy::Expanding : QSizePolicy::Maximum);
  return {card, header};
}

void FamiliarReforgeWindow::_build() {
  setStyleSheet(qs("QWidget#familiar_reforge_window{background:" + colour("BG_BASE", "#0f131b") + ";}"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 6, 16, 8);
  // The gaps are the bars' own: 4 under the window bar, 6 over the bottom
  // one; the status strip keeps its own.
  root->setSpacing(0);
  root->addWidget(_build_window_bar());
  root->addSpacing(4);
  status_strip_ = new ui_kit::StatusStrip(
      this, {{"state", "洗炼状态"}, {"rolls", "洗炼 / 替换"}, {"stones", "洗炼石消耗"}, {"best", "最佳单次"}});
  // Held here until the window's layout takes it: a card whose build throws
  // leaves nothing behind.
  auto main = std::make_unique<QHBoxLayout>();
  main->setSpacing(12);
  // The left column keeps its 556 px and the main area's height; what a
  // lower window leaves no room for is cut at its lower edge.
  auto* left = new QWidget(this);
  left->setObjectName("pet_left_col");
  left->setFixedWidth(556);
  auto* lv = new detail::CutColumnLayout(left);
  lv->setSpacing(6);
  lv->addWidget(_build_panel_card());
  lv->addWidget(_build_pace_card());
  main->addWidget(left);
  auto* right = new QWidget(this);
  right->setObjectName("pet_right_col");
  // The right column takes what the left one leaves, however little: on a
  // window too narrow for both it is cut at the window's edge, and never
  // drawn over the left one.
  right->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* rv = new QVBoxLayout(right);
  rv->setContentsMargins(0, 0, 0, 0);
  rv->addWidget(_build_log_card());
  main->addWidget(right, 1);
  root->addLayout(main.release(), 1);

  auto* bottom = new QFrame(this);
  bottom->setObjectName("pet_bottom");
  bottom->setFixedHeight(50);
  bottom->setStyleSheet(qs("#pet_bottom{background:" + colour("GLASS_CARD", "#161b26") + ";border:1px solid " +
                           colour("GLASS_BORDER", "#2a3142") + ";border-radius:8px;}"));
  auto* bh = new QHBoxLayout(bottom);
  bh->setSpacing(0);
  bh->setContentsMargins(14 - CARD_BORDER, 0, 12 - CARD_BORDER, 0);
  const QFont fb = ui_kit::cached_font(this, qs(colour("UI_FONT", "Microsoft YaHei")), 14, "bold");
  lbl_state_ = label(bottom, "就绪", fb, colour("TXT_SECOND", "#9ca3af"));
  bh->addWidget(lbl_state_, 1);
  btn_stop_ = new QPushButton(qs("停止"), bottom);
  btn_stop_->setFont(fb);
  btn_stop_->setFixedSize(86, 34);
  ui_kit::set_button_kind(btn_stop_, "danger");
  btn_stop_->setEnabled(false);
  btn_start_ = new QPushButton(qs("开始洗炼"), bottom);
  btn_start_->setFont(fb);
  btn_start_->setFixedSize(118, 34);
  btn_start_->setProperty("kind", "accent");
  bh->addWidget(btn_stop_);
  bh->addSpacing(8);
  bh->addWidget(btn_start_);
  root->addSpacing(6);
  root->addWidget(bottom);
  connect(btn_start_, &QPushButton::clicked, this, [this] {
    QPointer<FamiliarReforgeWindow> self(this);
    host_.after_checks([self] {
      if (self) self->_start();
    });
  });
  connect(btn_stop_, &QPushButton::clicked, this, [this] { _stop(); });

  _load_prefs();
  _refresh_pet_windows(true, false);
  _refresh_target_buttons();
  _refresh_hint();
  _sync_bar_styles();
  _update_status_strip(false, host_.pet_stats());
  job_ = new QTimer(this);
  job_->setInterval(REFRESH_MS);
  connect(job_, &QTimer::timeout, this, [this] { _tick(); });
  QTimer::singleShot(200, this, [this] {
    if (!closing_) read_now();
  });
  _tick();
  job_->start();
}

QWidget* FamiliarReforgeWindow::_build_window_bar() {
  auto* card = new QFrame(this);
  card->setObjectName("pet_win_bar");
  card->setStyleSheet(qs("#pet_win_bar{background:" + colour("GLASS_CARD", "#161b26") + ";border:1px solid " +
                         colour("GLASS_BORDER", "#2a3142") + ";border-radius:8px;}"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(12 - CARD_BORDER, 5 - CARD_BORDER, 12 - CARD_BORDER, 5 - CARD_BORDER);
  // The gaps are the ones given, no more.
  row->setSpacing(0);
  const QString family = qs(colour("UI_FONT", "Microsoft YaHei"));
  row->addWidget(
      label(card, "模拟器窗口", ui_kit::cached_font(this, family, 14, "bold"), colour("TXT_PRIMARY", "#e5e7eb")));
  row->addSpacing(10);
  pet_win_menu_ = new QComboBox(card);
  pet_win_menu_->setFixedSize(360, 30);
  pet_win_menu_->setFont(ui_kit::cached_font(this, family, 13));
  pet_win_menu_->addItem(qs(WIN_PLACEHOLDER));
  // A shown text that is no entry reads like an entry, not like a faded hint.
  QPalette menu_palette = pet_win_menu_->palette();
  menu_palette.setColor(QPalette::PlaceholderText, QColor(qs(colour("TXT_PRIMARY", "#e5e7eb"))));
  pet_win_menu_->setPalette(menu_palette);
  row->addWidget(pet_win_menu_);
  connect(pet_win_menu_, &QComboBox::textActivated, this,
          [this](const QString& t) { _on_pet_win_sel(t.toStdString()); });
  row->addSpacing(8);
  btn_refresh_win_ = new QPushButton(qs("刷新窗口"), card);
  btn_refresh_win_->setFixedSize(84, 30);
  btn_refresh_win_->setFont(ui_kit::cached_font(this, family, 12));
  btn_refresh_win_->setStyleSheet(qs(secondary_look(colour("TXT_PRIMARY", "#e5e7eb"), 8)));
  row->addWidget(btn_refresh_win_);
  connect(btn_refresh_win_, &QPushButton::clicked, this, [this] { _refresh_pet_windows(false, true); });
  row->addStretch(1);
  row->addWidget(label(card, "独立选窗", ui_kit::cached_font(this, family, 12), colour("TXT_MUTED", "#6b7280")));
  return card;
}

QWidget* FamiliarReforgeWindow::_build_panel_card() {
  auto [card, header] = _card(this, "属性选择", false);
  auto* v = static_cast<QVBoxLayout*>(card->layout());
  const QString family = qs(colour("UI_FONT", "Microsoft YaHei"));
  const QFont fnt = ui_kit::cached_font(this, family, 13), fnt_s = ui_kit::cached_font(this, family, 12);
  btn_read_ = new QPushButton(qs("重新读取"), card);
  btn_read_->setFont(fnt_s);
  btn_read_->setFixedSize(86, 28);
  btn_read_->setProperty("kind", "accent");
  header->addWidget(btn_read_);
  connect(btn_read_, &QPushButton::clicked, this, [this] { read_now(); });

  auto* mode_row = new QHBoxLayout();
  mode_row->setSpacing(0);
  mode_group_ = new QButtonGroup(card);
  for (const auto& [m, n] : PET_MODES) {
    auto* rb = new QRadioButton(qs(m), card);
    rb->setFont(fnt);
    rb->setStyleSheet(qs("color:" + colour("TXT_PRIMARY", "#e5e7eb") + ";"));
    mode_group_->addButton(rb);
    mode_buttons_[std::string(m)] = rb;
    mode_row->addWidget(rb);
    mode_row->addSpacing(14);
    connect(rb, &QRadioButton::clicked, this, [this, mode = std::string(m)] {
      set_mode(mode);
      _on_mode_change();
    });
  }
  mode_buttons_["单洗"]->setChecked(true);
  mode_hint_ = label(card, "", fnt_s, colour("TXT_SECOND", "#9ca3af"));
  mode_row->addWidget(mode_hint_, 1);
  v->addSpacing(2 + 2);
  v->addLayout(mode_row);

  auto* tier_row = new QHBoxLayout();
  tier_row->setSpacing(0);
  tier_row->addWidget(label(card, "洗到即停:", fnt, colour("TXT_SECOND", "#9ca3af")));
  tier_row->addSpacing(6);
  tier_row->addWidget(label(card, "白", fnt_s, colour("TXT_MUTED", "#6b7280")));
  tier_row->addSpacing(QFontMetrics(fnt_s).horizontalAdvance(QLatin1Char(' ')));
  tier_row->addWidget(tier_arrow(card, fnt_s, colour("TXT_MUTED", "#6b7280")));
  tier_row->addSpacing(4);
  const auto& tiers = fr::SELECTABLE_TARGET_TIERS;
  for (std::size_t i = 0; i < tiers.size(); ++i) {
    const std::string t(tiers[i]);
    auto* b = new QPushButton(qs(tier_style(t).label), card);
    b->setFont(fnt_s);
    b->setFixedSize(52, 26);
    tier_row->addWidget(b);
    tier_buttons_.emplace_back(t, b);
    connect(b, &QPushButton::clicked, this, [this, t] { _select_target_tier(t); });
    if (i + 1 < tiers.size()) {
      tier_row->addSpacing(2);
      tier_row->addWidget(tier_arrow(card, fnt_s, colour("TXT_MUTED", "#6b7280")));
      tier_row->addSpacing(2);
    }
  }
  tier_row->addStretch(1);
  v->addSpacing(2 + 2);
  v->addLayout(tier_row);
  target_desc_lbl_ = label(card, "", fnt_s, colour("TXT_SECOND", "#9ca3af"));
  target_desc_lbl_->setFixedHeight(18);
  v->addSpacing(2);
  v->addWidget(target_desc_lbl_);
  // The bars sit 1 px inside their area and 2 px apart.
  auto* bars = new QWidget(card);
  bars->setObjectName("pet_bars");
  auto* bars_v = new QVBoxLayout(bars);
  bars_v->setContentsMargins(0, 1, 0, 1);
  bars_v->setSpacing(1 + 1);
  v->addSpacing(3);
  v->addWidget(bars);

  const QFont sel_font = ui_kit::cached_font(this, family, 14, "bold");
  const QFont badge_font = ui_kit::cached_font(this, family, 12, "bold");
  const QFont name_font = ui_kit::cached_font(this, family, 13, "bold");
  const QFont num_font = ui_kit::cached_font(this, "Consolas", 13, "bold");
  const QFont cap_font = ui_kit::cached_font(this, "Consolas", 12);
  const QFont goal_font = ui_kit::cached_font(this, family, 11, "bold");
  for (int i = 0; i < 6; ++i) {
    AttrRow r;
    r.frame = new QFrame(bars);
    r.frame->setObjectName("pet_bar");
    r.frame->setFixedHeight(42);
    auto* h = new QHBoxLayout(r.frame);
    h->setContentsMargins(8 - CARD_BORDER, 3 - CARD_BORDER, 8 - CARD_BORDER, 3 - CARD_BORDER);
    h->setSpacing(0);
    r.sel = label(r.frame, "○", sel_font, "#b8c4d8");
    r.sel->setFixedWidth(18);
    r.sel->setAlignment(Qt::AlignCenter);
    r.badge = label(r.frame, std::string(UNREAD.label), badge_font, std::string(UNREAD.badge_fg));
    r.badge->setFixedSize(38, 22);
    r.badge->setAlignment(Qt::AlignCenter);
    r.name = label(r.frame, std::to_string(i + 1) + ". " + std::string(PET_ATTR_NAMES[i]), name_font, "#ffffff");
    h->addWidget(r.sel);
    h->addSpacing(4);
    h->addWidget(r.badge);
    h->addSpacing(6);
    h->addWidget(r.name, 1);
    // 4 right of the left block, 4 left of the right one.
    h->addSpacing(4 + 4);
    auto* right = new QWidget(r.frame);
    // Wide enough for the widest reading in the fonts this system has: where
    // the fixed-width font is missing, its stand-in runs wider.
    const int widest = drawn_width(num_font, QStringLiteral("88.88%")) + 3 +
                       drawn_width(cap_font, QStringLiteral("/ 88.88%")) + 6 + drawn_width(goal_font, qs(" 已达标 ")) +
                       8 + 8;
    right->setFixedWidth(std::max(238, widest));
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 1, 0, 0);
    rv->setSpacing(0);
    auto* value_row = new QWidget(right);
    value_row->setFixedHeight(20);
    auto* vrow = new QHBoxLayout(value_row);
    vrow->setContentsMargins(0, 0, 0, 0);
    vrow->setSpacing(0);
    r.cur = label(value_row, "—", num_font, "#ffffff");
    r.cur->setFixedHeight(18);
    r.cap = label(value_row, "—", cap_font, "#dce4f2");
    r.cap->setFixedHeight(18);
    r.goal = label(value_row, "", goal_font, "#8ff0b3");
    r.goal->setFixedHeight(17);
    vrow->addWidget(r.cur);
    vrow->addSpacing(3);
    vrow->addWidget(r.cap);
    vrow->addStretch(1);
    vrow->addWidget(r.goal);
    rv->addWidget(value_row);
    r.canvas = new BarCanvas(right);
    rv->addSpacing(3);
    rv->addWidget(r.canvas);
    rv->addStretch(1);
    h->addWidget(right);
    bars_v->addWidget(r.frame);
    attr_rows_.push_back(r);
    bind_click_tree(r.frame, this, [this, i] { _on_bar_click(i); });
  }
  auto* stones = new QHBoxLayout();
  stones->setSpacing(0);
  lbl_low_ = label(card, "低级洗炼石 —", fnt, colour("TXT_SECOND", "#9ca3af"));
  lbl_low_->setFixedHeight(20);
  lbl_high_ = label(card, "高级洗炼石 —", fnt, colour("TXT_SECOND", "#9ca3af"));
  lbl_high_->setFixedHeight(20);
  lbl_read_ = label(card, "", fnt_s, colour("TXT_MUTED", "#6b7280"));
  stones->addWidget(lbl_low_);
  stones->addSpacing(16);
  stones->addWidget(lbl_high_);
  // The read status takes the rest of the line, right-aligned, one line
  // high; a status longer than the line wraps, rather than losing its start
  // (which says what failed).
  lbl_read_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lbl_read_->setWordWrap(true);
  lbl_read_->setMinimumWidth(1);
  lbl_read_->setMinimumHeight(20);
  stones->addWidget(lbl_read_, 1);
  // 1 under the last bar, 2 under the bars, 3 over the line and 5 under it.
  v->addSpacing(2 + 3);
  v->addLayout(stones);
  v->addSpacing(5 - CARD_BORDER);
  return card;
}

QWidget* FamiliarReforgeWindow::_build_pace_card() {
  auto [card, header] = _card(this, "节奏与快捷键", false);
  (void)header;
  auto* v = static_cast<QVBoxLayout*>(card->layout());
  const QString family = qs(colour("UI_FONT", "Microsoft YaHei"));
  const QFont fnt = ui_kit::cached_font(this, family, 13), fnt_s = ui_kit::cached_font(this, family, 12);
  auto* pace = new QHBoxLayout();
  pace->setSpacing(0);
  pace->addWidget(label(card, "等待(秒):", fnt, colour("TXT_PRIMARY", "#e5e7eb")));
  pace->addSpacing(4);
  e_delay_ = new QLineEdit(qs(fmt::format("{}", PET_DEFAULT_DELAY)), card);
  e_delay_->setFixedSize(58, 30);
  e_delay_->setFont(fnt);
  pace->addWidget(e_delay_);
  pace->addSpacing(10);
  pace->addWidget(label(card, "次数上限:", fnt, colour("TXT_PRIMARY", "#e5e7eb")));
  pace->addSpacing(4);
  e_max_ = new QLineEdit(qs(std::to_string(PET_DEFAULT_MAX)), card);
  e_max_->setFixedSize(58, 30);
  e_max_->setFont(fnt);
  pace->addWidget(e_max_);
  pace->addSpacing(4);
  pace->addWidget(label(card, "(0=不限)", fnt_s, colour("TXT_MUTED", "#6b7280")));
  pace->addStretch(1);
  bg_check_ = new QCheckBox(qs("后台模式"), card);
  bg_check_->setFont(fnt);
  bg_check_->setStyleSheet(qs("color:" + colour("TXT_PRIMARY", "#e5e7eb") + ";"));
  connect(bg_check_, &QCheckBox::clicked, this, [this] { _toggle_background(); });
  pace->addWidget(bg_check_);
  v->addSpacing(2 + 3);
  v->addLayout(pace);
  auto* box = new QFrame(card);
  box->setObjectName("pet_key_box");
  box->setStyleSheet(qs("#pet_key_box{background:" + colour("GLASS_CARD2", "#1d2330") + ";border-radius:8px;}"));
  auto* kr = new QHBoxLayout(box);
  kr->setContentsMargins(10, 5, 10, 5);
  kr->setSpacing(0);
  kr->addWidget(label(box, "启停快捷键:", fnt, colour("TXT_PRIMARY", "#e5e7eb")));
  lbl_hk_ = new QLabel(box);
  lbl_hk_->setFont(ui_kit::cached_font(this, family, 14, "bold"));
  lbl_hk_->setFixedWidth(68);
  kr->addSpacing(6);
  kr->addWidget(lbl_hk_);
  btn_hk_ = new QPushButton(qs("点击设置"), box);
  btn_hk_->setFont(fnt_s);
  ui_kit::set_button_kind(btn_hk_, "primary");
  btn_hk_->setFixedSize(ui_kit::button_width_for(btn_hk_, {qs("点击设置"), qs("请按键")}, 84), 28);
  btn_hk_clear_ = new QPushButton(qs("清除"), box);
  btn_hk_clear_->setFont(fnt_s);
  btn_hk_clear_->setFixedSize(54, 28);
  btn_hk_clear_->setStyleSheet(qs(secondary_look(colour("TXT_PRIMARY", "#e5e7eb"), 8, false)));
  kr->addSpacing(8);
  kr->addWidget(btn_hk_);
  kr->addSpacing(6);
  kr->addWidget(btn_hk_clear_);
  kr->addStretch(1);
  connect(btn_hk_, &QPushButton::clicked, this, [this] { _record_hotkey(); });
  connect(btn_hk_clear_, &QPushButton::clicked, this, [this] { _clear_hotkey(); });
  v->addSpacing(5);
  v->addWidget(box);
  v->addSpacing(6 - CARD_BORDER);
  hk_value_ = host_.pet_hotkey();
  show_hk_label();
  return card;
}

QWidget* FamiliarReforgeWindow::_build_log_card() {
  const QString family = qs(colour("UI_FONT", "Microsoft YaHei"));
  const QFont fnt_s = ui_kit::cached_font(this, family, 12);
  lbl_best_ = label(this, "", fnt_s, colour("TXT_SECOND", "#9ca3af"));
  lbl_best_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lbl_best_->setWordWrap(true);
  auto [card, header] = _card(this, "实时记录", true, lbl_best_);
  auto* v = static_cast<QVBoxLayout*>(card->layout());
  auto* gain_card = new QFrame(card);
  gain_card->setObjectName("pet_gain_card");
  gain_card->setStyleSheet(qs("#pet_gain_card{background:" + colour("GLASS_CARD2", "#1d2330") + ";border:1px solid " +
                              colour("GLASS_BORDER", "#2a3142") + ";border-radius:6px;}"));
  auto* gv = new QVBoxLayout(gain_card);
  gv->setContentsMargins(10 - CARD_BORDER, 6 - CARD_BORDER, 10 - CARD_BORDER, 8 - CARD_BORDER);
  gv->setSpacing(3);
  // The column can be narrower than its notes (the left one keeps its
  // width): they keep their line, cut at the card's edge.
  QLabel* gain_title = label(gain_card, "累计属性变化", fnt_s, colour("TXT_MUTED", "#6b7280"));
  gain_title->setMinimumWidth(1);
  gv->addWidget(gain_title);
  gain_box_ = new QWidget(gain_card);
  gain_layout_ = new QVBoxLayout(gain_box_);
  gain_layout_->setContentsMargins(0, 0, 0, 0);
  gain_empty_lbl_ = label(gain_box_, "开始洗炼后显示累计变化", fnt_s, colour("TXT_MUTED", "#6b7280"));
  gain_empty_lbl_->setMinimumWidth(1);
  gain_layout_->addWidget(gain_empty_lbl_);
  gv->addWidget(gain_box_);
  v->addSpacing(2 + 6);
  v->addWidget(gain_card);
  v->addSpacing(8);
  hist_box_ = new QTextEdit(card);
  hist_box_->setReadOnly(true);
  hist_box_->setAcceptRichText(false);
  hist_box_->setLineWrapMode(QTextEdit::NoWrap);
  hist_box_->setFont(ui_kit::cached_font(this, "Consolas", 13));
  hist_box_->setMinimumHeight(200);
  hist_box_->setStyleSheet(qs("QTextEdit{background:" + colour("GLASS_CARD2", "#1d2330") +
                              ";color:" + colour("TXT_PRIMARY", "#e5e7eb") + ";border:1px solid " +
                              colour("GLASS_BORDER", "#2a3142") + ";border-radius:6px;}"));
  v->addWidget(hist_box_, 1);
  v->addSpacing(10 - CARD_BORDER);
  // A view that follows the end stays there while the box's range grows
  // after a redraw (the layout finishing, the gain rows taking room); a
  // reader's own scrolling lets it go.
  QScrollBar* hist_bar = hist_box_->verticalScrollBar();
  connect(hist_bar, &QScrollBar::rangeChanged, this, [this, hist_bar](int, int max) {
    if (hist_follow_) hist_bar->setValue(max);
  });
  connect(hist_bar, &QScrollBar::actionTriggered, this, [this](int) { hist_follow_ = false; });
  // The history's line styles: the legend in the small font with room
  // below it, the head rows muted, a roll by its outcome.
  hist_tags_.clear();
  HistTag legend;
  legend.chars.setForeground(QColor(qs(colour("TXT_SECOND", "#9ca3af"))));
  legend.chars.setFont(fnt_s);
  legend.below = 4;
  hist_tags_["legend"] = legend;
  for (const auto& [tag, fg] :
       {std::pair{"up", "#7bc497"}, {"down", "#c98484"}, {"rep", "#e8d7a8"}, {"head", "#8e96a8"}}) {
    HistTag t;
    t.chars.setForeground(QColor(fg));
    hist_tags_[tag] = t;
  }
  return card;
}

QRadioButton* FamiliarReforgeWindow::mode_button(std::string_view mode) const {
  auto it = mode_buttons_.find(std::string(mode));
  return it == mode_buttons_.end() ? nullptr : it->second;
}

QPushButton* FamiliarReforgeWindow::tier_button(const std::string& tier) const {
  for (const auto& [t, b] : tier_buttons_)
    if (t == tier) return b;
  return nullptr;
}

// ---- window choice

void FamiliarReforgeWindow::set_choice(std::optional<std::string> title) {
  selected_pet_window_title_ = title;
  host_.window_choice_changed(std::move(title));
}

// A text that is no entry (a placeholder, a window gone while refining runs)
// is shown without becoming one: picking it could not mean a window.
void FamiliarReforgeWindow::show_win_text(const std::string& text) {
  const int at = pet_win_menu_->findText(qs(text));
  if (at < 0) pet_win_menu_->setPlaceholderText(qs(text));
  pet_win_menu_->setCurrentIndex(at);
}

std::string FamiliarReforgeWindow::pet_win_text() const {
  if (!pet_win_menu_) return {};
  return (pet_win_menu_->currentIndex() >= 0 ? pet_win_menu_->currentText() : pet_win_menu_->placeholderText())
      .toStdString();
}

void FamiliarReforgeWindow::_refresh_pet_windows(bool initial, bool show_empty) {
  std::vector<WindowEntry> cands;
  try {
    cands = host_.list_windows();
  } catch (...) {
    cands.clear();
  }
  const std::string saved = common::strip(saved_pet_window_title_);
  const std::string main_choice = common::strip(host_.main_window_title());
  std::vector<WindowEntry> emus, offered;
  for (const auto& c : cands)
    if (c.emulator) emus.push_back(c);
  if (!emus.empty()) {
    offered = emus;
    std::vector<std::string> titles;
    for (const auto& e : emus) titles.push_back(e.title);
    for (const std::string& extra : {saved, main_choice}) {
      if (extra.empty() || std::find(titles.begin(), titles.end(), extra) != titles.end()) continue;
      for (const auto& c : cands)
        if (c.title == extra) {
          offered.push_back(c);
          titles.push_back(extra);
          break;
        }
    }
  } else {
    offered = cands;
  }
  pet_win_map_.clear();
  pet_win_label_by_title_.clear();
  std::vector<std::string> labels;
  for (const auto& w : offered) {
    std::string lbl = w.title + "  (" + std::to_string(w.width) + "x" + std::to_string(w.height) + ")";
    if (pet_win_map_.count(lbl)) lbl += " [" + std::to_string(w.hwnd) + "]";
    pet_win_map_[lbl] = w.title;
    pet_win_label_by_title_.emplace(w.title, lbl);
    labels.push_back(lbl);
  }
  auto fill = [this](const std::vector<std::string>& entries, const std::string& shown) {
    pet_win_menu_->clear();
    for (const auto& e : entries) pet_win_menu_->addItem(qs(e));
    show_win_text(shown);
  };
  auto label_of = [this](const std::string& t) {
    auto it = pet_win_label_by_title_.find(t);
    return it == pet_win_label_by_title_.end() ? std::optional<std::string>() : std::optional(it->second);
  };
  if (initial) {
    if (!saved.empty() && label_of(saved)) {
      fill(labels, *label_of(saved));
      set_choice(saved);
    } else if (!saved.empty() && !main_choice.empty() && label_of(main_choice)) {
      fill(labels, *label_of(main_choice));
      set_choice(std::nullopt);
    } else if (!saved.empty() && !emus.empty()) {
      fill(labels, *label_of(emus.front().title));
      set_choice(emus.front().title);
    } else if (!saved.empty()) {
      pet_win_map_[saved] = saved;
      pet_win_label_by_title_[saved] = saved;
      labels.insert(labels.begin(), saved);
      fill(labels, saved);
      set_choice(saved);
    } else if (!main_choice.empty()) {
      if (!label_of(main_choice)) {
        pet_win_map_[main_choice] = main_choice;
        pet_win_label_by_title_[main_choice] = main_choice;
        labels.insert(labels.begin(), main_choice);
      }
      fill(labels, *label_of(main_choice));
      set_choice(std::nullopt);
    } else if (!emus.empty()) {
      fill(labels, *label_of(emus.front().title));
      set_choice(emus.front().title);
    } else {
      fill(labels.empty() ? std::vector<std::string>{std::string(WIN_PLACEHOLDER)} : labels,
           std::string(WIN_PLACEHOLDER));
      set_choice(std::nullopt);
    }
    return;
  }
  if (offered.empty()) {
    fill({std::string(WIN_NONE)}, std::string(WIN_NONE));
    if (!host_.pet_active()) set_choice(std::nullopt);
    if (show_empty) info("未检测到可用模拟器窗口，请先打开模拟器");
    return;
  }
  const std::string before = pet_win_text();
  fill(labels, before);
  std::string current = common::strip(selected_pet_window_title_.value_or(""));
  if (current.empty()) current = main_choice;
  if (!current.empty() && label_of(current)) {
    show_win_text(*label_of(current));
    return;
  }
  // While refining runs the menu keeps what it showed, listed or not.
  if (host_.pet_active()) return;
  pet_win_menu_->setCurrentIndex(0);
  _on_pet_win_sel(labels.front());
}

void FamiliarReforgeWindow::_on_pet_win_sel(const std::string& choice) {
  if (closing_ || choice.empty() || choice.starts_with("-- ")) return;
  if (host_.pet_active()) {
    // The menu goes back to the run's window once the box is closed.
    QPointer<FamiliarReforgeWindow> self(this);
    info("请先停止当前洗炼，再切换模拟器窗口");
    if (self) show_run_window();
    return;
  }
  auto it = pet_win_map_.find(choice);
  const std::string title = common::strip(it != pet_win_map_.end() ? it->second : choice);
  if (title.empty()) return;
  const bool changed = title != common::strip(selected_pet_window_title_.value_or(""));
  set_choice(title);
  saved_pet_window_title_ = title;
  Json s = host_.pet_settings();
  if (!s.is_object()) s = Json::object();
  s["pet_window_title"] = title;
  host_.set_pet_settings(s);
  host_.save_settings();
  host_.pet_reset_bg_cache();
  if (changed) {
    host_.log("[宠物洗炼] 已选择窗口: " + title);
    _reset_bars_neutral();
    read_now();
  }
}

void FamiliarReforgeWindow::show_run_window() {
  if (!pet_win_menu_) return;
  const std::string t = common::strip(host_.pet_target_title().value_or(""));
  auto it = pet_win_label_by_title_.find(t);
  show_win_text(it != pet_win_label_by_title_.end() ? it->second : !t.empty() ? t : std::string(WIN_PLACEHOLDER));
}

void FamiliarReforgeWindow::_reset_bars_neutral() {
  if (closing_ || attr_rows_.empty()) return;
  for (auto& r : attr_rows_) {
    r.cur_val = r.cap_val = r.progress = std::nullopt;
    r.tier.reset();
    r.unreadable = false;
    r.cur->setText(qs("—"));
    r.cur->setStyleSheet("color:#ffffff;background:transparent;");
    r.cur->setFont(ui_kit::cached_font(this, "Consolas", 13, "bold"));
    r.cap->setText(qs("—"));
  }
  low_stone_preview_.reset();
  lbl_low_->setText(qs("低级洗炼石 —"));
  lbl_high_->setText(qs("高级洗炼石 —"));
  lbl_read_->setText("");
  lbl_read_->setStyleSheet(qs("color:" + colour("TXT_MUTED", "#6b7280") + ";"));
  _sync_bar_styles();
  _update_status_strip(host_.pet_active(), host_.pet_stats());
}

// ---- hiding, reopening, closing

void FamiliarReforgeWindow::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  // The close button hides; the run goes on.
  event->ignore();
  _on_user_close();
}

void FamiliarReforgeWindow::_on_user_close() {
  hidden_ = true;
  if (status_strip_) {
    status_strip_->set_activity_on(false);
    status_strip_->activity()->stop();
    status_strip_->activity()->set(0);
  }
  if (job_) job_->stop();
  // A key already taken (its hook gone, its job posted) still ends the
  // recording and is stored; only a recording still listening ends here.
  if (recording_ && recording_listens()) {
    end_recording();
    btn_hk_->setText(qs("点击设置"));
    ui_kit::set_button_kind(btn_hk_, "primary");
    show_hk_label();
  }
  hide();
}

void FamiliarReforgeWindow::_reopen() {
  hidden_ = false;
  closing_ = false;
  if (pet_win_menu_) {
    _refresh_pet_windows(false, false);
    _refresh_target_buttons();
    _refresh_hint();
    _sync_bar_styles();
    _update_status_strip(host_.pet_active(), host_.pet_stats());
    if (job_ && !job_->isActive()) {
      _tick();
      job_->start();
    }
    if (!host_.pet_active()) QTimer::singleShot(120, this, [this] { read_now(); });
  }
  // Shown again where it was hidden.
  ui_kit::reveal_or_show_plainly(this, size(), {}, {}, "pet refine window reveal");
  raise();
  activateWindow();
}

void FamiliarReforgeWindow::_on_close() {
  closing_ = true;
  hidden_ = false;
  if (status_strip_) status_strip_->activity()->stop();
  if (job_) job_->stop();
  end_recording();
  host_.on_window_closed(this);
  close();
  deleteLater();
}

}  // namespace familiar_reforge_view
