#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "boost_forms/bear_dialog.h"
#include "boost_forms/equip_dialog.h"
#include "boost_forms/key_recorder.h"
#include "boost_forms/tool_records.h"
#include "common/text.h"
#include "form_fixture.h"
#include "testing/temp_dir.h"
#include "ui_kit/kit.h"

namespace {

using boost_forms::Record;

void ensure_app() { formtest::app(); }

boost_forms::BearDefaults bear_defaults() { return {{"1", "2", "3", "4", "5", "6"}, 0.15, 30.0}; }

// The boxes the dialogs show block until answered; the fixture answers them.
testkit::ModalBoxes& fresh_boxes() {
  testkit::ModalBoxes& b = formtest::boxes();
  b.take();
  return b;
}

TEST(EquipMacroText, BuildParseBuildRoundTrips) {
  using boost_forms::build_equip_macro;
  struct Case {
    bool takeoff;
    double interval;
    std::string text;  // empty: not checked
  };
  const Case cases[] = {
      {true, 0.15, "clickrel 0.8007 0.9677, wait 0.15, clickrel 0.3333 0.8678, wait 0.15, clickrel 0.0761 0.0774"},
      {false, 0.15, "clickrel 0.8533 0.9598, wait 0.15, clickrel 0.7446 0.8707, wait 0.15, clickrel 0.0779 0.0764"},
      {true, 1.0, "clickrel 0.8007 0.9677, wait 1.0, clickrel 0.3333 0.8678, wait 1.0, clickrel 0.0761 0.0774"},
      {false, 0.0, "clickrel 0.8533 0.9598, wait 0.0, clickrel 0.7446 0.8707, wait 0.0, clickrel 0.0779 0.0764"},
      {true, 0.00001, ""},
      {true, 0.3, ""},
      {false, 2.5, ""},
  };
  for (const Case& c : cases) {
    auto coords = c.takeoff ? std::vector<boost_forms::Ratio>(boost_forms::EQUIP_TAKEOFF_COORDS.begin(),
                                                              boost_forms::EQUIP_TAKEOFF_COORDS.end())
                            : std::vector<boost_forms::Ratio>(boost_forms::EQUIP_PUTON_COORDS.begin(),
                                                              boost_forms::EQUIP_PUTON_COORDS.end());
    std::string text = build_equip_macro(coords, c.interval);
    if (!c.text.empty()) {
      EXPECT_EQ(text, c.text);
    }
    double back = boost_forms::parse_equip_interval(text);
    EXPECT_EQ(back, c.interval) << text;
    EXPECT_EQ(build_equip_macro(coords, back), text);
    Record other{{"name", "别的"}, {"macro", text}};
    EXPECT_EQ(boost_forms::_equip_game_coords(other), coords) << text;
  }
  EXPECT_EQ(build_equip_macro(std::vector<boost_forms::Ratio>{}, 0.15), "");
  EXPECT_EQ(build_equip_macro(std::vector<boost_forms::Ratio>{{0.5, 0.25}}, 0.15), "clickrel 0.5 0.25");
  EXPECT_EQ(boost_forms::number_text(0.00001), "1e-05");
  EXPECT_EQ(boost_forms::number_text(1e16), "1e+16");
  EXPECT_EQ(boost_forms::number_text(2.0), "2.0");
}

TEST(EquipMacroText, IntervalAndPointsAsTheRunReadsThem) {
  struct Case {
    std::string macro;
    double interval;
  };
  const Case cases[] = {
      {"", 0.15},
      {"clickrel 0.1 0.2", 0.15},
      {"WAIT 0.3, clickrel 0.1 0.2", 0.3},
      {"wait, clickrel 0.1 0.2, wait 0.4", 0.4},
      {"wait x, wait 2", 2.0},
      {"wait 0.2 0.9", 0.2},
      {"wait -1", -1.0},
      {"wait 0.1 clickrel 0.5 0.5", 0.1},
      // The words for infinity read as numbers.
      {"wait inf, wait 0.5", INFINITY},
      {"wait -Infinity", -INFINITY},
      // A sign may stand in front; one sign only.
      {"wait +0.3", 0.3},
      {"wait ++1, wait +-1, wait +, wait 0.2", 0.2},
  };
  for (const Case& c : cases) EXPECT_EQ(boost_forms::parse_equip_interval(c.macro), c.interval) << c.macro;
  EXPECT_TRUE(std::isnan(boost_forms::parse_equip_interval("wait nan, wait 0.5")));
  EXPECT_EQ(boost_forms::parse_equip_interval("", 0.7), 0.7);

  Record off{{"name", "脱装备"}, {"macro", "clickrel 0.9 0.9"}};
  EXPECT_EQ(boost_forms::_equip_game_coords(off),
            std::vector<boost_forms::Ratio>(boost_forms::EQUIP_TAKEOFF_GAME_COORDS.begin(),
                                            boost_forms::EQUIP_TAKEOFF_GAME_COORDS.end()));
  Record on{{"name", "穿装备"}};
  EXPECT_EQ(boost_forms::_equip_game_coords(on).front(), boost_forms::EQUIP_PUTON_GAME_COORDS.front());
  Record spaced{{"name", " 脱装备"}, {"macro", "clickrel 0.1 0.2, clickrel x 0.3, clickrel 0.4, CLICKREL 0.5 0.6 7"}};
  EXPECT_EQ(boost_forms::_equip_game_coords(spaced), (std::vector<boost_forms::Ratio>{{0.1, 0.2}, {0.5, 0.6}}));
  Record signed_points{{"name", "x"}, {"macro", "clickrel +0.5 0.25, clickrel ++0.1 0.2"}};
  EXPECT_EQ(boost_forms::_equip_game_coords(signed_points), (std::vector<boost_forms::Ratio>{{0.5, 0.25}}));
  Record none{{"name", "x"}, {"macro", "key q, wait 1"}};
  EXPECT_TRUE(boost_forms::_equip_game_coords(none).empty());
}

TEST(ToolRecords, BearAndEquipmentFormsInTheirFieldOrder) {
  Record bear = boost_forms::bear_target_record("熊1", " F1 ", "3", 2.0, 30.0);
  std::vector<std::string> keys;
  for (auto it = bear.begin(); it != bear.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "type", "image_path", "macro", "cooldown", "enabled", "_macro_kind",
                                            "hotkey", "cruise", "_bear"}));
  EXPECT_EQ(bear["macro"], "等出征页, 点队列 3, wait 2.0, 点出征");
  EXPECT_EQ(bear["hotkey"], "f1");
  EXPECT_TRUE(bear["cooldown"].is_number_integer());
  EXPECT_EQ(bear["_bear"], (Record{{"slot", "3"}, {"delay", 2.0}, {"wait", 30.0}}));
  Record equip = boost_forms::equip_target_record(boost_forms::EQUIP_TAKEOFF, "Z", "clickrel 0.1 0.2");
  EXPECT_TRUE(equip["cooldown"].is_number_float());
  EXPECT_EQ(equip["cruise"], (Record{{"enabled", false}, {"interval", 0.1}, {"mode", "鼠标点击"}, {"keys", ""}}));
  EXPECT_EQ(equip.size(), 9u);
}

