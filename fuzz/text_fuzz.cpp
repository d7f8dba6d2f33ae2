// The text helpers that game text and tool output pass through: decoding,
// normalisation, number parsing and the project's fixed patterns.

#include <algorithm>
#include <cmath>
#include <string>

#include "common/text.h"
#include "common/whole_numbers.h"
#include "fuzz_check.h"

namespace {

bool valid_utf8(const std::string& s) { return common::decode_utf8_lossy(s) == s; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, text] = fuzz::selector(data, size);
  const std::string bytes(text);

  const std::string utf8 = common::decode_utf8_lossy(bytes);
  FUZZ_CHECK(valid_utf8(utf8));
  const std::string gbk = common::gbk_to_utf8(bytes);
  FUZZ_CHECK(valid_utf8(gbk));

  switch (which % 5) {
    case 0: {
      const std::string n = common::nfkc(utf8);
      FUZZ_CHECK(valid_utf8(n));
      FUZZ_CHECK(common::nfkc(n) == n);  // normal form is stable
      break;
    }
    case 1: {
      FUZZ_CHECK(common::from_u32(common::to_u32(utf8)) == utf8);
      const int n = common::cp_len(utf8);
      FUZZ_CHECK(common::cp_slice(utf8, 0, n) == utf8);
      FUZZ_CHECK(common::cp_len(common::ascii_digits(utf8)) == n);
      break;
    }
    case 2: {
      const std::optional<std::string> digits = common::whole_number_digits(utf8);
      const std::optional<long long> n = common::parse_int(utf8);
      const std::optional<long long> held = common::parse_int_saturated(utf8);
      const std::optional<double> real = common::parse_float(utf8);
      FUZZ_CHECK(held.has_value() == digits.has_value());
      if (n) FUZZ_CHECK(held == n && *digits == std::to_string(*n));
      if (digits) {
        // Every whole number is a real number too, the same one.
        FUZZ_CHECK(digits->find_first_not_of("-0123456789") == std::string::npos);
        FUZZ_CHECK(real && *real == *common::parse_float(*digits));
      }
      if (real && utf8.find('_') != std::string::npos) {
        // Underscores only ever stand between digits, and take nothing away.
        FUZZ_CHECK(utf8.find("__") == std::string::npos);
        std::string bare = utf8;
        std::erase(bare, '_');
        const std::optional<double> same = common::parse_float(bare);
        FUZZ_CHECK(same && (std::isnan(*real) ? std::isnan(*same) : *same == *real));
      }
      break;
    }
    case 3: {
      const std::string s = common::strip(utf8);
      FUZZ_CHECK(common::strip(s) == s);
      for (const auto& part : common::split_ws(utf8)) FUZZ_CHECK(!part.empty());
      FUZZ_CHECK(valid_utf8(common::remove_spaces(utf8)));
      FUZZ_CHECK(valid_utf8(common::to_upper(utf8)) && valid_utf8(common::to_lower(utf8)));
      break;
    }
    default: {
      // Patterns the page and queue readers run over OCR text and tool lines.
      static const common::Regex patterns[] = {
          common::Regex(R"((?:(\d+)天)?(\d{1,3})[:：](\d{2})(?:[:：](\d{2}))?)"),
          common::Regex(R"((?<=[\d:])U|U(?=[\d:]))"),
          common::Regex(R"(\s*(\d+)\s*[/／]\s*(\d+)\s*)"),
          common::Regex(R"((?<=\d)[,，.．。](?=\d{3}(?!\d)))"),
          common::Regex(R"((?<!\d)(\d+)\s*[/／]\s*(\d+))"),
          common::Regex(R"(账\s*号\s*[:：]?\s*(\d{5,}))"),
          common::Regex(R"((\d+(?:\.\d+)?)\s*([万亿]))"),
          common::Regex(R"(\d+[:：]\d+|\d[\d,，\s]*[/／]\s*\d)"),
          common::Regex(R"(\d{1,3}(?:[,，.]\d{3})+|\d{5,})"),
          common::Regex(R"(\D{0,2}\d+(?:\.\d+)?[万亿])"),
          common::Regex(R"(\s*\d.*$)"),
      };
      for (const auto& re : patterns) {
        for (const auto& m : re.finditer(utf8)) {
          FUZZ_CHECK(m.start() >= 0 && m.start() <= m.end());
          FUZZ_CHECK(valid_utf8(m.group()));
        }
        re.split(utf8);
      }
      break;
    }
  }
  return 0;
}
