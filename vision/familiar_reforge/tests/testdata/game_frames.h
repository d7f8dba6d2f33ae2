#pragma once
// Generated game-like frames with the lines they truly show, and the character
// accuracy of a reading against them.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/frame.h"
#include "familiar_reforge/ocr.h"

namespace familiar_reforge::testdata {

struct TruthLine {
  std::string text;
  cv::Rect box;  // where the glyphs were drawn, in frame pixels
};

// What a frame of the kind set shows, one kind per frame so each is scored alone.
enum class TextKind {
  Label,     // Chinese labels, some with full-width colons, brackets or digits
  Counter,   // 123/160
  Clock,     // 05:26:17
  Outlined,  // white fill, dark outline, over busy pictures
  Button,    // white or pale text on mid-tone coloured buttons
};
const std::vector<TextKind>& text_kinds();
const char* kind_name(TextKind kind);

struct GameFrame {
  std::string name;  // size, background and polarity, for reports
  common::Frame image;
  std::vector<TruthLine> lines;
};

// Frame `index` of the set: portrait 540x960 or 720x1280, flat, gradient or
// noisy ground, dark or light text, Chinese labels, counts and countdowns.
// The same index always gives the same frame.
GameFrame game_frame(int index);
std::vector<GameFrame> game_frames(int count);

// Frame `index` of one kind: 540x960 or 720x1280, text 14 to 32 px in
// WenQuanYi Micro Hei or Noto Sans CJK. Deterministic, as game_frame is.
GameFrame kind_frame(TextKind kind, int index);
// A kind frame as a polling loop sees it again and again: a bar across its
// top shows a countdown `tick` seconds on, the rest never changes.
GameFrame polling_frame(TextKind kind, int index, int tick);
// True when both fonts of the kind set are installed.
bool have_kind_fonts();

// Edit distance over code points.
int edit_distance(const std::string& a, const std::string& b);

struct Score {
  int errors = 0;
  int length = 0;
  double accuracy() const { return length == 0 ? 1.0 : 1.0 - static_cast<double>(errors) / length; }
  Score& operator+=(const Score& o) {
    errors += o.errors;
    length += o.length;
    return *this;
  }
};

// Each read line goes to the true line whose box holds its centre; the texts a
// true line gets, left to right, are compared with it (blanks ignored), and
// read text that lands on no true line counts as errors too.
Score score_frame(const GameFrame& frame, const std::vector<PatchLine>& read);

// An engine's items as the scoring takes them: each text at its outline's centre.
std::vector<PatchLine> centred_lines(const std::vector<OcrItem>& items);

}  // namespace familiar_reforge::testdata
