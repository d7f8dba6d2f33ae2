#pragma once
// The user-facing side of the bear hunt: the rally groups of the bear squad
// hotkey targets, the groups one hunt uses, a one-line summary of the
// schedule and the settings dialog "打熊低保设置".

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ursa_raid/bear_settings.h"

class QDialog;
class QWidget;

namespace ursa_form {

using Json = nlohmann::ordered_json;

// The main window as this form reads it: its bear settings and its hotkey targets.
class FormRoot : public ursa_raid::BearRoot {
 public:
  // The hotkey target records; none or not a list counts as empty.
  virtual Json targets() const = 0;
};

struct Group {
  std::string name;
  std::string slot;  // "1".."6"
  Json delay;        // as the target stores it
  bool operator==(const Group&) const = default;
};

inline constexpr int DURATION_CHOICES[] = {10, 15, 20, 30, 40, 45, 60, 90, 120};

std::vector<Group> bear_groups(const FormRoot* root);
// Exactly `count` groups, formation 1 filling in; the second is how many filled.
std::pair<std::vector<Group>, int> hunt_groups(const FormRoot* root, int count = 1);
std::string summary(const FormRoot* root);
// The duration menu's minutes: the fixed choices and the current one, sorted.
std::vector<int> duration_entries(int current);

QDialog* open_dialog(QWidget* parent, std::shared_ptr<FormRoot> root, std::function<void()> on_saved = {});

}  // namespace ursa_form
