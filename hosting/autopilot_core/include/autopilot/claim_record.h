#pragma once
// The record of the explore and idle-income claims. The session reports one
// with the time of day and its message; the hosting controller keeps one per
// account and counts the claims in it.

#include <string>

namespace autopilot {

struct ClaimRecord {
  long long count = 0;
  std::string at = "—";  // local time of day, "%H:%M:%S"
  std::string msg = "还没领取";
  bool operator==(const ClaimRecord&) const = default;
};

}  // namespace autopilot
