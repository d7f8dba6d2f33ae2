#pragma once
// The mouse and keyboard automation service: the operations the program
// calls by key or button name where no scan code or exact record is needed.
// On macOS it is MacAutomationShim over Quartz events; elsewhere
// Win32Automation over SendInput with virtual-key codes.

#include <optional>
#include <string_view>

namespace frontdesk {

class InputAutomation {
 public:
  virtual ~InputAutomation() = default;
  virtual void moveTo(double px, double py) = 0;
  virtual void mouseDown(std::optional<double> px = std::nullopt, std::optional<double> py = std::nullopt) = 0;
  virtual void mouseUp(std::optional<double> px = std::nullopt, std::optional<double> py = std::nullopt) = 0;
  virtual bool click(std::optional<double> px = std::nullopt, std::optional<double> py = std::nullopt) = 0;
  // False when the key is unknown or the system took nothing.
  virtual bool keyDown(std::string_view key) = 0;
  virtual bool keyUp(std::string_view key) = 0;

  // Read and changed by callers around their steps (the robust click saves
  // and restores PAUSE).
  bool FAILSAFE = true;
  double PAUSE = 0.1;
};

// SendInput with virtual-key codes for the named keys the scan-code table
// lacks (home, end, page keys, insert, delete, f13..f24, the lock keys);
// waits PAUSE seconds after each operation. A pointer move or button the
// system refuses throws std::runtime_error.
class Win32Automation : public InputAutomation {
 public:
  void moveTo(double px, double py) override;
  void mouseDown(std::optional<double> px, std::optional<double> py) override;
  void mouseUp(std::optional<double> px, std::optional<double> py) override;
  bool click(std::optional<double> px, std::optional<double> py) override;
  bool keyDown(std::string_view key) override;
  bool keyUp(std::string_view key) override;
};

// The virtual-key code of a key name (any case); none for other names.
std::optional<int> virtual_key(std::string_view key);

// Quartz events in place of the service on macOS. Never pauses and has no
// fail-safe, whatever PAUSE and FAILSAFE say.
class MacAutomationShim : public InputAutomation {
 public:
  MacAutomationShim() { PAUSE = 0.0; }
  void moveTo(double px, double py) override;
  void mouseDown(std::optional<double> px, std::optional<double> py) override;
  void mouseUp(std::optional<double> px, std::optional<double> py) override;
  bool click(std::optional<double> px, std::optional<double> py) override;
  bool keyDown(std::string_view key) override;
  bool keyUp(std::string_view key) override;
};

// The service in force: the macOS shim on macOS, Win32Automation elsewhere,
// chosen at the call (a test may switch the platform); PAUSE 0.1 and
// FAILSAFE on for the Win32 one.
InputAutomation& input_automation();
// Puts `service` in force (none: the platform's again); returns the previous.
InputAutomation* set_input_automation(InputAutomation* service);

}  // namespace frontdesk
