// The alliance chores' readers of OCR rows: the incentive progress text, the
// personal chest target, the badge number and the donation detail window.

#include <string>

#include "fuzz_check.h"
#include "guild_chores/alliance_mixin.h"
#include "ocr_lines.h"

using guild_chores::HostingAllianceMixin;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  switch (which % 3) {
    case 0: {
      const std::string text = common::decode_utf8_lossy(bytes);
      if (auto p = HostingAllianceMixin::_parse_incentive_ratio(text)) FUZZ_CHECK(p->first >= 0 && p->second >= 0);
      break;
    }
    case 1: {
      const common::OcrLines lines = fuzz::ocr_lines(bytes);
      const auto chest = HostingAllianceMixin::_personal_incentive_chest_target(lines);
      if (chest.point) FUZZ_CHECK(chest.progress && chest.progress->first >= chest.progress->second);
      FUZZ_CHECK(chest.progress || chest.detail == "未识别进度");
      if (auto n = HostingAllianceMixin::_badge_number(lines, {0.0, 0.0, 1.0, 1.0})) FUZZ_CHECK(*n >= 0 && *n <= 999);
      break;
    }
    default: {
      const common::OcrLines lines = fuzz::ocr_lines(bytes);
      if (auto b = HostingAllianceMixin::_resource_donate_button(lines))
        FUZZ_CHECK(b->x > 0.55 && b->x < 0.92 && b->y > 0.6 && b->y < 0.92);
      if (auto n = HostingAllianceMixin::_donation_remaining(lines)) FUZZ_CHECK(*n >= 0 && *n <= 25);
      HostingAllianceMixin::_is_reward_layer(lines);
      break;
    }
  }
  return 0;
}
