#include "borough_route/align.h"

#include <cmath>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "borough_route/routes.h"
#include "common/text.h"

namespace borough_route {

namespace {

constexpr int ORB_FEATURES = 2500;
constexpr int ORB_FAST_THRESHOLD = 10;
constexpr double RATIO_TEST = 0.78;
constexpr double RANSAC_REPROJ = 4.0;
constexpr int RANSAC_ITERS = 3000;
constexpr double MIN_SCALE = 0.8;
constexpr double MAX_SCALE = 1.25;

}  // namespace

cv::Mat prepare(const cv::Mat& frame) {
  cv::Mat grey;
  if (frame.channels() == 3)
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
  else
    grey = frame;
  const int h = grey.rows, w = grey.cols;
  const int height = std::max(1, static_cast<int>(common::round_half_even_int(double(ALIGN_WIDTH) * h / w)));
  cv::Mat out;
  cv::resize(grey, out, cv::Size(ALIGN_WIDTH, height), 0, 0, cv::INTER_AREA);
  return out;
}

cv::Mat feature_mask(cv::Size size) {
  const int h = size.height, w = size.width;
  cv::Mat mask = cv::Mat::zeros(h, w, CV_8UC1);
  const auto [l, t, r, b] = UI_MASK;
  const int r0 = static_cast<int>(t * h), r1 = static_cast<int>(b * h);
  const int c0 = static_cast<int>(l * w), c1 = static_cast<int>(r * w);
  if (r1 > r0 && c1 > c0) mask(cv::Range(r0, r1), cv::Range(c0, c1)).setTo(255);
  return mask;
}

std::optional<Alignment> estimate(const cv::Mat& src, const cv::Mat& dst) {
  if (src.empty() || dst.empty()) return std::nullopt;
  const cv::Mat a = prepare(src);
  cv::Mat b = prepare(dst);
  // The live picture is stretched to the reference's aspect.
  if (a.size() != b.size()) cv::resize(cv::Mat(b), b, a.size(), 0, 0, cv::INTER_AREA);

  auto orb = cv::ORB::create(ORB_FEATURES);
  orb->setFastThreshold(ORB_FAST_THRESHOLD);
  std::vector<cv::KeyPoint> ka, kb;
  cv::Mat da, db;
  orb->detectAndCompute(a, feature_mask(a.size()), ka, da);
  orb->detectAndCompute(b, feature_mask(b.size()), kb, db);
  if (da.empty() || db.empty() || int(ka.size()) < MIN_INLIERS || int(kb.size()) < MIN_INLIERS) return std::nullopt;

  cv::BFMatcher bf(cv::NORM_HAMMING, false);
  std::vector<std::vector<cv::DMatch>> pairs;
  bf.knnMatch(da, db, pairs, 2);
  std::vector<cv::Point2f> pa, pb;
  for (const auto& p : pairs) {
    if (p.size() < 2 || !(p[0].distance < RATIO_TEST * p[1].distance)) continue;
    pa.push_back(ka[p[0].queryIdx].pt);
    pb.push_back(kb[p[0].trainIdx].pt);
  }
  if (int(pa.size()) < MIN_INLIERS) return std::nullopt;

  std::vector<unsigned char> inlier_mask;
  const cv::Mat M = cv::estimateAffinePartial2D(pa, pb, inlier_mask, cv::RANSAC, RANSAC_REPROJ, RANSAC_ITERS);
  if (M.empty() || inlier_mask.empty()) return std::nullopt;

  Alignment est;
  cv::Mat m64;
  M.convertTo(m64, CV_64F);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) est.M(r, c) = m64.at<double>(r, c);
  est.inliers = cv::countNonZero(inlier_mask);
  est.scale = std::hypot(est.M(0, 0), est.M(1, 0));
  if (est.inliers < MIN_INLIERS || est.scale < MIN_SCALE || est.scale > MAX_SCALE) return std::nullopt;
  const int h = a.rows, w = a.cols;
  const double cx = est.M(0, 0) * (w / 2.0) + est.M(0, 1) * (h / 2.0) + est.M(0, 2);
  const double cy = est.M(1, 0) * (w / 2.0) + est.M(1, 1) * (h / 2.0) + est.M(1, 2);
  est.size = {w, h};
  est.shift = {cx / w - 0.5, cy / h - 0.5};
  return est;
}

common::FracPoint map_point(const Alignment& est, common::FracPoint point) {
  const double w = est.size.first, h = est.size.second;
  const double px = point.x * w, py = point.y * h;
  const double x = est.M(0, 0) * px + est.M(0, 1) * py + est.M(0, 2);
  const double y = est.M(1, 0) * px + est.M(1, 1) * py + est.M(1, 2);
  return {x / w, y / h};
}

bool inside(common::FracPoint point, common::FracRegion box) {
  return box.x1 <= point.x && point.x <= box.x2 && box.y1 <= point.y && point.y <= box.y2;
}

}  // namespace borough_route
