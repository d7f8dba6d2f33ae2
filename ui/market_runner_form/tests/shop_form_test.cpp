#include "market_runner_form/shop_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "ui_kit/kit.h"
#include "testing/temp_dir.h"

namespace market_runner_form {
namespace {

using Json = nlohmann::json;

QApplication& app() {
  static int argc = 1;
  static char name[] = "market_runner_form_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's input devices must not outlive it at exit.
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

TEST(ShopSummary, PurchasesCapAndTeleportCounts) {
  const std::tuple<Json, Json, std::string> cases[] = {
      {Json(), Json(), "高迁 · 仅免费"},
      {Json{{"buy_teleport", false}}, Json(), "未选 · 仅免费"},
      {Json{{"buy_commander_exp", true}, {"diamond_refresh_tier", 200}}, Json(), "高迁+统帅 · ≤200钻"},
      // The switches are truth values: any text but an empty one is on.
      {Json{{"buy_teleport", "false"}, {"buy_commander_exp", 1}, {"diamond_refresh_tier", "500钻"}}, Json(),
       "高迁+统帅 · ≤500钻"},
      {Json{{"diamond_refresh_tier", 75}}, Json(), "高迁 · 仅免费"},
      {Json(), Json{{"today_teleports", 2}, {"total_teleports", 15}}, "高迁 · 仅免费 (+2/15)"},
      {Json(), Json{{"today_teleports", 0}, {"total_teleports", 3}}, "高迁 · 仅免费 (+0/3)"},
      {Json(), Json{{"today_teleports", 0}}, "高迁 · 仅免费"},
      {Json(), Json{{"today_teleports", nullptr}, {"total_teleports", 4}}, "高迁 · 仅免费 (+0/4)"},
      {Json(), Json{{"today_teleports", -1}, {"total_teleports", 3}}, "高迁 · 仅免费 (+-1/3)"},
      {Json(), Json::array({1, 2}), "高迁 · 仅免费"},
      // Counts read as integers: true is 1, a fraction is cut, digits stay digits at any size.
      {Json(), Json{{"today_teleports", true}, {"total_teleports", 2.9}}, "高迁 · 仅免费 (+1/2)"},
      {Json(), Json{{"today_teleports", false}, {"total_teleports", "7"}}, "高迁 · 仅免费 (+0/7)"},
      {Json(), Json{{"today_teleports", 1}, {"total_teleports", Json::parse("18446744073709551616")}},
       "高迁 · 仅免费 (+1/18446744073709551616)"},
      {Json(), Json{{"total_teleports", "123456789012345678901234"}}, "高迁 · 仅免费 (+0/123456789012345678901234)"},
  };
  for (const auto& [cfg, stats, want] : cases) EXPECT_EQ(summary(cfg, stats), want) << cfg.dump();
}

struct Dialog : ::testing::Test {
  std::vector<Json> saved;
  QPointer<ShopSettingsDialog> d;
  void open(const Json& cfg, const Json& stats = Json()) {
    app();
    d = open_dialog(
        nullptr, cfg, [this](const Json& r) { saved.push_back(r); }, stats);
    d->setAttribute(Qt::WA_DeleteOnClose, false);
  }
  void TearDown() override {
    delete d.data();
    QCoreApplication::processEvents();
  }
  QPushButton* button(const char* name) { return d->findChild<QPushButton*>(name); }
  std::vector<int> active() {
    std::vector<int> out;
    for (const auto& [tier, label] : TIER_OPTIONS)
      if (d->tier_button(tier)->property("active").toBool()) out.push_back(tier);
    return out;
  }
};

TEST_F(Dialog, OpensOnTheStoredChoicesAndSavesANormalisedRecord) {
  open(Json{{"buy_teleport", true}, {"buy_commander_exp", false}, {"diamond_refresh_tier", 75}});
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->windowTitle(), "游荡刷高迁设置");
  auto* glyph = d->findChild<QLabel*>("kitHeaderGlyph");
  ASSERT_NE(glyph, nullptr);
  EXPECT_TRUE(glyph->styleSheet().contains("#e09f3e")) << glyph->styleSheet().toStdString();
  EXPECT_EQ(d->findChild<QLabel*>("kitHeaderTitle")->text(), "商店购买 · 游荡刷高迁");
  EXPECT_TRUE(d->var_tp()->isChecked());
  EXPECT_FALSE(d->var_exp()->isChecked());
  EXPECT_EQ(active(), (std::vector<int>{0}));
  EXPECT_EQ(d->stats_label()->text(), "高迁统计：今日 0 个 ｜ 累计 0 个 ｜ 统帅经验 0 次 ｜ 资源兑换 0 次");
  QTest::mouseClick(d->tier_button(300), Qt::LeftButton);
  EXPECT_EQ(d->selected_tier(), 300);
  EXPECT_EQ(active(), (std::vector<int>{300}));
  QTest::mouseClick(d->tier_button(300), Qt::LeftButton);
  EXPECT_EQ(active(), (std::vector<int>{300}));
  EXPECT_TRUE(d->tier_button(300)->styleSheet().contains("#ffffff"));
  QTest::mouseClick(d->var_exp(), Qt::LeftButton);
  QTest::mouseClick(button("shopbuy_save"), Qt::LeftButton);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], (Json{{"buy_teleport", true}, {"buy_commander_exp", true}, {"diamond_refresh_tier", 300}}));
  EXPECT_FALSE(d->isVisible());
}

