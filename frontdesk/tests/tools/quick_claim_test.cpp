#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include "boost_forms/accel_picker.h"
#include "boost_forms/accel_window.h"
#include "boost_forms/key_recorder.h"
#include "boost_forms/quick_claim_dialog.h"
#include "common/atomic_file.h"
#include "common/file_text.h"
#include "common/paths.h"
#include "os_bridge/ui_fonts.h"
#include "runtime/constants.h"
#include "runtime/error_log.h"
#include "shell/permission_guide.h"
#include "tests/tools/cards_fixture.h"
#include "testing/modal_boxes.h"
#include "testing/temp_dir.h"
#include "tools/accel_config.h"
#include "tools/claim_preset.h"
#include "tools/tool_openers.h"

namespace {

using frontdesk::tools::TargetRecord;

boost_forms::QuickClaimDialog* open_claim(QWidget& w) {
  for (QDialog* d : w.findChildren<QDialog*>("quickClaimDialog"))
    if (auto* q = dynamic_cast<boost_forms::QuickClaimDialog*>(d); q && q->isVisible()) return q;
  return nullptr;
}

// The warning the wizard showed last (the answerer closed it), titled
// "提示" over the wizard; empty when none came.
std::string take_box(testkit::ModalBoxes& boxes, QWidget* dlg) {
  std::string text;
  for (const auto& box : boxes.take()) {
    EXPECT_EQ(box.title, "提示");
    EXPECT_EQ(box.parent, dlg);
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    text = box.text;
  }
  return text;
}

TEST(QuickClaimWizard, ChecksInOrderAndKeepsTheInputWhenRefused) {
  fdtest::CardsFixture f;
  testkit::ModalBoxes boxes;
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
  // The comma key is a key of the table: each command pressing it holds one
  // comma more, and the count goes up by one for each.
  d->e_key_a->set(",");
  d->_refresh_preview();
  EXPECT_EQ(d->preview->toPlainText().toStdString(),
            "click, wait 0.08, key ,, wait 0.2, key w, wait 0.1, key ,, wait 0.05, key m");
  EXPECT_EQ(d->preview_info->text().toStdString(), "共 11 条指令 · 字符长度 75 · 预计耗时 ≈ 0.5 秒");
  d->e_key_a->set("n");
  const QString t3 = d->e_t3->text(), t4 = d->e_t4->text();
  QTest::mouseClick(d->findChild<QPushButton*>("preset_稳定"), Qt::LeftButton);
  EXPECT_EQ(d->e_t1->text(), "0.18");
  EXPECT_EQ(d->e_t2->text(), "0.4");
  // The other waits keep their values.
  EXPECT_EQ(d->e_t3->text(), t3);
  EXPECT_EQ(d->e_t4->text(), t4);
  EXPECT_EQ(t3, "0.1");
  EXPECT_EQ(t4, "0.05");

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
         d->e_key_a->set("kp1");
       },
       // Every key of the table in plain text order, the comma key among them.
       "出征/加速键 A \"kp1\" 不在支持列表里。\n\n支持的键: ', ,, -, ., /, 0, 1,"},
      // The comma key passes the key test.
      {[&] {
         d->e_key_a->set(",");
         d->e_t2->setText("abc");
       },
       "时间必须是数字"},
      {[&] { d->e_t2->setText("-1"); }, "第一次出征后延迟 必须是非负的有限数字"},
      // Digits past a double's range, with no exponent, are an infinity too.
      {[&] { d->e_t2->setText(QString("1") + QString(400, '0')); }, "第一次出征后延迟 必须是非负的有限数字"},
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
    std::string got = take_box(boxes, d);
    EXPECT_EQ(got.substr(0, s.message.size()), s.message);
    EXPECT_FALSE(d->result());
  }
  EXPECT_EQ(d->e_name->text(), "抢首占");
  d->e_cycles->setText("1");
  d->show();
  QApplication::processEvents();
  d->grab().save(QString::fromStdString(testkit::picture_file("dialogs_quick_claim.png")));
  // The wizard compares no key with the other targets': a key another
  // target holds passes, and the binding pass says which target keeps it.
  d->_set_hotkey("f6");
  d->_ok();
  ASSERT_TRUE(f.pump_until([&] { return f.targets->targets.size() == 2; }));
  EXPECT_EQ(f.targets->targets[1]["hotkey"], "f6");
}

