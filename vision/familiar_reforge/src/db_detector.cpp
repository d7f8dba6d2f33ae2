#include "db_detector.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "common/clock.h"
#include "common/paths.h"
#include "familiar_reforge/detail/ocr_pool.h"
#include "machine_memory.h"
#include "ort_runtime.h"

namespace familiar_reforge {

namespace {

constexpr int kMaxCandidates = 1000;
constexpr float kMinSide = 3.0F;

std::vector<uchar> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + common::path_utf8(path));
  std::vector<uchar> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) throw std::runtime_error("empty model file " + common::path_utf8(path));
  return bytes;
}

int step_up(double v) { return std::max(32, static_cast<int>(std::ceil(v / 32.0)) * 32); }

cv::Mat normalised_blob(const cv::Mat& bgr, cv::Size input, double& scale, cv::Size& used) {
  scale = std::min({1.0, static_cast<double>(input.width) / bgr.cols, static_cast<double>(input.height) / bgr.rows});
  cv::Mat resized = bgr;
  if (scale < 1.0) {
    used = cv::Size(std::max(1, static_cast<int>(std::lround(bgr.cols * scale))),
                    std::max(1, static_cast<int>(std::lround(bgr.rows * scale))));
    used.width = std::min(used.width, input.width);
    used.height = std::min(used.height, input.height);
    cv::resize(bgr, resized, used, 0, 0, cv::INTER_AREA);
  } else {
    used = bgr.size();
  }
  cv::Mat rgb;
  cv::cvtColor(resized, rgb, cv::COLOR_BGR2RGB);
  rgb.convertTo(rgb, CV_32FC3, 1.0 / 255.0);
  cv::subtract(rgb, cv::Scalar(0.485, 0.456, 0.406), rgb);
  cv::divide(rgb, cv::Scalar(0.229, 0.224, 0.225), rgb);
  // Padding at the normalised zero, the mean colour, reads as neither text nor edge.
  cv::Mat canvas(input, CV_32FC3, cv::Scalar::all(0));
  rgb.copyTo(canvas(cv::Rect(0, 0, used.width, used.height)));
  return cv::dnn::blobFromImage(canvas);
}

float box_score(const cv::Mat& prob, const std::array<cv::Point2f, 4>& corners) {
  std::vector<cv::Point> poly;
  for (const auto& p : corners) poly.emplace_back(cvRound(p.x), cvRound(p.y));
  cv::Rect bound = cv::boundingRect(poly) & cv::Rect(0, 0, prob.cols, prob.rows);
  if (bound.area() <= 0) return 0.0F;
  cv::Mat mask = cv::Mat::zeros(bound.size(), CV_8U);
  for (auto& p : poly) p -= bound.tl();
  cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{poly}, cv::Scalar(1));
  return static_cast<float>(cv::mean(prob(bound), mask)[0]);
}

std::array<cv::Point2f, 4> ordered_corners(const cv::RotatedRect& r) {
  cv::Point2f pts[4];
  r.points(pts);
  std::array<cv::Point2f, 4> out;
  std::sort(pts, pts + 4, [](const cv::Point2f& a, const cv::Point2f& b) { return a.x < b.x; });
  // The two leftmost give top-left and bottom-left, the two rightmost the others.
  auto [tl, bl] = pts[0].y <= pts[1].y ? std::pair(pts[0], pts[1]) : std::pair(pts[1], pts[0]);
  auto [tr, br] = pts[2].y <= pts[3].y ? std::pair(pts[2], pts[3]) : std::pair(pts[3], pts[2]);
  out = {tl, tr, br, bl};
  return out;
}

}  // namespace

DbDetector::DbDetector(const std::filesystem::path& model, NetRuntime runtime, int long_side, int threads)
    : model_(read_file(model)) {
  const int side = step_up(std::clamp(long_side, 256, 2048));
  largest_ = cv::Size(side, step_up(side * 9.0 / 16.0));
  if (runtime == NetRuntime::OnnxRuntime) {
    try {
      ort_ = std::make_unique<OrtNet>(model_, threads);
    } catch (const Ort::Exception& e) {
      throw std::runtime_error("ONNX Runtime cannot load the detection model " + common::path_utf8(model) + ": " +
                               e.what());
    }
    // The session needs no bytes of its own once made.
    model_ = {};
    ++made_;
    detail::_count_detector_net(0, 0, 1);
  }
  // One run proves the model loads and runs before the engine relies on it;
  // the small input keeps the idle engine small (a net holds its blobs).
  cv::Mat probe(64, 64, CV_8UC3, cv::Scalar::all(255));
  detect(probe);
}

