#pragma once
// Fuzz bytes as OCR lines: one line per '\n'-separated piece, its first two
// bytes the centre (as 0..1 ratios), the rest its text made valid UTF-8, as
// the engine's text always is.

#include <string_view>

#include "common/ocr_line.h"
#include "common/text.h"

namespace fuzz {

inline common::OcrLines ocr_lines(std::string_view bytes) {
  common::OcrLines lines;
  size_t start = 0;
  while (start <= bytes.size() && lines.size() < 200) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view piece = bytes.substr(start, end - start);
    common::OcrLine line;
    if (piece.size() >= 2) {
      line.x = static_cast<unsigned char>(piece[0]) / 255.0;
      line.y = static_cast<unsigned char>(piece[1]) / 255.0;
      piece.remove_prefix(2);
    }
    line.text = common::decode_utf8_lossy(piece);
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace fuzz
