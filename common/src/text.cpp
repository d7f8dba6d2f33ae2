#include "common/text.h"

#include <charconv>

#include <fmt/format.h>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/trace.h"

namespace common {

namespace {

icu::UnicodeString u16(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string u8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Python's \s, as is_space: ICU's White_Space plus the separators U+001C..U+001F.
constexpr std::string_view PY_SPACE = "\\s\\x{1c}-\\x{1f}";

// Rewrites the Python-only parts of a pattern into what ICU reads. Named
// groups become plain groups (ICU names allow no underscore), their numbers
// kept in `names`.
std::string translate_pattern(std::string_view pat, std::map<std::string, int>& names) {
  std::string out;
  out.reserve(pat.size() + 8);
  int groups = 0;
  bool in_class = false;
  size_t class_start = 0;
  for (size_t i = 0; i < pat.size(); ++i) {
    char c = pat[i];
    if (c == '\\' && i + 1 < pat.size()) {
      char n = pat[i + 1];
      ++i;
      if (n == 's' || n == 'S') {
        // ICU reads a set nested in a class as a union with it.
        bool wrap = n == 'S' || !in_class;
        if (wrap) out += n == 'S' ? "[^" : "[";
        out += PY_SPACE;
        if (wrap) out += ']';
      } else if (n == 'v') {
        out += "\\x{0b}";  // ICU reads \v as every vertical space
      } else {
        out += '\\';
        out += (!in_class && n == 'Z') ? 'z' : n;
      }
      continue;
    }
    if (in_class) {
      if (c == ']' && i > class_start) in_class = false;
      out += c;
      continue;
    }
    if (c == '[') {
      in_class = true;
      out += c;
      class_start = i + 1;
      if (class_start < pat.size() && pat[class_start] == '^') ++class_start;
      continue;
    }
    if (c == '(') {
      std::string_view rest = pat.substr(i + 1);
      auto read_name = [&](size_t from, char close) -> std::optional<std::pair<std::string, size_t>> {
        size_t j = from;
        while (j < rest.size() && is_name_char(rest[j])) ++j;
        if (j == from || j >= rest.size() || rest[j] != close) return std::nullopt;
        return std::make_pair(std::string(rest.substr(from, j - from)), j + 1);
      };
      if (rest.starts_with("?P<") || (rest.starts_with("?<") && rest.size() > 2 && rest[2] != '=' && rest[2] != '!')) {
        size_t from = rest.starts_with("?P<") ? 3 : 2;
        auto nm = read_name(from, '>');
        if (!nm) throw std::invalid_argument("bad group name in pattern: " + std::string(pat));
        names[nm->first] = ++groups;
        out += '(';
        i += nm->second;
        continue;
      }
      if (rest.starts_with("?P=")) {
        auto nm = read_name(3, ')');
        if (!nm || !names.count(nm->first))
          throw std::invalid_argument("unknown group reference in pattern: " + std::string(pat));
        out += "(?:\\" + std::to_string(names[nm->first]) + ")";
        i += nm->second;
        continue;
      }
      if (!rest.starts_with("?")) ++groups;
    }
    out += c;
  }
  return out;
}

}  // namespace

// A search that takes far more steps than its text is long is a pattern
// backtracking on hostile text (a window title any app sets, a tool's output
// gone wrong, a misread OCR line): it ends as no match instead of hanging the
// caller. ICU counts the limit in ticks of 10,000 steps: 100,000 steps for
// any text (hundreds a character on an OCR line) and about 15 more for each
// code unit of a long one, where a linear search needs a few.
int32_t time_limit_ticks(int32_t length) { return 10 + length / 640; }

struct Regex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
  std::shared_ptr<const std::map<std::string, int>> names;
  std::string source;

