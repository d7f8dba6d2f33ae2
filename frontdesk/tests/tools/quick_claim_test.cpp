#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include "boost_forms/key_recorder.h"
#include "boost_forms/quick_claim_dialog.h"
#include "common/file_text.h"
#include "tests/tools/cards_fixture.h"
#include "testing/temp_dir.h"
#include "tools/claim_preset.h"
#include "tools/tool_openers.h"

namespace {

using frontdesk::tools::TargetRecord;

boost_forms::QuickClaimDialog* open_claim(QWidget& w) {
  for (QDialog* d : w.findChildren<QDialog*>("quickClaimDialog"))
    if (auto* q = dynamic_cast<boost_forms::QuickClaimDialog*>(d); q && q->isVisible()) return q;
  return nullptr;
}

std::string take_box(QWidget* dlg) {
  QApplication::processEvents();
  for (auto* box : dlg->findChildren<QMessageBox*>("formMessage")) {
    if (!box->isVisible()) continue;
    std::string text = box->text().toStdString();
    box->done(QMessageBox::Ok);
    QApplication::processEvents();
    return text;
  }
  return "";
}

TEST(QuickClaimWizard, ChecksInOrderAndKeepsTheInputWhenRefused) {
  fdtest::CardsFixture f;
  auto button = (f.box.dir / "button.png").string();
  cv::imwrite(button, fdtest::button_picture());
  TargetRecord other{{"name", "别的"}, {"hotkey", "f6"}, {"enabled", true}};
  f.targets->targets = {other};
  frontdesk::tools::_open_quick_claim(*f.window, *f.targets);
  boost_forms::QuickClaimDialog* d = nullptr;
  ASSERT_TRUE(f.pump_until([&] { return (d = open_claim(*f.window)) != nullptr; }));
  // The preview follows the fields.
  EXPECT_EQ(d->preview_info->text().toStdString().find("共 101 条指令 · 字符长度 903"), 0u);
  d->e_cycles->setText("1");
  d->_refresh_preview();
  EXPECT_EQ(d->preview->toPlainText().toStdString(),
            "click, wait 0.08, key n, wait 0.2, key w, wait 0.1, key n, wait 0.05, key m");
  EXPECT_EQ(d->preview_info->text().toStdString(), "共 9 条指令 · 字符长度 75 · 预计耗时 ≈ 0.5 秒");
  QTest::mouseClick(d->findChild<QPushButton*>("preset_稳定"), Qt::LeftButton);
  EXPECT_EQ(d->e_t1->text(), "0.18");
  EXPECT_EQ(d->e_t2->text(), "0.4");

  struct Step {
    std::function<void()> set;
    std::string message;
  };
  const std::vector<Step> steps = {
      {[] {}, "请先上传有效的堡垒出征按钮截图。"},
      {[&] {
         d->pick_image = [button] { return QString::fromStdString(button); };
         QTest::mouseClick(d->findChild<QPushButton*>("browseImage"), Qt::LeftButton);
         d->e_name->setText(" ");
       },
       "目标名称不能为空"},
      {[&] {
         d->e_name->setText("抢首占");
         d->e_key_a->set(",");
       },
       "出征/加速键 A \",\" 不在支持列表里。"},
      {[&] {
         d->e_key_a->set("n");
         d->e_t2->setText("abc");
       },
       "时间必须是数字"},
      {[&] { d->e_t2->setText("-1"); }, "第一次出征后延迟 必须是非负的有限数字"},
      {[&] {
         d->e_t2->setText("0.2");
         d->e_cycles->setText("1.5");
       },
       "循环次数必须是整数"},
      {[&] { d->e_cycles->setText("0"); }, "循环次数至少为 1"},
  };
  for (const Step& s : steps) {
    s.set();
    d->_ok();
    std::string got = take_box(d);
    EXPECT_EQ(got.substr(0, s.message.size()), s.message);
    EXPECT_FALSE(d->result());
  }
  // A key another target holds is refused before the form closes.
  d->e_cycles->setText("1");
  d->_set_hotkey("f6");
  d->_ok();
  QApplication::processEvents();
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->result());
  bool conflict = false;
  for (auto* box : d->findChildren<QMessageBox*>("formMessage"))
    if (box->isVisible()) {
      conflict = box->text().toStdString() == "F6 已被其他目标使用，请更换。";
      box->done(QMessageBox::Ok);
    }
  EXPECT_TRUE(conflict);
  EXPECT_EQ(d->e_name->text(), "抢首占");
  d->show();
  QApplication::processEvents();
  d->grab().save("/tmp/dialogs_quick_claim.png");
}

