#pragma once
// Apart from the engine, so that code which only names an account does not
// compile the dispatch policy.

#include <string>

namespace rota_engine {

// One hosted account as the account table lists it.
struct AccountEntry {
  std::string label;
  std::string title;
  long long hwnd = 0;
  std::string role;      // non-empty: one of several roles of a window
  std::string app_slot;  // non-empty: one of several game apps of a window
  std::string package;
  bool operator==(const AccountEntry&) const = default;
};

}  // namespace rota_engine