DbDetector::~DbDetector() {
  for (const auto& [size, net] : nets_) detail::_count_detector_net(size.first, size.second, -1);
  if (ort_) detail::_count_detector_net(0, 0, -1);
}

// Fixed inputs per orientation: the smallest that holds the patch as it is
// (padded, never stretched), else the largest with the patch shrunk to fit.
// A net costs about its area, so a region pays for its own size only.
//
// A net keeps its working memory while reads use it (the largest input's
// about 120 MB): a patch goes through the other orientation's net, made
// already, rather than make its own when that costs the same and shrinks it
// hardly more (a wide box of a tall screen, an enlarged crop).
cv::Size DbDetector::input_size_for(cv::Size patch) const {
  const cv::Size landscape[] = {{256, 128}, {480, 256}};
  const bool portrait = patch.height > patch.width;
  auto turn = [](cv::Size s) { return cv::Size(s.height, s.width); };
  auto holds = [&](cv::Size s) { return patch.width <= s.width && patch.height <= s.height; };
  auto made = [&](cv::Size s) { return nets_.count(std::pair(s.width, s.height)) > 0; };
  for (cv::Size s : landscape) {
    const cv::Size own = portrait ? turn(s) : s;
    if (own.width > largest_.width && own.height > largest_.height) break;
    if (!holds(own)) continue;
    if (holds(turn(own)) && made(turn(own)) && !made(own)) return turn(own);
    return own;
  }
  const cv::Size own = portrait ? turn(largest_) : largest_;
  const cv::Size other = turn(own);
  auto scale = [&](cv::Size s) {
    return std::min({1.0, static_cast<double>(s.width) / patch.width, static_cast<double>(s.height) / patch.height});
  };
  if (made(other) && !made(own) && scale(other) >= kOtherNetScale * scale(own)) return other;
  return own;
}

// A net holds its size's working memory as long as it lives: one a rare
// patch made (a tall box read now and then: 30 MB) goes once idle for a
// minute. Making it again costs a read of the model from memory and a
// slower first pass (40-170 ms by size).
bool DbDetector::drop_idle_nets(cv::Size keep, double now) {
  bool dropped = false;
  for (auto it = nets_.begin(); it != nets_.end();) {
    if (it->first != std::pair(keep.width, keep.height) && now - it->second.used_at >= detail::IDLE_NET_RELEASE_S) {
      detail::_count_detector_net(it->first.first, it->first.second, -1);
      it = nets_.erase(it);
      dropped = true;
    } else {
      ++it;
    }
  }
  return dropped;
}

cv::dnn::Net& DbDetector::net_for(cv::Size input) {
  const double now = common::monotonic();
  if (drop_idle_nets(input, now)) detail::give_back_free_memory();
  auto key = std::pair(input.width, input.height);
  auto it = nets_.find(key);
  if (it == nets_.end()) {
    cv::dnn::Net net = cv::dnn::readNetFromONNX(model_);
    if (net.empty()) throw std::runtime_error("detection model gives an empty net");
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    it = nets_.emplace(key, Held{std::move(net), now}).first;
    ++made_;
    detail::_count_detector_net(input.width, input.height, 1);
  }
  it->second.used_at = now;
  return it->second.net;
}

cv::Mat DbDetector::forward(const cv::Mat& blob, cv::Size input) {
  auto unexpected = [] { return std::runtime_error("detection model gives an unexpected output shape"); };
  if (ort_) {
    OrtNet::Output out = ort_->run(const_cast<float*>(blob.ptr<float>()), {1, 3, input.height, input.width});
    if (out.shape != std::vector<std::int64_t>{1, 1, input.height, input.width}) throw unexpected();
    return cv::Mat(input.height, input.width, CV_32F, const_cast<float*>(out.data)).clone();
  }
  cv::dnn::Net& net = net_for(input);
  net.setInput(blob);
  cv::Mat out = net.forward();
  if (out.dims != 4 || out.size[2] != input.height || out.size[3] != input.width) throw unexpected();
  return out.reshape(1, std::vector<int>{input.height, input.width});
}

