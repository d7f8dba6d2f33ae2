#include "runtime/dpi_awareness.h"

#include <gtest/gtest.h>

#include "os_bridge/sim_desktop.h"

namespace frontdesk {
namespace {

TEST(DpiAwareness, ShcoreFirstAndUser32OnlyWhereShcoreCannotBeReached) {
  struct Case {
    std::optional<std::int32_t> shcore;
    int fallback_calls;
  } cases[] = {{0, 0}, {static_cast<std::int32_t>(0x80070005), 0}, {std::nullopt, 1}};
  for (const auto& c : cases) {
    os_bridge::ScopedSimDesktop desk;
    desk->set_dpi_awareness_answer(c.shcore);
    desk->set_refuse_dpi_aware(true);  // a failing fallback is not fatal either
    declare_dpi_awareness();
    EXPECT_EQ(desk->count("SetProcessDpiAwareness"), 1);
    EXPECT_EQ(desk->count("SetProcessDPIAware"), c.fallback_calls);
  }
}

TEST(DpiAwareness, WithoutADesktopNothingHappens) { EXPECT_NO_THROW(declare_dpi_awareness()); }

}  // namespace
}  // namespace frontdesk
