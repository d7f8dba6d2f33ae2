// The intel chores' readers of OCR rows: the recall candidates of the
// sidebar and the wild map's march list, the queue-full prompt, the button
// word test, the intel kind and the countdowns; and the marker finder and
// the battle colour test over small pictures.

#include <opencv2/core.hpp>

#include "fuzz_check.h"
#include "ocr_lines.h"
#include "scout_chores/intel_mixin.h"

using scout_chores::HostingIntelMixin;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const common::OcrLines lines = fuzz::ocr_lines(bytes);
  switch (which % 4) {
    case 0: {
      const std::optional<int> total = bytes.empty() ? std::nullopt : std::optional<int>(bytes[0] % 12 - 1);
      if (auto c = HostingIntelMixin::_intel_gather_recall_candidate(lines, total)) {
        FUZZ_CHECK(c->seconds > 120);
        FUZZ_CHECK(c->pos.x == 0.57);
        // The arrow belongs to a team row of the list region.
        FUZZ_CHECK(c->pos.y - 0.01 > 0.18 - 1e-9 && c->pos.y - 0.01 < 0.72 + 1e-9);
      }
      if (auto c = HostingIntelMixin::_wild_list_recall_candidate(lines)) {
        FUZZ_CHECK(c->seconds > 120);
        FUZZ_CHECK(c->pos.x == HostingIntelMixin::WILD_LIST_ARROW_X);
        FUZZ_CHECK(c->pos.y - 0.012 > 0.17 - 1e-9 && c->pos.y - 0.012 < 0.6 + 1e-9);
      }
      break;
    }
    case 1: {
      HostingIntelMixin::_intel_queue_full(lines);
      for (const auto& l : lines) {
        for (const char* label : {"出征", "营救", "探险", "战斗"}) HostingIntelMixin::_intel_button_text(l.text, label);
        scout_chores::intel_kind(l.text);
        if (auto s = HostingIntelMixin::_queue_seconds(l.text)) FUZZ_CHECK(*s >= 0);
      }
      break;
    }
    case 2:
    case 3: {
      // The bytes as a small picture of any size.
      const int w = 1 + static_cast<int>(bytes.size() % 61);
      const int h = 1 + static_cast<int>(bytes.size() / 61 % 37);
      cv::Mat frame(h, w, CV_8UC3, cv::Scalar(0, 0, 0));
      for (size_t i = 0; i < bytes.size() && i < frame.total() * 3; ++i) frame.data[i] = bytes[i];
      for (const auto& m : HostingIntelMixin::_intel_markers(frame))
        FUZZ_CHECK(m.x >= 0.0 && m.x <= 1.0 && m.y >= 0.0 && m.y <= 1.0);
      HostingIntelMixin::_battle_orange(frame, {0.88, 0.655, 0.95, 0.7});
      break;
    }
  }
  return 0;
}