  std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& text) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(text, status));
    if (U_FAILURE(status)) throw std::runtime_error("regex matcher: " + std::string(u_errorName(status)));
    m->setTimeLimit(time_limit_ticks(text.length()), status);
    return m;
  }

  // find() that reports a search cut off by the time limit once in the trace.
  bool find(icu::RegexMatcher& m, const icu::UnicodeString& text) const {
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m.find(status);
    if (status == U_REGEX_TIME_OUT) {
      VEXO_TRACE("regex gave up on a long text",
                 "pattern " + source + ", " + std::to_string(text.length()) + " code units");
    }
    return found && U_SUCCESS(status);
  }

  // Code-point offsets are counted from `base` (a unit index at or before the
  // match, with `base_cp` code points before it), so a scan over many matches
  // stays linear in the text.
  Match make_match(const icu::RegexMatcher& m, const icu::UnicodeString& text, int32_t base = 0,
                   int32_t base_cp = 0) const {
    Match out;
    out.names_ = names;
    int32_t n = m.groupCount();
    for (int32_t g = 0; g <= n; ++g) {
      UErrorCode status = U_ZERO_ERROR;
      int32_t s = m.start(g, status);
      int32_t e = m.end(g, status);
      if (U_FAILURE(status) || s < 0) {
        out.groups_.push_back(std::nullopt);
        out.spans_.push_back({-1, -1});
        continue;
      }
      icu::UnicodeString piece;
      text.extractBetween(s, e, piece);
      out.groups_.push_back(u8(piece));
      auto cp_at = [&](int32_t unit) {
        return unit >= base ? base_cp + text.countChar32(base, unit - base) : text.countChar32(0, unit);
      };
      out.spans_.push_back({cp_at(s), cp_at(e)});
    }
    return out;
  }

  // Walks the matches of a scan in order, keeping the code-point count of the
  // last match's start so that offsets cost only the distance since then.
  struct Walk {
    const Impl& impl;
    icu::RegexMatcher& m;
    const icu::UnicodeString& text;
    int32_t unit = 0;
    int32_t cp = 0;

    bool next() { return impl.find(m, text); }
    Match current() {
      UErrorCode status = U_ZERO_ERROR;
      const int32_t s = m.start(status);
      if (U_SUCCESS(status) && s >= unit) {
        cp += text.countChar32(unit, s - unit);
        unit = s;
      }
      return impl.make_match(m, text, unit, cp);
    }
  };
};

std::string Match::group(int n) const { return group_opt(n).value_or(std::string()); }

std::string Match::group(std::string_view name) const {
  if (!names_) return {};
  auto it = names_->find(std::string(name));
  return it == names_->end() ? std::string() : group(it->second);
}

std::optional<std::string> Match::group_opt(int n) const {
  if (n < 0 || n >= static_cast<int>(groups_.size())) return std::nullopt;
  return groups_[n];
}

bool Match::matched(int n) const { return group_opt(n).has_value(); }
int Match::start(int n) const { return n >= 0 && n < static_cast<int>(spans_.size()) ? spans_[n].first : -1; }
int Match::end(int n) const { return n >= 0 && n < static_cast<int>(spans_.size()) ? spans_[n].second : -1; }

Regex::Regex(std::string_view pattern, int flags) : pattern_(pattern) {
  auto impl = std::make_shared<Impl>();
  auto names = std::make_shared<std::map<std::string, int>>();
  std::string translated = translate_pattern(pattern, *names);
  // Python ends a line only at \n; ICU also at \r, \v, \f, NEL, LS and PS.
  uint32_t icu_flags = UREGEX_UNIX_LINES;
  if (flags & RE_IGNORECASE) icu_flags |= UREGEX_CASE_INSENSITIVE;
  if (flags & RE_DOTALL) icu_flags |= UREGEX_DOTALL;
  if (flags & RE_MULTILINE) icu_flags |= UREGEX_MULTILINE;
  UErrorCode status = U_ZERO_ERROR;
  UParseError perr;
  impl->pattern.reset(icu::RegexPattern::compile(u16(translated), icu_flags, perr, status));
  if (U_FAILURE(status))
    throw std::invalid_argument("bad pattern " + std::string(pattern) + ": " + u_errorName(status));
  impl->names = std::move(names);
  impl->source = std::string(pattern);
  impl_ = std::move(impl);
}

