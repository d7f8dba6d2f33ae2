// The bear groups of the hotkey targets, the groups of one hunt, the summary
// and the settings dialog offscreen.
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "ursa_form/bear_form.h"
#include "testing/temp_dir.h"
#include "ui_kit/kit.h"

namespace ursa_form {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "ursa_form_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: the platform's devices must outlive every widget.
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

class Root : public FormRoot {
 public:
  std::optional<Json> stored;
  Json target_list;
  int saves = 0;
  std::optional<Json> auto_bear() const override { return stored; }
  void set_auto_bear(Json v) override { stored = std::move(v); }
  void _save_settings() override { ++saves; }
  Json targets() const override { return target_list; }
};

TEST(BearGroups, BearTargetsInListOrder) {
  Root r;
  EXPECT_TRUE(bear_groups(&r).empty());
  auto [fill, missing] = hunt_groups(&r);
  EXPECT_EQ(fill, (std::vector<Group>{{"编队1(补1)", "1", 0.15}}));
  EXPECT_EQ(missing, 1);
  r.target_list = Json::parse(R"([
      {"name":"点击","_macro_kind":"click"},
      {"name":"熊一","_macro_kind":"bear"},
      {"name":"熊二","_macro_kind":"bear","_bear":{"slot":4,"delay":0.3}},
      {"name":"熊三","_macro_kind":"bear","_bear":{"slot":"","delay":"0.5"}},
      {"name":"熊四","_macro_kind":"bear","_bear":{"slot":0}},
      {"name":"旧","_bear":{"slot":"2"}}])");
  const auto g = bear_groups(&r);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[0], (Group{"熊一", "1", 0.15}));
  EXPECT_EQ(g[1], (Group{"熊二", "4", 0.3}));
  EXPECT_EQ(g[2], (Group{"熊三", "1", "0.5"}));
  EXPECT_EQ(g[3].slot, "1");
  auto [two, none] = hunt_groups(&r, 2);
  EXPECT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].name, "熊二");
  EXPECT_EQ(none, 0);
  EXPECT_TRUE(hunt_groups(&r, 0).first.empty());
  r.target_list = Json::parse(R"([{"name":"熊一","_macro_kind":"bear"}])");
  auto [three, filled] = hunt_groups(&r, 3);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[1].name, "编队1(补1)");
  EXPECT_EQ(three[2].name, "编队1(补2)");
  EXPECT_EQ(filled, 2);
}

// A stored slot or name of any kind is taken as its text; a slot that is not
// set (missing, no value, false, zero or an empty text) is "1", a missing
// name "".
TEST(BearGroups, StoredSlotAndNameAsTheirText) {
  struct Case {
    std::optional<Json> stored;  // none: the key is missing
    std::string slot, name;
  };
  const Case cases[] = {
      {std::nullopt, "1", ""},
      {Json(nullptr), "1", "None"},
      {Json(""), "1", ""},
      {Json(0), "1", "0"},
      {Json(0.0), "1", "0.0"},
      {Json(false), "1", "False"},
      {Json::array(), "[]", "[]"},
      {Json::object(), "{}", "{}"},
      {Json(3), "3", "3"},
      {Json("5"), "5", "5"},
      {Json(true), "True", "True"},
      {Json(1.5), "1.5", "1.5"},
      {Json(2.0), "2.0", "2.0"},
      {Json(1e15), "1000000000000000.0", "1000000000000000.0"},
      {Json::array({"a"}), "['a']", "['a']"},
  };
  for (const Case& c : cases) {
    Json target{{"_macro_kind", "bear"}, {"_bear", Json::object()}};
    if (c.stored) target["name"] = target["_bear"]["slot"] = *c.stored;
    Root r;
    r.target_list = Json::array({target});
    const auto g = bear_groups(&r);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].slot, c.slot) << target.dump();
    EXPECT_EQ(g[0].name, c.name) << target.dump();
  }
}

TEST(BearSummary, TheNormalisedSchedule) {
  Root r;
  EXPECT_EQ(summary(&r), "20:00 起 · 30 分钟");
  r.stored = Json{{"time", "7:5"}, {"minutes", 200}};
  EXPECT_EQ(summary(&r), "07:05 起 · 120 分钟");
  EXPECT_EQ(duration_entries(30).size(), 9u);
  EXPECT_EQ(duration_entries(25), (std::vector<int>{10, 15, 20, 25, 30, 40, 45, 60, 90, 120}));
}

// What a menu may have beyond the least width its entries need: the fonts
// of another system draw the same entries a few pixels wider.
constexpr int MENU_ROOM = 12;

