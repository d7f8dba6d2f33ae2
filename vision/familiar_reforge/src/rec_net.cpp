#include "rec_net.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "common/file_text.h"
#include "common/paths.h"
#include "familiar_reforge/db_tess_engine.h"
#include "familiar_reforge/detail/ocr_pool.h"
#include "ort_runtime.h"
#include "spread_lines.h"
#include "tess_reader.h"

namespace familiar_reforge {

namespace {

detail::CtcAlphabet read_keys(const std::filesystem::path& keys) {
  auto text = common::read_file_text(keys);
  if (!text) throw std::runtime_error("cannot read the keys file " + common::path_utf8(keys));
  auto alphabet = detail::CtcAlphabet::parse(*text);
  if (!alphabet) throw std::runtime_error("the keys file " + common::path_utf8(keys) + " is not one character a line");
  return *alphabet;
}

std::string read_model(const std::filesystem::path& model) {
  auto bytes = common::read_file_text(model);
  if (!bytes || bytes->empty())
    throw std::runtime_error("cannot read the recognition model " + common::path_utf8(model));
  return *bytes;
}

cv::dnn::Net read_net(const std::filesystem::path& model) {
  const std::string bytes = read_model(model);
  cv::dnn::Net net;
  try {
    net = cv::dnn::readNetFromONNX(bytes.data(), bytes.size());
  } catch (const cv::Exception& e) {
    throw std::runtime_error("OpenCV cannot read the recognition model " + common::path_utf8(model) + ": " + e.msg);
  }
  if (net.empty())
    throw std::runtime_error("the recognition model " + common::path_utf8(model) + " gives an empty net");
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  return net;
}

// The line at kHeight by its aspect, at most `max_width` wide, values in [-1, 1].
cv::Mat rec_scaled(const cv::Mat& bgr, int max_width) {
  const double ratio = static_cast<double>(bgr.cols) / std::max(1, bgr.rows);
  const int resized = std::clamp(static_cast<int>(std::ceil(RecNet::kHeight * ratio)), 1, max_width);
  cv::Mat scaled;
  cv::resize(bgr, scaled, cv::Size(resized, RecNet::kHeight), 0, 0, cv::INTER_LINEAR);
  scaled.convertTo(scaled, CV_32FC3, 2.0 / 255.0, -1.0);
  return scaled;
}

}  // namespace

cv::Mat rec_blob(const cv::Mat& bgr, int min_width, int max_width) {
  max_width = std::max(max_width, RecNet::kStep);
  cv::Mat scaled = rec_scaled(bgr, max_width);
  int width = std::max(scaled.cols, std::min(min_width, max_width));
  width = (width + RecNet::kStep - 1) / RecNet::kStep * RecNet::kStep;
  cv::Mat canvas(RecNet::kHeight, width, CV_32FC3, cv::Scalar::all(0));
  scaled.copyTo(canvas(cv::Rect(0, 0, scaled.cols, RecNet::kHeight)));
  return cv::dnn::blobFromImage(canvas);
}

cv::Mat trim_to_ink(const cv::Mat& bgr) {
  // Grey levels this far from the ground are ink.
  constexpr int kInk = 24;
  if (bgr.empty()) return bgr;
  cv::Mat gray;
  cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
  const LineLevels levels = line_levels(gray);
  cv::Mat diff;
  cv::absdiff(gray, cv::Scalar(levels.ground), diff);
  cv::Mat ink = diff > kInk;
  cv::Rect box = cv::boundingRect(ink);
  if (box.area() == 0) return bgr;
  const int margin = std::max(4, box.height / 4);
  box = cv::Rect(box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin) &
        cv::Rect(0, 0, bgr.cols, bgr.rows);
  return bgr(box);
}

std::filesystem::path keys_path_for(const std::filesystem::path& model) {
  return model.parent_path() / "ppocr_keys_v1.txt";
}

RecNet::RecNet(const std::filesystem::path& model, const std::filesystem::path& keys, NetRuntime runtime, int threads)
    : alphabet_(read_keys(keys)) {
  // One read proves the model runs and gives the keys' classes.
  cv::Mat probe(kHeight, kHeight * 2, CV_8UC3, cv::Scalar::all(255));
  cv::Mat blob = rec_blob(probe, kMinWidth, kMaxWidth);
  std::size_t classes = 0;
  if (runtime == NetRuntime::OnnxRuntime) {
    const std::string bytes = read_model(model);
    try {
      ort_ = std::make_unique<OrtNet>(std::vector<unsigned char>(bytes.begin(), bytes.end()), threads);
      OrtNet::Output out = ort_->run(blob.ptr<float>(), {1, 3, kHeight, blob.size[3]});
      if (out.shape.size() != 3)
        throw std::runtime_error("the recognition model " + common::path_utf8(model) + " gives an unexpected shape");
      classes = static_cast<std::size_t>(out.shape[2]);
    } catch (const Ort::Exception& e) {
      throw std::runtime_error("ONNX Runtime cannot run the recognition model " + common::path_utf8(model) + ": " +
                               e.what());
    }
  } else {
    net_ = read_net(model);
    net_.setInput(blob);
    cv::Mat out;
    try {
      out = net_.forward();
    } catch (const cv::Exception& e) {
      throw std::runtime_error("the recognition model " + common::path_utf8(model) + " does not run: " + e.msg);
    }
    if (out.dims == 3) classes = static_cast<std::size_t>(out.size[2]);
  }
  if (classes != alphabet_.classes())
    throw std::runtime_error("the recognition model " + common::path_utf8(model) + " does not give the " +
                             std::to_string(alphabet_.classes()) + " classes of " + common::path_utf8(keys));
}

RecNet::~RecNet() = default;

std::optional<RecItem> RecNet::read(const cv::Mat& bgr) { return read_many({bgr}).front(); }

std::optional<RecItem> RecNet::decode(const float* steps, std::size_t count) const {
  detail::CtcText decoded = detail::ctc_greedy_decode(steps, count, alphabet_.classes(), alphabet_);
  std::string text = tidy_ocr_text(decoded.text);
  if (text.empty()) return std::nullopt;
  return RecItem{std::move(text), decoded.score};
}

std::optional<RecItem> RecNet::read_alone(const cv::Mat& line) {
  if (line.empty() || line.type() != CV_8UC3) return std::nullopt;
  cv::Mat blob = rec_blob(line, kMinWidth, kMaxWidth);
  const int width = blob.size[3];
  detail::_count_rec_strip(width);
  OrtNet::Output probs = ort_->run(blob.ptr<float>(), {1, 3, kHeight, width});
  if (probs.shape.size() != 3 || probs.shape[0] != 1 ||
      static_cast<std::size_t>(probs.shape[2]) != alphabet_.classes() || probs.shape[1] * kStep != width)
    throw std::runtime_error("recognition model gives an unexpected output shape");
  return decode(probs.data, static_cast<std::size_t>(probs.shape[1]));
}

std::vector<std::optional<RecItem>> RecNet::read_many(const std::vector<cv::Mat>& lines, int at_once) {
  if (!ort_) return read_strips(lines);
  std::vector<std::optional<RecItem>> out(lines.size());
  detail::spread_lines(lines, static_cast<std::size_t>(std::max(at_once, 1)),
                       [&](std::size_t, std::size_t i) { out[i] = read_alone(lines[i]); });
  return out;
}

std::vector<std::optional<RecItem>> RecNet::read_strips(const std::vector<cv::Mat>& lines) {
  std::vector<std::optional<RecItem>> out(lines.size());
  // The rewritten model's batch is fixed at 1: lines go side by side in one
  // strip instead, a blank gap between them, each decoded over its own steps.
  struct Placed {
    std::size_t line;
    int x, width;
    cv::Mat scaled;
  };
  std::vector<Placed> strip;
  int used = 0;
  auto flush = [&] {
    if (strip.empty()) return;
    cv::Mat canvas(kHeight, used, CV_32FC3, cv::Scalar::all(0));
    for (const Placed& p : strip) p.scaled.copyTo(canvas(cv::Rect(p.x, 0, p.scaled.cols, kHeight)));
    net_.setInput(cv::dnn::blobFromImage(canvas));
    detail::_count_rec_strip(used);
    cv::Mat probs = net_.forward();
    if (probs.dims != 3 || probs.size[0] != 1 || static_cast<std::size_t>(probs.size[2]) != alphabet_.classes() ||
        probs.size[1] * kStep != used)
      throw std::runtime_error("recognition model gives an unexpected output shape");
    for (const Placed& p : strip)
      out[p.line] = decode(probs.ptr<float>(0, p.x / kStep), static_cast<std::size_t>(p.width / kStep));
    strip.clear();
    used = 0;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty() || lines[i].type() != CV_8UC3) continue;
    cv::Mat scaled = rec_scaled(lines[i], kMaxWidth);
    const int width = (std::max(scaled.cols, kMinWidth) + kStep - 1) / kStep * kStep;
    if (!strip.empty() && used + kGap + width > kMaxStrip) flush();
    const int x = strip.empty() ? 0 : used + kGap;
    strip.push_back({i, x, width, std::move(scaled)});
    used = x + width;
  }
  flush();
  return out;
}

}  // namespace familiar_reforge
