#pragma once
// Tesseract behind the engine: single-line reads of detected lines and, as the
// fallback without the detection model, its own layout analysis of a patch.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "familiar_reforge/ocr.h"

namespace tesseract {
class TessBaseAPI;
}

namespace familiar_reforge {

// A line crop in grey with what its preparation needs to know: the ground's
// level (the crop's median) and the darkest and brightest levels.
struct LineLevels {
  int ground = 0;
  int darkest = 0;
  int brightest = 0;
};
LineLevels line_levels(const cv::Mat& gray);
// The text is the side farther from the ground.
bool light_text(const LineLevels& levels);

// The ways a line crop is shown to Tesseract, each dark text on light ground
// at a readable height with a margin of the crop's own ground:
enum class LineView {
  Grey,    // the grey crop, turned over when its text is the lighter side
  Bright,  // only what is clearly brighter than the ground is text
  Dark,    // only what is clearly darker than the ground is text
};
// Empty when the view has nothing to show (no side that far from the ground).
cv::Mat prepare_line(const cv::Mat& bgr, LineView view = LineView::Grey);

class TessReader {
 public:
  // Throws OcrInitError naming the first language's data file when it
  // cannot be read or used. `tessdata` is UTF-8, whatever the system's code
  // page; empty: Tesseract's own folder. Tesseract's own loops always run on
  // the calling thread (see limit_threads).
  // `languages` as Tesseract takes them ("chi_sim+eng"): lines are read with
  // the first, and again with the others when that reading is mostly Latin.
  TessReader(const std::string& tessdata, const std::string& languages, int threads);
  ~TessReader();
  TessReader(const TessReader&) = delete;
  TessReader& operator=(const TessReader&) = delete;

  // One line of text with its confidence (0..1); none when nothing is read.
  std::optional<RecItem> read_line(const cv::Mat& bgr);
  // Lines as Tesseract's layout analysis finds them, in its order.
  std::vector<OcrItem> read_layout(const cv::Mat& bgr);

 private:
  void limit_threads() const;
  std::optional<RecItem> recognise(tesseract::TessBaseAPI& api, const cv::Mat& line);
  tesseract::TessBaseAPI* lazy(std::unique_ptr<tesseract::TessBaseAPI>& api, bool& failed,
                               const std::string& languages);
  // The whole list, for the layout fallback.
  tesseract::TessBaseAPI* all_languages();

  std::string tessdata_;
  std::string languages_;
  std::string rest_languages_;                     // all but the first; empty when there is one
  std::unique_ptr<tesseract::TessBaseAPI> first_;  // the first language alone
  std::unique_ptr<tesseract::TessBaseAPI> rest_;   // made on first need
  std::unique_ptr<tesseract::TessBaseAPI> all_;    // made on first need
  bool rest_failed_ = false;
  bool all_failed_ = false;
  int threads_;
};

// True when `text` holds no Han character, or no more than ASCII letters and digits.
bool mostly_latin(const std::string& text);

// True when the crop's top and bottom rows are of one even ground, with no
// picture behind the text.
bool plain_ground(const cv::Mat& gray);

}  // namespace familiar_reforge
