// Small pictures that style sheets draw (a drop-down's arrow, a checkbox's
// tick): style sheets take pictures from files only, so each is drawn once
// into a folder of the run.
#include "ui_kit/marks.h"

#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTemporaryDir>
#include <functional>
#include <mutex>

#include "ui_kit/kit.h"

namespace ui_kit {

namespace {

QString mark_file(const QString& kind, std::string_view colour, QSize size,
                  const std::function<void(QPainter&, const QColor&)>& draw) {
  static QTemporaryDir folder;
  static std::mutex lock;
  std::lock_guard guard(lock);
  const QString name = qs(colour).remove('#');
  const QString file = folder.filePath(kind + "-" + name + ".png");
  if (!QFileInfo::exists(file)) {
    // Twice the drawn size, for sharp edges at 200 % scaling.
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, QColor(qs(colour)));
    painter.end();
    image.setDevicePixelRatio(2.0);
    image.save(file);
  }
  return file;
}

}  // namespace

QString arrow_picture(std::string_view colour) {
  return mark_file("down", colour, QSize(10, 6), [](QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const QPointF tip[] = {{1, 1}, {19, 1}, {10, 11}};
    p.drawPolygon(tip, 3);
  });
}

QString tick_picture(std::string_view colour) {
  return mark_file("tick", colour, QSize(16, 16), [](QPainter& p, const QColor& c) {
    p.setPen(QPen(c, 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(7, 16.5);
    path.lineTo(13, 22.5);
    path.lineTo(25, 9.5);
    p.drawPath(path);
  });
}

QString check_indicator_rules(const QString& owner, int size, std::string_view border, std::string_view fill,
                              std::string_view fill_hover) {
  return QString(
             "%1::indicator{width:%2px;height:%2px;border:1px solid %3;border-radius:5px;}"
             "%1::indicator:checked{background:%4;border-color:%4;image:url(%5);}"
             "%1::indicator:checked:hover{background:%6;border-color:%6;}"
             "%1::indicator:checked:disabled{background:%3;border-color:%3;}")
      // A sheet's width and height are what lies inside the border.
      .arg(owner, QString::number(size - 2), qs(border), qs(fill), tick_picture("#ffffff"), qs(fill_hover));
}

}  // namespace ui_kit
