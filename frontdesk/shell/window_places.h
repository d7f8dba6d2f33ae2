#pragma once
// Where each of the program's windows was last: a window comes back where
// the user put it (in settings.json), brought onto the screens there are
// now, and a window never starts under the task bar or past a screen's edge.
// The main window owns it as a child object.

#include <QObject>
#include <QRect>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace frontdesk::shell {

class MainWindow;

class WindowPlaces final : public QObject {
 public:
  explicit WindowPlaces(MainWindow& main);
  static WindowPlaces& of(MainWindow& main);

  // Before `window` is shown: its stored place, else `first_place()` (the
  // window's own rule); either clamped to the screens. From then on the
  // place is kept under `name` whenever the window is hidden or closed.
  void place(QWidget* window, const std::string& name, const std::function<void()>& first_place);
  // The stored place of `name` (frame position, content size), if any.
  std::optional<QRect> stored(const std::string& name) const;
  // Stores where `window` is now and saves the settings.
  void remember(QWidget* window, const std::string& name);
  // The free screen areas the places are clamped to.
  std::vector<QRect> areas() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MainWindow& main_;
};

}  // namespace frontdesk::shell
