#include <gtest/gtest.h>

#include "updater/version.h"

namespace {

TEST(Version, ParsesTheLeadingVersion) {
  const std::pair<const char*, updater::VersionTuple> cases[] = {
      {"v2.0.1", {2, 0, 1}},
      {"2.1", {2, 1}},
      {" V 3 ", {3}},
      {"2.1.0-beta", {2, 1, 0}},
      {"2.1.", {2, 1}},
      {"2..1", {2}},
      {"2024.01.15", {2024, 1, 15}},
      {"vv2", {}},
      {"version 2", {}},
      {"beta", {}},
      {"", {}},
      {"99999999999", {99999999999ULL}},
      {"9223372036854775807.1", {9223372036854775807ULL, 1}},
      {"99999999999999999999", {}},
      {"v２.０.１", {2, 0, 1}},
      {"2_0.1", {2}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(updater::parse_version(text), want) << text;
}

TEST(Version, NewerOnlyWhenBothValidAndStrictlyHigher) {
  struct Case {
    const char* remote;
    const char* current;
    bool newer;
  };
  const Case cases[] = {{"2.1.1", "2.1", true},  {"2.1", "2.1.0", false},   {"2.10", "2.9", true},
                        {"v2.0.1", "2.0", true}, {"2.0", "2.0.1", false},   {"3.0", "abc", false},
                        {"", "1.0", false},      {"1.0", "1.0.0.0", false}, {"1.0.0.0", "1.0", false}};
  for (const Case& c : cases)
    EXPECT_EQ(updater::is_newer_version(c.remote, c.current), c.newer) << c.remote << " " << c.current;
}

}  // namespace
