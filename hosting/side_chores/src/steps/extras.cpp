#include "side_chores/extras.h"

#include <array>
#include <utility>

namespace side_chores {
namespace {

// A step gets its function when it is built; until then it has none.
constexpr std::array<std::pair<std::string_view, ExtraStep>, 5> EXTRA_STEPS = {{
    {"auto_join_rally", nullptr},
    {"bank_deposit", nullptr},
    {"bullseye_signin", nullptr},
    {"claim_login_gift", nullptr},
    {"cave_sweep", nullptr},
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
