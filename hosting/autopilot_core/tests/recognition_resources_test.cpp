#include <gtest/gtest.h>

#include "autopilot/recognition.h"

namespace autopilot {
namespace {

using common::OcrLine;
using common::OcrLines;
using std::nullopt;

ResourceRecord rec(const char* name, std::optional<std::string> have, std::optional<std::string> safe,
                   std::optional<std::string> produce) {
  return {name, std::move(have), std::move(safe), std::move(produce)};
}

std::vector<ResourceRecord> none_read() {
  return {rec("肉", nullopt, nullopt, nullopt), rec("木", nullopt, nullopt, nullopt),
          rec("煤", nullopt, nullopt, nullopt), rec("铁", nullopt, nullopt, nullopt)};
}

TEST(ParseResources, ReadsAmountsBySightAndRateByColumn) {
  OcrLines page = {{"资源产量", 0.4, 0.25},       {"12345", 0.70, 0.397}, {"6789", 0.70, 0.424},
                   {" +1.2K/小时 ", 0.436, 0.41}, {"2.5M", 0.70, 0.487},  {"1M", 0.70, 0.514},
                   {"+800/小时", 0.436, 0.5},     {"300", 0.70, 0.577},   {"12/时", 0.436, 0.68}};
  std::vector<ResourceRecord> want = {rec("肉", "12345", "6789", "+1.2K/小时"), rec("木", "2.5M", "1M", "+800/小时"),
                                      rec("煤", "300", nullopt, nullopt), rec("铁", nullopt, nullopt, "12/时")};
  EXPECT_EQ(parse_resources(page), want);

  // Amounts are ordered by height, not by the order OCR gave them.
  OcrLines swapped = {{"6789", 0.70, 0.424}, {"12345", 0.70, 0.397}};
  EXPECT_EQ(parse_resources(swapped)[0], rec("肉", "12345", "6789", nullopt));

  // Of three amounts the two highest on screen count.
  OcrLines three = {{"9", 0.7, 0.45}, {"7", 0.7, 0.38}, {"8", 0.7, 0.40}};
  EXPECT_EQ(parse_resources(three)[0], rec("肉", "7", "8", nullopt));
}

TEST(ParseResources, OtherPagesGiveFourEmptyRecords) {
  EXPECT_EQ(parse_resources({}), none_read());
  EXPECT_EQ(parse_resources({{"城镇", 0.9, 0.95}, {"英雄", 0.3, 0.95}}), none_read());
}

struct AmountCase {
  const char* name;
  OcrLine line;
  std::optional<std::string> have;
};

TEST(ParseResources, AmountColumnAndAmountTest) {
  const AmountCase cases[] = {
      {"x exactly 0.63", {"12345", 0.63, 0.41}, nullopt},
      {"x just right of 0.63", {"12345", 0.631, 0.41}, "12345"},
      {"header word with number", {"资源产量100", 0.7, 0.41}, nullopt},
      {"allocation word", {"分配 3", 0.7, 0.41}, nullopt},
      {"eleven characters", {"12345678901", 0.7, 0.41}, nullopt},
      {"ten characters", {"1234567890", 0.7, 0.41}, "1234567890"},
      {"spaces around", {" 1,234 ", 0.7, 0.41}, "1,234"},
      {"full-width digits", {"１２３４", 0.7, 0.41}, "１２３４"},
      {"no digit", {"很多", 0.7, 0.41}, nullopt},
      {"band edge below", {"5", 0.7, 0.465}, nullopt},
  };
  for (const AmountCase& c : cases) EXPECT_EQ(parse_resources(OcrLines{c.line})[0].have, c.have) << c.name;
}

TEST(ParseResources, OverlappingBandsServeBothRows) {
  std::vector<ResourceRecord> got = parse_resources({{"42", 0.7, 0.455}});
  EXPECT_EQ(got[0].have, "42");
  EXPECT_EQ(got[1].have, "42");
  EXPECT_EQ(got[2].have, nullopt);
}

TEST(ParseResources, ProductionNeedsSlashInsideTheColumn) {
  auto produce = [](OcrLine l) { return parse_resources(OcrLines{l})[0].produce; };
  EXPECT_EQ(produce({"+5/时", 0.34, 0.41}), nullopt);
  EXPECT_EQ(produce({"+5/时", 0.56, 0.41}), nullopt);
  EXPECT_EQ(produce({"+5/时", 0.341, 0.41}), "+5/时");
  EXPECT_EQ(produce({"+500", 0.436, 0.41}), nullopt);
  // The first slash text of the band in row order, amounts test not applied.
  EXPECT_EQ(parse_resources({{"资源产量/", 0.4, 0.42}, {"+5/时", 0.436, 0.41}})[0].produce, "资源产量/");
}

TEST(ResourceJson, KeepsKeyOrderAndNulls) {
  EXPECT_EQ(resource_json(rec("肉", "1", nullopt, "+5/时")).dump(),
            R"({"name":"肉","have":"1","safe":null,"produce":"+5/时"})");
}

TEST(CleanLabel, DropsDebrisAndKeepsWholeTitles) {
  const std::pair<const char*, const char*> cases[] = {
      {" 助 | 英雄招募", "英雄招募"},
      {"尚尚科技研究", "科技研究"},
      {"xx我的奖励", "我的奖励"},
      {"建筑队列", "建筑队列"},
      {"英雄招募中", "英雄招募中"},
      {"助力活动", "力活动"},
      {"\u3000尚|联盟捐献 ", "联盟捐献"},
      {"", ""},
      {"尚 |", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(_clean_label(in), out) << in;
}

}  // namespace
}  // namespace autopilot