Regex::~Regex() = default;
Regex::Regex(const Regex&) = default;
Regex& Regex::operator=(const Regex&) = default;

std::optional<Match> Regex::search(std::string_view text, int pos) const {
  icu::UnicodeString u = u16(text);
  int32_t len = u.countChar32();
  if (pos < 0) pos = 0;
  if (pos > len) return std::nullopt;
  auto m = impl_->matcher(u);
  UErrorCode status = U_ZERO_ERROR;
  if (!m->find(u.moveIndex32(0, pos), status) || U_FAILURE(status)) {
    if (status == U_REGEX_TIME_OUT)
      VEXO_TRACE("regex gave up on a long text",
                 "pattern " + pattern_ + ", " + std::to_string(u.length()) + " code units");
    return std::nullopt;
  }
  return impl_->make_match(*m, u);
}

std::optional<Match> Regex::match(std::string_view text) const {
  icu::UnicodeString u = u16(text);
  auto m = impl_->matcher(u);
  UErrorCode status = U_ZERO_ERROR;
  if (!m->lookingAt(status) || U_FAILURE(status)) return std::nullopt;
  return impl_->make_match(*m, u);
}

std::optional<Match> Regex::fullmatch(std::string_view text) const {
  icu::UnicodeString u = u16(text);
  auto m = impl_->matcher(u);
  UErrorCode status = U_ZERO_ERROR;
  if (!m->matches(status) || U_FAILURE(status)) return std::nullopt;
  return impl_->make_match(*m, u);
}

std::vector<Match> Regex::finditer(std::string_view text) const {
  icu::UnicodeString u = u16(text);
  auto m = impl_->matcher(u);
  std::vector<Match> out;
  Impl::Walk walk{*impl_, *m, u};
  while (walk.next()) out.push_back(walk.current());
  return out;
}

std::vector<std::string> Regex::findall(std::string_view text) const {
  std::vector<std::string> out;
  for (const Match& m : finditer(text)) out.push_back(m.group(m.group_count() >= 1 ? 1 : 0));
  return out;
}

std::string Regex::sub(const std::function<std::string(const Match&)>& repl, std::string_view text, int count) const {
  icu::UnicodeString u = u16(text);
  auto m = impl_->matcher(u);
  icu::UnicodeString out;
  int32_t last = 0;
  int done = 0;
  Impl::Walk walk{*impl_, *m, u};
  while ((count <= 0 || done < count) && walk.next()) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t s = m->start(status);
    int32_t e = m->end(status);
    out.append(u, last, s - last);
    out.append(u16(repl(walk.current())));
    last = e;
    ++done;
  }
  out.append(u, last, u.length() - last);
  return u8(out);
}

std::string Regex::sub(std::string_view repl, std::string_view text, int count) const {
  std::string tmpl(repl);
  return sub(
      [&tmpl](const Match& m) {
        std::string r;
        for (size_t i = 0; i < tmpl.size(); ++i) {
          char c = tmpl[i];
          if (c != '\\' || i + 1 >= tmpl.size()) {
            r += c;
            continue;
          }
          char n = tmpl[++i];
          if (std::isdigit(static_cast<unsigned char>(n))) {
            int g = n - '0';
            if (i + 1 < tmpl.size() && std::isdigit(static_cast<unsigned char>(tmpl[i + 1])) &&
                g * 10 + (tmpl[i + 1] - '0') <= m.group_count()) {
              g = g * 10 + (tmpl[++i] - '0');
            }
            r += m.group(g);
          } else if (n == 'g' && i + 1 < tmpl.size() && tmpl[i + 1] == '<') {
            size_t close = tmpl.find('>', i + 2);
            if (close == std::string::npos) throw std::invalid_argument("bad replacement template: " + tmpl);
            std::string name = tmpl.substr(i + 2, close - i - 2);
            bool numeric = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
            r += numeric ? m.group(std::stoi(name)) : m.group(std::string_view(name));
            i = close;
          } else if (n == 'n') {
            r += '\n';
          } else if (n == 't') {
            r += '\t';
          } else if (n == '\\') {
            r += '\\';
          } else {
            r += '\\';
            r += n;
          }
        }
        return r;
      },
      text, count);
}