TEST_F(Dialog, NothingTickedWarnsAndCancelDeliversNothing) {
  open(Json{{"buy_teleport", false}},
       Json{{"today_teleports", 1}, {"total_teleports", 4}, {"total_commander_exp", 2}, {"total_resource_buys", 9}});
  EXPECT_EQ(d->stats_label()->text(), "高迁统计：今日 1 个 ｜ 累计 4 个 ｜ 统帅经验 2 次 ｜ 资源兑换 9 次");
  {
    ShopSettingsDialog counted(
        nullptr, Json(), [](const Json&) {},
        Json{{"today_teleports", true},
             {"total_teleports", Json::parse("18446744073709551616")},
             {"total_commander_exp", 3.5},
             {"total_resource_buys", "12"}});
    EXPECT_EQ(counted.stats_label()->text(),
              "高迁统计：今日 1 个 ｜ 累计 18446744073709551616 个 ｜ 统帅经验 3 次 ｜ 资源兑换 12 次");
    counted.show();
    EXPECT_TRUE(counted.grab().save(QString::fromStdString(testkit::picture_file("shop_counts_past_64_bits.png"))));
  }
  QTest::mouseClick(button("shopbuy_save"), Qt::LeftButton);
  EXPECT_TRUE(saved.empty());
  EXPECT_TRUE(d->isVisible());
  bool warned = false;
  for (QLabel* l : d->window()->findChildren<QLabel*>("kitToast"))
    warned = warned || l->text() == "请至少勾选「刷高迁」或「统帅经验」之一";
  EXPECT_TRUE(warned);
  QTest::mouseClick(button("shopbuy_cancel"), Qt::LeftButton);
  EXPECT_TRUE(saved.empty());
  EXPECT_FALSE(d->isVisible());
  // The window's own close button delivers nothing either.
  delete d.data();
  open(Json{{"buy_teleport", true}});
  d->close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(saved.empty());
  EXPECT_FALSE(d && d->isVisible());
}

TEST_F(Dialog, SavesAndClosesWithoutACallbackAndStaysOpenWhenItThrows) {
  app();
  d = open_dialog(nullptr, Json(), nullptr);
  d->setAttribute(Qt::WA_DeleteOnClose, false);
  d->_confirm();
  EXPECT_FALSE(d->isVisible());
  delete d.data();
  d = open_dialog(nullptr, Json(), [](const Json&) { throw std::runtime_error("save failed"); });
  d->setAttribute(Qt::WA_DeleteOnClose, false);
  EXPECT_THROW(d->_confirm(), std::runtime_error);
  EXPECT_TRUE(d->isVisible());
}

TEST_F(Dialog, RendersToAPng) {
  ui_kit::configure({{"CARD", "#1b2230"},
                     {"CARD_BORDER", "#2c3545"},
                     {"ACCENT", "#3b82f6"},
                     {"TXT_PRIMARY", "#e6e9ef"},
                     {"GLASS_CARD2", "#151b26"}});
  open(Json{{"diamond_refresh_tier", 100}, {"buy_commander_exp", true}},
       Json{{"today_teleports", 2}, {"total_teleports", 15}});
  QCoreApplication::processEvents();
  const QImage shot = d->grab().toImage();
  EXPECT_EQ(shot.width(), 470);
  EXPECT_TRUE(shot.save(QString::fromStdString(testkit::picture_file("market_runner_form_dialog.png"))));
}

}  // namespace
}  // namespace market_runner_form
