#include "tess_reader.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include <opencv2/imgproc.hpp>

#include "common/file_text.h"
#include "common/paths.h"
#include "common/text.h"
#include "familiar_reforge/db_tess_engine.h"

namespace familiar_reforge {

namespace {

constexpr int kMinLineHeight = 52;
constexpr int kBorder = 10;
constexpr double kMaxEnlarge = 3.0;
constexpr int kMaxLineWidth = 2400;
// Fewer rows than this hold no readable glyph.
constexpr int kMinGlyphRows = 6;
// Grey levels between text and ground below this are no text.
constexpr int kMinContrast = 24;
// A reading this confident is kept without trying the one-sided views.
constexpr double kSureScore = 0.9;
// Below this a reading is in doubt: the other side's view is tried too, and
// a crop on a plain ground is read again at all.
constexpr double kDoubtScore = 0.8;
// A reading with Han this confident is not read again for its digits: the
// Latin languages cannot read its Han, so they never read it better.
constexpr double kHanSure = 0.85;
// Where between the ground and the bright extreme the bright view cuts:
// above the middle, as the light patches of a busy picture reach past it
// while white fill stays clear of it.
constexpr double kBrightCut = 0.6;
// Grey levels of a crop's top and bottom rows spread less than this on a
// plain ground, where the one-sided views only repeat the grey one.
constexpr double kPlainGround = 8.0;

bool is_cjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x303F) ||  // radicals, CJK symbols and punctuation
         (c >= 0x3040 && c <= 0x30FF) ||  // kana
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) ||  // full-width forms
         (c >= 0x20000 && c <= 0x2FA1F);
}

bool is_han(char32_t c) { return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF); }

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

// Shapes that reach the crop's edge are the ground's (a picture, a panel's
// rim), never glyphs, which the crop's margin keeps clear of it.
void drop_edge_blobs(cv::Mat& ink) {
  cv::Mat labels;
  int n = cv::connectedComponents(ink, labels, 8, CV_32S);
  if (n <= 1) return;
  std::vector<uchar> edge(static_cast<std::size_t>(n), 0);
  auto mark = [&](int x, int y) { edge[static_cast<std::size_t>(labels.at<int>(y, x))] = 1; };
  for (int x = 0; x < ink.cols; ++x) mark(x, 0), mark(x, ink.rows - 1);
  for (int y = 0; y < ink.rows; ++y) mark(0, y), mark(ink.cols - 1, y);
  edge[0] = 0;
  for (int y = 0; y < ink.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    uchar* p = ink.ptr<uchar>(y);
    for (int x = 0; x < ink.cols; ++x)
      if (edge[static_cast<std::size_t>(l[x])]) p[x] = 0;
  }
}

}  // namespace