std::vector<std::string> Regex::split(std::string_view text, int maxsplit) const {
  icu::UnicodeString u = u16(text);
  auto m = impl_->matcher(u);
  std::vector<std::string> out;
  int32_t last = 0;
  int done = 0;
  Impl::Walk walk{*impl_, *m, u};
  while ((maxsplit <= 0 || done < maxsplit) && walk.next()) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t s = m->start(status);
    int32_t e = m->end(status);
    icu::UnicodeString piece;
    u.extractBetween(last, s, piece);
    out.push_back(u8(piece));
    Match mt = walk.current();
    for (int g = 1; g <= mt.group_count(); ++g) out.push_back(mt.group(g));
    last = e;
    ++done;
  }
  icu::UnicodeString tail;
  u.extractBetween(last, u.length(), tail);
  out.push_back(u8(tail));
  return out;
}

std::string to_upper(std::string_view s) { return u8(u16(s).toUpper(icu::Locale::getRoot())); }
std::string to_lower(std::string_view s) { return u8(u16(s).toLower(icu::Locale::getRoot())); }

std::string nfkc(std::string_view s) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* norm = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) return std::string(s);
  icu::UnicodeString out = norm->normalize(u16(s), status);
  if (U_FAILURE(status)) return std::string(s);
  return u8(out);
}

bool is_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) || (c >= 0x1c && c <= 0x1f); }