// A cycle count of more digits than the integers hold is that count: the
// estimate reckons with it, the OK asks about it as typed, and the defaults
// it leaves bring it back as typed. Its macro is one no memory holds: the
// preview says so through the builder's failure, and so does the save; a
// million cycles still build.
TEST(QuickClaimWizard, ACycleCountOfManyDigitsIsAskedAboutAsTheNumberItIs) {
  fdtest::CardsFixture f;
  auto button = (f.box.dir / "button.png").string();
  cv::imwrite(button, fdtest::button_picture());
  frontdesk::install_error_log(std::make_unique<frontdesk::ErrorLog>(f.box.dir / "error.log"));
  struct Restore {
    ~Restore() { frontdesk::install_error_log(nullptr); }
  } restore;
  frontdesk::tools::_open_quick_claim(*f.window, *f.targets);
  boost_forms::QuickClaimDialog* d = nullptr;
  ASSERT_TRUE(f.pump_until([&] { return (d = open_claim(*f.window)) != nullptr; }));
  d->pick_image = [button] { return QString::fromStdString(button); };
  QTest::mouseClick(d->findChild<QPushButton*>("browseImage"), Qt::LeftButton);
  d->e_name->setText("抢首占");
  d->e_cycles->setText(" +0099999999999999999999 ");
  d->_refresh_preview();
  const std::string refused = "[预览错误] 循环次数过大，无法生成宏";
  EXPECT_EQ(d->preview->toPlainText().toStdString(), refused);
  // 0.08 + 0.2 + 0.1 + 2 x 1e20 x 0.05 seconds.
  EXPECT_EQ(d->preview_info->text().toStdString(), "共 1 条指令 · 字符长度 " +
                                                       std::to_string(QString::fromStdString(refused).size()) +
                                                       " · 预计耗时 ≈ 10000000000000000000.0 秒");
  // Past a double's range the count is infinite, and so is the estimate.
  d->e_cycles->setText(QString("1") + QString(400, '0'));
  d->_refresh_preview();
  EXPECT_TRUE(d->preview_info->text().endsWith(" · 预计耗时 ≈ inf 秒")) << d->preview_info->text().toStdString();
  d->e_cycles->setText(" +0099999999999999999999 ");
  d->_refresh_preview();
  // Each OK asks, and the box holds the OK until it is answered.
  testkit::ModalBoxes boxes;
  auto ask = [&](QMessageBox::StandardButton answer) {
    boxes.answer(answer);
    d->_ok();
    const std::vector<testkit::ModalBoxes::Box> asked = boxes.take();
    EXPECT_EQ(asked.size(), 1u);
    if (asked.empty()) return std::string();
    EXPECT_EQ(asked[0].title, "确认");
    EXPECT_EQ(asked[0].parent, d);
    return asked[0].text;
  };
  EXPECT_EQ(ask(QMessageBox::No), "循环次数 99999999999999999999 较大,会生成很长的宏,确定?");
  EXPECT_FALSE(d->result());
  EXPECT_TRUE(d->exists());
  EXPECT_TRUE(f.targets->targets.empty());

  // Confirmed: the defaults keep the count, the builder refuses the target.
  EXPECT_FALSE(ask(QMessageBox::Yes).empty());
  EXPECT_FALSE(d->exists()) << "closed as soon as the answer came";
  ASSERT_TRUE(f.pump_until([&] {
    return testkit::read_file(f.box.dir / "error.log").find("循环次数过大，无法生成宏") != std::string::npos;
  }));
  EXPECT_TRUE(f.targets->targets.empty());
  frontdesk::tools::_open_quick_claim(*f.window, *f.targets);
  ASSERT_TRUE(f.pump_until([&] { return (d = open_claim(*f.window)) != nullptr; }));
  EXPECT_EQ(d->e_cycles->text().toStdString(), "99999999999999999999");
  EXPECT_EQ(ask(QMessageBox::No), "循环次数 99999999999999999999 较大,会生成很长的宏,确定?");

  d->e_cycles->setText("300");
  d->_refresh_preview();
  EXPECT_EQ(d->preview_info->text().toStdString().find("共 1205 条指令"), 0u);
  TargetRecord p = frontdesk::tools::QUICK_CLAIM_DEFAULTS();
  p["cycles"] = frontdesk::tools::MAX_MACRO_CYCLES;
  EXPECT_EQ(frontdesk::tools::build_quick_claim_macro(p).size(), 36u * frontdesk::tools::MAX_MACRO_CYCLES + 39u);
  p["cycles"] = frontdesk::tools::MAX_MACRO_CYCLES + 1;
  EXPECT_THROW(frontdesk::tools::build_quick_claim_macro(p), frontdesk::tools::PresetError);
  p["cycles"] = "99999999999999999999";
  EXPECT_THROW(frontdesk::tools::build_quick_claim_macro(p), frontdesk::tools::PresetError);
  d->close();
}