TEST(BearConfigDialog, DefaultsLimitAndSlotsFromTheStoredGroups) {
  ensure_app();
  boost_forms::BearConfigDialog plain(nullptr, nullptr, bear_defaults());
  EXPECT_EQ(plain.windowTitle(), "打熊配置");
  EXPECT_EQ(plain.e_delay->text(), "0.15");
  EXPECT_EQ(plain.e_wait->text(), "30.0");
  ASSERT_EQ(plain.groups().size(), 1u);
  EXPECT_EQ(plain.groups()[0].title_lbl->text(), "第 1 组");
  EXPECT_EQ(plain.groups()[0].e_name->text(), "熊1");
  EXPECT_EQ(plain.groups()[0].slot_var, "1");

  Record groups = Record::array();
  groups.push_back(Record{{"name", ""}, {"group_key", 3}});
  groups.push_back(Record{{"slot", 2}});
  groups.push_back(Record{{"slot", 9}});
  groups.push_back(Record{{"slot", ""}, {"group_key", "4"}});
  for (int i = 0; i < 4; ++i) groups.push_back(Record::object());
  testkit::ModalBoxes& boxes = fresh_boxes();
  boost_forms::BearConfigDialog full(nullptr, nullptr, bear_defaults(),
                                     Record{{"groups", groups}, {"delay", 1}, {"wait", 12.5}});
  // One box, answered, then the next: never two open at once.
  const std::vector<testkit::ModalBoxes::Box> shown = boxes.take();
  ASSERT_EQ(shown.size(), 2u);
  for (const auto& b : shown) {
    EXPECT_EQ(b.title, "提示");
    EXPECT_EQ(b.text, "最多 6 组");
    EXPECT_EQ(b.icon, QMessageBox::Information);
    EXPECT_EQ(b.parent, &full);
    EXPECT_EQ(b.others_open, 0);
  }
  EXPECT_EQ(full.e_delay->text(), "1");
  EXPECT_EQ(full.e_wait->text(), "12.5");
  ASSERT_EQ(full.groups().size(), 6u);
  EXPECT_EQ(full.groups()[0].e_name->text(), "");
  EXPECT_EQ(full.groups()[0].slot_var, "3");
  EXPECT_EQ(full.groups()[1].slot_var, "2");
  EXPECT_EQ(full.groups()[2].slot_var, "1");
  EXPECT_EQ(full.groups()[3].slot_var, "4");
  EXPECT_EQ(full.groups()[4].e_name->text(), "熊5");
  EXPECT_FALSE(full.btn_add->isEnabled());
  EXPECT_EQ(full.btn_add->text(), "已达上限 (6 组)");
}

