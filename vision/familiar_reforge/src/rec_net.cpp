#include "rec_net.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "common/file_text.h"
#include "common/paths.h"
#include "familiar_reforge/db_tess_engine.h"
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

cv::dnn::Net read_net(const std::filesystem::path& model) {
  auto bytes = common::read_file_text(model);
  if (!bytes || bytes->empty())
    throw std::runtime_error("cannot read the recognition model " + common::path_utf8(model));
  cv::dnn::Net net;
  try {
    net = cv::dnn::readNetFromONNX(bytes->data(), bytes->size());
  } catch (const cv::Exception& e) {
    throw std::runtime_error("OpenCV cannot read the recognition model " + common::path_utf8(model) + ": " + e.msg);
  }
  if (net.empty())
    throw std::runtime_error("the recognition model " + common::path_utf8(model) + " gives an empty net");
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  return net;
}

}  // namespace

cv::Mat rec_blob(const cv::Mat& bgr, int min_width, int max_width) {
  const int h = RecNet::kHeight;
  max_width = std::max(max_width, RecNet::kStep);
  const double ratio = static_cast<double>(bgr.cols) / std::max(1, bgr.rows);
  const int resized = std::clamp(static_cast<int>(std::ceil(h * ratio)), 1, max_width);
  int width = std::max(resized, std::min(min_width, max_width));
  width = (width + RecNet::kStep - 1) / RecNet::kStep * RecNet::kStep;
  cv::Mat scaled;
  cv::resize(bgr, scaled, cv::Size(resized, h), 0, 0, cv::INTER_LINEAR);
  cv::Mat canvas(h, width, CV_32FC3, cv::Scalar::all(0));
  scaled.convertTo(canvas(cv::Rect(0, 0, resized, h)), CV_32FC3, 2.0 / 255.0, -1.0);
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

RecNet::RecNet(const std::filesystem::path& model, const std::filesystem::path& keys)
    : net_(read_net(model)), alphabet_(read_keys(keys)) {
  // One read proves the model runs and gives the keys' classes.
  cv::Mat probe(kHeight, kHeight * 2, CV_8UC3, cv::Scalar::all(255));
  net_.setInput(rec_blob(probe, kMinWidth, kMaxWidth));
  cv::Mat out;
  try {
    out = net_.forward();
  } catch (const cv::Exception& e) {
    throw std::runtime_error("the recognition model " + common::path_utf8(model) + " does not run: " + e.msg);
  }
  if (out.dims != 3 || static_cast<std::size_t>(out.size[2]) != alphabet_.classes())
    throw std::runtime_error("the recognition model " + common::path_utf8(model) + " does not give the " +
                             std::to_string(alphabet_.classes()) + " classes of " + common::path_utf8(keys));
}

RecNet::~RecNet() = default;

std::optional<RecItem> RecNet::read(const cv::Mat& bgr) {
  if (bgr.empty() || bgr.type() != CV_8UC3) return std::nullopt;
  net_.setInput(rec_blob(bgr, kMinWidth, kMaxWidth));
  cv::Mat out = net_.forward();
  if (out.dims != 3 || out.size[0] != 1 || static_cast<std::size_t>(out.size[2]) != alphabet_.classes())
    throw std::runtime_error("recognition model gives an unexpected output shape");
  detail::CtcText decoded = detail::ctc_greedy_decode(out.ptr<float>(), static_cast<std::size_t>(out.size[1]),
                                                      static_cast<std::size_t>(out.size[2]), alphabet_);
  std::string text = tidy_ocr_text(decoded.text);
  if (text.empty()) return std::nullopt;
  return RecItem{std::move(text), decoded.score};
}

}  // namespace familiar_reforge