bool is_printable(char32_t c) {
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

namespace {
// Byte offsets of the first and one-past-last non-space code points.
std::pair<size_t, size_t> trim_bounds(std::string_view s) {
  size_t first = s.size(), last = 0;
  int32_t i = 0;
  const int32_t n = static_cast<int32_t>(s.size());
  while (i < n) {
    int32_t at = i;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    if (c < 0 || !is_space(static_cast<char32_t>(c))) {
      if (first == s.size()) first = static_cast<size_t>(at);
      last = static_cast<size_t>(i);
    }
  }
  if (first == s.size()) return {s.size(), s.size()};
  return {first, last};
}
}  // namespace

std::string strip(std::string_view s) {
  auto [a, b] = trim_bounds(s);
  return std::string(s.substr(a, b - a));
}

std::string lstrip(std::string_view s) { return std::string(s.substr(trim_bounds(s).first)); }

std::string rstrip(std::string_view s) {
  auto [a, b] = trim_bounds(s);
  return a == s.size() ? std::string() : std::string(s.substr(0, b));
}

std::vector<std::string> split_ws(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  int32_t i = 0;
  const int32_t n = static_cast<int32_t>(s.size());
  while (i < n) {
    int32_t at = i;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    if (c >= 0 && is_space(static_cast<char32_t>(c))) {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.append(s.substr(at, i - at));
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

std::vector<std::string> split(std::string_view s, std::string_view sep) {
  if (sep.empty()) throw std::invalid_argument("empty separator");
  std::vector<std::string> out;
  size_t pos = 0;
  while (true) {
    size_t hit = s.find(sep, pos);
    if (hit == std::string_view::npos) break;
    out.emplace_back(s.substr(pos, hit - pos));
    pos = hit + sep.size();
  }
  out.emplace_back(s.substr(pos));
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

int cp_len(std::string_view s) { return static_cast<int>(to_u32(s).size()); }

std::string cp_slice(std::string_view s, int start, std::optional<int> stop) {
  std::u32string cps = to_u32(s);
  const int n = static_cast<int>(cps.size());
  auto norm = [n](int i) { return i < 0 ? std::max(0, n + i) : std::min(i, n); };
  int a = norm(start);
  int b = stop ? norm(*stop) : n;
  if (b <= a) return {};
  return from_u32(std::u32string_view(cps).substr(static_cast<size_t>(a), static_cast<size_t>(b - a)));
}

std::string ascii_digits(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  int32_t i = 0;
  const int32_t n = static_cast<int32_t>(s.size());
  while (i < n) {
    int32_t at = i;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    if (c > 0x7f && u_charType(c) == U_DECIMAL_DIGIT_NUMBER) {
      out += static_cast<char>('0' + u_charDigitValue(c));
    } else {
      out.append(s.substr(at, i - at));
    }
  }
  return out;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  return u8(icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))));
}

std::string gbk_to_utf8(std::string_view bytes) {
  icu::UnicodeString u(bytes.data(), static_cast<int32_t>(bytes.size()), "GBK");
  return u8(u);
}

// Copies the bytes it keeps: OCR rows of a megabyte go through here many
// times a pass.
std::string remove_spaces(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  int32_t i = 0;
  const int32_t n = static_cast<int32_t>(s.size());
  while (i < n) {
    const int32_t at = i;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    if (c < 0)
      out += "\xEF\xBF\xBD";
    else if (!is_space(static_cast<char32_t>(c)))
      out.append(s.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(i - at)));
  }
  return out;
}

namespace {

bool ascii_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The text a number is read from: a Unicode digit as its ASCII digit, a space
// beyond ASCII as a blank, the blanks at both ends cut off and every
// underscore between two digits dropped. None for any other character beyond
// ASCII, a broken byte, or an underscore that is not between two digits.
std::optional<std::string> number_text(std::string_view s) {
  std::string ascii;
  ascii.reserve(s.size());
  int32_t i = 0;
  const int32_t n = static_cast<int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    if (c < 0) return std::nullopt;
    if (c < 0x80)
      ascii += static_cast<char>(c);
    else if (is_space(static_cast<char32_t>(c)))
      ascii += ' ';
    else if (u_charType(c) == U_DECIMAL_DIGIT_NUMBER)
      ascii += static_cast<char>('0' + u_charDigitValue(c));
    else
      return std::nullopt;
  }
  std::size_t from = 0, to = ascii.size();
  while (from < to && ascii_blank(ascii[from])) ++from;
  while (to > from && ascii_blank(ascii[to - 1])) --to;
  std::string out;
  out.reserve(to - from);
  for (std::size_t k = from; k < to; ++k) {
    if (ascii[k] != '_') {
      out += ascii[k];
      continue;
    }
    if (k == from || k + 1 == to || !ascii_digit(ascii[k - 1]) || !ascii_digit(ascii[k + 1])) return std::nullopt;
  }
  return out;
}

// One sign at the front, taken off; true when it was a minus.
bool take_sign(std::string_view& t) {
  if (t.empty() || (t[0] != '+' && t[0] != '-')) return false;
  const bool negative = t[0] == '-';
  t.remove_prefix(1);
  return negative;
}

bool same_letters(std::string_view t, std::string_view lower) {
  if (t.size() != lower.size()) return false;
  for (std::size_t k = 0; k < t.size(); ++k)
    if ((t[k] >= 'A' && t[k] <= 'Z' ? static_cast<char>(t[k] - 'A' + 'a') : t[k]) != lower[k]) return false;
  return true;
}

// Digits with an optional point and fraction (one digit at least), then an
// optional exponent with its own optional sign.
bool decimal_form(std::string_view t) {
  std::size_t i = 0, digits = 0;
  auto is_digit = [&](std::size_t at) { return at < t.size() && ascii_digit(t[at]); };
  while (is_digit(i)) ++i, ++digits;
  if (i < t.size() && t[i] == '.') ++i;
  while (is_digit(i)) ++i, ++digits;
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!is_digit(i)) return false;
    while (is_digit(i)) ++i;
  }
  return i == t.size();
}

