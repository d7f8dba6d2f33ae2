#pragma once
// A hosting kernel on its own, for the tests of one part of a controller:
// its log lines are kept here and accounts are hosted straight into it.

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "hosting/hosting_kernel.h"

namespace frontdesk::hosting::test {

struct KernelRig {
  HostingKernel kernel;
  std::vector<std::string> lines;

  KernelRig() {
    kernel.set_log([this](std::string_view msg) { lines.emplace_back(msg); });
  }

  // Makes `a` a hosted account and the active one, as an activation does.
  rota_engine::AccountContext& host(const AccountEntry& a) {
    auto& s = kernel.state();
    std::lock_guard guard(s.lock);
    if (std::find(s.accounts.begin(), s.accounts.end(), a) == s.accounts.end()) s.accounts.push_back(a);
    auto& slot = s.contexts[account_ckey(a)];
    if (!slot) slot = std::make_shared<rota_engine::AccountContext>();
    s.active = slot;
    s.active_account = a;
    return *slot;
  }
  void switch_on(const std::string& key, bool on = true) {
    std::lock_guard guard(kernel.lock());
    kernel.state().switches[key] = on;
  }
  bool logged(std::string_view part) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; });
  }
};

}  // namespace frontdesk::hosting::test
