#pragma once
// The main window's running work as the conflict checks between hosting and
// the standalone features read it.

#include "rota_engine/feature_checks.h"
#include "shell/shutdown.h"

namespace frontdesk::shell {

// Read afresh on every call of its parts: a worker that stops after the root
// was made is seen as stopped.
rota_engine::FeatureRoot feature_root(const WorkState& work);

}  // namespace frontdesk::shell
