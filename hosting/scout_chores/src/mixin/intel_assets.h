#pragma once
// The intel templates, read by name from the assets folder; a missing one
// finds nothing and is written to the error log once.

#include <memory>
#include <string>

#include "matcher/template_matcher.h"

namespace scout_chores::detail {

std::shared_ptr<matcher::NormalizedTemplateMatcher> intel_matcher(const std::string& name, int ref_width,
                                                                  double scale_min, double scale_max, int steps);

}  // namespace scout_chores::detail
