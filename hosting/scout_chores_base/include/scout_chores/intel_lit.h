#pragma once
// Whether the controls of the one-tap intel bar are drawn lit.

#include "common/frame.h"
#include "common/geometry.h"

namespace scout_chores {

// The execute-all control around its label centre `pos` is lit (blue).
bool _intel_exec_lit(const common::Frame& frame, common::FracPoint pos);
// The one-tap claim control around `pos` is lit (green).
bool _intel_claim_lit(const common::Frame& frame, common::FracPoint pos);

}  // namespace scout_chores
