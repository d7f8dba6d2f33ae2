#include "ui_kit/window_numbers.h"

#include <QObject>
#include <cstdio>

namespace ui_kit {

namespace {

constexpr const char* HOLDER = "kitWindowNumbers";

class Holder final : public QObject {
 public:
  explicit Holder(QObject* parent) : QObject(parent) { setObjectName(HOLDER); }
  WindowNumbers numbers;
};

Holder* holder_of(const QObject* owner) { return owner->findChild<Holder*>(HOLDER, Qt::FindDirectChildrenOnly); }

}  // namespace

int WindowNumbers::number(long long hwnd) {
  return numbers_.try_emplace(hwnd, static_cast<int>(numbers_.size()) + 1).first->second;
}

WindowNumbers& share_window_numbers(QObject& owner) {
  Holder* held = holder_of(&owner);
  if (!held) held = new Holder(&owner);
  return held->numbers;
}

WindowNumbers* window_numbers_near(const QObject* object) {
  for (const QObject* o = object; o; o = o->parent())
    if (Holder* held = holder_of(o)) return &held->numbers;
  return nullptr;
}

std::string window_label(int number) {
  char text[32];
  std::snprintf(text, sizeof text, "窗口 %02d", number);
  return text;
}

}  // namespace ui_kit
