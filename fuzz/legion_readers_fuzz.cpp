// The OCR-row readers of the legion chores: the journey helmet counter, the
// pet treasure texts and cards, and the barracks training page.

#include <opencv2/core.hpp>

#include "fuzz_check.h"
#include "legion_chores/legion_mixin.h"
#include "legion_chores/pet_cards.h"
#include "ocr_lines.h"

using legion_chores::LegionChoresMixin;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const common::OcrLines lines = fuzz::ocr_lines(bytes);
  switch (which % 4) {
    case 0: {
      if (const auto h = LegionChoresMixin::_snow_helmet(lines)) {
        FUZZ_CHECK(h->total > 0 && h->done >= 0 && h->done <= h->total && h->total <= 999);
        FUZZ_CHECK(h->pos.y >= 0.0);
      }
      break;
    }
    case 1: {
      if (const auto n = LegionChoresMixin::_pet_remaining(lines)) FUZZ_CHECK(*n >= 0 && *n <= 4);
      LegionChoresMixin::_pet_has_weak_hint(lines);
      LegionChoresMixin::_pet_has_cost_prompt(lines);
      LegionChoresMixin::_pet_map_shown(lines, true);
      legion_chores::positioned_texts(lines);
      break;
    }
    case 2: {
      LegionChoresMixin::_is_training_page(lines);
      FUZZ_CHECK(LegionChoresMixin::_barracks_tab_positions(lines).size() == 3);
      LegionChoresMixin::_active_barracks_tab(lines);
      LegionChoresMixin::_is_training_in_progress(lines);
      if (const auto s = LegionChoresMixin::_training_remaining_seconds(lines)) FUZZ_CHECK(*s > 0);
      if (LegionChoresMixin::_training_button(lines)) FUZZ_CHECK(!LegionChoresMixin::_is_training_in_progress(lines));
      break;
    }
    case 3: {
      // The bytes as a small picture of any size, with the rows as the page.
      const int w = 1 + static_cast<int>(bytes.size() % 61);
      const int h = 1 + static_cast<int>(bytes.size() / 61 % 37);
      cv::Mat frame(h, w, CV_8UC3, cv::Scalar(0, 0, 0));
      for (size_t i = 0; i < bytes.size() && i < frame.total() * 3; ++i) frame.data[i] = bytes[i];
      const auto cards = legion_chores::read_pet_cards(frame, lines, false);
      FUZZ_CHECK(cards.cards.size() == 4 && cards.picks.size() <= 4);
      const auto targets = LegionChoresMixin::_pet_map_targets(frame, which % 8 < 4);
      for (const auto& p : targets) FUZZ_CHECK(p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0);
      LegionChoresMixin::_active_barracks_tab(lines, frame);
      break;
    }
  }
  return 0;
}
