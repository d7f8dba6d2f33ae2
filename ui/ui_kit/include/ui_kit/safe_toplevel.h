#pragma once
// A toplevel window owned by the main window: it gets the program's look
// (icon and glass hooks) when first shown, routes the close request to its
// owner's handler, and tolerates being destroyed more than once. Its timers
// go through a scheduler with the window as context, so none fires after it
// is gone.

#include <functional>

#include <QPointer>
#include <QWidget>

namespace ui_kit {

class SafeToplevel : public QWidget {
 public:
  explicit SafeToplevel(QWidget* master = nullptr);
  ~SafeToplevel() override;

  // The close request of the window frame calls `handler` instead of closing;
  // without one the request destroys the window.
  void set_close_handler(std::function<void()> handler);
  // Width and height each fixed or free at the current size.
  void set_resizable(bool width, bool height);
  // False once destroy() ran (the object itself goes at the next event pass).
  bool exists() const { return !destroyed_; }
  // Hides the window and deletes it later; a second call does nothing.
  void destroy();

  // True while `window` points at a live window that was not destroyed.
  static bool alive(const QPointer<SafeToplevel>& window) { return window && window->exists(); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::function<void()> close_handler_;
  bool destroyed_ = false;
};

}  // namespace ui_kit
