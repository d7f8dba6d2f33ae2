#include "shell/window_places.h"

#include <QEvent>
#include <QWidget>

#include "look/geometry.h"
#include "shell/main_window.h"

namespace frontdesk::shell {

namespace {

constexpr const char* PLACE_NAME = "window_place_name";

std::optional<long long> whole(const Json& place, const char* key) {
  const auto it = place.find(key);
  if (it == place.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (!(v > -1e6 && v < 1e6)) return std::nullopt;
  return static_cast<long long>(v);
}

}  // namespace

WindowPlaces::WindowPlaces(MainWindow& main) : QObject(&main), main_(main) { setObjectName("window_places"); }

WindowPlaces& WindowPlaces::of(MainWindow& main) {
  if (auto* found = main.findChild<WindowPlaces*>("window_places", Qt::FindDirectChildrenOnly)) return *found;
  return *new WindowPlaces(main);
}

std::vector<QRect> WindowPlaces::areas() const {
  // The screen the tests give stands for every screen.
  if (main_.options().screen_size) {
    if (const auto size = main_.options().screen_size(); size && !size->isEmpty()) return {QRect(QPoint(0, 0), *size)};
  }
  return look::screen_areas();
}

std::optional<QRect> WindowPlaces::stored(const std::string& name) const {
  const Json& all = main_.settings.window_places;
  if (!all.is_object()) return std::nullopt;
  const auto it = all.find(name);
  if (it == all.end() || !it->is_object()) return std::nullopt;
  const auto x = whole(*it, "x"), y = whole(*it, "y"), w = whole(*it, "w"), h = whole(*it, "h");
  if (!x || !y || !w || !h || *w < 100 || *h < 100) return std::nullopt;
  return QRect(static_cast<int>(*x), static_cast<int>(*y), static_cast<int>(*w), static_cast<int>(*h));
}

void WindowPlaces::place(QWidget* window, const std::string& name, const std::function<void()>& first_place) {
  if (!window) return;
  const std::optional<QRect> was = stored(name);
  if (was) {
    window->resize(was->size());
    window->move(was->topLeft());
  } else if (first_place) {
    first_place();
  }
  const QRect now(window->pos(), window->size());
  const QRect fits = look::clamp_to_screens(now, look::frame_allowance(window), areas());
  if (fits.size() != window->size()) window->resize(fits.size());
  if (fits.topLeft() != window->pos()) window->move(fits.topLeft());
  if (window->property(PLACE_NAME).isNull()) {
    window->setProperty(PLACE_NAME, QString::fromStdString(name));
    window->installEventFilter(this);
  }
}

void WindowPlaces::remember(QWidget* window, const std::string& name) {
  if (!window || window->isMinimized() || window->isMaximized() || window->isFullScreen()) return;
  const QRect r(window->pos(), window->size());
  Json place = Json{{"x", r.x()}, {"y", r.y()}, {"w", r.width()}, {"h", r.height()}};
  if (!main_.settings.window_places.is_object()) main_.settings.window_places = Json::object();
  if (main_.settings.window_places.value(name, Json()) == place) return;
  main_.settings.window_places[name] = std::move(place);
  main_.save_settings(false);
}

bool WindowPlaces::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Hide || event->type() == QEvent::Close)
    if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow())
      remember(w, w->property(PLACE_NAME).toString().toStdString());
  return QObject::eventFilter(watched, event);
}

}  // namespace frontdesk::shell