// A stored value of any kind shows as its own text; only a missing key takes
// the default.
TEST(BearConfigDialog, StoredValuesShowAsTheirOwnText) {
  ensure_app();
  struct Case {
    std::optional<Record> stored;  // none: the keys are missing
    QString delay, wait, name;
    std::string slot;
  };
  const Case cases[] = {
      {std::nullopt, "0.15", "30.0", "熊1", "1"},
      {Record(nullptr), "None", "None", "None", "1"},
      {Record(""), "", "", "", "1"},
      {Record(true), "True", "True", "True", "1"},
      {Record(false), "False", "False", "False", "1"},
      {Record(0), "0", "0", "0", "1"},
      {Record(2), "2", "2", "2", "2"},
      {Record(2.0), "2.0", "2.0", "2.0", "1"},
      {Record(1e15), "1000000000000000.0", "1000000000000000.0", "1000000000000000.0", "1"},
      {Record("3"), "3", "3", "3", "3"},
      {Record::array({"a", 1}), "['a', 1]", "['a', 1]", "['a', 1]", "1"},
      {Record{{"k", nullptr}}, "{'k': None}", "{'k': None}", "{'k': None}", "1"},
  };
  for (const Case& c : cases) {
    Record initial = Record::object();
    Record group = Record::object();
    if (c.stored) {
      initial["delay"] = initial["wait"] = *c.stored;
      group["name"] = group["slot"] = *c.stored;
    }
    initial["groups"] = Record::array({group});
    boost_forms::BearConfigDialog d(nullptr, nullptr, bear_defaults(), initial);
    ASSERT_EQ(d.groups().size(), 1u);
    EXPECT_EQ(d.e_delay->text(), c.delay) << initial.dump();
    EXPECT_EQ(d.e_wait->text(), c.wait) << initial.dump();
    EXPECT_EQ(d.groups()[0].e_name->text(), c.name) << initial.dump();
    EXPECT_EQ(d.groups()[0].slot_var, c.slot) << initial.dump();
  }
}

TEST(BearConfigDialog, DeletingRenumbersKeepsNamesAndNeverTheLastGroup) {
  ensure_app();
  testkit::ModalBoxes& boxes = fresh_boxes();
  boost_forms::BearConfigDialog d(nullptr, nullptr, bear_defaults());
  d._del_group(0);
  EXPECT_EQ(boxes.take_text(), "至少保留一组");
  ASSERT_EQ(d.groups().size(), 1u);
  QTest::mouseClick(d.btn_add, Qt::LeftButton);
  QTest::mouseClick(d.btn_add, Qt::LeftButton);
  ASSERT_EQ(d.groups().size(), 3u);
  auto* del = d.groups()[1].card->findChild<QPushButton*>("deleteGroup");
  QTest::mouseClick(del, Qt::LeftButton);
  ASSERT_EQ(d.groups().size(), 2u);
  EXPECT_EQ(d.groups()[1].title_lbl->text(), "第 2 组");
  EXPECT_EQ(d.groups()[1].e_name->text(), "熊3");
  QTest::mouseClick(d.btn_add, Qt::LeftButton);
  EXPECT_EQ(d.groups()[2].e_name->text(), "熊3");
  EXPECT_EQ(d.groups()[2].slot_var, "3");
  for (int i = 0; i < 3; ++i) QTest::mouseClick(d.btn_add, Qt::LeftButton);
  EXPECT_FALSE(d.btn_add->isEnabled());
  QTest::mouseClick(d.groups()[0].card->findChild<QPushButton*>("deleteGroup"), Qt::LeftButton);
  EXPECT_TRUE(d.btn_add->isEnabled());
  EXPECT_EQ(d.btn_add->text(), "+ 再加一组");
}

