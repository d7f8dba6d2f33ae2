#pragma once
// Unicode text on UTF-8 std::string. Game text is Chinese with full-width
// digits and odd spaces, so every test of it goes through ICU, never through
// byte-based std::regex or <cctype>.

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// ---- regular expressions -------------------------------------------------
// Python-like syntax and semantics: \d \s \w are Unicode classes, positions
// are in code points, (?P<name>...) and (?P=name) work, replacement templates
// use \1 and \g<name>.

enum RegexFlag : int { RE_NONE = 0, RE_IGNORECASE = 1, RE_DOTALL = 2, RE_MULTILINE = 4 };

class Match {
 public:
  // Text of group n (0 is the whole match); empty when it did not take part.
  std::string group(int n = 0) const;
  std::string group(std::string_view name) const;
  // Group n, or none when it did not take part.
  std::optional<std::string> group_opt(int n) const;
  bool matched(int n) const;
  int group_count() const { return static_cast<int>(groups_.size()) - 1; }
  // Code-point offsets of group n in the searched text; -1 when it did not take part.
  int start(int n = 0) const;
  int end(int n = 0) const;

 private:
  friend class Regex;
  std::vector<std::optional<std::string>> groups_;
  std::vector<std::pair<int, int>> spans_;
  std::shared_ptr<const std::map<std::string, int>> names_;
};

class Regex {
 public:
  // Throws std::invalid_argument for a pattern that does not compile.
  explicit Regex(std::string_view pattern, int flags = RE_NONE);
  ~Regex();
  Regex(const Regex&);
  Regex& operator=(const Regex&);

  // First match at or after code point `pos`.
  std::optional<Match> search(std::string_view text, int pos = 0) const;
  // Match anchored at the start of the text.
  std::optional<Match> match(std::string_view text) const;
  // Match of the whole text.
  std::optional<Match> fullmatch(std::string_view text) const;
  bool contains(std::string_view text) const { return search(text).has_value(); }
  std::vector<Match> finditer(std::string_view text) const;
  // Group 1 of every match when the pattern has groups, else the whole match.
  std::vector<std::string> findall(std::string_view text) const;
  // Replaces up to `count` matches (0: all) by the template.
  std::string sub(std::string_view repl, std::string_view text, int count = 0) const;
  std::string sub(const std::function<std::string(const Match&)>& repl, std::string_view text, int count = 0) const;
  std::vector<std::string> split(std::string_view text, int maxsplit = 0) const;
  const std::string& pattern() const { return pattern_; }

 private:
  struct Impl;
  std::string pattern_;
  std::shared_ptr<const Impl> impl_;
};

// ---- case, normalisation, white space ------------------------------------
std::string to_upper(std::string_view s);
std::string to_lower(std::string_view s);
std::string nfkc(std::string_view s);
bool is_space(char32_t c);
// Python's str.isprintable for one character: no control, format, surrogate,
// private or unassigned character and no separator but the plain space.
bool is_printable(char32_t c);
std::string strip(std::string_view s);
std::string lstrip(std::string_view s);
std::string rstrip(std::string_view s);
// Splits on runs of Unicode white space, dropping empty pieces.
std::vector<std::string> split_ws(std::string_view s);
// Splits on every occurrence of `sep` (not empty), keeping empty pieces.
std::vector<std::string> split(std::string_view s, std::string_view sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);
inline bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }
// True when the text contains one of the words (any container of string-likes).
template <typename Words>
bool contains_any(std::string_view s, const Words& words) {
  for (std::string_view w : words)
    if (contains(s, w)) return true;
  return false;
}
inline bool contains_any(std::string_view s, std::initializer_list<std::string_view> words) {
  return contains_any<std::initializer_list<std::string_view>>(s, words);
}
// The text with every white-space character removed (OCR splits words at random).
std::string remove_spaces(std::string_view s);

// ---- code points ---------------------------------------------------------
std::u32string to_u32(std::string_view s);
std::string from_u32(std::u32string_view s);
std::string from_code_point(char32_t c);
// Number of code points.
int cp_len(std::string_view s);
// Python's s[start:stop] over code points, negative indices counting from the end.
std::string cp_slice(std::string_view s, int start, std::optional<int> stop = std::nullopt);
// Every Unicode decimal digit replaced by its ASCII digit (full-width "１２" gives "12").
std::string ascii_digits(std::string_view s);

// UTF-16 for the Win32 boundary (wchar_t is 16 bits there). Ill-formed
// input becomes U+FFFD either way.
std::u16string to_u16(std::string_view utf8);
std::string from_u16(std::u16string_view utf16);
// The platform's wide text: UTF-16 where wchar_t has 16 bits (Windows), code
// points elsewhere.
std::wstring to_wide(std::string_view utf8);

// ---- Python's text forms -------------------------------------------------
// A text as a quoted literal, the way Python's repr writes it: single
// quotes unless only double ones avoid an escape, backslash escapes for the
// quote, the backslash, tab, newline and return, and \x, \u or \U for any
// other character that is not printable.
std::string python_repr(std::string_view text);
// A real number the way Python writes it: the shortest digits that
// read back as the same double, a point kept on a whole value ("60.0"), an
// exponent below 1e-4 and from 1e16 on ("1e-05", "1e+16"); "inf", "-inf",
// "nan".
std::string python_float_text(double v);

// ---- decoding ------------------------------------------------------------
// Bytes read as UTF-8, every ill-formed sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);
// GBK (code page 936) bytes as UTF-8, undecodable bytes replaced by U+FFFD.
std::string gbk_to_utf8(std::string_view bytes);

// ---- numbers -------------------------------------------------------------
// Every number read from text goes through these two readings. Both take
// blanks and Unicode spaces around the number, one sign, Unicode decimal
// digits by their value and single underscores between digits ("1_000" is
// 1000; "1__0", "_1" and "1_" are no number).
//
// A real number: digits with an optional point and fraction and an optional
// exponent in either case ("1_0.5_0e1_0"), or "inf", "infinity" or "nan" in
// any case. Any number of digits reads as the number they spell, so past a
// double's range it is an infinity and below its smallest a zero, each of
// its sign; none for anything else.
std::optional<double> parse_float(std::string_view text);
// A whole number (no point, no exponent) of any length, as the decimal text
// of its value: no blanks, no plus sign, no leading zeros ("+0_07" gives
// "7", "-0" gives "0"); none when the text is no whole number.
std::optional<std::string> whole_number_digits(std::string_view text);
// The same whole number as an integer; none also when it does not fit.
std::optional<long long> parse_int(std::string_view text);
// True for a text of decimal digits only, of any script, at least one.
bool is_decimal(std::string_view text);
// Nearest integer with halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double round_half_even(double v);
long long round_half_even_int(double v);
// The value with exactly `decimals` digits after the point, correctly rounded
// from the exact binary value (a true tie to even: 1.25 gives "1.2"; 7.05,
// held as 7.04999..., gives "7.0"). Never uses the locale.
std::string format_fixed(double v, int decimals);

}  // namespace common
