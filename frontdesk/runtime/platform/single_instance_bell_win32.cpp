// The bell on Windows: an auto-reset event named by the instance key in the
// session's namespace, watched on the window thread.
#include <windows.h>

#include <QObject>
#include <QWinEventNotifier>

#include "common/trace.h"
#include "runtime/single_instance_bell.h"

namespace frontdesk {

namespace {

std::wstring event_name(const std::string& key) {
  // The key is ASCII (a prefix and hex digits).
  return L"Local\\" + std::wstring(key.begin(), key.end()) + L"-raise";
}

class EventBell : public RaiseBell {
 public:
  EventBell(HANDLE event, QObject* context, std::function<void()> on_ring) : event_(event), notifier_(event) {
    QObject::connect(&notifier_, &QWinEventNotifier::activated, context, [on_ring = std::move(on_ring)] {
      if (on_ring) on_ring();
    });
  }
  ~EventBell() override {
    notifier_.setEnabled(false);
    ::CloseHandle(event_);
  }

 private:
  HANDLE event_;
  QWinEventNotifier notifier_;
};

}  // namespace

std::unique_ptr<RaiseBell> hang_raise_bell(const std::string& key, QObject* context, std::function<void()> on_ring) {
  HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, event_name(key).c_str());
  if (!event) {
    VEXO_TRACE("single-instance event failed", std::to_string(::GetLastError()));
    return nullptr;
  }
  return std::make_unique<EventBell>(event, context, std::move(on_ring));
}

bool ring_raise_bell(const std::string& key) {
  HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, event_name(key).c_str());
  if (!event) return false;
  const bool rang = ::SetEvent(event) != 0;
  ::CloseHandle(event);
  return rang;
}

}  // namespace frontdesk
