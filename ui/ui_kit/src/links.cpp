// The clickable text label and the duration text.
#include <QMouseEvent>

#include <cmath>

#include "ui_kit/kit.h"

namespace ui_kit {

LinkLabel::LinkLabel(QWidget* parent, const QString& text, std::function<void()> command, const LinkOptions& options)
    : QLabel(text, parent), command_(std::move(command)) {
  setObjectName("kitLink");
  setFont(cached_font(this, QString::fromStdString(palette_value("UI_FONT", "Microsoft YaHei UI")), options.font_size,
                      "normal", true));
  setCursor(Qt::PointingHandCursor);
  setAlignment(options.anchor);
  if (options.width > 0) setFixedWidth(options.width);
  if (!options.tooltip.isEmpty()) attach_tooltip(this, options.tooltip);
  set_wraplength(options.wraplength);
  paint_colour(false);
}

void LinkLabel::set_wraplength(int px) {
  wraplength_ = std::max(0, px);
  setWordWrap(wraplength_ > 0);
  updateGeometry();
}

QSize LinkLabel::sizeHint() const {
  QSize s = QLabel::sizeHint();
  // Wrapped text asks for no more than its wrap length; the layout may give more.
  if (wraplength_ > 0 && s.width() > wraplength_) s = QSize(wraplength_, heightForWidth(wraplength_));
  return s;
}

QSize LinkLabel::minimumSizeHint() const {
  if (wraplength_ <= 0) return QLabel::minimumSizeHint();
  return {std::min(QLabel::minimumSizeHint().width(), wraplength_), QLabel::minimumSizeHint().height()};
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && command_) command_();
}

void LinkLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  paint_colour(true);
}

void LinkLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  paint_colour(false);
}

void LinkLabel::paint_colour(bool hover) {
  const std::string c = colour(hover ? "ACCENT_HOVER" : "TXT_LINK");
  setStyleSheet(QString("color:%1;background:transparent;").arg(QString::fromStdString(c)));
}

LinkLabel* link_label(QWidget* parent, const QString& text, std::function<void()> command, const LinkOptions& options) {
  return new LinkLabel(parent, text, std::move(command), options);
}

std::string format_duration(double seconds) {
  const long long s = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::min(seconds, 1e12)) : 0;
  auto two = [](long long v) { return std::string(v < 10 ? "0" : "").append(std::to_string(v)); };
  return two(s / 3600) + ":" + two(s / 60 % 60) + ":" + two(s % 60);
}

}  // namespace ui_kit