TEST(QuickClaimWizard, SavedAsANewTargetAndItsButtonFiresTheMacro) {
  fdtest::CardsFixture f;
  auto button = (f.box.dir / "button.png").string();
  cv::imwrite(button, fdtest::button_picture());
  frontdesk::tools::_open_quick_claim(*f.window, *f.targets);
  boost_forms::QuickClaimDialog* d = nullptr;
  ASSERT_TRUE(f.pump_until([&] { return (d = open_claim(*f.window)) != nullptr; }));
  d->pick_image = [button] { return QString::fromStdString(button); };
  QTest::mouseClick(d->findChild<QPushButton*>("browseImage"), Qt::LeftButton);
  d->e_name->setText("抢首占");
  d->e_cycles->setText("1");
  // A new target cruises by default; this one only watches.
  EXPECT_TRUE(d->cruise_enabled_var->isChecked());
  d->cruise_enabled_var->setChecked(false);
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

// A new configuration confirmed with the delay after the click switched off
// and that delay typed as "inf": the next new configuration opens with every
// value as confirmed, that one too.
TEST(QuickClaimWizard, ATimeThatIsNoFiniteNumberComesBackInTheNextNewConfiguration) {
  fdtest::CardsFixture f;
  auto button = (f.box.dir / "button.png").string();
  cv::imwrite(button, fdtest::button_picture());
  frontdesk::tools::_open_quick_claim(*f.window, *f.targets);
  boost_forms::QuickClaimDialog* d = nullptr;
  ASSERT_TRUE(f.pump_until([&] { return (d = open_claim(*f.window)) != nullptr; }));
  d->pick_image = [button] { return QString::fromStdString(button); };
  QTest::mouseClick(d->findChild<QPushButton*>("browseImage"), Qt::LeftButton);
  d->e_name->setText("抢首占");
  d->e_cycles->setText("2");
  d->delay_after_click->setChecked(false);
  d->e_t1->setText("inf");
  d->e_t2->setText("0.3");
  QTest::mouseClick(d->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return f.targets->targets.size() == 1; }));
  ASSERT_TRUE(f.pump_until([&] { return open_claim(*f.window) == nullptr; }));
  for (const auto& l : f.window->log_lines()) EXPECT_EQ(l.find("保存一键配置默认值失败"), std::string::npos) << l;
  frontdesk::tools::_open_quick_claim(*f.window, *f.targets);
  ASSERT_TRUE(f.pump_until([&] { return (d = open_claim(*f.window)) != nullptr; }));
  EXPECT_EQ(d->e_name->text(), "抢首占");
  EXPECT_FALSE(d->delay_after_click->isChecked());
  EXPECT_EQ(d->e_t1->text(), "inf");
  EXPECT_EQ(d->e_t2->text(), "0.3");
  EXPECT_EQ(d->e_cycles->text(), "2");
  EXPECT_TRUE(std::isinf(d->_collect()["t_after_click"].get<double>()));
  d->close();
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
  // A pair is any two things: a text of two characters, or a key that is no text.
  common::write_file_with_folders(file, R"([["cycles", 8], "名字", [true, 2]])");
  auto odd = frontdesk::tools::_load_quick_claim_defaults(file, log);
  EXPECT_EQ(odd["cycles"], 8);
  EXPECT_EQ(odd["名"], "字");
  EXPECT_EQ(odd["true"], 2);
  EXPECT_TRUE(lines.empty());
  // The line says what the file is: broken, or nested past what is read.
  const std::pair<std::string, std::string> broken[] = {
      {"{broken", "不是有效的 JSON"},
      {R"({"cycles": )" + std::string(200, '[') + std::string(200, ']') + "}", "嵌套超过 200 层"},
      {R"({"cycles": )" + std::string(200, '['), "嵌套超过 200 层"},
  };
  for (const auto& [text, why] : broken) {
    lines.clear();
    common::write_file_with_folders(file, text);
    EXPECT_EQ(frontdesk::tools::_load_quick_claim_defaults(file, log), frontdesk::tools::QUICK_CLAIM_DEFAULTS());
    EXPECT_EQ(lines, std::vector<std::string>{"读取一键配置默认值失败: " + why}) << text.substr(0, 40);
  }
  lines.clear();
  // 200 levels, and any number of members, are read.
  std::string wide = R"({"cycles": 9, "note": )" + std::string(199, '[') + std::string(199, ']');
  for (int i = 0; i < 20000; ++i) wide += ", \"k" + std::to_string(i) + "\": " + std::to_string(i);
  common::write_file_with_folders(file, wide + "}");
  const auto read = frontdesk::tools::_load_quick_claim_defaults(file, log);
  EXPECT_EQ(read["cycles"], 9);
  EXPECT_EQ(read["k19999"], 19999);
  EXPECT_EQ(read.size(), frontdesk::tools::QUICK_CLAIM_DEFAULTS().size() + 20001);
  EXPECT_TRUE(lines.empty());
  // Not an object or a list of pairs, or a byte-order mark ahead of the text: broken.
  for (const char* text : {"null", "7", "[1, 2]", R"(["abc"])", R"([[[1], 2]])", "\xEF\xBB\xBF{\"cycles\": 30}"}) {
    lines.clear();
    common::write_file_with_folders(file, text);
    EXPECT_EQ(frontdesk::tools::_load_quick_claim_defaults(file, log), frontdesk::tools::QUICK_CLAIM_DEFAULTS())
        << text;
    EXPECT_EQ(lines.size(), 1u) << text;
  }
  common::write_file_with_folders(file, "[]");
  EXPECT_EQ(frontdesk::tools::_load_quick_claim_defaults(file, log), frontdesk::tools::QUICK_CLAIM_DEFAULTS());
  common::write_file_with_folders(file, R"({"cycles": "30", "extra": 1})");
  auto kept = frontdesk::tools::_load_quick_claim_defaults(file, log);
  EXPECT_EQ(kept["cycles"], "30") << "loaded as it stands";
  EXPECT_EQ(kept["extra"], 1);
  // Saved without the test switch, two-space indented, the name's characters as they are.
  auto tested = frontdesk::tools::QUICK_CLAIM_DEFAULTS();
  tested["test_open_panel_only"] = true;
  frontdesk::tools::_save_quick_claim_defaults(file, tested, log);
  EXPECT_EQ(tested["test_open_panel_only"], true) << "the caller's record is left as it was";
  const std::string written = common::read_file_text(file).value_or("");
  EXPECT_EQ(written.substr(0, written.find('\n', 2)), "{\n  \"name\": \"堡垒配置\",");
  EXPECT_EQ(written.find("test_open_panel_only"), std::string::npos);
  EXPECT_EQ(written.back(), '}');
  lines.clear();
  // A number JSON has no form for is kept as its text, the rest as it was:
  // no line, and the wizard shows and reads that text as the same number.
  auto p = frontdesk::tools::QUICK_CLAIM_DEFAULTS();
  p["name"] = "抢首占";
  p["delay_after_click_enabled"] = false;
  p["t_after_click"] = std::numeric_limits<double>::infinity();
  p["t_accel"] = std::nan("");
  p["cooldown"] = -std::numeric_limits<double>::infinity();
  p["extra"] = {1, std::numeric_limits<double>::infinity(), {{"deep", std::nan("")}}};
  frontdesk::tools::_save_quick_claim_defaults(file, p, log);
  EXPECT_TRUE(lines.empty()) << lines.front();
  EXPECT_TRUE(std::isinf(p["t_after_click"].get<double>())) << "the caller's record is left as it was";
  const auto odd_numbers = frontdesk::tools::_load_quick_claim_defaults(file, log);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(odd_numbers["t_after_click"], "inf");
  EXPECT_EQ(odd_numbers["t_accel"], "nan");
  EXPECT_EQ(odd_numbers["cooldown"], "-inf");
  EXPECT_EQ(odd_numbers["extra"], TargetRecord::parse(R"([1, "inf", {"deep": "nan"}])"));
  for (const char* key : {"name", "delay_after_click_enabled", "t_after_first_march", "cycles", "key_march_a"})
    EXPECT_EQ(odd_numbers[key], p[key]) << key;
  // Finite numbers of any size are written and read back as they were.
  lines.clear();
  p = frontdesk::tools::QUICK_CLAIM_DEFAULTS();
  p["t_accel"] = 1e300;
  p["extra"] = {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                std::numeric_limits<double>::denorm_min()};
  frontdesk::tools::_save_quick_claim_defaults(file, p, log);
  EXPECT_TRUE(lines.empty()) << lines.front();
  const auto big = frontdesk::tools::_load_quick_claim_defaults(file, log);
  EXPECT_EQ(big["t_accel"], 1e300);
  EXPECT_EQ(big["extra"], p["extra"]);
}

}  // namespace