// The value of a text in decimal form, correctly rounded; past a double's
// range infinity, below its smallest 0.
double decimal_value(std::string_view s) {
  double v = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc() && end == s.data() + s.size()) return v;
  // Out of range: the power of ten of the first non-zero digit says which way.
  const auto e = s.find_first_of("eE");
  const std::string_view mantissa = s.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = s.substr(e + 1);
    const bool negative = take_sign(digits);
    constexpr long long far = 1'000'000'000;
    for (char c : digits) exponent = std::min(far, exponent * 10 + (c - '0'));
    if (negative) exponent = -exponent;
  }
  const auto point = mantissa.find('.');
  const auto first = mantissa.find_first_not_of("0.");
  if (first == std::string_view::npos) return 0.0;
  const long long at_point =
      point == std::string_view::npos ? static_cast<long long>(mantissa.size()) : static_cast<long long>(point);
  const long long at_first = static_cast<long long>(first);
  const long long magnitude = at_first < at_point ? at_point - at_first - 1 : at_point - at_first;
  return magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

std::optional<double> parse_float(std::string_view text) {
  const std::optional<std::string> read = number_text(text);
  if (!read) return std::nullopt;
  std::string_view t = *read;
  const bool negative = take_sign(t);
  constexpr double inf = std::numeric_limits<double>::infinity();
  if (same_letters(t, "inf") || same_letters(t, "infinity")) return negative ? -inf : inf;
  if (same_letters(t, "nan")) return std::numeric_limits<double>::quiet_NaN();
  if (!decimal_form(t)) return std::nullopt;
  const double v = decimal_value(t);
  return negative ? -v : v;
}

std::optional<std::string> whole_number_digits(std::string_view text) {
  const std::optional<std::string> read = number_text(text);
  if (!read) return std::nullopt;
  std::string_view t = *read;
  const bool negative = take_sign(t);
  if (t.empty() || t.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  t.remove_prefix(std::min(t.find_first_not_of('0'), t.size() - 1));
  // Appended, not concatenated: g++ 12 warns (-Wrestrict) on a literal + string inlined here.
  std::string digits = negative && t != "0" ? "-" : "";
  digits += t;
  return digits;
}

bool is_decimal(std::string_view text) {
  int32_t i = 0;
  const int32_t n = static_cast<int32_t>(text.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, n, c);
    if (c < 0 || u_charType(c) != U_DECIMAL_DIGIT_NUMBER) return false;
  }
  return n > 0;
}

std::optional<long long> parse_int(std::string_view text) {
  const std::optional<std::string> digits = whole_number_digits(text);
  if (!digits) return std::nullopt;
  long long v = 0;
  const auto [end, ec] = std::from_chars(digits->data(), digits->data() + digits->size(), v);
  if (ec != std::errc()) return std::nullopt;
  return v;
}

double round_half_even(double v) { return std::nearbyint(v); }
long long round_half_even_int(double v) { return std::llrint(v); }

std::string python_repr(std::string_view text) {
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  const char quote = has_single && !has_double ? '"' : '\'';
  std::string out(1, quote);
  for (char32_t c : to_u32(text)) {
    if (c == U'\\') {
      out += "\\\\";
    } else if (c == static_cast<char32_t>(quote)) {
      out += '\\';
      out += quote;
    } else if (c == U'\t') {
      out += "\\t";
    } else if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\r') {
      out += "\\r";
    } else if (!is_printable(c)) {
      if (c < 0x100)
        out += fmt::format("\\x{:02x}", static_cast<unsigned>(c));
      else if (c < 0x10000)
        out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
      else
        out += fmt::format("\\U{:08x}", static_cast<unsigned>(c));
    } else {
      out += from_code_point(c);
    }
  }
  out += quote;
  return out;
}

std::string python_float_text(double v) {
  if (std::isnan(v)) return "nan";
  // fmt's shortest form already switches to an exponent where Python does;
  // only the point of a whole value is Python's own.
  std::string out = fmt::format("{}", v);
  if (out.find_first_of(".ein") == std::string::npos) out += ".0";
  return out;
}

std::string format_fixed(double v, int decimals) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return std::to_string(v);
  return std::string(buf, end);
}

}  // namespace common