std::vector<TextBox> DbDetector::detect(const cv::Mat& bgr) {
  std::vector<TextBox> boxes;
  if (bgr.empty()) return boxes;
  cv::Size input = input_size_for(bgr.size());
  double scale = 1.0;
  cv::Size used;
  cv::Mat blob = normalised_blob(bgr, input, scale, used);
  cv::Mat prob = forward(blob, input)(cv::Rect(0, 0, used.width, used.height));

  cv::Mat bitmap = prob > kBinaryThreshold;
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(bitmap, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
  if (contours.size() > kMaxCandidates) contours.resize(kMaxCandidates);

  for (const auto& contour : contours) {
    if (contour.size() < 3) continue;
    cv::RotatedRect rect = cv::minAreaRect(contour);
    if (std::min(rect.size.width, rect.size.height) < kMinSide) continue;
    float score = box_score(prob, ordered_corners(rect));
    if (score < kBoxThreshold) continue;
    // Unclip: the polygon offset by area * ratio / perimeter, which for a
    // rectangle grows each side by that distance.
    float area = rect.size.area();
    float perimeter = 2.0F * (rect.size.width + rect.size.height);
    float distance = area * kUnclipRatio / perimeter;
    cv::RotatedRect grown(rect.center, cv::Size2f(rect.size.width + 2 * distance, rect.size.height + 2 * distance),
                          rect.angle);
    if (std::min(grown.size.width, grown.size.height) < kMinSide + 2) continue;
    TextBox box;
    box.score = score;
    box.corners = ordered_corners(grown);
    for (auto& p : box.corners) {
      p.x = std::clamp(static_cast<float>(p.x / scale), 0.0F, static_cast<float>(bgr.cols - 1));
      p.y = std::clamp(static_cast<float>(p.y / scale), 0.0F, static_cast<float>(bgr.rows - 1));
    }
    boxes.push_back(box);
  }
  join_row_boxes(boxes);
  sort_reading_order(boxes);
  return boxes;
}

std::vector<std::size_t> reading_order(const std::vector<TextBox>& boxes, float row_tolerance) {
  std::vector<std::size_t> order(boxes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto key = [&](std::size_t i) { return std::pair(boxes[i].corners[0].y, boxes[i].corners[0].x); };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  // Tops a few pixels apart still share a row; within it left comes first.
  for (std::size_t i = 1; i < order.size(); ++i) {
    for (std::size_t j = i; j > 0; --j) {
      const auto& prev = boxes[order[j - 1]].corners[0];
      const auto& cur = boxes[order[j]].corners[0];
      if (std::abs(cur.y - prev.y) < row_tolerance && cur.x < prev.x)
        std::swap(order[j - 1], order[j]);
      else
        break;
    }
  }
  return order;
}

void sort_reading_order(std::vector<TextBox>& boxes, float row_tolerance) {
  std::vector<TextBox> sorted;
  sorted.reserve(boxes.size());
  for (std::size_t i : reading_order(boxes, row_tolerance)) sorted.push_back(boxes[i]);
  boxes = std::move(sorted);
}

namespace {

bool upright(const TextBox& b) {
  const auto& c = b.corners;
  float width = std::max(1.0F, c[1].x - c[0].x);
  return std::abs(c[1].y - c[0].y) / width <= 0.1F;
}

cv::Rect2f bounds(const TextBox& b) {
  const auto& c = b.corners;
  float x0 = std::min({c[0].x, c[1].x, c[2].x, c[3].x}), x1 = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
  float y0 = std::min({c[0].y, c[1].y, c[2].y, c[3].y}), y1 = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
  return {x0, y0, x1 - x0, y1 - y0};
}

bool same_line(const cv::Rect2f& a, const cv::Rect2f& b, float gap_ratio) {
  float lower = std::min(a.height, b.height), upper = std::max(a.height, b.height);
  if (lower <= 0 || upper > 1.6F * lower) return false;
  float overlap = std::min(a.br().y, b.br().y) - std::max(a.y, b.y);
  if (overlap < 0.6F * lower) return false;
  float gap = std::max(a.x, b.x) - std::min(a.br().x, b.br().x);
  return gap < gap_ratio * (a.height + b.height) / 2.0F;
}

}  // namespace

void join_row_boxes(std::vector<TextBox>& boxes, float gap_ratio) {
  // A box that grew may reach one it passed before: a few passes settle
  // every real row, and the bound keeps a frame of noise cheap.
  for (int pass = 0; pass < 4; ++pass) {
    bool joined = false;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (!upright(boxes[i])) continue;
      for (std::size_t j = i + 1; j < boxes.size();) {
        cv::Rect2f a = bounds(boxes[i]), b = bounds(boxes[j]);
        if (!upright(boxes[j]) || !same_line(a, b, gap_ratio)) {
          ++j;
          continue;
        }
        cv::Rect2f u = a | b;
        boxes[i].corners = {{{u.x, u.y}, {u.br().x, u.y}, {u.br().x, u.br().y}, {u.x, u.br().y}}};
        boxes[i].score = std::min(boxes[i].score, boxes[j].score);
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
        joined = true;
        j = i + 1;
      }
    }
    if (!joined) break;
  }
}

}  // namespace familiar_reforge