namespace {

bool said(frontdesk::shell::MainWindow& w, const std::string& part) {
  for (const auto& l : w.log_lines())
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// Fills what OK needs besides the picture and confirms.
void confirm(fdtest::CardsFixture& f, boost_forms::QuickClaimDialog* d) {
  d->e_cycles->setText("1");
  QTest::mouseClick(d->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  QApplication::processEvents();
  (void)f;
}

// A new screenshot is not the picture the stored size was taken for: the
// size goes with the old one. Any kind the chooser offers is taken, and the
// target names the chosen file itself.
TEST(QuickClaimWizard, ANewScreenshotDropsTheOldSizeAndTheTargetKeepsItsPath) {
  fdtest::CardsFixture f;
  auto old_png = (f.box.dir / "old.png").string();
  cv::imwrite(old_png, fdtest::button_picture());
  // Named and written wide: a narrow path cannot carry it on Windows.
  const auto jpg = common::path_utf8(f.box.dir.path() / common::utf8_path("新截图.jpg"));
  std::vector<uchar> jpg_bytes;
  ASSERT_TRUE(cv::imencode(".jpg", fdtest::button_picture(), jpg_bytes));
  common::write_file_atomic(common::utf8_path(jpg), std::string(jpg_bytes.begin(), jpg_bytes.end()));
  EXPECT_NE(std::string(boost_forms::CLAIM_PICTURE_FILTER).find("*.jpg *.jpeg *.bmp"), std::string::npos);
  TargetRecord params = frontdesk::tools::QUICK_CLAIM_DEFAULTS();
  params["name"] = "抢首占";
  params["image_path"] = old_png;
  params["reference_size"] = TargetRecord::array({1280, 720});
  f.targets->targets = {frontdesk::tools::_build_quick_claim_target(params)};
  frontdesk::tools::_open_quick_claim(*f.window, *f.targets, 0);
  boost_forms::QuickClaimDialog* d = nullptr;
  ASSERT_TRUE(f.pump_until([&] { return (d = open_claim(*f.window)) != nullptr; }));
  EXPECT_EQ(d->_collect()["reference_size"], TargetRecord::array({1280, 720}));
  EXPECT_EQ(d->e_img->text(), "old.png");
  d->pick_image = [jpg] { return QString::fromStdString(jpg); };
  QTest::mouseClick(d->findChild<QPushButton*>("browseImage"), Qt::LeftButton);
  EXPECT_EQ(d->e_img->text(), "新截图.jpg");
  EXPECT_TRUE(d->_collect()["reference_size"].is_null());
  // Restoring the defaults keeps the new picture and its (absent) size.
  QTest::mouseClick(d->findChild<QPushButton*>("resetDefaults"), Qt::LeftButton);
  EXPECT_TRUE(d->_collect()["reference_size"].is_null());
  EXPECT_EQ(d->image_path, jpg);
  confirm(f, d);
  ASSERT_TRUE(f.pump_until([&] { return f.targets->targets[0]["image_path"] != old_png; }));
  const TargetRecord& t = f.targets->targets[0];
  EXPECT_TRUE(t["reference_size"].is_null()) << t.dump();
  // The target names the screenshot where it lies; nothing is copied.
  EXPECT_EQ(t["image_path"], jpg);
  EXPECT_FALSE(std::filesystem::exists(frontdesk::data_dir() / "claim_templates"));
}

TEST(QuickClaimWizard, TheScreenshotFieldSaysWhatIsChosen) {
  fdtest::CardsFixture f;
  TargetRecord params = frontdesk::tools::QUICK_CLAIM_DEFAULTS();
  params["image_path"] = (f.box.dir / "gone.png").string();
  f.targets->targets = {frontdesk::tools::_build_quick_claim_target(params)};
  frontdesk::tools::_open_quick_claim(*f.window, *f.targets, 0);
  boost_forms::QuickClaimDialog* d = nullptr;
  ASSERT_TRUE(f.pump_until([&] { return (d = open_claim(*f.window)) != nullptr; }));
  EXPECT_EQ(d->e_img->text(), "文件不存在：gone.png");
  d->done(0);
  f.targets->targets.clear();
  frontdesk::tools::_open_quick_claim(*f.window, *f.targets);
  ASSERT_TRUE(f.pump_until([&] { return (d = open_claim(*f.window)) != nullptr; }));
  EXPECT_EQ(d->e_img->text(), "尚未选择截图");
}

// The dialog's record is made fresh from its fields: sixteen keys in their
// order, an emptied name or key the built-in one, a number that does not
// read its default, and nothing kept of what it was opened with.
TEST(QuickClaimWizard, TheRecordIsReadFreshFromTheFields) {
  fdtest::CardsFixture f;
  TargetRecord params = frontdesk::tools::QUICK_CLAIM_DEFAULTS();
  params["name"] = "抢首占";
  params["key_march_a"] = "x";
  params["t_accel"] = 0.07;
  f.targets->targets = {frontdesk::tools::_build_quick_claim_target(params)};
  f.targets->targets[0]["_params"]["left_over"] = "旧键";
  frontdesk::tools::_open_quick_claim(*f.window, *f.targets, 0);
  boost_forms::QuickClaimDialog* d = nullptr;
  ASSERT_TRUE(f.pump_until([&] { return (d = open_claim(*f.window)) != nullptr; }));
  d->e_name->setText("   ");
  d->e_key_a->set(" ");
  d->e_key_w->set(" Q ");
  d->e_t4->setText("快");
  d->e_cycles->setText("3.0");
  TargetRecord got = d->_collect();
  std::vector<std::string> keys;
  for (auto it = got.begin(); it != got.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "image_path", "reference_size", "key_march_a", "key_march_b",
                                            "key_open_panel", "delay_after_click_enabled", "t_after_click",
                                            "t_after_first_march", "t_after_open_panel", "t_accel", "cycles",
                                            "cooldown", "test_open_panel_only", "hotkey", "cruise"}));
  EXPECT_EQ(got["name"], "堡垒配置");
  EXPECT_EQ(got["key_march_a"], "n");
  EXPECT_EQ(got["key_open_panel"], "q");
  EXPECT_EQ(got["t_accel"], frontdesk::tools::QUICK_CLAIM_DEFAULTS()["t_accel"]);
  EXPECT_EQ(got["cycles"], frontdesk::tools::QUICK_CLAIM_DEFAULTS()["cycles"]) << "3.0 is no whole number";
  d->e_cool->setText("inf");
  EXPECT_TRUE(std::isinf(d->_collect()["cooldown"].get<double>())) << "the preview reads it; the OK check refuses it";
  d->done(0);
}

// A new configuration opens with the cruise block every new target has, and
// its header opens the key-placement guide, saying the picture is missing.
TEST(QuickClaimWizard, NewConfigurationHasTheDefaultCruiseAndTheGuideButton) {
  fdtest::CardsFixture f;
  frontdesk::tools::_open_quick_claim(*f.window, *f.targets);
  boost_forms::QuickClaimDialog* d = nullptr;
  ASSERT_TRUE(f.pump_until([&] { return (d = open_claim(*f.window)) != nullptr; }));
  EXPECT_EQ(d->_collect()["cruise"], boost_forms::default_cruise());
  EXPECT_TRUE(d->cruise_enabled_var->isChecked());
  auto* guide = d->findChild<QPushButton*>("keyGuideButton");
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->text(), "查看按键摆放示意图");
  d->show();
  QApplication::processEvents();
  d->grab().save(QString::fromStdString(testkit::picture_file("dialogs_quick_claim_header.png")));
  QTest::mouseClick(guide, Qt::LeftButton);
  QDialog* shown = nullptr;
  ASSERT_TRUE(f.pump_until([&] {
    for (QDialog* c : d->findChildren<QDialog*>())
      if (c->windowTitle() == "按键摆放示意图" && c->isVisible()) shown = c;
    return shown != nullptr;
  }));
  // The picture is not shipped: the guide says so itself, and the log nothing.
  bool noted = false;
  for (QLabel* l : shown->findChildren<QLabel*>()) noted = noted || l->text() == "(示意图待补充)";
  EXPECT_TRUE(noted);
  EXPECT_FALSE(said(*f.window, "示意图"));
  shown->close();
}

