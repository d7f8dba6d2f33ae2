#include <map>

#include <opencv2/imgproc.hpp>

#include "common/frame.h"
#include "autopilot/feature_pages.h"
#include "autopilot/recognition.h"
#include "common/text.h"
#include "common/trace.h"
#include "familiar_reforge/ocr.h"

namespace autopilot {
namespace {

const common::Regex NON_DIGIT(R"(\D)");

// The level value of an OCR text: letters OCR takes for digits mapped, every
// other non-digit dropped; none when no digit is left.
std::optional<long long> crystal_value(const std::string& text) {
  std::string mapped;
  for (char c : text) {
    switch (c) {
      case 'O':
      case 'o':
        mapped += '0';
        break;
      case 'l':
      case 'I':
        mapped += '1';
        break;
      case 'S':
        mapped += '5';
        break;
      default:
        mapped += c;
    }
  }
  const std::string digits = NON_DIGIT.sub("", mapped);
  if (digits.empty()) return std::nullopt;
  return common::parse_int(digits);
}

void vote(std::map<long long, int>& votes, const std::string& text) {
  const std::optional<long long> v = crystal_value(text);
  if (v && *v >= 1 && *v <= FIRE_CRYSTAL_MAX) ++votes[*v];
}

// Recognition only of the badge's white digits, black on white with a margin.
// It takes a slot of the OCR pool like every read; any failure gives no vote.
void read_white_digits(const cv::Mat& cut, const cv::Rect& box, std::map<long long, int>& votes) {
  try {
    if (!familiar_reforge::get_ocr()) return;
    cv::Mat big;
    cv::resize(cut(box), big, cv::Size(), 4.0, 4.0, cv::INTER_CUBIC);
    cv::Mat white;
    cv::inRange(big, cv::Scalar(181, 181, 181), cv::Scalar(255, 255, 255), white);
    cv::Mat inv = 255 - white;
    cv::Mat bgr;
    cv::cvtColor(inv, bgr, cv::COLOR_GRAY2BGR);
    cv::Mat bordered;
    cv::copyMakeBorder(bgr, bordered, 16, 16, 32, 32, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
    const familiar_reforge::RecResult r = familiar_reforge::ocr_rec_only(bordered);
    if (r.min_score >= 0.45) vote(votes, r.text);
  } catch (const std::exception& e) {
    VEXO_TRACE("fire crystal digits not read", e.what());
  } catch (...) {
    VEXO_TRACE("fire crystal digits not read", "unknown error");
  }
}

}  // namespace

cv::Mat _red_mask(const cv::Mat& bgr) {
  cv::Mat hsv;
  cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
  cv::Mat low, high;
  cv::inRange(hsv, cv::Scalar(0, 120, 110), cv::Scalar(10, 255, 255), low);
  cv::inRange(hsv, cv::Scalar(170, 120, 110), cv::Scalar(180, 255, 255), high);
  return low | high;
}

FireCrystalReading read_fire_crystal(const common::Frame& frame) {
  if (!common::is_frame(frame)) return {std::nullopt, "没有截图"};
  const cv::Mat cut = common::crop(frame, FIRE_CRYSTAL_REGION);
  if (cut.empty()) return {std::nullopt, "徽章区域为空"};
  const cv::Mat mask = _red_mask(cut);
  if (cv::countNonZero(mask) < FIRE_CRYSTAL_MIN_RED) return {0, "档案里没有火晶徽章"};

  const cv::Rect box = cv::boundingRect(mask);
  const int r0 = std::max(0, box.y - 6);
  const int r1 = std::min(cut.rows, box.y + box.height + 6);
  const int c0 = std::max(0, box.x - 6);
  const int c1 = std::min(cut.cols, box.x + box.width + 6);
  const cv::Mat padded = cut(cv::Range(r0, r1), cv::Range(c0, c1));

  std::map<long long, int> votes;
  for (double scale : {6.0, 8.0}) {
    cv::Mat big;
    cv::resize(padded, big, cv::Size(), scale, scale, cv::INTER_CUBIC);
    cv::Mat grey, bin;
    cv::cvtColor(big, grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, bin, 200, 255, cv::THRESH_BINARY);
    cv::Mat inv_bgr;
    cv::cvtColor(255 - bin, inv_bgr, cv::COLOR_GRAY2BGR);
    for (const cv::Mat* img : {&big, &inv_bgr})
      for (const common::OcrLine& line : ocr_frame(*img, false)) vote(votes, line.text);
  }
  if (votes.empty()) read_white_digits(cut, box, votes);
  if (votes.empty()) return {std::nullopt, "有火晶徽章，但数字没读清"};

  long long level = 0;
  int most = 0;
  for (const auto& [value, n] : votes)  // ascending, so a tie goes to the larger value
    if (n >= most) {
      level = value;
      most = n;
    }
  return {static_cast<int>(level), "火晶 " + std::to_string(level) + " 级"};
}

}  // namespace autopilot
