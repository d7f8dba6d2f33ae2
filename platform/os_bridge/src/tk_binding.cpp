// The in-app key binding: key presses in the program's own windows, through
// an application-wide Qt event filter, named as the toolkit names them.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QThread>
#include <QWidget>
#include <cctype>
#include <stdexcept>

#include "common/text.h"
#include "os_bridge/detail/keyboard_state.h"
#include "os_bridge/key_tables.h"
#include "os_bridge/keyboard.h"
#include "tk_filter.h"

namespace os_bridge {

namespace {

// State bits of the key event, as the modifier masks read them.
constexpr long long STATE_SHIFT = 0x1;
constexpr long long STATE_CTRL = 0x4;
constexpr long long STATE_CMD = 0x8;
constexpr long long STATE_ALT_MASK = 16 | 128 | 131072;

const char* const TEXT_INPUT_CLASSES[] = {"Entry", "TEntry", "Text", "Spinbox", "TCombobox"};

std::string keysym_of(int key, Qt::KeyboardModifiers mods) {
  const bool keypad = mods & Qt::KeypadModifier;
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    std::string d(1, static_cast<char>('0' + (key - Qt::Key_0)));
    return keypad ? "KP_" + d : d;
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    char c = static_cast<char>('a' + (key - Qt::Key_A));
    return std::string(1, (mods & Qt::ShiftModifier) ? static_cast<char>(std::toupper(c)) : c);
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return std::string("F").append(std::to_string(key - Qt::Key_F1 + 1));
  switch (key) {
    case Qt::Key_Escape:
      return "Escape";
    case Qt::Key_Return:
      return "Return";
    case Qt::Key_Enter:
      return "KP_Enter";
    case Qt::Key_Space:
      return "space";
    case Qt::Key_Backspace:
      return "BackSpace";
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return "Tab";
    case Qt::Key_Minus:
      return "minus";
    case Qt::Key_Equal:
      return "equal";
    case Qt::Key_BracketLeft:
      return "bracketleft";
    case Qt::Key_BracketRight:
      return "bracketright";
    case Qt::Key_Semicolon:
      return "semicolon";
    case Qt::Key_Apostrophe:
      return "apostrophe";
    case Qt::Key_Comma:
      return "comma";
    case Qt::Key_Period:
      return "period";
    case Qt::Key_Slash:
      return "slash";
    case Qt::Key_Backslash:
      return "backslash";
    case Qt::Key_QuoteLeft:
      return "grave";
    case Qt::Key_Up:
      return "Up";
    case Qt::Key_Down:
      return "Down";
    case Qt::Key_Left:
      return "Left";
    case Qt::Key_Right:
      return "Right";
    case Qt::Key_Shift:
      return "Shift_L";
#if defined(__APPLE__)
    // Qt names the Command key Control and the Control key Meta on macOS.
    case Qt::Key_Control:
      return "Meta_L";
    case Qt::Key_Meta:
      return "Control_L";
#else
    case Qt::Key_Control:
      return "Control_L";
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
      return "Super_L";
#endif
    case Qt::Key_Alt:
      return "Alt_L";
    case Qt::Key_Home:
      return "Home";
    case Qt::Key_End:
      return "End";
    case Qt::Key_Delete:
      return "Delete";
    case Qt::Key_PageUp:
      return "Prior";
    case Qt::Key_PageDown:
      return "Next";
    default:
      return {};
  }
}

long long state_of(Qt::KeyboardModifiers mods) {
  long long st = 0;
  if (mods & Qt::ShiftModifier) st |= STATE_SHIFT;
  if (mods & Qt::AltModifier) st |= 16;
#if defined(__APPLE__)
  if (mods & Qt::ControlModifier) st |= STATE_CMD;
  if (mods & Qt::MetaModifier) st |= STATE_CTRL;
#else
  if (mods & Qt::ControlModifier) st |= STATE_CTRL;
  if (mods & Qt::MetaModifier) st |= STATE_CMD;
#endif
  return st;
}

std::string widget_class_of(const QObject* w) {
  if (qobject_cast<const QLineEdit*>(w)) return "Entry";
  if (qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)) return "Text";
  if (qobject_cast<const QAbstractSpinBox*>(w)) return "Spinbox";
  if (auto* combo = qobject_cast<const QComboBox*>(w); combo && combo->isEditable()) return "TCombobox";
  return w->metaObject()->className();
}

// The state's value as far as the masks read it: its low bits, which a
// whole number of any length has (a negative one in two's complement).
long long parse_state(const std::string& text) {
  std::string s = common::strip(text);
  if (s.empty()) return 0;
  const bool negative = s[0] == '-';
  std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size()) return 0;
  unsigned long long low = 0;  // the value modulo 2^64
  for (std::size_t j = i; j < s.size(); ++j) {
    if (!std::isdigit(static_cast<unsigned char>(s[j]))) return 0;
    low = low * 10 + static_cast<unsigned>(s[j] - '0');
  }
  return static_cast<long long>(negative ? 0 - low : low);
}

