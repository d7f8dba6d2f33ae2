// The hosting core's word lists and fixed values that several chores share:
// a changed word or order changes what every reader of the list matches.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autopilot/attack_signs.h"
#include "autopilot/feature_pages.h"
#include "autopilot/pet_skills.h"
#include "autopilot/queue_march.h"
#include "autopilot/queue_parse.h"
#include "autopilot/recognition.h"
#include "autopilot/roles.h"
#include "autopilot/session.h"
#include "autopilot/shield_options.h"
#include "common/text.h"

namespace autopilot {
namespace {

template <typename List>
std::vector<std::string> words(const List& list) {
  std::vector<std::string> out;
  for (const auto& w : list) out.emplace_back(w);
  return out;
}

using W = std::vector<std::string>;

TEST(ConstantCatalogue, WordListsInTheirOrder) {
  EXPECT_EQ(words(DAILY_SIDEBAR_KEYWORDS), (W{"竞技场", "雪原游历", "游历补给", "宠物寻宝", "地心探险", "生命结晶收集",
                                              "生命之树", "晨曦回礼", "探险挂机收益", "联盟捐献", "联盟激励",
                                              "每日活跃激励", "灯塔情报", "仓库补给", "我的奖励", "丰盛的招待"}));
  // The entries differ from the keywords: 游历补给领取 only here, and the two
  // incentive words the other way round.
  EXPECT_EQ(words(DAILY_SIDEBAR_ENTRIES),
            (W{"竞技场", "雪原游历", "游历补给领取", "游历补给", "宠物寻宝", "地心探险", "生命之树", "生命结晶收集",
               "晨曦回礼", "探险挂机收益", "联盟捐献", "每日活跃激励", "联盟激励", "灯塔情报", "仓库补给", "我的奖励",
               "丰盛的招待"}));
  EXPECT_EQ(words(TOWN_SIDEBAR_ENTRIES), (W{"盾兵", "步兵", "矛兵", "射手", "部队训练", "兵营", "建筑队列", "科技研究",
                                            "战争学院研究", "专家", "万金悬赏"}));
  EXPECT_EQ(words(QUEUE_STATUS_WORDS),
            (W{"可收集", "可捐献",   "可领取",   "可挑战",   "可游历",   "可扫荡",   "空闲",     "免费",     "已完成",
               "已领取", "已用完",   "可寻宝",   "可派遣",   "已满",     "未满",     "储满",     "前往解锁", "不可使用",
               "达上限", "容量已满", "钻石购买", "购买次数", "购买队列", "情报数量", "挑战次数", "剩余次数"}));
  EXPECT_TRUE(QUEUE_TAIL_NAMES.empty());
  EXPECT_EQ(words(_NOISE_ROLE_NAMES), (W{"建立新角色", "每个王国", "角色管理", "创建", "总战力", "战力", "壹数",
                                         "点击切换", "提示", "大熔炉", "火晶", "剩余次数", "礼包", "限购"}));
  EXPECT_EQ(words(NON_EXIT_PHRASES), (W{"退出游戏后", "仅在退出游戏", "仅在退出"}));
  EXPECT_EQ(words(SIDEBAR_SCREENS), (W{"town_queue", "wild_queue", "daily_queue"}));
  EXPECT_EQ(words(MARCH_ACTIVE_WORDS), (W{"采集", "挖矿", "行军中", "出征", "战斗", "驻扎", "集结", "援助", "前往"}));
  EXPECT_EQ(words(MARCH_LOCKED_WORDS), (W{"解锁", "不可使用", "未开放"}));
  EXPECT_EQ(words(MARCH_RETURNING_WORDS), (W{"返回", "返程"}));
  EXPECT_EQ(words(SHIELD_DURATIONS), (W{"2", "8", "12", "24", "72"}));
  W profile;
  for (const auto& [key, label] : PROFILE_FIELDS) profile.push_back(std::string(key) + "=" + std::string(label));
  EXPECT_EQ(profile, (W{"name=玩家名称", "power=战力", "account=账号ID", "furnace=火炉等级", "fire_crystal=火晶等级",
                        "kingdom=所在王国"}));
  W resources;
  for (const auto& r : RESOURCE_ROWS) resources.push_back(std::string(r.name) + "@" + std::to_string(r.y));
  EXPECT_EQ(resources, (W{"肉@0.410000", "木@0.500000", "煤@0.590000", "铁@0.680000"}));
  W pets;
  for (const auto& [name, kind] : PET_SKILLS) pets.push_back(std::string(name) + "=" + std::string(kind));
  EXPECT_EQ(pets, (W{"心灵伴侣=claim", "敏锐感官=claim", "大地馈赠=claim", "重物搬运=musk"}));
}

TEST(ConstantCatalogue, TheMarchRatioTakesEitherSlash) {
  const common::Regex ratio{std::string(MARCH_RATIO)};
  for (const char* text : {"2/5", "2 ／ 5", "12/12"}) EXPECT_TRUE(ratio.contains(text)) << text;
  EXPECT_FALSE(ratio.contains("2-5"));
}

TEST(ConstantCatalogue, PointsAndLimitsOfTheSessionAndTheShield) {
  using P = common::FracPoint;
  using R = common::FracRegion;
  EXPECT_EQ(BTN_AVATAR, (P{0.065, 0.03}));
  EXPECT_EQ(BTN_CANCEL_FALLBACK, (P{0.34, 0.62}));
  EXPECT_EQ(BTN_RESOURCE, (P{0.67, 0.022}));
  EXPECT_EQ(BTN_RESOURCE_CLOSE, (P{0.963, 0.282}));
  EXPECT_EQ(QUEUE_SWIPE_FROM, (P{0.3, 0.65}));
  EXPECT_EQ(QUEUE_SWIPE_TO, (P{0.3, 0.44}));
  EXPECT_DOUBLE_EQ(QUEUE_SWIPE_DURATION, 1.1);
  EXPECT_EQ(QUEUE_SWIPE_STEPS, 22);
  EXPECT_EQ(MAX_ESC, 14);
  EXPECT_EQ(EXPLORE_BADGE_REGION, (R{0.11, 0.9, 0.175, 0.955}));
  EXPECT_EQ(BTN_SIDE_TRIANGLE, (P{0.024, 0.44}));
  EXPECT_EQ(MAX_SCROLL, 8);
  EXPECT_EQ(MAX_SCROLL_BACK, 6);
  EXPECT_EQ(SHIELD_COLUMN, (R{0.8, 0.1, 1.0, 0.82}));
  EXPECT_DOUBLE_EQ(SHIELD_TOWER_SCORE, 0.82);
  EXPECT_DOUBLE_EQ(SHIELD_TOWER_SCORE_ALERT, 0.65);
  EXPECT_DOUBLE_EQ(SHIELD_GLYPH_SCORE, 0.6);
  EXPECT_DOUBLE_EQ(SHIELD_GLYPH_MARGIN, 0.12);
  EXPECT_EQ(std::vector<double>(std::begin(GLYPH_SCALES), std::end(GLYPH_SCALES)),
            (std::vector<double>{0.8, 0.9, 1.0, 1.1, 1.2, 1.3}));
  EXPECT_EQ(SHIELD_TOWN_CENTER, (P{0.5, 0.49}));
  EXPECT_EQ(SHIELD_CONFIRM_FRAMES, 8);
  EXPECT_EQ(SHIELD_COORD_TOLERANCE, 6);
}

}  // namespace
}  // namespace autopilot
