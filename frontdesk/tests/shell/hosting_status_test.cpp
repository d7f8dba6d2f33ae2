#include "shell/hosting_status.h"

#include <gtest/gtest.h>

#include "look/palette.h"

namespace frontdesk::shell {
namespace {

using look::P;
using Facts = HostingStatus::Facts;
using Shown = HostingStatus::Shown;

TEST(HostingStatus, TheBarSaysTheHostingStateAndItsTroubles) {
  struct Case {
    Facts facts;
    std::size_t troubles;
    Shown want;
  };
  const Case cases[] = {
      {{true, false, 2, 0}, 0, {"▶ 托管中 · 2 个窗口", P().TXT_OK, true}},
      {{true, false, 1, 0}, 0, {"▶ 托管中", P().TXT_OK, true}},
      {{true, false, 2, 9}, 3, {"▶ 托管中 · 2 个窗口 · 本次 3 条错误", P().TXT_WARN, true}},
      {{true, true, 2, 9}, 3, {"托管已暂停 · 本次 3 条错误", P().TXT_WARN, false}},
      {{true, true, 2, 0}, 0, {"托管已暂停", P().TXT_WARN, false}},
      // Off again: a green 就绪 only when the run had no trouble.
      {{false, false, 0, 9}, 3, {"托管已停止 · 本次 3 条错误，详情见日志", P().TXT_WARN, false}},
      {{false, false, 0, 0}, 0, {"就绪", P().TXT_OK, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(HostingStatus::shown_for(c.facts, c.troubles), c.want) << c.want.text;
}

}  // namespace
}  // namespace frontdesk::shell