void (*TK_INSTALL_HOOK)() = nullptr;

bool is_f_key(const std::string& sym) {
  if (sym.size() < 2 || sym[0] != 'f') return false;
  for (std::size_t i = 1; i < sym.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(sym[i]))) return false;
  return true;
}

}  // namespace

namespace detail {
void set_tk_install_hook(void (*hook)()) { TK_INSTALL_HOOK = hook; }

TkKeyEvent tk_event_of(const QKeyEvent& event, const QObject* widget) {
  TkKeyEvent e;
  e.keysym = keysym_of(event.key(), event.modifiers());
  e.state = std::to_string(state_of(event.modifiers()));
  if (widget) e.widget_class = widget_class_of(widget);
  return e;
}
}  // namespace detail

bool MacKeyboardAdapter::TkFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  auto* widget = static_cast<QWidget*>(watched);
  // The same press handed on to a parent after the focused widget ignored it.
  const int mods = static_cast<int>(key->modifiers());
  if (key == last_event_ && key->key() == last_key_ && mods == last_modifiers_ && key->timestamp() == last_timestamp_ &&
      last_receiver_ && widget != last_receiver_ && widget->isAncestorOf(last_receiver_))
    return false;
  last_event_ = key;
  last_key_ = key->key();
  last_modifiers_ = mods;
  last_timestamp_ = key->timestamp();
  last_receiver_ = widget;
  adapter_->_on_tk_key(detail::tk_event_of(*key, widget));
  return false;  // the focused widget still gets the key
}

void MacKeyboardAdapter::_bind_tk_widget(QObject* root) {
  if (!root) return;
  QCoreApplication* app = QCoreApplication::instance();
  {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    if (app && tk_filter_ && tk_filter_->filters(app) && _tk_bound_roots.count(root)) return;
  }
  if (!app) throw std::runtime_error("no application");
  // The filter is made and installed on the UI thread alone, so it needs no
  // lock; the tap thread's dispatch is never kept waiting on the toolkit.
  if (QThread::currentThread() != app->thread()) throw std::runtime_error("not the UI thread");
  // One application-wide filter serves every root. The adapter outlives the
  // application, and one made after it (the program started again in this
  // process) needs the filter too; the roots bound before died with the old one.
  if (!tk_filter_) tk_filter_ = std::make_unique<TkFilter>(this);
  const bool fresh = !tk_filter_->filters(app);
  if (fresh) {
    tk_filter_->install(app);
    if (TK_INSTALL_HOOK) TK_INSTALL_HOOK();
  }
  std::lock_guard<std::recursive_mutex> lock(_lock);
  if (fresh) {
    _tk_bound_roots.clear();
    // The last press was the old application's: the new one's first press of
    // the same key is no duplicate of it, whatever its clock reads.
    _last_dispatch = {"", 0.0};
  }
  _tk_bound_roots.insert(root);
}

void MacKeyboardAdapter::attach_tk_root(QObject* root) {
  try {
    _bind_tk_widget(root);
  } catch (...) {
  }
}

void MacKeyboardAdapter::_ensure_tk_binding() {
  try {
    // The default root: the widget application, once it exists.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    _bind_tk_widget(app);
  } catch (...) {
  }
}

void MacKeyboardAdapter::_on_tk_key(const TkKeyEvent& event) {
  std::string sym = common::to_lower(event.keysym);
  std::string name;
  if (auto it = TK_KEYSYM_MAP().find(sym); it != TK_KEYSYM_MAP().end()) {
    name = it->second;
  } else if (sym.size() == 1 && std::isalnum(static_cast<unsigned char>(sym[0]))) {
    name = sym;
  } else if (is_f_key(sym)) {
    name = sym;
  } else {
    return;
  }
  bool is_text_input = false;
  if (event.widget_class)
    for (const char* c : TEXT_INPUT_CLASSES) is_text_input = is_text_input || *event.widget_class == c;
  long long st = parse_state(event.state);
  const bool ctrl = st & STATE_CTRL, alt = st & STATE_ALT_MASK, shift = st & STATE_SHIFT, cmd = st & STATE_CMD;
  const bool allow = !is_text_input;
  if (name == "ctrl" || name == "alt" || name == "shift" || name == "cmd") {
    _dispatch_key_down(name, allow);
  } else if (ctrl || alt || cmd) {
    std::string combo;
    if (ctrl) combo += "ctrl+";
    if (alt) combo += "alt+";
    if (shift) combo += "shift+";
    if (cmd) combo += "cmd+";
    _dispatch_key_down(combo + name, allow);
  } else if (shift) {
    std::optional<std::string> raw;
    if (name.size() == 1) raw = name;
    _dispatch_key_down("shift+" + name, allow, raw);
  } else {
    _dispatch_key_down(name, allow);
  }
}

}  // namespace os_bridge