// A new configuration named like a stored target starts with that target's
// picture and asks before it replaces it; no keeps both, the new one numbered.
TEST(QuickClaimWizard, ANamesakeLendsItsPictureAndIsReplacedOnlyWhenTheUserSaysSo) {
  fdtest::CardsFixture f;
  auto png = (f.box.dir / "button.png").string();
  cv::imwrite(png, fdtest::button_picture());
  TargetRecord params = frontdesk::tools::QUICK_CLAIM_DEFAULTS();
  params["image_path"] = png;
  params["reference_size"] = TargetRecord::array({540, 960});
  TargetRecord other{{"name", "图"}, {"type", "image"}, {"hotkey", "f9"}, {"enabled", true}, {"macro", "click"}};
  f.targets->targets = {other, frontdesk::tools::_build_quick_claim_target(params)};
  struct Case {
    QMessageBox::StandardButton answer;
    std::size_t count;
    std::string name;
    std::string line;
  } cases[] = {
      {QMessageBox::No, 3, "堡垒配置 (2)", "一键配置: 已新增目标 \"堡垒配置 (2)\" (键 N/M/W, 循环 1 次)"},
      {QMessageBox::Yes, 3, "堡垒配置", "一键配置: 已替换目标 \"堡垒配置\" (键 N/M/W, 循环 1 次)"},
  };
  for (const Case& c : cases) {
    frontdesk::tools::_open_quick_claim(*f.window, *f.targets);
    boost_forms::QuickClaimDialog* d = nullptr;
    ASSERT_TRUE(f.pump_until([&] { return (d = open_claim(*f.window)) != nullptr; }));
    EXPECT_EQ(d->e_name->text(), "堡垒配置");
    EXPECT_EQ(d->image_path, png) << "the namesake's picture";
    EXPECT_EQ(d->_collect()["reference_size"], TargetRecord::array({540, 960}));
    testkit::ModalBoxes boxes{c.answer};
    confirm(f, d);
    ASSERT_TRUE(f.pump_until([&] { return said(*f.window, c.line); })) << c.line;
    const std::vector<testkit::ModalBoxes::Box> asked = boxes.take();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "已存在同名目标");
    EXPECT_EQ(asked[0].text, "目标 \"堡垒配置\" 已存在。\n\n点 [是] 替换为新配置,\n点 [否] 另存一份(自动加序号)。");
    EXPECT_EQ(asked[0].parent, f.window.get());
    EXPECT_EQ(asked[0].icon, QMessageBox::Question);
    EXPECT_EQ(f.targets->targets.size(), c.count);
    EXPECT_EQ(f.targets->targets[0], other);
    EXPECT_EQ(f.targets->targets[1]["name"], "堡垒配置");
  }
  EXPECT_EQ(f.targets->targets[2]["name"], "堡垒配置 (2)");
}

}  // namespace