std::string tidy_ocr_text(const std::string& raw) {
  std::u32string in = common::to_u32(raw);
  // chi_sim gives a half-width colon (or a semicolon) for the game's "："
  // after a Han label; after digits it stays, as clocks have it. Its "「"
  // comes as "[" or a straight quote before a Han character; the "」" that
  // closes it as "]", "J" or "|" after one, or as a comma, a parenthesis or
  // a digit at the very end. A "【" is closed by "】", read as "]".
  char32_t last = 0;
  char32_t open = 0;  // the bracket still open
  for (std::size_t k = 0; k < in.size(); ++k) {
    char32_t& c = in[k];
    std::size_t n = k + 1;
    while (n < in.size() && common::is_space(in[n])) ++n;
    const char32_t next = n < in.size() ? in[n] : 0;
    const bool word_follows = next < 128 && std::isalnum(static_cast<int>(next));
    if ((c == U':' || c == U';') && is_han(last)) c = U'：';
    if ((c == U'[' || c == U'"' || c == U'\'') && is_han(next) && !open) c = U'「';
    if (open && is_han(last)) {
      bool closer = ((c == U']' || c == U'J' || c == U'|') && !word_follows) ||
                    (next == 0 && (c == U'，' || c == U',' || c == U')' || c == U'1' || c == U'4'));
      if (closer) c = open == U'【' && c == U']' ? U'】' : open == U'「' ? U'」' : c;
    }
    if (c == U'「' || c == U'【') open = c;
    if (c == U'」' || c == U'】') open = 0;
    if (!common::is_space(c)) last = c;
  }
  // Specks at the ends of a line (a rim, a glint, a button's edge) read as
  // marks no game label starts or ends with; a parenthesis at an end stays
  // only when the line holds its partner.
  const std::u32string_view specks = U":;|`'\"“”‘’,，.。";
  std::size_t first = 0, end = in.size();
  auto drop = [&](std::size_t at, char32_t partner) {
    char32_t c = in[at];
    if (common::is_space(c) || specks.find(c) != std::u32string_view::npos) return true;
    return (c == U'(' || c == U')') &&
           std::find(in.begin() + static_cast<std::ptrdiff_t>(first), in.begin() + static_cast<std::ptrdiff_t>(end),
                     partner) == in.begin() + static_cast<std::ptrdiff_t>(end);
  };
  while (first < end && drop(first, U')')) ++first;
  while (end > first && drop(end - 1, U'(')) --end;
  in = in.substr(first, end - first);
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

LineLevels line_levels(const cv::Mat& gray) {
  LineLevels levels;
  if (gray.empty()) return levels;
  // Percentiles rather than extremes: grain and anti-aliasing leave stray pixels.
  int hist[256] = {};
  for (int y = 0; y < gray.rows; ++y) {
    const uchar* row = gray.ptr<uchar>(y);
    for (int x = 0; x < gray.cols; ++x) ++hist[row[x]];
  }
  auto percentile = [&](const int* h, std::size_t total, double q) {
    std::size_t want = static_cast<std::size_t>(q * static_cast<double>(total - 1)), seen = 0;
    for (int v = 0; v < 256; ++v)
      if ((seen += static_cast<std::size_t>(h[v])) > want) return v;
    return 255;
  };
  levels.darkest = percentile(hist, gray.total(), 0.01);
  levels.brightest = percentile(hist, gray.total(), 0.99);
  // The ground is the crop's middle level, not its edge's: a label on a
  // panel is cut with some of the page around it, and text covers less than
  // half of any line.
  levels.ground = percentile(hist, gray.total(), 0.5);
  return levels;
}

bool light_text(const LineLevels& lv) { return lv.brightest - lv.ground > lv.ground - lv.darkest; }

cv::Mat prepare_line(const cv::Mat& img, LineView view) {
  cv::Mat gray = to_gray(img);
  if (gray.empty()) return gray;
  LineLevels lv = line_levels(gray);
  // Small glyphs are enlarged, but not without bound: Tesseract's time grows
  // with the line's width.
  double f = std::min(
      {static_cast<double>(kMinLineHeight) / gray.rows, kMaxEnlarge, static_cast<double>(kMaxLineWidth) / gray.cols});
  cv::Mat big;
  if (f > 1.0)
    cv::resize(gray, big, cv::Size(std::max(1, cvRound(gray.cols * f)), std::max(1, cvRound(gray.rows * f))), 0, 0,
               cv::INTER_CUBIC);
  else
    big = gray;
  cv::Mat out;
  int ground = 255;
  switch (view) {
    case LineView::Grey: {
      // The text is the side farther from the ground; light text is turned
      // over, and the levels are stretched so the ground is light and the
      // text dark whatever the button's colour.
      bool light = light_text(lv);
      int lo = light ? lv.ground : lv.darkest, hi = light ? lv.brightest : lv.ground;
      if (hi - lo < kMinContrast) return {};
      double a = 255.0 / (hi - lo);
      if (light)
        big.convertTo(out, CV_8U, -a, 255.0 + a * lo);
      else
        big.convertTo(out, CV_8U, a, -a * lo);
      ground = 255;
      break;
    }
    case LineView::Bright:
    case LineView::Dark: {
      bool bright = view == LineView::Bright;
      int side = bright ? lv.brightest : lv.darkest;
      if (std::abs(side - lv.ground) < kMinContrast) return {};
      double cut = lv.ground + (side - lv.ground) * (bright ? kBrightCut : 0.5);
      cv::threshold(big, out, cut, 255, bright ? cv::THRESH_BINARY : cv::THRESH_BINARY_INV);
      drop_edge_blobs(out);
      cv::bitwise_not(out, out);
      break;
    }
  }
  cv::copyMakeBorder(out, out, kBorder, kBorder, kBorder, kBorder, cv::BORDER_CONSTANT, cv::Scalar(ground));
  return out;
}

bool has_han(const std::string& text) {
  std::u32string u = common::to_u32(text);
  return std::any_of(u.begin(), u.end(), is_han);
}

bool plain_ground(const cv::Mat& gray) {
  if (gray.rows < 2) return false;
  cv::Mat edge;
  cv::vconcat(gray.row(0), gray.row(gray.rows - 1), edge);
  cv::Scalar mean, spread;
  cv::meanStdDev(edge, mean, spread);
  return spread[0] < kPlainGround;
}

bool mostly_latin(const std::string& text) {
  std::u32string u = common::to_u32(text);
  auto han = std::count_if(u.begin(), u.end(), is_han);
  auto latin =
      std::count_if(u.begin(), u.end(), [](char32_t c) { return c < 128 && std::isalnum(static_cast<int>(c)); });
  return han == 0 || latin >= han;
}

namespace {

// The language data file Tesseract asked for last on this thread and whether
// it was read: the reason a start failed.
struct DataRead {
  std::string file;
  bool read = false;
};
thread_local DataRead last_data_read;

// Tesseract opens its files through the C library's narrow calls, which on
// Windows take the ANSI code page and cannot open a folder whose name it
// cannot spell: it is handed the UTF-8 data folder and reads through here.
bool read_data_file(const char* name, std::vector<char>* data) {
  last_data_read = {name ? name : "", false};
  const std::optional<std::string> bytes = common::read_file_text(common::utf8_path(last_data_read.file));
  if (!bytes) return false;
  data->assign(bytes->begin(), bytes->end());
  last_data_read.read = true;
  return true;
}

std::unique_ptr<tesseract::TessBaseAPI> start_tesseract(const std::string& tessdata, const std::string& languages) {
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  // A data size of 0 makes the first argument the data folder, its files read by the reader.
  if (api->Init(tessdata.c_str(), 0, languages.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, nullptr, nullptr, false,
                &read_data_file) != 0)
    return nullptr;
#ifdef _WIN32
  api->SetVariable("debug_file", "NUL");
#else
  api->SetVariable("debug_file", "/dev/null");
#endif
  return api;
}

// Why `languages` could not be started: the file that could not be read, or
// the one read that Tesseract could not use.
std::string start_error(const std::string& languages) {
  if (last_data_read.file.empty()) return "Tesseract 无法载入语言数据 " + languages;
  const std::string file = common::path_utf8(common::utf8_path(last_data_read.file).make_preferred());
  return (last_data_read.read ? "语言数据文件无法使用 " : "无法读取语言数据文件 ") + file;
}

}  // namespace

TessReader::TessReader(const std::string& tessdata, const std::string& languages, int threads)
    : tessdata_(tessdata), languages_(languages), threads_(threads) {
  limit_threads();
  const std::string first = languages.substr(0, languages.find('+'));
  last_data_read = {};
  first_ = start_tesseract(tessdata, first);
  if (!first_) throw OcrInitError(start_error(first));
  if (auto plus = languages.find('+'); plus != std::string::npos) rest_languages_ = languages.substr(plus + 1);
}

TessReader::~TessReader() {
  for (auto* api : {&first_, &rest_, &all_})
    if (*api) (*api)->End();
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

tesseract::TessBaseAPI* TessReader::lazy(std::unique_ptr<tesseract::TessBaseAPI>& api, bool& failed,
                                         const std::string& languages) {
  // Made on first need: each set costs tens of MB.
  if (!api && !failed && !languages.empty()) {
    api = start_tesseract(tessdata_, languages);
    failed = !api;
  }
  return api ? api.get() : nullptr;
}

tesseract::TessBaseAPI* TessReader::all_languages() {
  tesseract::TessBaseAPI* all = lazy(all_, all_failed_, first_ == nullptr || rest_languages_.empty() ? "" : languages_);
  return all ? all : first_.get();
}

std::optional<RecItem> TessReader::recognise(tesseract::TessBaseAPI& api, const cv::Mat& line) {
  if (line.empty()) return std::nullopt;
  api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  api.SetImage(line.data, line.cols, line.rows, 1, static_cast<int>(line.step));
  api.SetSourceResolution(300);
  std::string text = take_text(api.GetUTF8Text());
  double conf = std::clamp(api.MeanTextConf() / 100.0, 0.0, 1.0);
  api.Clear();
  if (text.empty()) return std::nullopt;
  return RecItem{text, conf};
}

std::optional<RecItem> TessReader::read_line(const cv::Mat& img) {
  if (img.rows < kMinGlyphRows) return std::nullopt;
  limit_threads();
  // True when `b` is a reading to prefer over `a`.
  auto beats = [](const std::optional<RecItem>& b, const std::optional<RecItem>& a) {
    return b && (!a || b->score.value_or(0.0) > a->score.value_or(0.0));
  };
  cv::Mat grey = prepare_line(img, LineView::Grey);
  tesseract::TessBaseAPI* api = first_.get();
  std::optional<RecItem> best = recognise(*api, grey);
  // Game text is mostly Chinese, digits and marks, which the first language
  // reads; a reading that is mostly digits or Latin is read again with the
  // others, which read those better (chi_sim drops the slash of small
  // counters, 7/70 as 7170, and sees Han in busy clocks), and the views below
  // are read with whichever read better.
  if (best && mostly_latin(best->text) && !(has_han(best->text) && best->score.value_or(0.0) >= kHanSure))
    if (tesseract::TessBaseAPI* rest = lazy(rest_, rest_failed_, rest_languages_))
      if (auto latin = recognise(*rest, grey); beats(latin, best)) best = latin, api = rest;
  // Outlines, glows and busy grounds mislead a read of the grey crop; with
  // only one side of the ground left the glyphs stand alone. The text's own
  // side first, the other only while the reading is still in doubt.
  cv::Mat gray = to_gray(img);
  if (best && best->score.value_or(0.0) >= kDoubtScore && plain_ground(gray)) return best;
  bool light = light_text(line_levels(gray));
  double enough = kSureScore;
  for (LineView view : {light ? LineView::Bright : LineView::Dark, light ? LineView::Dark : LineView::Bright}) {
    if (best && best->score.value_or(0.0) >= enough) break;
    enough = kDoubtScore;
    auto read = recognise(*api, prepare_line(img, view));
    if (beats(read, best)) best = read;
  }
  return best;
}

std::vector<OcrItem> TessReader::read_layout(const cv::Mat& img) {
  std::vector<OcrItem> items;
  cv::Mat gray = to_gray(img);
  if (gray.empty()) return items;
  limit_threads();
  tesseract::TessBaseAPI* api = all_languages();
  api->SetPageSegMode(tesseract::PSM_AUTO);
  api->SetImage(gray.data, gray.cols, gray.rows, 1, static_cast<int>(gray.step));
  api->SetSourceResolution(300);
  if (api->Recognize(nullptr) != 0) {
    api->Clear();
    return items;
  }
  std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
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
  api->Clear();
  return items;
}

}  // namespace familiar_reforge