TEST(BearConfigDialog, OkChecksInOrderAndBuildsOneRecordPerGroup) {
  ensure_app();
  struct Case {
    std::string delay, wait;
    std::vector<std::pair<std::string, std::string>> groups;  // name, key
    std::string message;                                      // empty: saved
  };
  const Case cases[] = {
      {"0", "0.5", {{"熊1", "f1"}}, ""},
      {"5", "60", {{"熊1", "f1"}}, ""},
      {" 1.5 ", "30", {{"熊1", "f1"}}, ""},
      {"5.01", "30", {{"熊1", "f1"}}, "选队列后延迟要填 0~5 之间的数字"},
      {"", "30", {{"熊1", "f1"}}, "选队列后延迟要填 0~5 之间的数字"},
      {"abc", "0", {{"熊1", "f1"}}, "选队列后延迟要填 0~5 之间的数字"},
      {"-0.1", "30", {{"熊1", "f1"}}, "选队列后延迟要填 0~5 之间的数字"},
      {"nan", "30", {{"熊1", "f1"}}, "选队列后延迟要填 0~5 之间的数字"},
      {"0.15", "0.4", {{"熊1", "f1"}}, "等出征页超时要填 0.5~60 之间的数字"},
      {"0.15", "60.5", {{"熊1", "f1"}}, "等出征页超时要填 0.5~60 之间的数字"},
      {"0.15", "30", {{"熊1", "f1"}, {"熊1", "f2"}}, "组名重复: \"熊1\"，请改成不同名称"},
      {"0.15", "30", {{"打熊2", "f1"}, {"  ", "f2"}}, "组名重复: \"打熊2\"，请改成不同名称"},
      {"0.15", "30", {{"Bear", "f1"}, {"bear", "f2"}}, ""},
      {"0.15", "30", {{"a", "f1"}, {"b", "F1"}}, "第 2 组的快捷键与前面某组重复"},
      {"0.15", "30", {{"a", ""}, {"b", "f1"}, {"c", ""}}, ""},
  };
  testkit::ModalBoxes& boxes = fresh_boxes();
  for (const Case& c : cases) {
    boost_forms::BearConfigDialog d(nullptr, nullptr, bear_defaults());
    for (std::size_t i = 1; i < c.groups.size(); ++i) d._add_group();
    d.e_delay->setText(QString::fromStdString(c.delay));
    d.e_wait->setText(QString::fromStdString(c.wait));
    for (std::size_t i = 0; i < c.groups.size(); ++i) {
      d.groups()[i].e_name->setText(QString::fromStdString(c.groups[i].first));
      d.groups()[i].rec_hotkey->set(c.groups[i].second);
    }
    d.set_slot(0, "4");
    d._ok();
    EXPECT_EQ(boxes.take_text(), c.message) << c.delay << " " << c.wait;
    EXPECT_EQ(d.result().has_value(), c.message.empty()) << c.delay;
    if (!c.message.empty()) {
      // Refused: everything stays as typed.
      EXPECT_EQ(d.e_delay->text().toStdString(), c.delay);
      continue;
    }
    ASSERT_EQ(d.result()->size(), c.groups.size());
    const Record& first = d.result()->front();
    EXPECT_EQ(first["_bear"]["slot"], "4");
    EXPECT_EQ(first["_bear"]["delay"].get<double>(), std::stod(c.delay));
    EXPECT_TRUE(first["_bear"]["delay"].is_number_float());
    EXPECT_EQ(d.result()->back()["_bear"]["wait"], first["_bear"]["wait"]);
  }
}

// A delay of any length in either case is the number it spells: too small
// for a double is 0, inside the range; past it, outside.
TEST(BearConfigDialog, ADelayOfAnyLengthIsTheNumberItSpells) {
  ensure_app();
  const std::string zeros(400, '0');
  const std::pair<std::string, std::optional<double>> cases[] = {
      {"1.5E0", 1.5},
      {"1E-400", 0.0},
      {"0." + zeros + "1", 0.0},
      {"15" + zeros + "E-401", 1.5},
      {"1E400", std::nullopt},
      {"1" + zeros, std::nullopt},
      {"INF", std::nullopt},
      {"0x1", std::nullopt},
  };
  testkit::ModalBoxes& boxes = fresh_boxes();
  for (const auto& [delay, want] : cases) {
    boost_forms::BearConfigDialog d(nullptr, nullptr, bear_defaults());
    d.e_delay->setText(QString::fromStdString(delay));
    d.e_wait->setText("30");
    d.groups()[0].rec_hotkey->set("f1");
    d._ok();
    EXPECT_EQ(boxes.take_text(), want ? "" : "选队列后延迟要填 0~5 之间的数字") << delay.substr(0, 30);
    ASSERT_EQ(d.result().has_value(), want.has_value()) << delay.substr(0, 30);
    if (want) {
      EXPECT_EQ(d.result()->front()["_bear"]["delay"].get<double>(), *want) << delay.substr(0, 30);
    }
  }
}

