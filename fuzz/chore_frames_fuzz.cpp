// The chores' readers of the captured picture alone: the town and dialog
// buttons, the tech tabs, the attack signs and the red alert, the sidebar's
// tab and check box, and the add-on steps' cards, columns and badges.

#include <stdexcept>

#include <opencv2/core.hpp>

#include "autopilot/attack_signs.h"
#include "autopilot/feature_pages_alliance.h"
#include "autopilot/feature_pages_town.h"
#include "autopilot/recognition.h"
#include "autopilot/sidebar_readiness.h"
#include "fuzz_check.h"
#include "matcher/red_alert.h"
#include "ocr_lines.h"
#include "side_chores/bullseye.h"
#include "side_chores/cave.h"
#include "side_chores/login_gift.h"
#include "side_chores/pet_chests.h"

namespace {

bool ratio(const common::FracPoint& p) { return p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0; }

// The bytes as a picture: its size from the count, up to 121 x 73 so that
// the readers' own minimum sizes are reached.
common::Frame picture(std::string_view bytes) {
  const int w = 1 + static_cast<int>(bytes.size() % 121);
  const int h = 1 + static_cast<int>(bytes.size() / 121 % 73);
  common::Frame frame(h, w, CV_8UC3, cv::Scalar(0, 0, 0));
  for (size_t i = 0; i < bytes.size() && i < frame.total() * 3; ++i) frame.data[i] = bytes[i];
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const common::Frame frame = picture(bytes);
  switch (which % 4) {
    case 0: {
      autopilot::_steel_button_grey(frame);
      autopilot::_has_green_check(frame, (which % 11) / 10.0, (which % 7) / 6.0);
      for (const auto& p : autopilot::academy_claimable_ticks(frame, static_cast<int>(which % 13) - 1))
        FUZZ_CHECK(ratio(p));
      if (auto tab = autopilot::alliance_tech_active_tab(frame)) FUZZ_CHECK(*tab >= 0 && *tab < 3);
      if (auto p = autopilot::dialog_cancel_button(frame)) FUZZ_CHECK(ratio(*p));
      break;
    }
    case 1: {
      autopilot::screen_red_glow(frame);
      autopilot::red_alert_seen(frame);
      matcher::red_alert(frame);
      const autopilot::PixelBox box = autopilot::_badge_region(frame);
      FUZZ_CHECK(box.x1 >= 0 && box.y1 >= 0 && box.x2 <= frame.cols && box.y2 <= frame.rows);
      try {
        autopilot::incoming_badge_candidate(frame);
      } catch (const cv::Exception&) {
        // Only a picture too small for the badge column: its colour
        // conversion's error reaches the caller.
        FUZZ_CHECK(box.x2 <= box.x1 || box.y2 <= box.y1);
      }
      break;
    }
    case 2: {
      // The same bytes as the sidebar's rows.
      const common::OcrLines lines = fuzz::ocr_lines(bytes);
      if (auto tab = autopilot::active_queue_tab(lines, frame))
        FUZZ_CHECK(*tab == "town" || *tab == "wild" || *tab == "daily");
      autopilot::active_queue_tab(lines, common::Frame());
      autopilot::sidebar_hide_completed_checked(lines, frame);
      break;
    }
    default: {
      try {
        const side_chores::SignChoice sign = side_chores::sign_choice(frame);
        if (sign.point) FUZZ_CHECK(ratio(*sign.point) && sign.day);
      } catch (const std::runtime_error&) {
        // Without the check-mark picture the reader raises once it has a frame.
      }
      for (const auto& p : side_chores::login_gift_targets(frame)) FUZZ_CHECK(p.x >= 0.14 && p.x <= 0.25 && ratio(p));
      try {
        for (const auto& p : side_chores::cave_badges(frame)) FUZZ_CHECK(ratio(p));
      } catch (const std::runtime_error&) {
        // Without the badge pictures the reader raises before it reads the frame.
      }
      for (const auto& p : side_chores::pet_blue_chests(frame)) FUZZ_CHECK(ratio(p));
      break;
    }
  }
  return 0;
}