TEST(QuickClaimWizard, SavedFromTheCardsRowAndItsButtonFiresTheMacro) {
  fdtest::CardsFixture f;
  auto button = (f.box.dir / "button.png").string();
  cv::imwrite(button, fdtest::button_picture());
  auto* add = f.window->targets_container()->findChild<QPushButton*>("addQuickClaim");
  ASSERT_NE(add, nullptr);
  QTest::mouseClick(add, Qt::LeftButton);
  boost_forms::QuickClaimDialog* d = nullptr;
  ASSERT_TRUE(f.pump_until([&] { return (d = open_claim(*f.window)) != nullptr; }));
  d->pick_image = [button] { return QString::fromStdString(button); };
  QTest::mouseClick(d->findChild<QPushButton*>("browseImage"), Qt::LeftButton);
  d->e_name->setText("抢首占");
  d->e_cycles->setText("1");
  QTest::mouseClick(d->btn_record, Qt::LeftButton);
  f.keyboard.type("f8");
  ASSERT_TRUE(f.pump_until([&] { return !d->_recording_hotkey; }));
  QTest::mouseClick(d->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return f.targets->targets.size() == 1; }));
  const TargetRecord& t = f.targets->targets[0];
  EXPECT_EQ(t["_macro_kind"], "quick_claim");
  EXPECT_EQ(t["macro"], "click, wait 0.08, key n, wait 0.2, key w, wait 0.1, key n, wait 0.05, key m");
  bool logged = false;
  for (const auto& l : f.window->log_lines())
    logged = logged || l.find("一键配置: 已添加目标 \"抢首占\" (键 N/M/W, 循环 1 次)") != std::string::npos;
  EXPECT_TRUE(logged);
  f.shot("quick_claim_card");

  // Its key in the game watches for the button, which then fires the macro.
  f.targets->_refresh_wins(false);
  f.desk->set_foreground(f.emu);
  f.desk->clear_calls();
  f.keyboard.press("f8");
  ASSERT_TRUE(f.pump_until([&] { return f.targets->is_monitoring(); }));
  f.screen->set_window_picture(f.emu, fdtest::scene(true));
  ASSERT_TRUE(f.pump_until([&] { return !f.targets->active_target(); }));
  f.targets->join_finished();
  int downs = 0, keys = 0;
  for (const auto& in : f.desk->sent_inputs()) {
    if (in.type == os_bridge::wt::input_mouse) {
      downs += (in.ii.mi.dwFlags & os_bridge::wt::mouseeventf_leftdown) != 0;
    } else {
      ++keys;
    }
  }
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(keys, 8);  // n, w, n, m: down and up each

  // Its card's edit button opens the wizard on it.
  QWidget* card = f.window->targets_container()->findChild<QWidget*>("targetCard_0");
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card->findChild<QPushButton*>("editTarget"), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return (d = open_claim(*f.window)) != nullptr; }));
  EXPECT_EQ(d->e_name->text(), "抢首占");
  EXPECT_EQ(d->_hotkey_value, "f8");
  d->e_cycles->setText("3");
  QTest::mouseClick(d->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return f.targets->targets[0]["_params"]["cycles"] == 3; }));
  EXPECT_EQ(f.targets->targets.size(), 1u);

  // A new configuration starts from the last confirmed new one.
  auto saved = frontdesk::tools::_load_quick_claim_defaults(
      frontdesk::data_dir() / frontdesk::tools::QUICK_CLAIM_DEFAULTS_NAME, {});
  EXPECT_EQ(saved["name"], "抢首占");
  EXPECT_EQ(saved["cycles"], 1);
  EXPECT_EQ(saved["hotkey"], "f8");
  EXPECT_EQ(saved["test_open_panel_only"], false);
}

TEST(QuickClaimWizard, DefaultsFileBrokenOrAbsentGivesTheBuiltInOnes) {
  testkit::TempDir dir;
  std::vector<std::string> lines;
  auto log = [&](const std::string& l) { lines.push_back(l); };
  auto file = dir / "quick_claim_defaults.json";
  EXPECT_EQ(frontdesk::tools::_load_quick_claim_defaults(file, log), frontdesk::tools::QUICK_CLAIM_DEFAULTS());
  EXPECT_TRUE(lines.empty());
  common::write_file_with_folders(file, R"([["cycles", 7], ["hotkey", "f2"]])");
  auto pairs = frontdesk::tools::_load_quick_claim_defaults(file, log);
  EXPECT_EQ(pairs["cycles"], 7);
  EXPECT_EQ(pairs["hotkey"], "f2");
  common::write_file_with_folders(file, "{broken");
  EXPECT_EQ(frontdesk::tools::_load_quick_claim_defaults(file, log), frontdesk::tools::QUICK_CLAIM_DEFAULTS());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("读取一键配置默认值失败: ", 0), 0u);
  // A value JSON cannot hold is refused whole; the old file stays.
  auto p = frontdesk::tools::QUICK_CLAIM_DEFAULTS();
  p["t_accel"] = std::nan("");
  frontdesk::tools::_save_quick_claim_defaults(file, p, log);
  EXPECT_EQ(common::read_file_text(file).value_or(""), "{broken");
}

}  // namespace
