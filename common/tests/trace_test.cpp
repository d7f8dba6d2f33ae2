#include "common/trace.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/fake_clock.h"

namespace {

TEST(Trace, OneLinePerPlaceAndCauseAMinute) {
  testkit::ScopedFakeClock clock;
  common::reset_trace_limits();
  std::vector<std::string> lines;
  common::set_trace_sink([&](const std::string& l) { lines.push_back(l); });
  auto fail = [](const char* cause) { VEXO_TRACE(cause, "serial 127.0.0.1:16384"); };
  fail("screencap failed");
  fail("screencap failed");
  fail("decode failed");  // another cause at the same place is its own line
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("trace_test.cpp:"), std::string::npos);
  EXPECT_EQ(lines[0].find('/'), std::string::npos);  // no build folder in the line
  EXPECT_NE(lines[0].find(" screencap failed: serial 127.0.0.1:16384"), std::string::npos);
  clock->advance(59.0);
  fail("screencap failed");
  EXPECT_EQ(lines.size(), 2u);
  clock->advance(1.5);
  fail("screencap failed");
  EXPECT_EQ(lines.size(), 3u);
  common::set_trace_sink({});
  common::reset_trace_limits();
}

}  // namespace
