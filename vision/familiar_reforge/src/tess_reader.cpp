#include "tess_reader.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "common/text.h"
#include "familiar_reforge/db_tess_engine.h"

namespace familiar_reforge {

namespace {

constexpr int kMinLineHeight = 40;
constexpr int kBorder = 10;
constexpr double kMaxEnlarge = 3.0;
constexpr int kMaxLineWidth = 2400;
// Fewer rows than this hold no readable glyph.
constexpr int kMinGlyphRows = 6;

bool is_cjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x303F) ||  // radicals, CJK symbols and punctuation
         (c >= 0x3040 && c <= 0x30FF) ||  // kana
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) ||  // full-width forms
         (c >= 0x20000 && c <= 0x2FA1F);
}

std::string take_text(char* raw) {
  std::string text = raw ? raw : "";
  delete[] raw;
  return tidy_ocr_text(text);
}

cv::Mat to_gray(const cv::Mat& img) {
  cv::Mat gray;
  if (img.channels() == 1)
    gray = img;
  else if (img.channels() == 4)
    cv::cvtColor(img, gray, cv::COLOR_BGRA2GRAY);
  else
    cv::cvtColor(img, gray, cv::COLOR_BGR2GRAY);
  if (gray.depth() != CV_8U) gray.convertTo(gray, CV_8U);
  return gray;
}

}  // namespace

std::string tidy_ocr_text(const std::string& raw) {
  std::u32string in = common::to_u32(raw);
  std::u32string out;
  std::size_t i = 0;
  while (i < in.size()) {
    if (!common::is_space(in[i])) {
      out.push_back(in[i++]);
      continue;
    }
    std::size_t j = i;
    while (j < in.size() && common::is_space(in[j])) ++j;
    // Tesseract's chi_sim puts blanks between Han characters; Latin words keep theirs.
    bool inner = !out.empty() && j < in.size();
    if (inner && !(is_cjk(out.back()) && is_cjk(in[j]))) out.push_back(U' ');
    i = j;
  }
  return common::from_u32(out);
}

cv::Mat prepare_line(const cv::Mat& img) {
  cv::Mat gray = to_gray(img);
  if (gray.empty()) return gray;
  // Light text on dark ground is turned over: the background is the larger class.
  cv::Mat bin;
  cv::threshold(gray, bin, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  cv::Mat out;
  if (static_cast<std::size_t>(cv::countNonZero(bin)) * 2 < bin.total())
    cv::bitwise_not(gray, out);
  else
    out = gray.clone();
  // Small glyphs are enlarged, but not without bound: Tesseract's time grows
  // with the line's width.
  double f = std::min(
      {static_cast<double>(kMinLineHeight) / out.rows, kMaxEnlarge, static_cast<double>(kMaxLineWidth) / out.cols});
  if (f > 1.0)
    cv::resize(out, out, cv::Size(std::max(1, cvRound(out.cols * f)), std::max(1, cvRound(out.rows * f))), 0, 0,
               cv::INTER_CUBIC);
  cv::copyMakeBorder(out, out, kBorder, kBorder, kBorder, kBorder, cv::BORDER_CONSTANT, cv::Scalar(255));
  return out;
}

TessReader::TessReader(const std::string& tessdata, const std::string& languages, int threads)
    : api_(std::make_unique<tesseract::TessBaseAPI>()), threads_(threads) {
  limit_threads();
  if (api_->Init(tessdata.empty() ? nullptr : tessdata.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0)
    throw OcrInitError("Tesseract cannot load the language data " + languages +
                       " (Debian packages tesseract-ocr-chi-sim and tesseract-ocr-eng)");
#ifdef _WIN32
  api_->SetVariable("debug_file", "NUL");
#else
  api_->SetVariable("debug_file", "/dev/null");
#endif
}

TessReader::~TessReader() {
  if (api_) api_->End();
}

void TessReader::limit_threads() const {
  // Tesseract's loops ask OpenMP for fixed team sizes, which overrule
  // omp_set_num_threads; the one cap that holds is no team at all, set per
  // calling thread since engines are called from many. Serial is also what
  // measures fastest: idle OpenMP workers spin, and next to the other engine
  // and busy threads the spinning costs many times the work.
  omp_set_num_threads(std::max(1, threads_));
  omp_set_max_active_levels(0);
}

std::optional<RecItem> TessReader::read_line(const cv::Mat& img) {
  if (img.rows < kMinGlyphRows) return std::nullopt;
  cv::Mat line = prepare_line(img);
  if (line.empty()) return std::nullopt;
  limit_threads();
  api_->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  api_->SetImage(line.data, line.cols, line.rows, 1, static_cast<int>(line.step));
  api_->SetSourceResolution(300);
  std::string text = take_text(api_->GetUTF8Text());
  double conf = std::clamp(api_->MeanTextConf() / 100.0, 0.0, 1.0);
  api_->Clear();
  if (text.empty()) return std::nullopt;
  return RecItem{text, conf};
}

std::vector<OcrItem> TessReader::read_layout(const cv::Mat& img) {
  std::vector<OcrItem> items;
  cv::Mat gray = to_gray(img);
  if (gray.empty()) return items;
  limit_threads();
  api_->SetPageSegMode(tesseract::PSM_AUTO);
  api_->SetImage(gray.data, gray.cols, gray.rows, 1, static_cast<int>(gray.step));
  api_->SetSourceResolution(300);
  if (api_->Recognize(nullptr) != 0) {
    api_->Clear();
    return items;
  }
  std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
  if (it) {
    do {
      std::string text = take_text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
      int l = 0, t = 0, r = 0, b = 0;
      if (text.empty() || !it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b)) continue;
      OcrItem item;
      item.outline = {{double(l), double(t)}, {double(r), double(t)}, {double(r), double(b)}, {double(l), double(b)}};
      item.text = text;
      item.score = std::clamp(it->Confidence(tesseract::RIL_TEXTLINE) / 100.0, 0.0, 1.0);
      items.push_back(std::move(item));
    } while (it->Next(tesseract::RIL_TEXTLINE));
  }
  api_->Clear();
  return items;
}

}  // namespace familiar_reforge
