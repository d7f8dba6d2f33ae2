#pragma once
// The hosting run's gathering worker: the mining engine behind the worker
// interface the run's mining mode drives.

#include <memory>

#include "hosting/session_link.h"

namespace frontdesk::hosting {

// A worker for the account's window; its settings are the `params` the
// controller hands over (the mining defaults until then).
std::shared_ptr<HostingMiner> make_hosting_miner(const AccountEntry& account, HostedSession& session);

}  // namespace frontdesk::hosting
