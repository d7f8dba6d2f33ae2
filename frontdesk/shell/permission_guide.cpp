#include "shell/permission_guide.h"

#include "shell/main_window.h"

namespace frontdesk::shell {

PermissionGuide::PermissionGuide(MainWindow& main) : QObject(&main) { setObjectName("permission_guide"); }

PermissionGuide& PermissionGuide::of(MainWindow& main) {
  if (auto* found = main.findChild<PermissionGuide*>("permission_guide", Qt::FindDirectChildrenOnly)) return *found;
  return *new PermissionGuide(main);
}

void PermissionGuide::_maybe_guide_mac_permission(const GuideRequest& request) {
  if (heard) heard(request);
  // No guide in this build: the system's own prompt (macOS) or none (Windows).
}

void PermissionGuide::_request_mac_hotkey_permission() {
  _maybe_guide_mac_permission(GuideRequest{"hotkey", "全局快捷键", true, nullptr, {}});
}

}  // namespace frontdesk::shell