TEST(BearConfigDialog, NoKeyAtAllAsksFirst) {
  ensure_app();
  testkit::ModalBoxes& boxes = fresh_boxes();
  boxes.answer(QMessageBox::No);
  boxes.answer(QMessageBox::Yes);
  boost_forms::BearConfigDialog d(nullptr, nullptr, bear_defaults());
  d._add_group();
  d.e_delay->setText("1");
  d._ok();
  const std::vector<testkit::ModalBoxes::Box> asked = boxes.take();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "未设快捷键");
  EXPECT_EQ(asked[0].text, "所有组都没设快捷键，打熊靠快捷键触发，保存后需在主界面补设。\n仍然保存吗？");
  EXPECT_FALSE(d.result());
  EXPECT_EQ(d.e_delay->text(), "1");
  d._ok();
  // Asked again, and yes saves.
  EXPECT_EQ(boxes.take_texts(),
            std::vector<std::string>{"所有组都没设快捷键，打熊靠快捷键触发，保存后需在主界面补设。\n仍然保存吗？"});
  ASSERT_TRUE(d.result());
  EXPECT_EQ((*d.result())[0]["hotkey"], "");
  EXPECT_EQ((*d.result())[1]["macro"], "等出征页, 点队列 2, wait 1.0, 点出征");
  EXPECT_NE((*d.result())[0]["cruise"].dump(), "");
}

TEST(EquipConfigDialog, BlocksAreCheckedInOrder) {
  ensure_app();
  struct Case {
    std::string off_key, off_interval, on_key, on_interval;
    std::string message;
  };
  const Case cases[] = {
      {"z", "0.15", "x", "0.15", ""},
      {"z", " 0.3 ", "x", "0", ""},
      {"z", "", "x", "-1", "脱装备 的点击间隔必须是数字"},
      {"z", "abc", "x", "0.1", "脱装备 的点击间隔必须是数字"},
      {"z", "0.1", "x", "-0.1", "穿装备 的点击间隔不能为负数"},
      {"z", "0.1", "x", "-inf", "穿装备 的点击间隔不能为负数"},
      {"z", "0.1", "x", "inf", ""},
      {"z", "0.1", "x", "nan", ""},
      {"q", "0.1", "Q", "0.1", "脱装备和穿装备的快捷键不能相同"},
      {"", "0.1", "x", "0.1", ""},
  };
  testkit::ModalBoxes& boxes = fresh_boxes();
  for (const Case& c : cases) {
    boost_forms::EquipConfigDialog d(nullptr, nullptr);
    EXPECT_EQ(d.takeoff().rec->get(), "z");
    EXPECT_EQ(d.puton().e_interval->text(), "0.15");
    d.takeoff().rec->set(c.off_key);
    d.takeoff().e_interval->setText(QString::fromStdString(c.off_interval));
    d.puton().rec->set(c.on_key);
    d.puton().e_interval->setText(QString::fromStdString(c.on_interval));
    d._ok();
    const std::vector<testkit::ModalBoxes::Box> shown = boxes.take();
    EXPECT_EQ(shown.size(), c.message.empty() ? 0u : 1u) << c.off_interval << "/" << c.on_interval;
    for (const auto& b : shown) {
      EXPECT_EQ(b.text, c.message);
      EXPECT_EQ(b.title, "提示");
      EXPECT_EQ(b.icon, QMessageBox::Warning);
      EXPECT_EQ(b.parent, &d);
    }
    ASSERT_EQ(d.result().has_value(), c.message.empty());
    if (!c.message.empty()) continue;
    ASSERT_EQ(d.result()->size(), 2u);
    EXPECT_EQ((*d.result())[0]["name"], "脱装备");
    EXPECT_EQ((*d.result())[1]["name"], "穿装备");
    EXPECT_EQ((*d.result())[0]["_macro_kind"], "equip");
    EXPECT_EQ(boost_forms::parse_equip_interval((*d.result())[0]["macro"].get<std::string>()),
              std::stod(c.off_interval));
    // The interval as typed, the words for infinity and not-a-number too.
    const double on = boost_forms::parse_equip_interval((*d.result())[1]["macro"].get<std::string>());
    const double typed = *common::parse_float(c.on_interval);
    EXPECT_TRUE(on == typed || (std::isnan(on) && std::isnan(typed))) << (*d.result())[1]["macro"];
  }
  // Both keys cleared: asked first; no keeps it open.
  boost_forms::EquipConfigDialog d(nullptr, nullptr,
                                   Record{{"takeoff_hotkey", ""}, {"takeoff_interval", 0.3}, {"puton_hotkey", ""}});
  EXPECT_EQ(d.takeoff().rec->get(), "");
  EXPECT_EQ(d.takeoff().e_interval->text(), "0.3");
  boxes.answer(QMessageBox::No);
  boxes.answer(QMessageBox::Yes);
  d._ok();
  const std::vector<testkit::ModalBoxes::Box> asked = boxes.take();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "脱装备和穿装备都没设快捷键，装备配置靠快捷键触发，保存后需在主界面补设。\n仍然保存吗？");
  EXPECT_EQ(asked[0].title, "未设快捷键");
  EXPECT_FALSE(d.result());
  d._ok();
  // Asked again, and yes saves.
  EXPECT_EQ(boxes.take_texts(),
            std::vector<std::string>{
                "脱装备和穿装备都没设快捷键，装备配置靠快捷键触发，保存后需在主界面补设。\n仍然保存吗？"});
  ASSERT_TRUE(d.result());
  EXPECT_EQ((*d.result())[1]["hotkey"], "");
}

