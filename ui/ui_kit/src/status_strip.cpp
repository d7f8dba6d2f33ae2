#include "ui_kit/status_strip.h"

#include <algorithm>
#include <cmath>

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "ui_kit/kit.h"

namespace ui_kit {

namespace {

QString pal(std::string_view name, std::string_view fallback) {
  return QString::fromStdString(palette_value(name, fallback));
}

QString ui_family() { return pal("UI_FONT", "Microsoft YaHei UI"); }

// Callers hand either a colour text or the name of a palette colour.
QString resolve_color(const std::string& color) {
  if (color.empty()) return pal("TXT_PRIMARY", "#f5f7fb");
  if (color.front() == '#') return QString::fromStdString(color);
  return pal(color, palette_value("TXT_PRIMARY", "#f5f7fb"));
}

constexpr int frame_ms = 16;
constexpr double sweep_per_frame = 0.012;
constexpr double segment = 0.28;

}  // namespace

// ---- activity bar

ActivityBar::ActivityBar(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  color_ = QColor(pal("ACCENT", "#1f6fd1"));
  timer_->setInterval(frame_ms);
  QObject::connect(timer_, &QTimer::timeout, this, [this] { step(); });
  setFixedHeight(3);
}

void ActivityBar::start() {
  if (!timer_->isActive()) timer_->start();
}

void ActivityBar::stop() { timer_->stop(); }

void ActivityBar::set(double value) {
  value_ = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0);
  update();
}

void ActivityBar::set_progress_color(const QString& color) {
  color_ = QColor(color);
  update();
}

bool ActivityBar::running() const { return timer_->isActive(); }

void ActivityBar::step() {
  value_ += sweep_per_frame;
  if (value_ > 1.0 + segment) value_ = 0.0;
  update();
}

QSize ActivityBar::sizeHint() const { return {200, 3}; }

void ActivityBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(pal("CARD_BORDER", "#2c3240")));
  if (value_ <= 0.0) return;
  double w = width();
  // Running: a segment sweeping across; stopped: a plain fill up to the value.
  double left = running() ? std::max(0.0, value_ - segment) * w : 0.0;
  double right = std::min(1.0, value_) * w;
  if (right > left) p.fillRect(QRectF(left, 0, right - left, height()), color_);
}

// ---- cell

StatusCell::StatusCell(QWidget* parent, const QString& key, const QString& title)
    : QWidget(parent),
      key_(key),
      title_(new QLabel(title, this)),
      value_(new QLabel("—", this)),
      sub_(new QLabel(this)) {
  setObjectName("kitStatusCell");
  setAttribute(Qt::WA_StyledBackground);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(14, 10, 14, 10);
  col->setSpacing(2);
  title_->setFont(cached_font(this, ui_family(), 12));
  value_->setFont(cached_font(this, ui_family(), 17, "bold"));
  sub_->setFont(cached_font(this, ui_family(), 12));
  for (QLabel* l : {title_, value_, sub_}) {
    l->setTextFormat(Qt::PlainText);
    l->setMinimumWidth(0);
    col->addWidget(l);
  }
  // Four cells share a narrow window, and a font's stand-in may run wider
  // than the font the texts were written for: there the sub line wraps
  // rather than losing its end (a time, a count).
  sub_->setWordWrap(true);
  color_ = pal("TXT_MUTED", "#7f899a");
  restyle();
}

int StatusCell::one_line_width() const {
  const QMargins m = layout()->contentsMargins();
  return std::max({ui_kit::one_line_width(title_), ui_kit::one_line_width(value_), ui_kit::one_line_width(sub_)}) +
         m.left() + m.right();
}

void StatusCell::keep_one_line(bool keep) {
  const int least = keep ? ui_kit::one_line_width(sub_) : 0;
  if (sub_->minimumWidth() != least) sub_->setMinimumWidth(least);
}

QString StatusCell::value_text() const { return value_->text(); }
QString StatusCell::sub_text() const { return sub_->text(); }