namespace {

std::vector<boost_forms::QuickClaimDialog*> live_wizards(QWidget& w) {
  std::vector<boost_forms::QuickClaimDialog*> out;
  for (QDialog* d : w.findChildren<QDialog*>("quickClaimDialog"))
    if (auto* q = dynamic_cast<boost_forms::QuickClaimDialog*>(d); q && q->exists()) out.push_back(q);
  return out;
}

// The wizard is an acceleration window: built hidden, placed by the
// acceleration routine, one at a time with the four forms and before the
// picker, closed by Escape without a result, and its result handed over
// only after it is gone.
TEST(QuickClaimWizard, ItIsTheOneAccelerationWindowAndHandsItsResultOverAfterClosing) {
  fdtest::CardsFixture f;
  f.window->show();
  QApplication::processEvents();
  auto png = (f.box.dir / "button.png").string();
  cv::imwrite(png, fdtest::button_picture());
  // Two clicks before the first wizard is shown still make one.
  frontdesk::tools::_open_quick_claim(*f.window, *f.targets);
  frontdesk::tools::_open_quick_claim(*f.window, *f.targets);
  ASSERT_EQ(live_wizards(*f.window).size(), 1u);
  boost_forms::QuickClaimDialog* d = live_wizards(*f.window)[0];
  EXPECT_FALSE(d->isVisible()) << "shown once placed, on the next turn";
  ASSERT_TRUE(f.pump_until([&] { return d->isVisible(); }));
  EXPECT_EQ(d->windowModality(), Qt::WindowModal);
  const QRect parent(f.window->mapToGlobal(QPoint(0, 0)), f.window->size());
  const QSize screen = d->screen()->geometry().size();
  // Its frame lands at the place; the inside keeps the size.
  EXPECT_EQ(QRect(d->pos(), d->size()), boost_forms::acceleration_geometry(parent, screen, d->size()));
  EXPECT_EQ(d->minimumWidth(), d->maximumWidth()) << "the width is fixed, the height is not";
  EXPECT_LT(d->minimumHeight(), d->maximumHeight());
  // The tile raises the wizard and opens no picker.
  frontdesk::tools::AccelConfig::of(*f.window, *f.targets)._open_acceleration_config();
  QApplication::processEvents();
  for (QDialog* c : f.window->findChildren<QDialog*>())
    EXPECT_EQ(dynamic_cast<boost_forms::AccelerationTemplateDialog*>(c), nullptr);
  QTest::keyClick(d, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(d->exists());
  EXPECT_TRUE(f.targets->targets.empty());

  // Direct: the callback runs once the wizard is gone.
  boost_forms::QuickClaimServices services;
  services.template_ok = [](const std::string&) { return true; };
  services.key_names = {"n", "m", "w"};
  bool gone_when_called = false;
  int calls = 0;
  QPointer<boost_forms::AccelerationWindow> guard;
  auto* w = new boost_forms::QuickClaimDialog(f.window.get(), &f.targets->keyboard(), services,
                                              TargetRecord{{"image_path", png}, {"cycles", 1}},
                                              frontdesk::tools::QUICK_CLAIM_DEFAULTS(), [&](TargetRecord p) {
                                                ++calls;
                                                gone_when_called = !boost_forms::AccelerationWindow::alive(guard);
                                                EXPECT_EQ(p["cycles"], 1);
                                              });
  guard = w;
  ASSERT_TRUE(f.pump_until([&] { return w->isVisible(); }));
  w->_ok();
  EXPECT_EQ(calls, 0) << "never inside the OK handler";
  ASSERT_TRUE(f.pump_until([&] { return calls == 1; }));
  EXPECT_TRUE(gone_when_called);
}

// A wizard given a partial record shows the built-in values for the rest;
// a preset outside the table changes nothing, not even the preview; the
// defaults button puts back keys, switches and numbers only, and does not
// look at the screenshot again.
TEST(QuickClaimWizard, PresetsAndTheDefaultsButtonChangeOnlyTheirFields) {
  fdtest::CardsFixture f;
  auto png = (f.box.dir / "button.png").string();
  cv::imwrite(png, fdtest::button_picture());
  boost_forms::QuickClaimServices services;
  services.build_macro = [](const TargetRecord& p) { return frontdesk::tools::build_quick_claim_macro(p); };
  auto* d = new boost_forms::QuickClaimDialog(
      f.window.get(), &f.targets->keyboard(), services,
      TargetRecord{{"cooldown", 5}, {"cycles", 30}, {"image_path", png}, {"test_open_panel_only", true}},
      frontdesk::tools::QUICK_CLAIM_DEFAULTS());
  ASSERT_TRUE(f.pump_until([&] { return d->isVisible(); }));
  EXPECT_EQ(d->e_name->text(), "堡垒配置");
  EXPECT_EQ(d->e_key_a->get(), "n");
  EXPECT_EQ(d->e_key_w->get(), "w");
  EXPECT_TRUE(d->delay_after_click->isChecked());
  std::vector<QString> shown;
  for (QLineEdit* e : {d->e_t1, d->e_t2, d->e_t3, d->e_t4, d->e_cycles, d->e_cool}) shown.push_back(e->text());
  EXPECT_EQ(shown, (std::vector<QString>{"0.08", "0.2", "0.1", "0.05", "30", "5"}));
  EXPECT_FALSE(d->e_t4->isEnabled());
  EXPECT_FALSE(d->e_cycles->isEnabled());
  EXPECT_EQ(d->preview->toPlainText(), "click, wait 0.08, key n, wait 0.2, key w, wait 0.1");
  EXPECT_EQ(d->preview->font().family().toStdString(), os_bridge::default_mono_font());
  EXPECT_EQ(d->preview->font().pixelSize(), 11);

  d->preview->setPlainText("未刷新");
  d->_apply_speed_preset("飞快");
  EXPECT_EQ(d->preview->toPlainText(), "未刷新") << "an unknown preset refreshes nothing";
  EXPECT_EQ(d->e_t1->text(), "0.08");
  d->e_t3->setText("0.3");
  d->_apply_speed_preset("均衡");
  EXPECT_EQ(d->e_t1->text(), "0.12");
  EXPECT_EQ(d->e_t2->text(), "0.28");
  EXPECT_EQ(d->e_t3->text(), "0.3");
  EXPECT_NE(d->preview->toPlainText(), "未刷新");

  d->e_name->setText("抢首占");
  d->_set_hotkey("f8");
  d->e_key_a->set("x");
  d->delay_after_click->setChecked(false);
  d->e_cool->setText("9");
  d->cruise_enabled_var->setChecked(false);
  std::filesystem::remove(common::utf8_path(png));
  QTest::mouseClick(d->findChild<QPushButton*>("resetDefaults"), Qt::LeftButton);
  shown.clear();
  for (QLineEdit* e : {d->e_t1, d->e_t2, d->e_t3, d->e_t4, d->e_cycles, d->e_cool}) shown.push_back(e->text());
  EXPECT_EQ(shown, (std::vector<QString>{"0.08", "0.2", "0.1", "0.05", "24", "5.0"}));
  EXPECT_EQ(d->e_key_a->get(), "n");
  EXPECT_TRUE(d->delay_after_click->isChecked());
  EXPECT_FALSE(d->test_mode->isChecked());
  EXPECT_TRUE(d->e_t4->isEnabled());
  EXPECT_TRUE(d->e_cycles->isEnabled());
  EXPECT_EQ(d->e_name->text(), "抢首占");
  EXPECT_EQ(d->_hotkey_value, "f8");
  EXPECT_FALSE(d->cruise_enabled_var->isChecked());
  EXPECT_EQ(d->e_img->text(), "button.png") << "shown again only when a screenshot is chosen";
  d->grab().save(QString::fromStdString(testkit::picture_file("dialogs_quick_claim_reset.png")));
  auto* body = d->findChild<QWidget*>("claimBody");
  ASSERT_NE(body, nullptr);
  body->grab().save(QString::fromStdString(testkit::picture_file("dialogs_quick_claim_body.png")));
  d->destroy();
}

// An edit whose target left the list meanwhile stores nothing and goes to
// the error log; an edited target is the new record whole, switched on, and
// its key is guided by its name.
TEST(QuickClaimWizard, AnEditWhoseTargetIsGoneGoesToTheErrorLogAndAnEditedTargetComesBackWhole) {
  fdtest::CardsFixture f;
  auto png = (f.box.dir / "button.png").string();
  cv::imwrite(png, fdtest::button_picture());
  std::vector<std::pair<std::string, std::string>> asked;
  frontdesk::shell::PermissionGuide::of(*f.window).heard = [&](const frontdesk::shell::GuideRequest& r) {
    asked.emplace_back(r.scene, r.feature_name);
  };
  TargetRecord params = frontdesk::tools::QUICK_CLAIM_DEFAULTS();
  params["name"] = "抢首占";
  params["image_path"] = png;
  params["hotkey"] = "f8";
  TargetRecord keep{{"name", "别的"}, {"type", "image"}, {"enabled", true}, {"macro", "click"}};
  f.targets->targets = {frontdesk::tools::_build_quick_claim_target(params), keep};
  frontdesk::tools::_open_quick_claim(*f.window, *f.targets, 0);
  boost_forms::QuickClaimDialog* d = nullptr;
  ASSERT_TRUE(f.pump_until([&] { return (d = open_claim(*f.window)) != nullptr; }));
  frontdesk::install_error_log(std::make_unique<frontdesk::ErrorLog>(f.box.dir / "error.log"));
  struct Restore {
    ~Restore() { frontdesk::install_error_log(nullptr); }
  } restore;
  f.targets->targets = {keep};
  confirm(f, d);
  ASSERT_TRUE(f.pump_until([&] {
    return testkit::read_file(f.box.dir / "error.log").find("编辑的目标已不在列表中: 抢首占") != std::string::npos;
  }));
  EXPECT_NE(testkit::read_file(f.box.dir / "error.log").find("一键配置"), std::string::npos);
  EXPECT_EQ(f.targets->targets, std::vector<TargetRecord>{keep});
  EXPECT_FALSE(said(*f.window, "一键配置: 已更新目标"));
  EXPECT_TRUE(asked.empty());

  // A switched-off target comes back switched on: the new record is whole,
  // and its key is guided by its name.
  TargetRecord off = frontdesk::tools::_build_quick_claim_target(params);
  off["enabled"] = false;
  off["old_key"] = 1;
  f.targets->targets = {off};
  frontdesk::tools::_open_quick_claim(*f.window, *f.targets, 0);
  ASSERT_TRUE(f.pump_until([&] { return (d = open_claim(*f.window)) != nullptr; }));
  confirm(f, d);
  ASSERT_TRUE(f.pump_until([&] { return said(*f.window, "一键配置: 已更新目标 \"抢首占\""); }));
  EXPECT_EQ(f.targets->targets[0]["enabled"], true);
  EXPECT_FALSE(f.targets->targets[0].contains("old_key"));
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"hotkey", "抢首占"}}));
}