// 取消 (70) and 确定 (90) sit at the right with 5 px either side of each,
// inside the row's 14 px margin.
// Both dialogs get the program's icon and look, and bind no keys: Escape
// closes neither, and Return in an entry presses no button.
TEST(GroupDialogs, TheProgramsLookAndNoKeysOfTheirOwn) {
  ensure_app();
  testkit::ModalBoxes& boxes = fresh_boxes();
  std::vector<QWidget*> iconed, glassed;
  ui_kit::set_hooks([&](QWidget* w) { glassed.push_back(w); }, [&](QWidget* w) { iconed.push_back(w); });
  struct Unhook {
    ~Unhook() { ui_kit::set_hooks({}, {}); }
  } unhook;
  boost_forms::BearConfigDialog bear(nullptr, nullptr, bear_defaults());
  boost_forms::EquipConfigDialog equip(nullptr, nullptr);
  ui_kit::set_hooks({}, {});
  bear._add_group();
  struct Case {
    QDialog* dialog;
    QLineEdit* entry;
    std::function<std::optional<std::vector<boost_forms::Record>>()> result;
  };
  for (const Case& c : {Case{&bear, bear.e_delay, [&] { return bear.result(); }},
                        Case{&equip, equip.takeoff().e_interval, [&] { return equip.result(); }}}) {
    SCOPED_TRACE(c.dialog->windowTitle().toStdString());
    EXPECT_NE(std::find(iconed.begin(), iconed.end(), c.dialog), iconed.end());
    EXPECT_NE(std::find(glassed.begin(), glassed.end(), c.dialog), glassed.end());
    c.dialog->show();
    QApplication::processEvents();
    int presses = 0;
    for (QPushButton* b : c.dialog->findChildren<QPushButton*>())
      QObject::connect(b, &QPushButton::pressed, [&presses] { ++presses; });
    c.entry->setFocus();
    QTest::keyClick(c.entry, Qt::Key_Return);
    QTest::keyClick(c.entry, Qt::Key_Enter);
    QTest::keyClick(c.entry, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(c.dialog->isVisible());
    EXPECT_EQ(presses, 0);
    EXPECT_FALSE(c.result());
    EXPECT_TRUE(boxes.take_texts().empty());
  }
  EXPECT_EQ(bear.groups().size(), 2u);
}

TEST(GroupDialogs, TheFooterKeepsFivePixelsEitherSideOfEachButton) {
  ensure_app();
  boost_forms::BearConfigDialog bear(nullptr, nullptr, bear_defaults());
  boost_forms::EquipConfigDialog equip(nullptr, nullptr);
  for (QDialog* d : std::vector<QDialog*>{&bear, &equip}) {
    d->show();
    QApplication::processEvents();
    auto* ok = d->findChild<QPushButton*>("okButton");
    auto* cancel = d->findChild<QPushButton*>("cancelButton");
    ASSERT_TRUE(ok && cancel) << d->objectName().toStdString();
    EXPECT_EQ(ok->width(), 90);
    EXPECT_EQ(cancel->width(), 70);
    EXPECT_EQ(d->width() - (ok->x() + ok->width()), 14 + 5) << d->objectName().toStdString();
    EXPECT_EQ(ok->x() - (cancel->x() + cancel->width()), 5 + 5) << d->objectName().toStdString();
    d->hide();
  }
}

QLabel* label_with(QWidget& w, const char* text) {
  for (QLabel* l : w.findChildren<QLabel*>())
    if (l->text() == QString::fromUtf8(text)) return l;
  return nullptr;
}

// Size in pixels, bold, and the family every dialog text is in.
std::tuple<int, bool, bool> face(const QWidget* w) {
  const QFont f = w->font();
  return {f.pixelSize(), f.bold(),
          f.family() == QString::fromStdString(ui_kit::palette_value("UI_FONT", "Microsoft YaHei UI"))};
}

TEST(ToolForms, FontsAndWidthsAsLaidOut) {
  ensure_app();
  using Face = std::tuple<int, bool, bool>;
  boost_forms::BearConfigDialog bear(nullptr, nullptr, bear_defaults());
  EXPECT_EQ(face(bear.findChild<QLabel*>("bearHint")), (Face{11, false, true}));
  EXPECT_EQ(face(label_with(bear, "所有组共用:")), (Face{13, true, true}));
  ASSERT_NE(label_with(bear, "选队列后延迟(秒):"), nullptr);
  EXPECT_EQ(label_with(bear, "选队列后延迟(秒):")->width(), 120);
  EXPECT_EQ(face(label_with(bear, "选队列后延迟(秒):")), (Face{12, false, true}));
  EXPECT_EQ(bear.e_delay->width(), 70);
  EXPECT_EQ(face(bear.btn_add), (Face{13, true, true}));
  EXPECT_EQ(face(bear.groups()[0].title_lbl), (Face{13, true, true}));
  for (const char* text : {"名称:", "启停快捷键:", "队列:"}) {
    ASSERT_NE(label_with(bear, text), nullptr) << text;
    EXPECT_EQ(label_with(bear, text)->width(), 80) << text;
  }
  auto* del = bear.findChild<QPushButton*>("deleteGroup");
  EXPECT_EQ(del->width(), 70);
  EXPECT_TRUE(ui_kit::button_text_fits(del));
  EXPECT_EQ(del->height(), 26);
  EXPECT_EQ(face(del), (Face{11, false, true}));
  EXPECT_EQ(face(bear.findChild<QPushButton*>("okButton")), (Face{13, true, true}));
  EXPECT_EQ(face(bear.findChild<QPushButton*>("cancelButton")), (Face{12, false, true}));

  boost_forms::EquipConfigDialog equip(nullptr, nullptr);
  EXPECT_EQ(face(equip.findChild<QLabel*>("equipHint")), (Face{11, false, true}));
  EXPECT_EQ(face(label_with(equip, "● 后台模式")), (Face{11, false, true}));
  EXPECT_EQ(face(equip.findChild<QLabel*>("equipHeading")), (Face{14, true, true}));
  for (const char* text : {"启停快捷键:", "点击间隔(秒):"}) {
    ASSERT_NE(label_with(equip, text), nullptr) << text;
    EXPECT_EQ(label_with(equip, text)->width(), 90) << text;
    EXPECT_EQ(face(label_with(equip, text)), (Face{12, false, true})) << text;
  }
  EXPECT_EQ(equip.takeoff().e_interval->width(), 70);
  EXPECT_EQ(face(equip.findChild<QPushButton*>("okButton")), (Face{13, true, true}));
  EXPECT_EQ(face(equip.findChild<QPushButton*>("cancelButton")), (Face{12, false, true}));
}

// The band a row of widgets takes in their common parent.
QRect row_band(std::initializer_list<const QWidget*> row) {
  QRect r;
  for (const QWidget* w : row) r = r.united(w->geometry());
  return r;
}

int gap(const QRect& above, const QRect& below) { return below.top() - (above.y() + above.height()); }

TEST(ToolForms, RowGapsAsLaidOut) {
  ensure_app();
  boost_forms::BearConfigDialog bear(nullptr, nullptr, bear_defaults());
  bear.show();
  QApplication::processEvents();
  QLabel* shared = label_with(bear, "所有组共用:");
  QLabel* delay = label_with(bear, "选队列后延迟(秒):");
  QLabel* wait = label_with(bear, "等出征页超时(秒):");
  ASSERT_TRUE(shared && delay && wait);
  QRect delay_row = row_band({delay, bear.e_delay});
  QRect wait_row = row_band({wait, bear.e_wait});
  EXPECT_EQ(gap(shared->geometry(), delay_row), 2);
  EXPECT_EQ(gap(delay_row, wait_row), 4);
  EXPECT_EQ(bear.e_delay->x() - (delay->x() + delay->width()), 4);
  const auto& g = bear.groups()[0];
  QLabel* name = label_with(bear, "名称:");
  QLabel* key = label_with(bear, "启停快捷键:");
  QLabel* slot = label_with(bear, "队列:");
  ASSERT_TRUE(name && key && slot);
  auto* seg = g.card->findChild<QFrame*>("slotChooser");
  ASSERT_NE(seg, nullptr);
  QRect head = row_band({g.title_lbl, g.card->findChild<QPushButton*>("deleteGroup")});
  QRect name_row = row_band({name, g.e_name});
  QRect key_row = row_band({key, g.rec_hotkey});
  QRect slot_row = row_band({slot, seg});
  EXPECT_EQ(gap(head, name_row), 6);
  EXPECT_EQ(gap(name_row, key_row), 6);
  EXPECT_EQ(gap(key_row, slot_row), 6);
  EXPECT_EQ(g.e_name->x() - (name->x() + name->width()), 4);
  EXPECT_EQ(g.rec_hotkey->x() - (key->x() + key->width()), 4);
  EXPECT_EQ(seg->x() - (slot->x() + slot->width()), 4);
  EXPECT_EQ(seg->width(), 240);
  // The last card's 10 below it, then the add button's 6 above it.
  const int card_bottom = g.card->mapTo(bear.btn_add->parentWidget(), QPoint(0, g.card->height())).y();
  EXPECT_EQ(bear.btn_add->y() - card_bottom, 16);

  boost_forms::EquipConfigDialog equip(nullptr, nullptr);
  equip.show();
  QApplication::processEvents();
  auto* block = equip.findChild<QFrame*>("equipBlock");
  ASSERT_NE(block, nullptr);
  QLabel* heading = block->findChild<QLabel*>("equipHeading");
  QLabel* ekey = label_with(*block, "启停快捷键:");
  QLabel* every = label_with(*block, "点击间隔(秒):");
  ASSERT_TRUE(heading && ekey && every);
  QRect ekey_row = row_band({ekey, equip.takeoff().rec});
  QRect every_row = row_band({every, equip.takeoff().e_interval});
  EXPECT_EQ(gap(heading->geometry(), ekey_row), 6);
  EXPECT_EQ(gap(ekey_row, every_row), 4);
  EXPECT_EQ(equip.takeoff().e_interval->x() - (every->x() + every->width()), 4);
  EXPECT_EQ(equip.takeoff().rec->x() - (ekey->x() + ekey->width()), 4);
  auto blocks = equip.findChildren<QFrame*>("equipBlock");
  ASSERT_EQ(blocks.size(), 2);
  QRect hint_row = row_band({equip.findChild<QLabel*>("equipHint"), label_with(equip, "● 后台模式")});
  EXPECT_EQ(gap(hint_row, blocks[0]->geometry()), 10);
  // The mode tag ends where the blocks end, at the row's right edge.
  QLabel* mode = equip.findChild<QLabel*>("equipMode");
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->geometry().right(), blocks[0]->geometry().right());
  EXPECT_EQ(mode->width(), mode->sizeHint().width()) << "its text drawn left of the row's end";
  EXPECT_EQ(gap(blocks[0]->geometry(), blocks[1]->geometry()), 12);
}

TEST(ToolForms, RenderedOffscreen) {
  ensure_app();
  boost_forms::BearConfigDialog bear(nullptr, nullptr, bear_defaults());
  bear._add_group();
  bear.show();
  QApplication::processEvents();
  EXPECT_TRUE(bear.grab().save(QString::fromStdString(testkit::picture_file("dialogs_bear.png"))));
  boost_forms::EquipConfigDialog equip(nullptr, nullptr);
  equip.show();
  QApplication::processEvents();
  EXPECT_TRUE(equip.grab().save(QString::fromStdString(testkit::picture_file("dialogs_equip.png"))));
}

}  // namespace