bool StatusCell::show_item(const QString& value, const QString& sub, const QString& color, bool highlighted) {
  bool changed = false;
  if (value_->text() != value) {
    value_->setText(value);
    changed = true;
  }
  if (sub_->text() != sub) {
    sub_->setText(sub);
    changed = true;
  }
  // A style sheet change re-polishes the whole cell; only do it when the look
  // really changes, the strip is refreshed several times a second.
  if (color != color_ || highlighted != highlighted_) {
    color_ = color;
    highlighted_ = highlighted;
    restyle();
    changed = true;
  }
  return changed;
}

void StatusCell::restyle() {
  ++restyles_;
  QString bg = highlighted_ ? pal("ACCENT_SOFT", "#253f64") : pal("GLASS_CARD2", "#1d212b");
  QString border = highlighted_ ? pal("ACCENT", "#1f6fd1") : pal("CARD_BORDER", "#2c3240");
  setStyleSheet(QString("QWidget#kitStatusCell{background:%1;border:1px solid %2;border-radius:10px;}"
                        "QLabel{background:transparent;border:none;}")
                    .arg(bg, border));
  title_->setStyleSheet(QString("color:%1;").arg(pal("TXT_MUTED", "#7f899a")));
  value_->setStyleSheet(QString("color:%1;").arg(color_));
  sub_->setStyleSheet(QString("color:%1;").arg(pal("TXT_SECOND", "#b2bac8")));
}

// ---- strip

StatusStrip::StatusStrip(QWidget* parent, const std::vector<std::pair<std::string, std::string>>& cells)
    : QWidget(parent), activity_(nullptr) {
  setObjectName("kitStatusStrip");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 8);
  outer->setSpacing(6);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  for (const auto& [key, title] : cells) {
    auto* cell = new StatusCell(this, QString::fromStdString(key), QString::fromStdString(title));
    boxes_.push_back(cell);
    row->addWidget(cell, 1);
  }
  outer->addLayout(row);
  activity_ = new ActivityBar(this);
  outer->addWidget(activity_);

  if (parent) {
    auto* box = qobject_cast<QBoxLayout*>(parent->layout());
    if (!box && !parent->layout()) box = new QVBoxLayout(parent);
    if (box) box->addWidget(this);
  }
}

void StatusStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit();
}

bool StatusStrip::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) fit();
  return QWidget::event(event);
}

// While the cells fit side by side with every text on one line, each keeps
// its one line and a cell with a longer text takes the width it needs; a
// strip narrower than that wraps the sub lines.
void StatusStrip::fit() {
  const auto* row = layout() ? layout()->itemAt(0)->layout() : nullptr;
  if (!row || boxes_.empty()) return;
  int need = row->spacing() * static_cast<int>(boxes_.size() - 1);
  for (const StatusCell* cell : boxes_) need += cell->one_line_width();
  const bool keep = width() >= need;
  for (StatusCell* cell : boxes_) cell->keep_one_line(keep);
}

StatusCell* StatusStrip::box(const std::string& key) const {
  QString k = QString::fromStdString(key);
  for (StatusCell* cell : boxes_) {
    if (cell->key() == k) return cell;
  }
  return nullptr;
}

void StatusStrip::update(const std::vector<StatusItem>& items, bool active,
                         const std::vector<std::string>& highlight_keys) {
  std::size_t n = std::min(items.size(), boxes_.size());
  for (std::size_t i = 0; i < n; ++i) {
    StatusCell* cell = boxes_[i];
    bool lit =
        std::find(highlight_keys.begin(), highlight_keys.end(), cell->key().toStdString()) != highlight_keys.end();
    cell->show_item(QString::fromStdString(items[i].value), QString::fromStdString(items[i].sub),
                    resolve_color(items[i].color), lit);
  }
  if (active && !activity_on_) {
    activity_on_ = true;
    activity_->start();
  } else if (!active && activity_on_) {
    activity_on_ = false;
    activity_->stop();
    activity_->set(0);
  }
}

}  // namespace ui_kit