// A write of the targets file that fails is told by the save itself; the
// wizard's line, which says what the list now holds, follows it all the same
// (the list in memory has the target), for a new target and an edited one.
TEST(QuickClaimWizard, ItsLineFollowsAFailedWrite) {
  fdtest::CardsFixture f;
  auto png = (f.box.dir / "button.png").string();
  cv::imwrite(png, fdtest::button_picture());
  // A folder where the file should be: the write cannot replace it.
  std::filesystem::create_directories(frontdesk::CONFIG_FILE() / "blocked");
  frontdesk::tools::_open_quick_claim(*f.window, *f.targets);
  boost_forms::QuickClaimDialog* d = nullptr;
  ASSERT_TRUE(f.pump_until([&] { return (d = open_claim(*f.window)) != nullptr; }));
  d->pick_image = [png] { return QString::fromStdString(png); };
  QTest::mouseClick(d->findChild<QPushButton*>("browseImage"), Qt::LeftButton);
  d->e_name->setText("抢首占");
  confirm(f, d);
  const std::string added = "一键配置: 已添加目标 \"抢首占\" (键 N/M/W, 循环 1 次)";
  ASSERT_TRUE(f.pump_until([&] { return said(*f.window, added); }));
  ASSERT_EQ(f.targets->targets.size(), 1u);
  auto lines = f.window->log_lines();
  auto at = [&](const std::string& part) {
    return std::find_if(lines.begin(), lines.end(),
                        [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_LT(at("保存配置失败"), at(added));

  frontdesk::tools::_open_quick_claim(*f.window, *f.targets, 0);
  ASSERT_TRUE(f.pump_until([&] { return (d = open_claim(*f.window)) != nullptr; }));
  confirm(f, d);
  EXPECT_TRUE(f.pump_until([&] { return said(*f.window, "一键配置: 已更新目标 \"抢首占\""); }));
  EXPECT_EQ(f.targets->targets.size(), 1u);
}

}  // namespace

// The number fields show a stored value of another kind as its own text, read
// what the user types as a decimal number with one sign, and refresh the
// preview on every key released in the five macro fields, not in the cooldown.
TEST(QuickClaimWizard, NumberFieldsShowAndReadTheirTextAndKeyReleasesRefreshThePreview) {
  fdtest::CardsFixture f;
  boost_forms::QuickClaimServices services;
  services.build_macro = [](const TargetRecord& p) { return frontdesk::tools::build_quick_claim_macro(p); };
  auto* d = new boost_forms::QuickClaimDialog(f.window.get(), &f.targets->keyboard(), services,
                                              TargetRecord{{"t_after_click", true},
                                                           {"t_after_first_march", nullptr},
                                                           {"t_after_open_panel", {1, "a"}},
                                                           {"t_accel", "快"},
                                                           {"cooldown", TargetRecord{{"k", false}}}},
                                              frontdesk::tools::QUICK_CLAIM_DEFAULTS());
  ASSERT_TRUE(f.pump_until([&] { return d->isVisible(); }));
  std::vector<QString> shown;
  for (QLineEdit* e : {d->e_t1, d->e_t2, d->e_t3, d->e_t4, d->e_cool}) shown.push_back(e->text());
  EXPECT_EQ(shown, (std::vector<QString>{"True", "None", "[1, 'a']", "快", "{'k': False}"}));

  struct Case {
    const char* typed;
    double read;  // NAN: the default
  };
  const double fallback = frontdesk::tools::QUICK_CLAIM_DEFAULTS()["t_after_click"].get<double>();
  const std::string long_digits = "1" + std::string(400, '0');
  for (const Case& c : std::vector<Case>{{" 0.5 ", 0.5},
                                         {"-1", -1.0},
                                         {"1e-1", 0.1},
                                         {"+.5", 0.5},
                                         {"3.", 3.0},
                                         {"+-1", NAN},
                                         {"--1", NAN},
                                         {"1e", NAN},
                                         {"abc", NAN},
                                         {"", NAN},
                                         {"1e400", INFINITY},
                                         {"-1e400", -INFINITY},
                                         {"1e-400", 0.0},
                                         {"-Infinity", -INFINITY},
                                         {long_digits.c_str(), INFINITY}}) {
    d->e_t1->setText(c.typed);
    const double got = d->_collect()["t_after_click"].get<double>();
    EXPECT_EQ(got, std::isnan(c.read) ? fallback : c.read) << c.typed;
  }

  d->e_t1->setText("0.08");
  for (QLineEdit* e : {d->e_t2, d->e_t3, d->e_t4}) e->setText("0.1");
  d->e_cycles->setText("24");
  d->e_cool->setText("5");
  d->e_t2->setText("0.3");
  QTest::keyClick(d->e_cool, Qt::Key_Left);
  EXPECT_EQ(d->preview->toPlainText().count("wait 0.3"), 0) << "the cooldown does not enter the macro";
  QTest::keyClick(d->e_t1, Qt::Key_Left);
  EXPECT_EQ(d->preview->toPlainText().count("wait 0.3"), 1) << "a key released in a macro field refreshes it";

  d->e_key_a->set("𝒜");
  d->_refresh_preview();
  const QString text = d->preview->toPlainText();
  EXPECT_TRUE(d->preview_info->text().contains(QString(" · 字符长度 %1 · ").arg(text.toUcs4().size())))
      << "the length counts characters, not UTF-16 units: " << d->preview_info->text().toStdString();
  d->destroy();

  // The OK check reads the same numbers: a doubled sign is no number.
  auto png = (f.box.dir / "button.png").string();
  cv::imwrite(png, fdtest::button_picture());
  services.template_ok = [](const std::string&) { return true; };
  services.key_names = {"n", "m", "w"};
  auto* ok =
      new boost_forms::QuickClaimDialog(f.window.get(), &f.targets->keyboard(), services,
                                        TargetRecord{{"image_path", png}}, frontdesk::tools::QUICK_CLAIM_DEFAULTS());
  ASSERT_TRUE(f.pump_until([&] { return ok->isVisible(); }));
  ok->e_t2->setText("+-1");
  testkit::ModalBoxes boxes;
  ok->_ok();
  EXPECT_EQ(take_box(boxes, ok), "时间必须是数字");
  EXPECT_FALSE(ok->result());
  ok->destroy();
}

// An edit starts from the built-in values, the stored parameters over them,
// and the record's own name, picture, size, cooldown, hotkey and cruise block:
// a size, hotkey or cruise block left in the parameters does not stand in for
// a record that has none.
TEST(QuickClaimWizard, AnEditStartsFromTheRecordsOwnFields) {
  TargetRecord target{{"_params",
                       {{"cycles", 30},
                        {"name", "旧名"},
                        {"reference_size", {1280, 720}},
                        {"hotkey", "f9"},
                        {"cruise", {{"enabled", true}}}}}};
  TargetRecord p = frontdesk::tools::quick_claim_edit_start(target);
  EXPECT_EQ(p["cycles"], 30);
  EXPECT_EQ(p["name"], "旧名") << "no name of its own: the parameters' one";
  EXPECT_EQ(p["t_accel"], frontdesk::tools::QUICK_CLAIM_DEFAULTS()["t_accel"]);
  EXPECT_TRUE(p["reference_size"].is_null());
  EXPECT_EQ(p["hotkey"], "");
  EXPECT_TRUE(p["cruise"].is_null());
  target["name"] = "抢首占";
  target["reference_size"] = {960, 540};
  target["hotkey"] = "f6";
  target["cooldown"] = 7;
  p = frontdesk::tools::quick_claim_edit_start(target);
  EXPECT_EQ(p["name"], "抢首占");
  EXPECT_EQ(p["reference_size"], TargetRecord({960, 540}));
  EXPECT_EQ(p["hotkey"], "f6");
  EXPECT_EQ(p["cooldown"], 7);
}
