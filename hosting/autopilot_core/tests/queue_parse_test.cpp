#include "autopilot/queue_parse.h"

#include <gtest/gtest.h>

#include "decimal_comma.h"
#include "queue_test_print.h"

namespace {

using autopilot::PageTag;
using autopilot::QueueItem;
using autopilot::QueueItems;
using autopilot::test::item;
using common::OcrLines;

struct ParseCase {
  const char* what;
  OcrLines lines;
  QueueItems want;
};

TEST(ParseQueueTest, Table) {
  const std::vector<ParseCase> cases = {
      {"nothing", {}, {}},
      {"march heading alone", {{"行军队列 2/5", 0.09, 0.3}}, {}},
      {"labels after the march heading",
       {{"行军队列 2/5", 0.09, 0.3}, {"采集中", 0.3, 0.34}},
       {item("行军队列", "采集中", "")}},
      {"status just below its label",
       {{"采集中", 0.3, 0.34}, {"01:23:45", 0.3, 0.36}},
       {item("其他", "采集中", "01:23:45")}},
      {"two pieces measured from the label",
       {{"兵营", 0.3, 0.30}, {"可领取", 0.3, 0.32}, {"01:00:00", 0.3, 0.34}},
       {item("其他", "兵营", "可领取 01:00:00")}},
      {"second piece too far from the label though near the first",
       {{"兵营", 0.3, 0.30}, {"01:00", 0.3, 0.33}, {"02:00", 0.3, 0.346}},
       {item("其他", "兵营", "01:00")}},
      {"piece 0.05 below is dropped", {{"兵营", 0.3, 0.30}, {"01:00", 0.3, 0.35}}, {item("其他", "兵营", "")}},
      {"piece just inside 0.045", {{"兵营", 0.3, 0.30}, {"01:00", 0.3, 0.3449}}, {item("其他", "兵营", "01:00")}},
      {"piece just past 0.045", {{"兵营", 0.3, 0.30}, {"01:00", 0.3, 0.3451}}, {item("其他", "兵营", "")}},
      {"piece before any label is dropped", {{"01:00", 0.3, 0.30}, {"兵营", 0.3, 0.35}}, {item("其他", "兵营", "")}},
      {"piece after a heading is dropped",
       {{"兵营", 0.3, 0.30}, {"城镇", 0.15, 0.31}, {"01:00", 0.3, 0.32}},
       {item("其他", "兵营", "")}},
      {"label and split word in one row", {{"采集 可收集", 0.3, 0.3}}, {item("其他", "采集", "可收集")}},
      {"label and count in one row", {{"行军队列 2/5", 0.3, 0.3}}, {item("其他", "行军队列", "2/5")}},
      {"status word not a split word is not split",
       {{"宠物", 0.3, 0.30}, {"宠物寻宝 可寻宝", 0.3, 0.32}},
       {item("其他", "宠物", "宠物寻宝 可寻宝")}},
      {"status word not a split word alone is dropped", {{"宠物寻宝 可寻宝", 0.3, 0.3}}, {}},
      {"row starting with a status word is a status",
       {{"英雄", 0.3, 0.30}, {"可领取 3/5", 0.3, 0.31}},
       {item("其他", "英雄", "可领取 3/5")}},
      {"inner heading at x 0.15", {{"科研", 0.15, 0.3}, {"研究所", 0.3, 0.32}}, {item("科研", "研究所", "")}},
      {"row at x 0.23 dropped", {{"研究所", 0.23, 0.3}}, {}},
      {"Latin label dropped at clean-up", {{"Lv.3", 0.3, 0.3}}, {}},
      {"bounds inclusive", {{"甲", 0.48, 0.69}, {"乙", 0.3, 0.235}}, {item("其他", "乙", ""), item("其他", "甲", "")}},
      {"below the area", {{"甲", 0.3, 0.70}}, {}},
      {"hide-completed row", {{"完成 任务后隐藏", 0.3, 0.5}}, {}},
      {"status in the heading column changes nothing",
       {{"城镇", 0.09, 0.25}, {"3/5", 0.09, 0.28}, {"兵营", 0.3, 0.3}},
       {item("城镇", "兵营", "")}},
      {"heading loses its figure", {{"城镇队列 12", 0.09, 0.25}, {"兵营", 0.3, 0.3}}, {item("城镇队列", "兵营", "")}},
      {"known name snapped", {{"游历补结", 0.3, 0.3}}, {item("其他", "游历补给", "")}},
      {"label debris cleaned", {{"尚 | 英雄招募", 0.3, 0.3}}, {item("其他", "英雄招募", "")}},
      {"digit repair of Latin status",
       {{"兵营", 0.3, 0.3}, {"U1:2U:00", 0.3, 0.31}},
       {item("其他", "兵营", "01:20:00")}},
      {"sorted by height", {{"乙", 0.3, 0.4}, {"甲", 0.3, 0.3}}, {item("其他", "甲", ""), item("其他", "乙", "")}},
  };
  for (const auto& c : cases) EXPECT_EQ(autopilot::parse_queue(c.lines), c.want) << c.what;
  EXPECT_TRUE(autopilot::parse_queue(std::optional<OcrLines>()).empty());
}

TEST(QueueStatusTest, TimesCountsAndWords) {
  for (const char* yes : {"12:34", "3／5", "1, 234 / 5", "12：05", "已满", "前往解锁", "剩余次数"}) {
    EXPECT_TRUE(autopilot::detail::_queue_status(yes)) << yes;
  }
  for (const char* no : {"战力 1,234", "兵营", "", "12"}) EXPECT_FALSE(autopilot::detail::_queue_status(no)) << no;
}

TEST(MergeQueueItemsTest, OneRecordPerIdentityFirstPageKept) {
  QueueItems dest;
  auto added = autopilot::merge_queue_items(dest, {item("城镇", "兵营", "01:00"), item("其他", "医院", "")},
                                            PageTag::pair("town", 0), std::string("town"));
  EXPECT_EQ(added, (std::vector<std::string>{"兵营", "医院"}));
  ASSERT_EQ(dest.size(), 2u);
  EXPECT_EQ(dest[0]._page, PageTag::pair("town", 0));
  EXPECT_EQ(dest[0]._tab, "town");

  // A later empty status or "其他" group leaves the record; a real one updates it.
  added = autopilot::merge_queue_items(dest,
                                       {item("其他", "兵 营", ""), item("治疗", "医院", "可领取"),
                                        item("其他", "仓库", "空闲"), item("物资", "仓库", "已满")},
                                       PageTag::pair("daily", 2), std::string("daily"));
  EXPECT_EQ(added, (std::vector<std::string>{"仓库"}));
  ASSERT_EQ(dest.size(), 3u);
  EXPECT_EQ(dest[0].status, "01:00");
  EXPECT_EQ(dest[0].group, "城镇");
  EXPECT_EQ(dest[0]._tab, "town");
  EXPECT_EQ(dest[1].group, "治疗");
  EXPECT_EQ(dest[1].status, "可领取");
  EXPECT_EQ(dest[2].group, "物资");  // the copy added in this call took its second reading
  EXPECT_EQ(dest[2].status, "已满");
  EXPECT_EQ(dest[2]._page, PageTag::pair("daily", 2));

  // No page or tab given: the keys stay absent.
  QueueItems plain;
  autopilot::merge_queue_items(plain, {item("其他", "兵营", "")});
  EXPECT_FALSE(plain[0]._page.has_value());
  EXPECT_FALSE(plain[0]._tab.has_value());
}

TEST(MergeQueueItemsTest, DuplicatesAlreadyInTheListUpdateTheLaterOne) {
  QueueItems dest = {item("其他", "兵营", "a"), item("其他", "兵营", "b")};
  autopilot::merge_queue_items(dest, {item("其他", "兵营", "c")});
  EXPECT_EQ(dest[0].status, "a");
  EXPECT_EQ(dest[1].status, "c");
}

TEST(QueueIdentityTest, CoreWords) {
  EXPECT_EQ(autopilot::queue_identity(item("", "生命之树 Lv.3", "")), "生命之树");
  EXPECT_EQ(autopilot::queue_identity(item("", "联 盟捐献", "")), "联盟捐献");
  EXPECT_EQ(autopilot::queue_identity(item("", "兵 营", "")), "兵营");
}

TEST(QueueTitleTest, Table) {
  EXPECT_EQ(autopilot::queue_title(item("行军队列", "", "")), "行军队列");
  EXPECT_EQ(autopilot::queue_title(item("城镇", "兵营", "")), "城镇兵营");
  EXPECT_EQ(autopilot::queue_title(item("其他", "兵营", "")), "兵营");
  EXPECT_EQ(autopilot::queue_title(item("", "兵营", "")), "兵营");
  EXPECT_EQ(autopilot::queue_title(item("联盟", "联盟捐献", "")), "联盟捐献");
  EXPECT_EQ(autopilot::queue_title(item("探险挂机收益", "挂机收益", "")), "探险挂机收益");
  EXPECT_EQ(autopilot::queue_title(item(" 城镇 ", " 兵营 ", "")), "城镇兵营");
}

TEST(FormatQueuesTest, GroupsInListOrder) {
  EXPECT_EQ(autopilot::format_queues({}), "（没有读到条目）");
  EXPECT_EQ(autopilot::format_queues({item("A", "甲", "01:00"), item("B", "乙", ""), item("A", "丙", "空闲")}),
            "【A】\n   甲    01:00\n【B】\n   乙    —\n【A】\n   丙    空闲");
}

TEST(QueueItemJsonTest, RoundTripKeepsAbsentKeysAndPageForms) {
  QueueItem a = item("城镇", "兵营", "01:00");
  a._page = PageTag::pair("daily", 2);
  a._tab = "daily";
  a._observed_at = 1000.5;
  QueueItem b = item("其他", "医院", "");
  b._page = PageTag::number(3);
  b._deadline = 2000.0;

  const nlohmann::json ja = a;
  EXPECT_EQ(ja["_page"], nlohmann::json::array({"daily", 2}));
  EXPECT_FALSE(ja.contains("_deadline"));
  const nlohmann::json jb = b;
  EXPECT_EQ(jb["_page"], 3);
  EXPECT_EQ(ja.get<QueueItem>(), a);
  EXPECT_EQ(jb.get<QueueItem>(), b);
  EXPECT_FALSE(jb.get<QueueItem>()._page->is_pair());

  // Unknown keys survive; null reads as absent; a missing status is "".
  const auto stored = nlohmann::json::parse(R"({"name":"兵营","_deadline":null,"_observed_at":"1700.5","note":[1,2]})");
  const auto c = stored.get<QueueItem>();
  EXPECT_EQ(c.status, "");
  EXPECT_FALSE(c._deadline.has_value());
  EXPECT_EQ(c._observed_at, 1700.5);
  // A time as text is the number it spells, in either case, of any length, in
  // every locale; one no number or past the double's range is absent.
  {
    autopilot::test::DecimalCommaLocale comma;
    ASSERT_NE(comma.name(), nullptr) << "no decimal-comma locale (the build makes one under VEXO_TEST_LOCALES)";
    const std::string zeros(400, '0');
    const std::pair<std::string, std::optional<double>> texts[] = {
        {"1700.5", 1700.5},          {"1.7005E3", 1700.5},           {"1E-400", 0.0},
        {"0." + zeros + "1", 0.0},   {"17" + zeros + "E-400", 17.0}, {"1E400", std::nullopt},
        {"1" + zeros, std::nullopt}, {"0x10", std::nullopt},         {"1700,5", std::nullopt},
        {"inf", std::nullopt}};
    for (const auto& [text, want] : texts) {
      const nlohmann::json item = {{"name", "兵营"}, {"_deadline", text}};
      EXPECT_EQ(item.get<QueueItem>()._deadline, want) << text.substr(0, 30);
    }
  }
  EXPECT_EQ(nlohmann::json(c)["note"], nlohmann::json::array({1, 2}));
  EXPECT_THROW(nlohmann::json::parse(R"({"name":"兵营","_page":["town"]})").get<QueueItem>(),
               nlohmann::json::exception);
  EXPECT_THROW(nlohmann::json::parse("[1]").get<QueueItem>(), nlohmann::json::exception);
}

}  // namespace

namespace {}  // namespace
