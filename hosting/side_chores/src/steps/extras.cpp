#include "side_chores/extras.h"

#include <array>
#include <utility>

#include "side_chores/steps.h"

namespace side_chores {
namespace {

constexpr std::array<std::pair<std::string_view, ExtraStep>, 5> EXTRA_STEPS = {{
    {"auto_join_rally", &auto_join_rally},
    {"bank_deposit", &bank_deposit},
    {"bullseye_signin", &bullseye_signin},
    {"claim_login_gift", &claim_login_gift},
    {"cave_sweep", &cave_sweep},
}};

}  // namespace

std::optional<ExtraStep> extra_step(std::string_view name) {
  for (const auto& [n, fn] : EXTRA_STEPS) {
    if (n == name && fn != nullptr) return fn;
  }
  return std::nullopt;
}

std::vector<std::string_view> extra_names() {
  std::vector<std::string_view> out;
  for (const auto& entry : EXTRA_STEPS) out.push_back(entry.first);
  return out;
}

}  // namespace side_chores
