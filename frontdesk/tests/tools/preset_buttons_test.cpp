#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include "common/file_text.h"
#include "tests/tools/cards_fixture.h"
#include "tools/claim_preset.h"
#include "tools/preset_buttons.h"

namespace {

using frontdesk::tools::TargetRecord;

// The dialogs answer what the test says; the real ones come back after it.
struct AnsweredDialogs {
  frontdesk::tools::PresetFileDialogs saved = frontdesk::tools::preset_file_dialogs();
  std::string open_answer, save_answer, suggested;
  AnsweredDialogs() {
    frontdesk::tools::preset_file_dialogs() = {[this](QWidget*) { return open_answer; },
                                               [this](QWidget*, const std::string& s) {
                                                 suggested = s;
                                                 return save_answer;
                                               }};
  }
  ~AnsweredDialogs() { frontdesk::tools::preset_file_dialogs() = saved; }
};

std::string take_warning(QWidget& w) {
  QApplication::processEvents();
  for (auto* box : w.findChildren<QMessageBox*>("presetWarning")) {
    if (!box->isVisible()) continue;
    std::string text = box->text().toStdString();
    box->done(QMessageBox::Ok);
    QApplication::processEvents();
    return text;
  }
  return "";
}

bool logged(fdtest::CardsFixture& f, const std::string& part) {
  for (const auto& l : f.window->log_lines())
    if (l.find(part) != std::string::npos) return true;
  return false;
}

QPushButton* card_button(fdtest::CardsFixture& f, int card, const char* name) {
  QWidget* c = f.window->targets_container()->findChild<QWidget*>(QString("targetCard_%1").arg(card));
  return c ? c->findChild<QPushButton*>(name) : nullptr;
}

TEST(ClaimPresetButtons, CardExportsItsTargetAndTheRowImportsItAsANewOne) {
  fdtest::CardsFixture f;
  AnsweredDialogs dialogs;
  auto button = (f.box.dir / "button.png").string();
  cv::imwrite(button, fdtest::button_picture());
  TargetRecord params = frontdesk::tools::QUICK_CLAIM_DEFAULTS();
  params["name"] = "抢首占/甲";
  params["image_path"] = button;
  params["hotkey"] = "f8";
  params["cycles"] = 3;
  TargetRecord plain{{"name", "图"}, {"type", "image"}, {"image_path", button}, {"enabled", true}};
  f.targets->add_target(plain);
  f.targets->add_target(frontdesk::tools::_build_quick_claim_target(params));
  // Only the quick-claim card carries the export button.
  EXPECT_EQ(card_button(f, 0, "exportPreset"), nullptr);
  QPushButton* out = card_button(f, 1, "exportPreset");
  ASSERT_NE(out, nullptr);
  f.shot("preset_cards");

  // A cancelled dialog writes nothing.
  QTest::mouseClick(out, Qt::LeftButton);
  EXPECT_EQ(dialogs.suggested, "抢首占_甲.json");
  auto file = f.box.dir / "exported";
  dialogs.save_answer = file.string();
  QTest::mouseClick(card_button(f, 1, "exportPreset"), Qt::LeftButton);
  auto written = f.box.dir / "exported.json";
  ASSERT_TRUE(std::filesystem::exists(written));
  EXPECT_TRUE(logged(f, "[抢首占] 已导出预设 \"抢首占/甲\": "));
  auto doc = nlohmann::json::parse(*common::read_file_text(written));
  EXPECT_EQ(doc["version"], 1);
  EXPECT_EQ(doc["params"]["cycles"], 3);
  EXPECT_FALSE(doc["params"].contains("image_path"));

  // Imported back: a new target with a numbered name, its key left to the first.
  dialogs.open_answer = written.string();
  QTest::mouseClick(f.window->targets_container()->findChild<QPushButton*>("importPreset"), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return f.targets->targets.size() == 3; }));
  const TargetRecord& got = f.targets->targets[2];
  EXPECT_EQ(got["name"], "抢首占/甲 (2)");
  EXPECT_EQ(got["_macro_kind"], "quick_claim");
  EXPECT_EQ(got["hotkey"], "");
  EXPECT_EQ(got["macro"], f.targets->targets[1]["macro"]);
  EXPECT_NE(got["image_path"].get<std::string>().find("claim_templates"), std::string::npos);
  EXPECT_TRUE(logged(f, "[抢首占] 预设的快捷键 F8 已被其他目标使用，导入的目标未设快捷键"));
  EXPECT_TRUE(logged(f, "[抢首占] 已导入预设 \"抢首占/甲 (2)\""));
  ASSERT_EQ(f.targets->hotkey_map().size(), 1u);
  // It was saved with the list.
  auto saved = nlohmann::json::parse(*common::read_file_text(f.targets->config_file()));
  EXPECT_NE(saved.dump().find("抢首占/甲 (2)"), std::string::npos);
  EXPECT_EQ(take_warning(*f.window), "");
}

TEST(ClaimPresetButtons, RefusedFilesAreNamedAndChangeNothing) {
  fdtest::CardsFixture f;
  AnsweredDialogs dialogs;
  auto button = (f.box.dir / "button.png").string();
  cv::imwrite(button, fdtest::button_picture());
  TargetRecord params = frontdesk::tools::QUICK_CLAIM_DEFAULTS();
  params["image_path"] = button;
  params["hotkey"] = "";
  f.targets->add_target(frontdesk::tools::_build_quick_claim_target(params));
  // No start key: the export is refused before anything is written.
  auto file = f.box.dir / "p.json";
  dialogs.save_answer = file.string();
  QTest::mouseClick(card_button(f, 0, "exportPreset"), Qt::LeftButton);
  EXPECT_EQ(take_warning(*f.window), "请先设置玩家启动抢首占用的快捷键。");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(logged(f, "[抢首占] 导出预设失败: 请先设置玩家启动抢首占用的快捷键。"));

  struct Case {
    std::string text, says;
  };
  for (const Case& c :
       std::vector<Case>{{R"({"version": 2, "params": {}, "template_png": ""})", "不支持的抢首占预设版本"},
                         {R"({"version": 1, "params": {"cycles": 0}, "template_png": ""})", "预设的循环次数无效"},
                         {"{broken", ""}}) {
    common::write_file_with_folders(file, c.text);
    dialogs.open_answer = file.string();
    QTest::mouseClick(f.window->targets_container()->findChild<QPushButton*>("importPreset"), Qt::LeftButton);
    std::string said = take_warning(*f.window);
    EXPECT_FALSE(said.empty()) << c.text;
    if (!c.says.empty()) {
      EXPECT_EQ(said, c.says);
    }
    EXPECT_EQ(f.targets->targets.size(), 1u);
  }
  EXPECT_TRUE(logged(f, "[抢首占] 导入预设失败: 不支持的抢首占预设版本"));
  // A missing file is said too.
  dialogs.open_answer = (f.box.dir / "none.json").string();
  QTest::mouseClick(f.window->targets_container()->findChild<QPushButton*>("importPreset"), Qt::LeftButton);
  EXPECT_FALSE(take_warning(*f.window).empty());
  EXPECT_EQ(f.targets->targets.size(), 1u);
}

}  // namespace
