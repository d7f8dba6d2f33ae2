// The shop's readers of outside input: the stored purchase settings and the
// OCR text of dialogs, the bottom bar and the refresh button. Results stay
// in their documented sets; no diamond refresh is ever decided above the cap.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "common/json_parse.h"
#include "fuzz_check.h"
#include "market_runner/shop_config.h"
#include "market_runner/shop_layout.h"
#include "market_runner/shop_vision.h"
#include "ocr_lines.h"

namespace {

bool is_tier(int t) {
  return std::find(market_runner::DIAMOND_REFRESH_TIERS.begin(), market_runner::DIAMOND_REFRESH_TIERS.end(), t) !=
         market_runner::DIAMOND_REFRESH_TIERS.end();
}

market_runner::OcrFn lines_of(const common::OcrLines& lines) {
  market_runner::OcrFn fn;
  fn.region = [lines](const common::Frame&, common::FracRegion r) {
    std::vector<market_runner::ScanItem> out;
    for (const auto& l : lines)
      if (r.contains({l.x, l.y})) out.push_back({l.text, common::FracPoint{l.x, l.y}, std::nullopt});
    return out;
  };
  return fn;
}

const common::Frame& dialog_frame() {
  static const common::Frame f = [] {
    common::Frame m(96, 54, CV_8UC3, cv::Scalar(20, 20, 20));
    m(cv::Rect(3, 29, 48, 38)).setTo(cv::Scalar(235, 235, 235));
    m(cv::Rect(19, 58, 16, 6)).setTo(cv::Scalar(0, 200, 255));
    return m;
  }();
  return f;
}

const common::Frame& merchant_frame() {
  static const common::Frame f = [] {
    common::Frame m(96, 54, CV_8UC3, cv::Scalar(40, 30, 30));
    m(cv::Rect(2, 90, 11, 5)).setTo(cv::Scalar(240, 240, 240));
    m(cv::Rect(37, 17, 15, 6)).setTo(cv::Scalar(0, 200, 255));
    return m;
  }();
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  switch (which % 4) {
    case 0: {
      FUZZ_CHECK(is_tier(market_runner::normalize_refresh_tier(std::string(bytes))));
      if (auto doc = common::parse_json(bytes)) {
        const auto c = market_runner::normalize_config(*doc);
        FUZZ_CHECK(is_tier(c.diamond_refresh_tier));
        FUZZ_CHECK(market_runner::normalize_config(market_runner::to_json(c)) == c);
        FUZZ_CHECK(is_tier(market_runner::normalize_refresh_tier(*doc)));
      }
      break;
    }
    case 1: {
      const auto d = market_runner::detect_dialog(dialog_frame(), lines_of(fuzz::ocr_lines(bytes)));
      FUZZ_CHECK(d.present);
      FUZZ_CHECK(d.kind == "insufficient" || d.kind == "buy_confirm" || d.kind == "buy_item" || d.kind == "unknown");
      FUZZ_CHECK(!d.cost || *d.cost >= 0);
      FUZZ_CHECK(!d.is_commander_exp || d.kind == "buy_item");
      break;
    }
    case 2: {
      const auto p = market_runner::detect_page(merchant_frame(), lines_of(fuzz::ocr_lines(bytes)));
      FUZZ_CHECK(p.page == "wandering_merchant" || p.page == "shop_other" || p.page == "home" || p.page == "unknown" ||
                 p.page == "dialog");
      if (p.shop_xy) FUZZ_CHECK(p.shop_xy->y >= 0.935 && p.shop_xy->y <= 0.975);
      break;
    }
    default: {
      const auto lines = fuzz::ocr_lines(bytes);
      const auto r = market_runner::inspect_refresh_button(merchant_frame(), lines_of(lines));
      for (int cap : market_runner::DIAMOND_REFRESH_TIERS) {
        const auto d = market_runner::decide_refresh(r, cap);
        FUZZ_CHECK(d.action == "refresh_free" || d.action == "refresh_diamond" || d.action == "stop");
        if (d.action == "refresh_diamond") FUZZ_CHECK(r.cost && *r.cost <= cap);
      }
      break;
    }
  }
  return 0;
}