struct Dialog : ::testing::Test {
  std::shared_ptr<Root> root = std::make_shared<Root>();
  std::unique_ptr<QWidget> host;
  int saved = 0;
  void SetUp() override {
    app();
    host = std::make_unique<QWidget>();
    host->resize(600, 400);
    host->show();
  }
  QDialog* open() {
    return open_dialog(host.get(), root, [this] { ++saved; });
  }
  static QComboBox* menu(QDialog* d, const char* name) { return d->findChild<QComboBox*>(name); }
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (QLabel* l : host->findChildren<QLabel*>("kitToast")) out.push_back(l->text().toStdString());
    return out;
  }
};

TEST_F(Dialog, OpensOnTheNormalisedScheduleAndSavesIt) {
  root->stored = Json{{"time", "7:5"}, {"minutes", 25}, {"leaders", {"x"}}};
  QDialog* d = open();
  EXPECT_EQ(d->windowTitle(), "打熊低保设置");
  auto* glyph = d->findChild<QLabel*>("kitHeaderGlyph");
  ASSERT_NE(glyph, nullptr);
  EXPECT_TRUE(glyph->styleSheet().contains("#c0523f")) << glyph->styleSheet().toStdString();
  EXPECT_EQ(d->findChild<QLabel*>("kitHeaderTitle")->text(), "打熊低保设置");
  EXPECT_EQ(menu(d, "ursa_hour")->currentText(), "07");
  EXPECT_EQ(menu(d, "ursa_hour")->count(), 24);
  EXPECT_EQ(menu(d, "ursa_minute")->currentText(), "05");
  EXPECT_EQ(menu(d, "ursa_minute")->count(), 60);
  EXPECT_EQ(menu(d, "ursa_minutes")->currentText(), "25分钟");
  EXPECT_EQ(menu(d, "ursa_minutes")->count(), 10);
  d->grab().save(QString::fromStdString(testkit::picture_file("ursa_dialog.png")));
  menu(d, "ursa_hour")->setCurrentText("21");
  menu(d, "ursa_minute")->setCurrentText("30");
  menu(d, "ursa_minutes")->setCurrentText("45分钟");
  QTest::mouseClick(d->findChild<QPushButton*>("ursa_save"), Qt::LeftButton);
  EXPECT_EQ(*root->stored, Json::parse(R"({"time":"21:30","minutes":45})"));
  EXPECT_EQ(root->saves, 1);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(toasts(), std::vector<std::string>{"打熊低保设置已保存"});
}

// Under the program's menu style the form's 55, 55 and 88 px cut the time
// menus' entries: each menu is wider, but only as far as its entries need.
TEST_F(Dialog, TheTimeMenusAreOnlyAsWideAsTheProgramsMenuStyleNeeds) {
  const QString before = qApp->styleSheet();
  qApp->setStyleSheet(
      "QComboBox { border: 1px solid #333333; border-radius: 8px; padding: 0 10px; }\n"
      "QComboBox::drop-down { border: none; width: 22px; }\n");
  QDialog* d = open();
  QApplication::processEvents();
  const std::pair<const char*, int> menus[] = {{"ursa_hour", 55}, {"ursa_minute", 55}, {"ursa_minutes", 88}};
  for (const auto& [name, laid_out] : menus) {
    SCOPED_TRACE(name);
    QComboBox* m = menu(d, name);
    ASSERT_NE(m, nullptr);
    const int width = m->width();
    EXPECT_TRUE(ui_kit::menu_text_fits(m)) << width << " px";
    m->setFixedWidth(laid_out);
    EXPECT_FALSE(ui_kit::menu_text_fits(m)) << "the laid-out width shows every entry: no need to grow";
    int least = laid_out;
    while (least < width && !ui_kit::menu_text_fits(m)) m->setFixedWidth(++least);
    m->setFixedWidth(width);
    EXPECT_LE(width, least + MENU_ROOM) << "the least width that shows every entry is " << least << " px";
  }
  qApp->setStyleSheet(before);
}

TEST_F(Dialog, CancelSavesNothing) {
  QDialog* d = open();
  menu(d, "ursa_hour")->setCurrentText("05");
  QTest::mouseClick(d->findChild<QPushButton*>("ursa_cancel"), Qt::LeftButton);
  EXPECT_EQ(root->saves, 0);
  EXPECT_EQ(saved, 0);
  EXPECT_FALSE(root->stored);
  EXPECT_TRUE(toasts().empty());
}

TEST_F(Dialog, WithoutACallbackTheSaveStillCloses) {
  QPointer<QDialog> d = open_dialog(host.get(), root);
  QTest::mouseClick(d->findChild<QPushButton*>("ursa_save"), Qt::LeftButton);
  EXPECT_EQ(*root->stored, Json::parse(R"({"time":"20:00","minutes":30})"));
  EXPECT_FALSE(d && d->isVisible());
}

}  // namespace
}  // namespace ursa_form
