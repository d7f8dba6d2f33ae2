#pragma once
// Puts the wandering merchant runner behind the hosting session's shop task.

namespace market_runner {

// Installs the runner as the session's merchant link; once is enough, again is harmless.
void install_merchant_link();

}  // namespace market_runner
