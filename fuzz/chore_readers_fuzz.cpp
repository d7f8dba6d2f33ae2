// The readers of the built-in chores over OCR lines and frames: the pet skill
// detail area and badge grid, the reward layer, the daily progress value.

#include <opencv2/core.hpp>

#include "autopilot/chores_daily.h"
#include "autopilot/session.h"
#include "fuzz_check.h"
#include "ocr_lines.h"

using namespace autopilot;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const common::OcrLines lines = fuzz::ocr_lines(bytes);
  switch (which % 3) {
    case 0: {
      const auto reading = SessionCore::_pet_skill_state(lines);
      if (reading.state == SessionCore::PetState::cooldown) FUZZ_CHECK(reading.seconds && *reading.seconds > 0);
      if (reading.state != SessionCore::PetState::cooldown) FUZZ_CHECK(!reading.seconds);
      break;
    }
    case 1: {
      _is_intel_reward(lines);
      _rows_hold_any(lines, EXPLORE_REWARD_WORDS);
      daily_claim_button(lines);
      for (const auto& l : lines) daily_complete(l.text);
      break;
    }
    case 2: {
      // The bytes as a small picture of any size.
      const int w = 1 + static_cast<int>(bytes.size() % 61);
      const int h = 1 + static_cast<int>(bytes.size() / 61 % 37);
      cv::Mat frame(h, w, CV_8UC3, cv::Scalar(0, 0, 0));
      for (size_t i = 0; i < bytes.size() && i < frame.total() * 3; ++i) frame.data[i] = bytes[i];
      const auto cells = SessionCore::_pet_skill_cells(frame);
      FUZZ_CHECK(!cells.empty() && cells.size() <= 12);
      break;
    }
  }
  return 0;
}
