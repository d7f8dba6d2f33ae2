#pragma once
// Stand-in runner links of the shop, beast and bear libraries, installed for
// the life of the object, so a test sees a build in which every task runs.

#include "autopilot/bear_runner.h"
#include "autopilot/chore_runners.h"

namespace fdtest {

struct AllRunners {
  autopilot::MerchantLink merchant;
  autopilot::RallyLink rally;
  AllRunners() {
    autopilot::MerchantLink m;
    m.normalize_config = [](const nlohmann::json&) { return autopilot::ShopBuyConfig{}; };
    m.make_runner = [](autopilot::MerchantRunnerArgs) { return std::unique_ptr<autopilot::MerchantRunner>(); };
    merchant = autopilot::set_merchant_link(m);
    autopilot::RallyLink r;
    r.params_for = [](const nlohmann::json&, const nlohmann::json&) { return nlohmann::json::object(); };
    r.make_runner = [](autopilot::RallyRunnerArgs) { return std::unique_ptr<autopilot::RallyRunner>(); };
    rally = autopilot::set_rally_link(r);
    autopilot::set_bear_runner_factory(
        [](autopilot::HostingSession&, const nlohmann::json&) { return std::shared_ptr<autopilot::BearRunner>(); });
  }
  ~AllRunners() {
    autopilot::set_merchant_link(merchant);
    autopilot::set_rally_link(rally);
    autopilot::set_bear_runner_factory({});
  }
  AllRunners(const AllRunners&) = delete;
  AllRunners& operator=(const AllRunners&) = delete;
};

// The other way round: no runner link at all for the life of the object, so a
// test of a build without them does not depend on what an earlier test in the
// same process installed.
struct NoRunners {
  autopilot::MerchantLink merchant = autopilot::set_merchant_link({});
  autopilot::RallyLink rally = autopilot::set_rally_link({});
  ~NoRunners() {
    autopilot::set_merchant_link(merchant);
    autopilot::set_rally_link(rally);
  }
  NoRunners() = default;
  NoRunners(const NoRunners&) = delete;
  NoRunners& operator=(const NoRunners&) = delete;
};

}  // namespace fdtest
