#pragma once
// The macOS permission guide shown before global keys or foreground input
// are used. This build shows none: every call returns at once and never
// switches the caller to background mode.

#include <functional>
#include <string>

#include <QObject>

class QWidget;

namespace frontdesk::shell {

class MainWindow;

struct GuideRequest {
  std::string scene = "hotkey";
  std::string feature_name;
  bool force = false;
  QWidget* parent = nullptr;
  // What the guide's "use background mode" choice runs; none: no such choice.
  std::function<void()> on_switch_background;
};

// Owned by the main window; every place that enables a key asks it.
class PermissionGuide final : public QObject {
 public:
  static PermissionGuide& of(MainWindow& main);

  void _maybe_guide_mac_permission(const GuideRequest& request);
  void _maybe_guide_mac_permission(const std::string& scene = "hotkey", const std::string& feature_name = {}) {
    _maybe_guide_mac_permission(GuideRequest{scene, feature_name, false, nullptr, {}});
  }
  void _request_mac_hotkey_permission();

  // Seam for tests: hears every request before the guide answers it.
  std::function<void(const GuideRequest&)> heard;

 private:
  explicit PermissionGuide(MainWindow& main);
};

}  // namespace frontdesk::shell
