#pragma once
// Sign-in panels drawn in the 403x716 layout: green check marks on claimed
// cards and the yellow frame of the next card.

#include <opencv2/imgproc.hpp>

#include "side_chores/bullseye.h"

namespace side_chores::test {

// The check mark as its template: white strokes on black, 30x28.
inline cv::Mat check_mark() {
  cv::Mat m(28, 30, CV_8UC1, cv::Scalar(0));
  cv::line(m, {3, 14}, {11, 23}, cv::Scalar(255), 4);
  cv::line(m, {11, 23}, {27, 4}, cv::Scalar(255), 4);
  return m;
}

inline void draw_check(cv::Mat& f, int cx, int y) {
  const cv::Mat m = check_mark();
  cv::Mat roi = f(cv::Rect(cx - 20 + 5, y - 20 + 4, m.cols, m.rows));
  roi.setTo(cv::Scalar(40, 220, 40), m);
}

inline void check_card(cv::Mat& f, int day) {
  const SignCard c = SIGN_CARDS[static_cast<std::size_t>(day)];
  if (day == 6) {
    draw_check(f, 257, c.y);
    draw_check(f, 319, c.y);
  } else if (day == 11) {
    for (int cx : {143, 203, 262}) draw_check(f, cx, c.y);
  } else {
    draw_check(f, c.x, c.y);
  }
}

inline void highlight_card(cv::Mat& f, int day) {
  const SignCard c = SIGN_CARDS[static_cast<std::size_t>(day)];
  const int left = day == 6 ? 208 : day == 11 ? 34 : c.x - 36;
  const int right = day == 6 ? 368 : day == 11 ? 368 : c.x + 36;
  cv::rectangle(f, cv::Point(left, c.top), cv::Point(right, c.top + 90), cv::Scalar(60, 235, 250), 4);
}

// Cards before `next` claimed; `next` highlighted when asked.
inline cv::Mat sign_frame(int next, bool highlight) {
  cv::Mat f(716, 403, CV_8UC3, cv::Scalar(90, 60, 50));
  for (int d = 0; d < next && d < 12; ++d) check_card(f, d);
  if (highlight && next < 12) highlight_card(f, next);
  return f;
}

}  // namespace side_chores::test
