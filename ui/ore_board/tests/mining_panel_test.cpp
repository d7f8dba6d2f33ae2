#include "ore_board/mining_panel.h"

#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "common/text.h"
#include "os_bridge/ui_fonts.h"
#include "testing/check_box.h"
#include "testing/fake_clock.h"
#include "testing/scripted_channel.h"
#include "ui_kit/kit.h"
#include "ui_kit/window_picker.h"
#include "testing/temp_dir.h"

namespace ore_board {
namespace {

class FakeRoot : public PanelRoot {
 public:
  bool active = false;
  std::shared_ptr<mining::MiningGroup> group;
  std::optional<Json> settings;
  bool save_ok = true;
  int saves = 0;
  std::vector<std::string> logs, warnings, infos;
  bool busy = false, ocr = true;
  std::set<long long> closed;
  std::vector<mining::WindowRecord> listed = {{"MuMu-1", 540, 960, 11}, {"MuMu-2", 540, 960, 12}};
  std::vector<long long> preferred = {11};
  // The starts the page sent, and the refusal the next one gets.
  std::vector<std::vector<MiningJob>> started;
  std::optional<std::string> refuse_start;
  int stops = 0;
  bool throw_on_worker = false;
  std::string selected;
  std::map<long long, std::vector<RoleEntry>> roles;
  bool throw_roles = false;

  bool mining_active() const override { return active; }
  std::shared_ptr<mining::MiningGroup> mining_worker() const override {
    if (throw_on_worker) throw std::runtime_error("坏的状态");
    return group;
  }
  // A group of workers that never run, for the page to read.
  common::TaskResult start_mining(const std::vector<MiningJob>& jobs) override {
    if (refuse_start) return {false, *refuse_start};
    started.push_back(jobs);
    std::vector<std::shared_ptr<mining::MiningWorker>> workers;
    for (const auto& j : jobs) {
      auto ch = std::make_shared<humanize::HumanChannel>(std::make_shared<testkit::ScriptedChannel>(j.window.hwnd),
                                                         [](double) { return true; });
      workers.push_back(
          std::make_shared<mining::MiningWorker>(j.window, j.params, mining::MiningRoot{}, nullptr, "", ch));
    }
    group = std::make_shared<mining::MiningGroup>(std::move(workers), mining::MiningRoot{});
    active = true;
    return {true, ""};
  }
  void stop_mining() override {
    ++stops;
    if (group) group->stop();
    active = false;
  }
  std::optional<Json> mining_settings() const override { return settings; }
  void set_mining_settings(Json r) override { settings = std::move(r); }
  bool save_settings() override {
    ++saves;
    return save_ok;
  }
  void log(const std::string& l) override { logs.push_back(l); }
  std::vector<std::string> errors;
  void record_error(const std::string& doing, std::exception_ptr e) override {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      errors.push_back(doing + ": " + x.what());
    }
  }
  std::vector<QWidget*> warn_parents;
  void warn(QWidget* parent, const std::string& t) override {
    warnings.push_back(t);
    warn_parents.push_back(parent);
  }
  void info(QWidget*, const std::string& t) override { infos.push_back(t); }
  bool other_work_running() const override { return busy; }
  bool ocr_ready() const override { return ocr; }
  bool window_exists(long long h) const override { return !closed.count(h); }
  // Every listed window is an emulator's unless `not_emulators` names it.
  std::set<long long> not_emulators;
  mutable int listings = 0;
  std::vector<std::pair<mining::WindowRecord, bool>> list_windows() const override {
    ++listings;
    std::vector<std::pair<mining::WindowRecord, bool>> out;
    for (const auto& w : listed) out.push_back({w, !not_emulators.count(w.hwnd)});
    return out;
  }
  std::vector<long long> preferred_windows() const override { return preferred; }
  std::string selected_window_title() const override { return selected; }
  std::vector<RoleEntry> window_roles(long long hwnd, const std::string&) const override {
    if (throw_roles) throw std::runtime_error("角色列表读取失败");
    auto it = roles.find(hwnd);
    return it == roles.end() ? std::vector<RoleEntry>{} : it->second;
  }
};

QApplication& app() {
  static int argc = 1;
  static char name[] = "ore_board_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

struct Page {
  FakeRoot root;
  std::unique_ptr<MiningPanel> panel;
  explicit Page(std::optional<Json> stored = std::nullopt, std::function<void(FakeRoot&)> setup = {}) {
    app();
    root.settings = stored;
    if (setup) setup(root);
    panel = std::make_unique<MiningPanel>(nullptr, root);
  }
  void set_text(QLineEdit* e, const QString& t) {
    e->setText(t);
    emit e->returnPressed();
  }
};

// A choice made by the user in a menu (a program's setCurrentText is none).
void pick(QComboBox* menu, const QString& text) {
  const int i = menu->findText(text);
  ASSERT_GE(i, 0) << text.toStdString();
  menu->setCurrentIndex(i);
  emit menu->activated(i);
}

// A form on its own, as a profile dialog holds one, counting its change calls.
struct LoneForm : SettingsForm {
  // Before `body`: a widget needs the application first.
  bool app_made = (app(), true);
  QWidget body;
  int calls = 0;
  explicit LoneForm(const Json& record) {
    app();
    build_fields(&body, record, [this] { ++calls; });
  }
  // The widgets of the card that holds `w`, in layout order.
  static QLayout* card_of(QWidget* w) { return w->parentWidget()->layout(); }
};

Json record_with(Json changes) { return mining::overlay(mining::DEFAULTS(), changes); }

TEST(MiningPage, Countdown) {
  const struct {
    double ahead;
    const char* text;
  } cases[] = {{3725.9, "01:02:05"}, {59, "00:00:59"}, {60, "00:01:00"}, {0.9, "—"},
               {1.0, "00:00:01"},    {0, "—"},         {-5, "—"},        {360000, "100:00:00"},
               {172800, "48:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(_countdown(1000 + c.ahead, 1000.0), c.text) << c.ahead;
  // A finish read from a countdown of millions of days still shows its hours.
  EXPECT_EQ(_countdown(4e12, 0.0), "1111111111:06:40");
  EXPECT_EQ(_countdown(9223372036854775808.0, 0.0), "2562047788015215:30:08");
  // A time left that is no finite number has no hours to show.
  for (const double deadline : {HUGE_VAL, -HUGE_VAL, std::nan("")}) EXPECT_EQ(_countdown(deadline, 0.0), "—");
}

TEST(MiningPage, TheStyleOverlaysItsDefaultsKeyByKey) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : STYLE().items()) {
    keys.push_back(k);
    if (k != "font") {
      EXPECT_TRUE(v.is_null()) << k;
    }
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"card", "card2", "border", "primary", "second", "muted", "font", "accent",
                                            "accent_hover", "danger", "danger_hover"}));
  EXPECT_EQ(STYLE()["font"], os_bridge::default_ui_font());
  Page plain;
  EXPECT_EQ(plain.panel->st, STYLE()) << "no style given: the defaults";
  plain.panel->close();

  app();
  FakeRoot root;
  root.preferred = {};
  MiningPanel m(nullptr, root, Json{{"card2", "#123456"}, {"primary", "#abcdef"}, {"extra", "x"}});
  EXPECT_EQ(m.st["card2"], "#123456");
  EXPECT_EQ(m.st["extra"], "x") << "a key the defaults lack is added";
  EXPECT_TRUE(m.st["muted"].is_null());
  EXPECT_EQ(m.st["font"], os_bridge::default_ui_font());
  EXPECT_TRUE(STYLE()["card2"].is_null()) << "the defaults never change";
  // Given entries colour the table; empty ones fall back to the palette.
  m.choose({"MuMu-1 · 11"});
  m.render_table({}, std::nullopt);
  EXPECT_TRUE(m.row_frame("MuMu-1 · 11")->styleSheet().contains("#123456"));
  EXPECT_TRUE(m.row_cells("MuMu-1 · 11").at(0)->styleSheet().contains("#abcdef"));
  EXPECT_TRUE(m.lbl_count->styleSheet().contains(QString::fromStdString(ui_kit::colour("TXT_MUTED"))));
  m.close();
}

// The cards, the bottom bar and the filled buttons take the style's colours;
// without a style they take the palette's plain card, border and button colours.
TEST(MiningPage, TheCardsBarAndButtonsTakeTheStyleElseThePalette) {
  const Json given = {{"card", "#010203"},         {"border", "#040506"}, {"accent", "#070809"},
                      {"accent_hover", "#0a0b0c"}, {"danger", "#0d0e0f"}, {"danger_hover", "#101112"}};
  const struct {
    const char* widget;
    const char* key;
    const char* palette;
  } uses[] = {{"mining_cfg_panel", "card", "CARD"},  {"mining_cfg_panel", "border", "CARD_BORDER"},
              {"mining_table_card", "card", "CARD"}, {"mining_table_card", "border", "CARD_BORDER"},
              {"mining_controls", "card", "CARD"},   {"mining_controls", "border", "CARD_BORDER"},
              {"mining_choose", "accent", "ACCENT"}, {"mining_choose", "accent_hover", "ACCENT_HOVER"},
              {"mining_start", "accent", "ACCENT"},  {"mining_start", "accent_hover", "ACCENT_HOVER"},
              {"mining_stop", "danger", "DANGER"},   {"mining_stop", "danger_hover", "DANGER_HOVER"}};
  app();
  for (const bool styled : {false, true}) {
    FakeRoot root;
    MiningPanel m(nullptr, root, styled ? std::optional<Json>(given) : std::nullopt);
    for (const auto& u : uses) {
      auto* w = m.findChild<QWidget*>(u.widget);
      ASSERT_NE(w, nullptr) << u.widget;
      const std::string want = styled ? given[u.key].get<std::string>() : ui_kit::colour(u.palette);
      EXPECT_TRUE(w->styleSheet().contains(QString::fromStdString(want)))
          << u.widget << " " << u.key << " styled=" << styled << ": " << w->styleSheet().toStdString();
    }
    EXPECT_EQ(m.styleSheet(), "#mining_panel{background:transparent;}") << "the window's ground shows through";
    // The channel note keeps the palette's colour whatever the style says.
    auto* note = m.findChild<QLabel*>("mining_background_note");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->styleSheet().contains(QString::fromStdString(ui_kit::colour("TXT_OK"))));
    m.close();
  }
}

TEST(MiningPage, FormReadsBackTheParamsRecord) {
  Page p;
  MiningPanel& m = *p.panel;
  Json r = m.read_params();
  EXPECT_EQ(r.size(), 11u);
  EXPECT_EQ(r.begin().key(), "resources");
  m.interval->setText("60");
  EXPECT_TRUE(m.read_params()["interval"].is_number_float());
  struct Case {
    const char* what;
    std::function<void(MiningPanel&)> set;
    std::optional<std::string> error;  // a part of the message
    std::function<bool(const Json&)> check;
  };
  const std::string range = "请选择普通资源或联盟矿，等级为1–" + std::to_string(mining::MAX_LEVEL);
  const Case cases[] = {
      {"interval 5",
       [](MiningPanel& m) { m.interval->setText("5"); },
       {},
       [](const Json& j) { return j["interval"] == 5.0; }},
      {"interval 3600", [](MiningPanel& m) { m.interval->setText("3600"); }, {}, nullptr},
      {"interval 4.9", [](MiningPanel& m) { m.interval->setText("4.9"); }, range, nullptr},
      {"interval 3600.5", [](MiningPanel& m) { m.interval->setText("3600.5"); }, range, nullptr},
      {"interval abc", [](MiningPanel& m) { m.interval->setText("abc"); }, "无法识别", nullptr},
      {"queues 3队",
       [](MiningPanel& m) { m.target_queues->setCurrentText("3队"); },
       {},
       [](const Json& j) { return j["target_queues"] == 3; }},
      {"full-width comma",
       [](MiningPanel& m) { m.fallback->setText("7，6"); },
       {},
       [](const Json& j) {
         return j["fallback_levels"] == Json::array({7, 6});
       }},
      {"empty pieces",
       [](MiningPanel& m) { m.fallback->setText("7,,6, "); },
       {},
       [](const Json& j) {
         return j["fallback_levels"] == Json::array({7, 6});
       }},
      {"empty fallback",
       [](MiningPanel& m) { m.fallback->setText(""); },
       {},
       [](const Json& j) { return j["fallback_levels"].empty(); }},
      {"a fallback level in full-width digits is its number",
       [](MiningPanel& m) { m.fallback->setText("７，６"); },
       {},
       [](const Json& j) {
         return j["fallback_levels"] == Json::array({7, 6});
       }},
      {"fallback 0", [](MiningPanel& m) { m.fallback->setText("0"); }, range, nullptr},
      {"fallback 7 6", [](MiningPanel& m) { m.fallback->setText("7 6"); }, "无法识别", nullptr},
      {"a fallback level of twenty digits is a number out of range",
       [](MiningPanel& m) { m.fallback->setText("12345678901234567890"); }, range, nullptr},
      {"a queue count of twenty digits is a count out of range",
       [](MiningPanel& m) {
         m.target_queues->addItem("12345678901234567890队");
         m.target_queues->setCurrentText("12345678901234567890队");
       },
       "目标队数须为0–6", nullptr},
      {"an interval of four hundred digits is a number out of range",
       [](MiningPanel& m) { m.interval->setText(QString(400, '9')); }, range, nullptr},
      {"an interval of 1e999 is a number out of range", [](MiningPanel& m) { m.interval->setText("1e999"); }, range,
       nullptr},
      {"an interval of -1e999 is a number out of range", [](MiningPanel& m) { m.interval->setText("-1e999"); }, range,
       nullptr},
      {"an interval with an exponent is its number",
       [](MiningPanel& m) { m.interval->setText(" +1.2e3 "); },
       {},
       [](const Json& j) { return j["interval"] == 1200.0; }},
      // The words for infinity and not-a-number are numbers out of the range.
      {"interval nan", [](MiningPanel& m) { m.interval->setText(" NaN "); }, range, nullptr},
      {"interval inf", [](MiningPanel& m) { m.interval->setText("inf"); }, range, nullptr},
      {"interval -Infinity", [](MiningPanel& m) { m.interval->setText("-Infinity"); }, range, nullptr},
      {"interval +-inf", [](MiningPanel& m) { m.interval->setText("+-inf"); }, "无法识别", nullptr},
      {"interval infinite", [](MiningPanel& m) { m.interval->setText("infinite"); }, "无法识别", nullptr},
      {"interval +-60", [](MiningPanel& m) { m.interval->setText("+-60"); }, "无法识别", nullptr},
      {"interval 6e", [](MiningPanel& m) { m.interval->setText("6e"); }, "无法识别", nullptr},
      {"an interval with an upper-case exponent is its number",
       [](MiningPanel& m) { m.interval->setText("1.2E3"); },
       {},
       [](const Json& j) { return j["interval"] == 1200.0; }},
      {"an interval of a long fraction is its number",
       [](MiningPanel& m) { m.interval->setText("0." + QString(400, '0') + "6E402"); },
       {},
       [](const Json& j) { return j["interval"] == 60.0; }},
      {"an interval of long digits is its number",
       [](MiningPanel& m) { m.interval->setText("6" + QString(400, '0') + "E-399"); },
       {},
       [](const Json& j) { return j["interval"] == 60.0; }},
      {"an interval too small for a double is 0, out of range", [](MiningPanel& m) { m.interval->setText("1E-400"); },
       range, nullptr},
      {"an interval in full-width digits is its number",
       [](MiningPanel& m) { m.interval->setText("６０"); },
       {},
       [](const Json& j) { return j["interval"] == 60.0; }},
      // Underscores stand between digits only, in every number of the form.
      {"an interval with underscores between digits is its number",
       [](MiningPanel& m) { m.interval->setText("1_000"); },
       {},
       [](const Json& j) { return j["interval"] == 1000.0; }},
      {"interval 1__000", [](MiningPanel& m) { m.interval->setText("1__000"); }, "无法识别", nullptr},
      {"interval 1_000_", [](MiningPanel& m) { m.interval->setText("1_000_"); }, "无法识别", nullptr},
      {"fallback levels with underscores",
       [](MiningPanel& m) { m.fallback->setText("0_7,+6"); },
       {},
       [](const Json& j) {
         return j["fallback_levels"] == Json::array({7, 6});
       }},
      {"fallback _7", [](MiningPanel& m) { m.fallback->setText("_7"); }, "无法识别", nullptr},
      {"queues 0_3队",
       [](MiningPanel& m) {
         m.target_queues->addItem("0_3队");
         m.target_queues->setCurrentText("0_3队");
       },
       {},
       [](const Json& j) { return j["target_queues"] == 3; }},
      {"queues 3__队",
       [](MiningPanel& m) {
         m.target_queues->addItem("3__队");
         m.target_queues->setCurrentText("3__队");
       },
       "无法识别", nullptr},
      {"alliance mine only",
       [](MiningPanel& m) {
         for (auto& [n, cb] : m.resources) cb->setChecked(false);
         m.alliance_mine->setChecked(true);
       },
       {},
       [](const Json& j) { return j["resources"].empty() && j["alliance_mine"] == true; }},
      {"nothing to gather",
       [](MiningPanel& m) {
         for (auto& [n, cb] : m.resources) cb->setChecked(false);
       },
       range, nullptr},
  };
  for (const Case& c : cases) {
    Page fresh;
    c.set(*fresh.panel);
    try {
      const Json j = fresh.panel->read_params();
      EXPECT_FALSE(c.error) << c.what;
      if (c.check) {
        EXPECT_TRUE(c.check(j)) << c.what << " " << j.dump();
      }
    } catch (const ParamsError& e) {
      ASSERT_TRUE(c.error) << c.what << ": " << e.what();
      EXPECT_TRUE(common::contains(e.what(), *c.error)) << c.what << ": " << e.what();
    }
  }
}

TEST(MiningPage, TheRecordKeepsItsKeysInOrderAndTheFirstFailingStepSpeaks) {
  Page p;
  std::vector<std::string> keys;
  const Json read = p.panel->read_params();
  for (auto it = read.begin(); it != read.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> order = {"resources",       "level",         "interval",        "boost",
                                          "buy_boost",       "empty_policy",  "fallback_levels", "musk",
                                          "collision_guard", "target_queues", "alliance_mine"};
  EXPECT_EQ(keys, order);
  EXPECT_EQ(p.panel->read_params()["target_queues"], 0);  // "自动补满"
  // An unreadable level and a queue count out of range: the level's parse failure.
  p.panel->level->addItem("x级");
  p.panel->level->setCurrentText("x级");
  p.panel->target_queues->addItem("7队");
  p.panel->target_queues->setCurrentText("7队");
  try {
    p.panel->read_params();
    ADD_FAILURE() << "read";
  } catch (const ParamsError& e) {
    EXPECT_TRUE(common::contains(e.what(), "无法识别")) << e.what();
  }
  // Saved on request with nothing changed: stored again, and the next edit
  // still compares against what the form itself stored last.
  Page q;
  q.set_text(q.panel->interval, "90");
  ASSERT_EQ(q.root.saves, 1);
  EXPECT_TRUE(q.panel->save_profile());
  EXPECT_EQ(q.root.saves, 2);
  q.set_text(q.panel->interval, "90");
  EXPECT_EQ(q.root.saves, 2);
}

TEST(MiningPage, TheFormShowsTheRecordAsStored) {
  LoneForm f(record_with(
      Json{{"fallback_levels", Json::array({7, 6})}, {"resources", Json::array({"木", "金"})}, {"target_queues", 3}}));
  EXPECT_EQ(f.fallback->text(), "7,6");
  LoneForm stored(record_with(Json{{"fallback_levels", Json::array({7.0, "6"})}}));
  EXPECT_EQ(stored.fallback->text(), "7.0,6") << "each level as stored";
  EXPECT_THROW(stored.read_params(), ParamsError) << "and refused when read back";
  EXPECT_EQ(f.target_queues->currentText(), "3队");
  EXPECT_EQ(f.interval->text(), "60.0") << "a whole interval stored as a real keeps its point";
  // Each stored value as its own text: a real number as the shortest digits
  // that read back the same, a text as it is, any other kind spelled out.
  const struct {
    Json value;
    const char* text;
  } shown[] = {{90, "90"},
               {12.5, "12.5"},
               {"45", "45"},
               {0.0001, "0.0001"},
               {0.00001, "1e-05"},
               {1e15, "1000000000000000.0"},
               {1.5e15, "1500000000000000.0"},
               {1e16, "1e+16"},
               {nullptr, "None"},
               {true, "True"},
               {Json::array({"a", 1}), "['a', 1]"}};
  for (const auto& c : shown) {
    LoneForm one(record_with(Json{{"interval", c.value}, {"fallback_levels", Json::array({c.value, 6})}}));
    EXPECT_EQ(one.interval->text().toStdString(), c.text) << c.value.dump();
    EXPECT_EQ(one.fallback->text().toStdString(), std::string(c.text) + ",6") << c.value.dump();
  }
  {
    // Levels are whole numbers: one past 64 bits keeps its digits; the
    // interval is a real and reads as one.
    const Json big = Json::parse("18446744073709551616");
    LoneForm one(record_with(Json{{"interval", big}, {"fallback_levels", Json::array({big, 6})}}));
    EXPECT_EQ(one.fallback->text().toStdString(), "18446744073709551616,6");
    EXPECT_EQ(one.interval->text().toStdString(), "1.8446744073709552e+19");
  }
  EXPECT_FALSE(f.alliance_mine->isChecked());
  EXPECT_EQ(testkit::check_box_size(f.alliance_mine), QSize(18, 18));
  EXPECT_EQ(f.resources.size(), mining::RESOURCES.size());  // no box for an unknown name
  EXPECT_EQ(f.read_params()["resources"], Json::array({"木"}));
  Json bare = mining::DEFAULTS();
  bare.erase("target_queues");
  bare.erase("alliance_mine");
  bare["fallback_levels"] = Json::array();
  // The level and the queue count converted to whole numbers: true and false
  // are 1 and 0, digits of any length stay digits.
  const struct {
    Json value;
    const char* level;
    const char* queues;
  } wholes[] = {{true, "1级", "1队"},
                {false, "0级", "自动补满"},
                {3.7, "3级", "3队"},
                {"5", "5级", "5队"},
                {Json::parse("18446744073709551616"), "18446744073709551616级", "18446744073709551616队"},
                {"123456789012345678901", "123456789012345678901级", "123456789012345678901队"}};
  for (const auto& w : wholes) {
    LoneForm one(record_with(Json{{"level", w.value}, {"target_queues", w.value}}));
    EXPECT_EQ(ui_kit::menu_text(one.level).toStdString(), w.level) << w.value.dump();
    EXPECT_EQ(ui_kit::menu_text(one.target_queues).toStdString(), w.queues) << w.value.dump();
    if (w.value.is_number_float()) {
      EXPECT_TRUE(one.body.grab().save(QString::fromStdString(testkit::picture_file("mining_whole_numbers.png"))));
    }
  }
  LoneForm g(bare);
  EXPECT_EQ(g.target_queues->currentText(), "自动补满");
  EXPECT_FALSE(g.alliance_mine->isChecked());
  EXPECT_TRUE(g.fallback->text().isEmpty());
  EXPECT_EQ(g.fallback->placeholderText(), "如 7,6");
  QStringList levels;
  for (int i = 0; i < g.level->count(); ++i) levels << g.level->itemText(i);
  EXPECT_EQ(levels.first().toStdString(), std::to_string(mining::MAX_LEVEL) + "级");
  EXPECT_EQ(levels.last(), "1级");
  EXPECT_EQ(g.calls, 0);  // building calls nothing
  // The check boxes show a stored value as a truth value.
  const struct {
    Json value;
    bool checked;
  } truths[] = {{true, true}, {false, false}, {1, true},   {0, false},
                {0.0, false}, {"是", true},   {"", false}, {nullptr, false}};
  for (const auto& t : truths) {
    LoneForm h(record_with(Json{{"alliance_mine", t.value}, {"buy_boost", t.value}, {"musk", t.value}}));
    EXPECT_EQ(h.alliance_mine->isChecked(), t.checked) << t.value.dump();
    EXPECT_EQ(h.buy->isChecked(), t.checked) << t.value.dump();
    EXPECT_EQ(h.musk->isChecked(), t.checked) << t.value.dump();
  }
  EXPECT_EQ(MiningPanel::_summary(Json{{"resources", Json::array({"木"})}, {"level", 2}, {"alliance_mine", 1}}),
            "木 · 2级 · 联盟矿 · 自动补满");
}

TEST(MiningPage, TheFormTellsEveryUserEditAndNothingElse) {
  LoneForm f(mining::DEFAULTS());
  // The program setting a value is no edit.
  f.musk->setChecked(true);
  f.level->setCurrentText("3级");
  f.interval->setText("75");
  EXPECT_EQ(f.calls, 0);
  // Return, then leaving the entry: two calls, with or without an edit.
  QTest::keyClick(f.interval, Qt::Key_Return);
  EXPECT_EQ(f.calls, 1);
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(f.interval, &out);
  EXPECT_EQ(f.calls, 2);
  QApplication::sendEvent(f.fallback, &out);
  EXPECT_EQ(f.calls, 3);
  // A click on a box, and a menu choice even of the value it holds.
  f.resources.front().second->click();
  EXPECT_EQ(f.calls, 4);
  pick(f.level, f.level->currentText());
  EXPECT_EQ(f.calls, 5);
  pick(f.target_queues, "2队");
  EXPECT_EQ(f.calls, 6);
}

TEST(MiningPage, TheFallbackAndPurchaseRowsFollowTheirMenus) {
  LoneForm f(mining::DEFAULTS());  // wait policy, boost off
  f.body.show();
  QLayout* card1 = LoneForm::card_of(f._fallback_row);
  const int row_at = card1->indexOf(f._fallback_row);
  ASSERT_GE(row_at, 1);
  QWidget* spacer = card1->itemAt(row_at - 1)->widget();
  ASSERT_NE(spacer, nullptr);
  EXPECT_EQ(spacer->height(), 4);
  EXPECT_FALSE(f._fallback_row->isVisible());
  pick(f.empty_policy, "尝试备用等级");
  EXPECT_TRUE(f._fallback_row->isVisible());
  EXPECT_TRUE(spacer->isVisible());  // the row goes below the spacer, which stays
  EXPECT_EQ(f.calls, 1);
  pick(f.empty_policy, "等待整点刷新");
  EXPECT_FALSE(f._fallback_row->isVisible());
  EXPECT_EQ(f.calls, 2);
  // Built under the fallback policy: the row shows at once and no spacer is made.
  LoneForm g(record_with(Json{{"empty_policy", "尝试备用等级"}}));
  g.body.show();
  EXPECT_TRUE(g._fallback_row->isVisible());
  QLayout* card1g = LoneForm::card_of(g._fallback_row);
  EXPECT_EQ(card1g->indexOf(g._fallback_row), card1g->count() - 1);
  for (int i = 0; i < card1g->count(); ++i)
    if (QWidget* w = card1g->itemAt(i)->widget()) {
      EXPECT_NE(w->maximumHeight(), 4) << i;
    }

  EXPECT_FALSE(f._buy_row->isVisible());
  EXPECT_TRUE(f._musk_row->isVisible());
  pick(f.boost, "8小时");
  EXPECT_TRUE(f._buy_row->isVisible());
  QLayout* card3 = LoneForm::card_of(f._buy_row);
  EXPECT_EQ(card3->indexOf(f._buy_row) + 1, card3->indexOf(f._musk_row));
  EXPECT_EQ(f.calls, 3);
  f.buy->click();
  pick(f.boost, "关闭");
  EXPECT_FALSE(f._buy_row->isVisible());
  EXPECT_TRUE(f.read_params()["buy_boost"].get<bool>());  // hidden, still read
  // The cards fill the form's width; their captions' texts stand 2 in.
  f.body.resize(300, 600);
  QApplication::processEvents();
  for (auto* card : f.body.findChildren<QFrame*>("form_card")) {
    EXPECT_EQ(card->x(), 0);
    EXPECT_EQ(card->width(), 300);
  }
  for (auto* cap : f.body.findChildren<QLabel*>("form_caption"))
    EXPECT_EQ(cap->mapTo(&f.body, cap->contentsRect().topLeft()).x(), 2);
}

TEST(MiningPage, TheFormTakesThePagesStyleOverThePalette) {
  app();
  FakeRoot root;
  MiningPanel page(nullptr, root, Json{{"card2", "#123456"}, {"muted", "#654321"}});
  bool card = false, caption = false;
  for (auto* w : page.findChildren<QWidget*>("form_card")) card = card || w->styleSheet().contains("#123456");
  for (auto* w : page.findChildren<QLabel*>("form_caption")) caption = caption || w->styleSheet().contains("#654321");
  EXPECT_TRUE(card);
  EXPECT_TRUE(caption);
  LoneForm plain(mining::DEFAULTS());
  for (auto* w : plain.body.findChildren<QWidget*>("form_card"))
    EXPECT_TRUE(w->styleSheet().contains(QString::fromStdString(ui_kit::colour("GLASS_CARD2"))));
}

// The menus list only what they offer: a stored value outside it is shown as
// it is, read back as shown, and gone once another choice is picked.
TEST(MiningPage, StoredValuesOutsideTheMenusAreShownAndRefused) {
  Page p(Json{{"target_queues", 7}, {"level", mining::MAX_LEVEL + 1}});
  const QString nine = QString::fromStdString(std::to_string(mining::MAX_LEVEL + 1) + "级");
  EXPECT_EQ(ui_kit::menu_text(p.panel->target_queues), "7队");
  EXPECT_EQ(ui_kit::menu_text(p.panel->level), nine);
  EXPECT_EQ(p.panel->level->count(), mining::MAX_LEVEL) << "the stored level is not offered";
  EXPECT_LT(p.panel->level->findText(nine), 0);
  EXPECT_EQ(p.panel->target_queues->count(), mining::MAX_TARGET_QUEUES + 1);
  EXPECT_LT(p.panel->target_queues->findText("7队"), 0);
  p.panel->resize(1180, 720);
  EXPECT_TRUE(p.panel->grab().save(QString::fromStdString(testkit::picture_file("mining_stored_values.png"))));
  EXPECT_THROW(p.panel->read_params(), ParamsError);
  // The queue count is checked before the level's range: its message wins.
  try {
    p.panel->read_params();
  } catch (const ParamsError& e) {
    EXPECT_TRUE(common::contains(e.what(), "目标队数")) << e.what();
  }
  pick(p.panel->target_queues, "3队");
  EXPECT_EQ(ui_kit::menu_text(p.panel->target_queues), "3队");
  EXPECT_LT(p.panel->target_queues->findText("7队"), 0) << "the stored count cannot be picked again";
  try {
    p.panel->read_params();
    ADD_FAILURE() << "a level above the menu was read";
  } catch (const ParamsError& e) {
    EXPECT_TRUE(common::contains(e.what(), "等级为1–")) << e.what();
  }
  pick(p.panel->level, "8级");
  EXPECT_EQ(p.panel->read_params()["target_queues"], 3);

  // Texts the policy and boost menus do not offer, and empty ones, are shown
  // and read back as they are; the rows follow the shown text.
  for (const char* text : {"", "别的"}) {
    LoneForm f(record_with({{"empty_policy", text}, {"boost", text}}));
    EXPECT_EQ(ui_kit::menu_text(f.empty_policy), text);
    EXPECT_EQ(ui_kit::menu_text(f.boost), text);
    EXPECT_EQ(f.empty_policy->count(), 2);
    EXPECT_EQ(f.boost->count(), 3);
    const Json r = f.read_params();
    EXPECT_EQ(r["empty_policy"], text);
    EXPECT_EQ(r["boost"], text);
    EXPECT_TRUE(f._fallback_row->isHidden()) << text;
    EXPECT_FALSE(f._buy_row->isHidden()) << "a boost other than 关闭 offers the purchase: " << text;
    pick(f.boost, "关闭");
    EXPECT_TRUE(f._buy_row->isHidden());
    EXPECT_EQ(f.read_params()["boost"], "关闭");
  }
  LoneForm fallback(record_with({{"empty_policy", "尝试备用等级"}, {"boost", "24小时"}}));
  EXPECT_FALSE(fallback._fallback_row->isHidden()) << "an offered text is its choice";
  EXPECT_EQ(fallback.empty_policy->currentIndex(), 1);
  EXPECT_EQ(fallback.boost->currentIndex(), 2);
}

TEST(MiningPage, Summary) {
  EXPECT_EQ(MiningPanel::_summary(std::nullopt), "跟随默认");
  EXPECT_EQ(MiningPanel::_summary(Json{
                {"resources", Json::array({"肉", "煤"})}, {"level", 6}, {"alliance_mine", true}, {"target_queues", 0}}),
            "肉煤 · 6级 · 联盟矿 · 自动补满");
  EXPECT_EQ(MiningPanel::_summary(Json{{"resources", Json::array()}, {"alliance_mine", true}, {"target_queues", 3}}),
            "仅联盟矿 · 3队");
  EXPECT_EQ(MiningPanel::_summary(Json{{"resources", Json::array({"木"})}, {"level", 2}}), "木 · 2级 · 自动补满");
  EXPECT_EQ(MiningPanel::_summary(Json{{"resources", Json::array()}, {"alliance_mine", false}, {"target_queues", 2}}),
            "仅联盟矿 · 2队");
  // A stored number is shown as it is stored.
  EXPECT_EQ(MiningPanel::_summary(Json{{"resources", Json::array({"木"})}, {"level", 6.0}, {"target_queues", 2.0}}),
            "木 · 6.0级 · 2.0队");
  EXPECT_EQ(MiningPanel::_summary(Json{{"resources", Json::array({"木"})}, {"level", 6.5}, {"target_queues", 0.0}}),
            "木 · 6.5级 · 自动补满");
  EXPECT_EQ(MiningPanel::_summary(Json{{"resources", Json::array({"木"})}, {"level", 1e15}}),
            "木 · 1000000000000000.0级 · 自动补满");
  EXPECT_EQ(
      MiningPanel::_summary(Json{{"resources", Json::array({"木"})}, {"level", Json::parse("18446744073709551616")}}),
      "木 · 18446744073709551616级 · 自动补满");
  // A stored count is compared with 0 as it is stored: false equals it, no value does not.
  const struct {
    Json count;
    const char* queue;
  } counts[] = {{false, "自动补满"},
                {-0.0, "自动补满"},
                {true, "True队"},
                {nullptr, "None队"},
                {"0", "0队"},
                {0.0001, "0.0001队"},
                {1e15, "1000000000000000.0队"},
                {Json::parse("18446744073709551616"), "18446744073709551616队"},
                {Json::array({"a"}), "['a']队"}};
  for (const auto& c : counts)
    EXPECT_EQ(MiningPanel::_summary(Json{{"resources", Json::array({"木"})}, {"level", 2}, {"target_queues", c.count}}),
              std::string("木 · 2级 · ") + c.queue)
        << c.count.dump();
}

TEST(MiningPage, EditsSaveThemselvesOncePerChange) {
  Page p;
  EXPECT_EQ(p.root.saves, 0);  // building the form stores nothing
  p.set_text(p.panel->interval, "90");
  EXPECT_EQ(p.root.saves, 1);
  ASSERT_TRUE(p.root.settings);
  EXPECT_EQ((*p.root.settings)["interval"], 90.0);
  EXPECT_TRUE(p.root.settings->contains("profiles"));
  EXPECT_EQ(p.root.settings->size(), 12u);
  p.set_text(p.panel->interval, "90");  // left without an edit
  EXPECT_EQ(p.root.saves, 1);
  p.set_text(p.panel->interval, "abc");  // invalid: kept as it was
  EXPECT_EQ(p.root.saves, 1);
  EXPECT_EQ((*p.root.settings)["interval"], 90.0);
  p.set_text(p.panel->interval, "90");  // valid again, as last stored
  EXPECT_EQ(p.root.saves, 1);
  pick(p.panel->boost, "8小时");
  EXPECT_EQ(p.root.saves, 2);
  EXPECT_TRUE(p.root.warnings.empty());
}

TEST(MiningPage, StartRefusals) {
  struct Case {
    const char* what;
    std::function<void(Page&)> set;
    std::optional<std::string> message;
    bool saved;
  };
  const Case cases[] = {
      {"already running", [](Page& p) { p.root.active = true; }, std::nullopt, false},
      {"other work", [](Page& p) { p.root.busy = true; }, "请先停止正在运行的自动功能或托管模式，再开始挖矿。", false},
      {"invalid form", [](Page& p) { p.panel->interval->setText("1"); }, "请选择普通资源或联盟矿", false},
      {"nothing chosen", [](Page& p) { p.panel->choose({}); }, "请先点击「选择模拟器窗口」选择需要挖矿的窗口。", true},
      {"no OCR", [](Page& p) { p.root.ocr = false; }, "文字识别组件不可用。", true},
      {"window closed", [](Page& p) { p.root.closed = {11}; }, "有窗口已关闭，请刷新窗口列表。", true},
  };
  for (const Case& c : cases) {
    Page p;
    c.set(p);
    const int saves = p.root.saves;
    p.panel->start();
    EXPECT_TRUE(p.root.started.empty()) << c.what;
    if (c.message) {
      ASSERT_EQ(p.root.warnings.size(), 1u) << c.what;
      EXPECT_TRUE(common::contains(p.root.warnings[0], *c.message)) << c.what << ": " << p.root.warnings[0];
    } else {
      EXPECT_TRUE(p.root.warnings.empty()) << c.what;
    }
    EXPECT_EQ(p.root.saves > saves, c.saved) << c.what;
  }
  // Five windows listed and chosen: the limit of four.
  Page many;
  many.root.listed.clear();
  std::vector<std::string> labels;
  for (long long h = 1; h <= 5; ++h) {
    many.root.listed.push_back({"W" + std::to_string(h), 540, 960, h});
    labels.push_back("W" + std::to_string(h) + " · " + std::to_string(h));
  }
  many.panel->refresh();
  many.panel->choose(labels);
  many.panel->start();
  ASSERT_EQ(many.root.warnings.size(), 1u);
  EXPECT_EQ(many.root.warnings[0], "最多同时运行 4 个窗口。");
}

TEST(MiningPage, ASettingsFileThatCannotBeWrittenStillStartsTheRun) {
  Page p;
  p.root.save_ok = false;
  EXPECT_TRUE(p.panel->save_profile()) << "the record was stored; the write is the main window's to tell";
  p.panel->start();
  EXPECT_FALSE(p.root.started.empty());
  EXPECT_TRUE(p.root.active);
  EXPECT_TRUE(p.root.warnings.empty());
}

TEST(MiningPage, ARefusedStartIsToldAndLeavesTheButtons) {
  Page p;
  p.panel->choose({"MuMu-1 · 11", "MuMu-2 · 12"});
  p.root.refuse_start = "后台模式不可用：没有找到模拟器实例";
  p.panel->start();
  ASSERT_EQ(p.root.warnings.size(), 1u);
  EXPECT_EQ(p.root.warnings[0], "后台模式不可用：没有找到模拟器实例");
  EXPECT_FALSE(p.root.active);
  EXPECT_TRUE(p.panel->start_btn->isEnabled());
  EXPECT_FALSE(p.panel->stop_btn->isEnabled());
}

TEST(MiningPage, StartAndStop) {
  Page p(Json{{"profiles", {{"MuMu-2", {{"level", 2}}}}}});
  p.panel->choose({"MuMu-1 · 11", "MuMu-2 · 12"});
  QTest::mouseClick(p.panel->start_btn, Qt::LeftButton);
  ASSERT_EQ(p.root.started.size(), 1u);
  EXPECT_TRUE(p.root.active);
  const auto& jobs = p.root.started[0];
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].window.hwnd, 11);
  EXPECT_EQ(jobs[0].key, "MuMu-1");
  EXPECT_EQ(jobs[0].params["level"], p.panel->read_params()["level"]);
  EXPECT_EQ(jobs[1].params["level"], 2);  // the window's own profile
  EXPECT_TRUE(p.panel->start_btn->isEnabled()) << "the start itself repaints nothing";
  p.panel->tick_now();  // the next pass shows the run
  EXPECT_EQ(p.panel->start_btn->text(), "挖矿中");
  EXPECT_FALSE(p.panel->start_btn->isEnabled());
  EXPECT_TRUE(p.panel->stop_btn->isEnabled());
  // A second start while running does nothing at all.
  const int saves = p.root.saves;
  p.panel->start();
  EXPECT_EQ(p.root.saves, saves);
  EXPECT_EQ(p.root.started.size(), 1u);

  QTest::mouseClick(p.panel->stop_btn, Qt::LeftButton);
  EXPECT_FALSE(p.root.active);
  EXPECT_EQ(p.root.stops, 1);
  p.panel->tick_now();
  EXPECT_TRUE(p.panel->start_btn->isEnabled());
  // The group never ran, so it still reports active: a new start waits.
  p.panel->start();
  ASSERT_EQ(p.root.warnings.size(), 1u);
  EXPECT_EQ(p.root.warnings.back(), "上次采矿正在停止，请稍后再开始。");
  EXPECT_EQ(p.root.started.size(), 1u);
  p.root.group->run();  // stopped: returns at once
  EXPECT_FALSE(p.root.group->active());
  p.panel->start();
  EXPECT_EQ(p.root.started.size(), 2u);
}

TEST(MiningPage, StatusStripAndTableFollowTheRun) {
  testkit::ScopedFakeClock clock;
  Page p;
  auto cell = [&](const char* key) { return p.panel->status_strip->box(key)->value_text().toStdString(); };
  auto sub = [&](const char* key) { return p.panel->status_strip->box(key)->sub_text().toStdString(); };
  EXPECT_EQ(cell("state"), "未开始");
  EXPECT_EQ(sub("state"), "已选 1 个窗口 · 点击「开始挖矿」");
  EXPECT_EQ(cell("progress"), "空闲");
  EXPECT_EQ(sub("progress"), MiningPanel::_summary(p.panel->read_params()));
  EXPECT_EQ(cell("next"), "—");
  EXPECT_EQ(sub("next"), "挖矿未开始");
  auto cells = p.panel->row_cells("MuMu-1 · 11");
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[0]->text(), "窗口 01 · MuMu-1");
  EXPECT_TRUE(cells[1]->text().contains("跟随默认"));
  EXPECT_EQ(cells[4]->text(), "等待开始");

  p.panel->start();
  auto w = p.root.group->workers()[0];
  {
    std::lock_guard g(w->mutex);
    w->stats.state = "采集中 2 队 · 行军 2/3 · 采矿队列已达上限";
    w->stats.queue = "2/3";
    w->stats.launched = 2;
    w->stats.avoided = 1;
    w->stats.finish_at = {common::now() + 3725, common::now() + 9000};
  }
  p.panel->tick_now();
  EXPECT_EQ(cell("state"), "运行中");
  EXPECT_EQ(cell("window"), "巡检待命");
  EXPECT_EQ(cell("progress"), "2/3 队");
  EXPECT_EQ(sub("progress"), "累计补队 2 次 · 避险 1 次");
  EXPECT_EQ(cell("next"), "01:02:05");
  EXPECT_EQ(sub("next"), "最近采完 · MuMu-1");
  cells = p.panel->row_cells("MuMu-1 · 11");
  EXPECT_EQ(cells[2]->text(), "2/3");
  EXPECT_EQ(cells[3]->text(), "01:02:05");
  EXPECT_EQ(cells[4]->text(), "采集中 2 队 · 行军 2/3 · 采矿队列已达上限 · 避险 1 次");
  p.panel->resize(1100, 640);
  p.panel->show();
  QApplication::processEvents();
  EXPECT_TRUE(p.panel->grab().save(QString::fromStdString(testkit::picture_file("mining_row_state.png"))));
  p.panel->stop();
  p.panel->tick_now();
  EXPECT_EQ(cell("state"), "已停止");
  EXPECT_EQ(cell("next"), "—");
  EXPECT_EQ(sub("next"), "挖矿未开始") << "a stopped group's card reads as before any start";
  EXPECT_EQ(p.panel->status_strip->box("next")->value_color().toStdString(), ui_kit::colour("TXT_MUTED"));
}

// A row's state line: the musk-ox suffix, then the avoidance count; its
// finish cell: the earliest finish still ahead, "—" below one second.
TEST(MiningPage, TheRowStateCarriesItsSuffixesAndTheEarliestFinish) {
  testkit::ScopedFakeClock clock;
  Page p;
  p.panel->musk->click();
  p.panel->start();
  ASSERT_TRUE(p.root.group);
  auto w = p.root.group->workers()[0];
  struct Case {
    bool pending;
    double deadline_in;
    int avoided;
    std::vector<double> finish_in;
    const char* state;
    const char* next;
  };
  const Case cases[] = {
      {true, 0, 0, {}, "采集中 · 麝牛 待下一队", "—"},
      {false, -5, 0, {-10, 0.5}, "采集中 · 麝牛 —", "—"},
      {false, 65, 3, {120, -10, 30, 4000}, "采集中 · 麝牛 00:01:05 · 避险 3 次", "00:00:30"},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard g(w->mutex);
      const double now = common::now();
      w->stats.state = "采集中";
      w->musk_pending = c.pending;
      w->musk_deadline = now + c.deadline_in;
      w->stats.avoided = c.avoided;
      w->stats.finish_at.clear();
      for (double t : c.finish_in) w->stats.finish_at.push_back(now + t);
    }
    p.panel->tick_now();
    const auto cells = p.panel->row_cells("MuMu-1 · 11");
    EXPECT_EQ(cells[4]->text().toStdString(), c.state);
    EXPECT_EQ(cells[3]->text().toStdString(), c.next) << c.state;
  }
  // Stopped: the table keeps the workers' last values.
  p.panel->stop();
  p.panel->tick_now();
  EXPECT_EQ(p.panel->row_cells("MuMu-1 · 11")[4]->text().toStdString(), "采集中 · 麝牛 00:01:05 · 避险 3 次");
  EXPECT_EQ(p.panel->row_cells("MuMu-1 · 11")[3]->text().toStdString(), "00:00:30");
}

// The strip's cells read straight from a group's workers: the queue sums,
// the counters, the soonest finish before any re-check, and the re-check's
// seconds rounded up.
TEST(MiningPage, TheStatusViewReadsTheGroupsWorkers) {
  Page p;
  const double now = 5000.0;
  struct Fig {
    const char* title;
    bool active;
    const char* queue;
    int launched, avoided;
    std::vector<double> finish_at;
    std::optional<double> next_check;
  };
  auto group = [&](const std::vector<Fig>& figs) {
    std::vector<std::shared_ptr<mining::MiningWorker>> workers;
    long long h = 21;
    for (const auto& f : figs) {
      auto ch = std::make_shared<humanize::HumanChannel>(std::make_shared<testkit::ScriptedChannel>(h),
                                                         [](double) { return true; });
      auto w = std::make_shared<mining::MiningWorker>(mining::WindowRecord{f.title, 540, 960, h++},
                                                      p.panel->read_params(), mining::MiningRoot{}, nullptr, "", ch);
      w->active = f.active;
      w->stats.queue = f.queue;
      w->stats.launched = f.launched;
      w->stats.avoided = f.avoided;
      w->stats.finish_at = f.finish_at;
      w->next_check = f.next_check;
      workers.push_back(w);
    }
    return std::make_shared<mining::MiningGroup>(std::move(workers), mining::MiningRoot{});
  };
  using Cell = ui_kit::StatusItem;
  auto eq = [](const Cell& a, const Cell& b) { return a.value == b.value && a.sub == b.sub && a.color == b.color; };
  const std::string ok = ui_kit::colour("TXT_OK"), muted = ui_kit::colour("TXT_MUTED"),
                    primary = ui_kit::colour("TXT_PRIMARY"), accent = ui_kit::colour("ACCENT_TEXT");
  const struct {
    const char* what;
    std::vector<Fig> figs;
    bool running;
    std::size_t index;
    Cell want;
  } cases[] = {
      {"no start time, two of three active",
       {{"A", true, "2/5", 1, 0, {}, now + 12.2},
        {"B", true, " 3 / 5 ", 2, 2, {}, now + 0.2},
        {"C", false, "1/2/3", 0, 0, {}, {}}},
       true,
       0,
       {"运行中", "已运行 00:00:00 · 活跃 2/3 窗口", ok}},
      {"nobody operates a window",
       {{"A", true, "2/5", 1, 0, {}, now + 12.2}},
       true,
       1,
       {"巡检待命", "各窗口按倒计时等待复查", primary}},
      {"plain readings summed, others skipped",
       {{"A", true, "2/5", 1, 0, {}, {}},
        {"B", true, " 3 / 5 ", 2, 2, {}, {}},
        {"C", false, "1/2/3", 0, 0, {}, {}},
        {"D", true, "-", 0, 0, {}, {}},
        {"E", true, "1/x", 0, 0, {}, {}}},
       true,
       2,
       {"5/10 队", "累计补队 3 次 · 避险 2 次", primary}},
      {"digits of any script by their value; superscripts and underscores are no digits",
       {{"A", true, "２/５", 0, 0, {}, {}},
        {"B", true, "1２/٣", 0, 0, {}, {}},
        {"C", true, "\u3000３\u3000/５", 0, 0, {}, {}},
        {"D", true, "²/5", 1, 0, {}, {}},
        {"E", true, "1_0/5", 1, 0, {}, {}}},
       true,
       2,
       {"17/13 队", "累计补队 2 次", primary}},
      {"readings of any length add up, leading zeros dropped",
       {{"A", true, "99999999999999999999/005", 0, 0, {}, {}}, {"B", true, "1/7", 0, 0, {}, {}}},
       true,
       2,
       {"100000000000000000000/12 队", "累计补队 0 次", primary}},
      {"no reading at all: the marches sent",
       {{"A", true, "-", 3, 0, {}, {}}, {"B", true, "", 0, 0, {}, {}}},
       false,
       2,
       {"已派 3 队", "累计补队 3 次", primary}},
      {"the soonest re-check, rounded up",
       {{"A", true, "", 0, 0, {}, now + 12.2}, {"B", true, "", 0, 0, {}, now + 0.2}},
       true,
       3,
       {"1秒后", "下次复查 · B", primary}},
      {"a re-check due now",
       {{"A", true, "", 0, 0, {}, now + 12.2}, {"B", true, "", 0, 0, {}, now}},
       true,
       3,
       {"马上", "准备复查 · B", accent}},
      {"no re-check time counts as due",
       {{"A", true, "", 0, 0, {}, now + 12.2}, {"B", true, "", 0, 0, {}, {}}},
       true,
       3,
       {"马上", "准备复查 · B", accent}},
      {"an inactive worker's re-check is not looked at",
       {{"A", true, "", 0, 0, {}, now + 12.2}, {"B", false, "", 0, 0, {}, now}},
       true,
       3,
       {"13秒后", "下次复查 · A", primary}},
      {"past finishes are ignored",
       {{"A", true, "", 0, 0, {now, now - 5}, now + 30}},
       true,
       3,
       {"30秒后", "下次复查 · A", primary}},
      {"the soonest finish wins over a re-check due now",
       {{"A", true, "", 0, 0, {now + 100}, now}, {"B", true, "", 0, 0, {now + 100, now + 60}, now}},
       true,
       3,
       {"00:01:00", "最近采完 · B", primary}},
      {"equal finishes: the earlier worker",
       {{"A", true, "", 0, 0, {now + 60}, {}}, {"B", true, "", 0, 0, {now + 60}, {}}},
       true,
       3,
       {"00:01:00", "最近采完 · A", primary}},
      {"running with nobody active", {{"A", false, "", 0, 0, {now + 60}, now}}, true, 3, {"—", "等待调度", muted}},
      {"a stopped group",
       {{"A", false, "", 3, 0, {now + 60}, now}},
       false,
       0,
       {"已停止", "已选 1 个窗口 · 点击「开始挖矿」", muted}},
  };
  for (const auto& c : cases) {
    const auto view = p.panel->_status_view(group(c.figs), c.running, now);
    ASSERT_EQ(view.cells.size(), 4u) << c.what;
    const Cell& got = view.cells[c.index];
    EXPECT_TRUE(eq(got, c.want)) << c.what << ": " << got.value << " | " << got.sub << " | " << got.color;
    EXPECT_FALSE(view.active_bar) << c.what;
    EXPECT_TRUE(view.highlight_keys.empty()) << c.what;
  }
  // No workers and a form the params refuse: the summary falls back.
  p.set_text(p.panel->interval, "快");
  const auto idle = p.panel->_status_view(nullptr, false, now);
  EXPECT_TRUE(eq(idle.cells[2], {"空闲", "默认设置", muted})) << idle.cells[2].sub;
  EXPECT_TRUE(eq(idle.cells[1], {"—", "没有窗口在执行", muted}));
  p.panel->close();
}

// A window's own settings start from the page's form: while the form holds
// a value it refuses, the form's message shows and no dialog opens; once
// it is mended the dialog opens.
TEST(MiningPage, AWindowsProfileOpensOnlyOverAValidPageForm) {
  Page p;
  p.set_text(p.panel->interval, "1");
  p.panel->edit_profile("MuMu-1 · 11");
  ASSERT_EQ(p.root.warnings.size(), 1u);
  EXPECT_TRUE(common::contains(p.root.warnings[0], "请选择普通资源或联盟矿")) << p.root.warnings[0];
  EXPECT_TRUE(p.panel->profile_dialogs.empty());
  p.set_text(p.panel->interval, "60");
  p.panel->edit_profile("MuMu-1 · 11");
  EXPECT_EQ(p.root.warnings.size(), 1u);
  EXPECT_EQ(p.panel->profile_dialogs.count("MuMu-1"), 1u);
  p.panel->close();
}

TEST(MiningPage, AWindowsOwnProfileIsSavedAndReset) {
  Page p;
  p.panel->edit_profile("MuMu-1 · 11");
  ASSERT_EQ(p.panel->profile_dialogs.count("MuMu-1"), 1u);
  MiningProfileDialog& d = *p.panel->profile_dialogs["MuMu-1"];
  EXPECT_TRUE(d.winfo_exists());
  d.target_queues->setCurrentText("2队");
  EXPECT_EQ(p.root.saves, 0);  // the dialog's form stores nothing by itself
  p.root.active = true;
  d.save();
  ASSERT_FALSE(p.root.infos.empty());
  EXPECT_EQ(p.root.infos.back(), "请停止采矿后修改账号配置。");
  EXPECT_TRUE(d.winfo_exists());
  p.root.active = false;
  d.save();
  EXPECT_FALSE(d.winfo_exists());
  ASSERT_TRUE(p.root.settings);
  EXPECT_EQ((*p.root.settings)["profiles"]["MuMu-1"]["target_queues"], 2);
  EXPECT_EQ(p.root.settings->size(), 12u);
  p.panel->tick_now();  // the table shows the profile at its next pass
  auto cells = p.panel->row_cells("MuMu-1 · 11");
  EXPECT_TRUE(cells[1]->text().contains("2队")) << cells[1]->text().toStdString();
  // Opened again: the saved values; reset: the window follows the default.
  p.panel->edit_profile("MuMu-1 · 11");
  MiningProfileDialog& again = *p.panel->profile_dialogs["MuMu-1"];
  EXPECT_EQ(again.target_queues->currentText(), "2队");
  again.reset();
  EXPECT_FALSE((*p.root.settings)["profiles"].contains("MuMu-1"));
  // While mining runs the row's button only says why not.
  p.root.active = true;
  const auto before = p.root.infos.size();
  p.panel->edit_profile("MuMu-1 · 11");
  EXPECT_EQ(p.root.infos.size(), before + 1);
}

TEST(MiningPage, ASecondRequestRaisesTheOpenProfileDialog) {
  Page p;
  p.panel->show();
  p.panel->edit_profile("MuMu-1 · 11");
  ASSERT_EQ(p.panel->profile_dialogs.count("MuMu-1"), 1u);
  MiningProfileDialog* first = p.panel->profile_dialogs["MuMu-1"].get();
  QDialog* dlg = first->win;
  first->target_queues->setCurrentText("3队");  // not saved
  p.panel->activateWindow();
  QApplication::processEvents();
  ASSERT_NE(QApplication::activeWindow(), dlg);
  p.panel->edit_profile("MuMu-1 · 11");
  QApplication::processEvents();
  EXPECT_EQ(p.panel->profile_dialogs.size(), 1u);
  EXPECT_EQ(p.panel->profile_dialogs["MuMu-1"].get(), first) << "no second dialog";
  EXPECT_EQ(first->win, dlg);
  EXPECT_EQ(first->target_queues->currentText(), "3队") << "the unsaved edit stays";
  EXPECT_EQ(QApplication::activeWindow(), dlg) << "the open dialog comes to the front";
  p.panel->close();
}

// A failing pass goes to the error log, not the run log, once while the
// refresh runs, after a good pass too; the next pass is armed all the same.
TEST(MiningPage, AFailingRefreshGoesToTheErrorLogOnceAndIsRearmed) {
  Page p;
  const std::size_t logged = p.root.logs.size();
  p.panel->tick_now();
  EXPECT_TRUE(p.root.errors.empty());
  p.root.throw_on_worker = true;
  p.panel->tick_now();
  p.panel->tick_now();
  ASSERT_EQ(p.root.errors.size(), 1u) << "a failure after a good pass";
  p.root.throw_on_worker = false;
  p.panel->tick_now();
  p.root.throw_on_worker = true;
  p.panel->tick_now();
  ASSERT_EQ(p.root.errors.size(), 1u) << "once while the refresh runs, a good pass between or not";
  EXPECT_TRUE(common::contains(p.root.errors[0], "挖矿页面刷新: ")) << p.root.errors[0];
  EXPECT_EQ(p.root.logs.size(), logged);
  EXPECT_TRUE(p.panel->job_pending());
  // Each pass arms the next one, half a second on.
  EXPECT_TRUE(p.panel->job->isSingleShot());
  EXPECT_EQ(p.panel->job->interval(), 500);
  p.panel->status_strip->set_activity_on(true);
  p.panel->status_strip->activity()->start();
  p.panel->status_strip->activity()->set(0.6);
  p.panel->suspend_refresh();
  EXPECT_FALSE(p.panel->job_pending());
  EXPECT_FALSE(p.panel->status_strip->activity_on());
  EXPECT_FALSE(p.panel->status_strip->activity()->running());
  EXPECT_EQ(p.panel->status_strip->activity()->value(), 0.0) << "the hidden page's bar is emptied";
  p.root.throw_on_worker = false;
  int listed = p.root.listings;
  p.panel->resume_refresh();
  EXPECT_TRUE(p.panel->job_pending());
  EXPECT_EQ(p.root.listings, listed + 1) << "a stopped refresh lists the windows again";
  EXPECT_TRUE(p.panel->job->isSingleShot());
  EXPECT_EQ(p.panel->job->interval(), 500);
  listed = p.root.listings;
  p.panel->resume_refresh();
  EXPECT_EQ(p.root.listings, listed) << "a running refresh is left as it is";
  EXPECT_TRUE(p.panel->job_pending());
  // A refresh run begun again tells its own first failure, once.
  p.root.throw_on_worker = true;
  p.panel->tick_now();
  p.panel->tick_now();
  EXPECT_EQ(p.root.errors.size(), 2u) << "the restarted run's failure";
}

TEST(MiningPage, RendersForAPerson) {
  Page p;
  p.panel->choose({"MuMu-1 · 11", "MuMu-2 · 12"});
  // On the automation window's ground, which the page lets through.
  QWidget host;
  QPalette ground = host.palette();
  ground.setColor(QPalette::Window, QColor(QString::fromStdString(ui_kit::colour("BG_BASE"))));
  host.setPalette(ground);
  host.setAutoFillBackground(true);
  auto* fill = new QVBoxLayout(&host);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(p.panel.get());
  host.resize(1100, 640);
  host.show();
  p.panel->tick_now();
  QApplication::processEvents();
  // A settings column of 316 and a table column of at least 400, each card 5
  // in from their common edge.
  auto* cfg = p.panel->findChild<QFrame*>("mining_cfg_panel");
  auto* body = p.panel->findChild<QWidget*>("mining_body");
  ASSERT_TRUE(cfg && body);
  EXPECT_EQ(cfg->width(), 311);
  EXPECT_EQ(body->minimumSizeHint().width(), 316 + 400);
  const QString path = QString::fromStdString(testkit::picture_file("mining_page.png"));
  EXPECT_TRUE(host.grab().save(path));
  p.panel->edit_profile("MuMu-2 · 12");
  ASSERT_TRUE(p.panel->profile_dialogs.count("MuMu-2"));
  QDialog* dlg = p.panel->profile_dialogs["MuMu-2"]->win;
  ASSERT_NE(dlg, nullptr);
  QApplication::processEvents();
  EXPECT_TRUE(dlg->grab().save(QString::fromStdString(testkit::picture_file("mining_profile.png"))));
  p.panel->close();
  p.panel->setParent(nullptr);  // the page is the fixture's, not the host's
  EXPECT_FALSE(p.panel->profile_dialogs["MuMu-2"]->winfo_exists());
}

// A role of window 11: its role key text, name and app.
RoleEntry role(const std::string& key, std::optional<std::string> name, const std::string& app_slot = "",
               const std::string& app_label = "") {
  RoleEntry r;
  r.entry.title = "MuMu-1";
  r.entry.hwnd = 11;
  r.entry.role = key;
  r.entry.app_slot = app_slot;
  r.role_name = std::move(name);
  r.app_label = app_label;
  return r;
}

TEST(MiningPage, TheFirstOpeningChoosesTheHostedWindowsElseTheSelectedElseTheFirst) {
  const std::vector<mining::WindowRecord> five = {
      {"A", 540, 960, 1}, {"B", 540, 960, 2}, {"C", 540, 960, 3}, {"D", 540, 960, 4}, {"E", 540, 960, 5}};
  const struct {
    const char* what;
    std::vector<mining::WindowRecord> listed;
    std::vector<long long> hosted;
    std::string selected;
    std::vector<std::string> chosen;
  } cases[] = {
      {"hosted, in list order, at most four", five, {5, 3, 1, 2, 4}, "E", {"A · 1", "B · 2", "C · 3", "D · 4"}},
      {"hosted ones not listed: the selected window", five, {9}, "C", {"C · 3"}},
      {"nothing hosted, nothing selected: the first", five, {}, "", {"A · 1"}},
      {"the selected title twice: the first of them",
       {{"A", 540, 960, 1}, {"S", 540, 960, 2}, {"S", 540, 960, 3}},
       {},
       "S",
       {"S · 2"}},
      {"no window at all", {}, {1}, "A", {}},
  };
  for (const auto& c : cases) {
    Page p(std::nullopt, [&](FakeRoot& r) {
      r.listed = c.listed;
      r.preferred = c.hosted;
      r.selected = c.selected;
    });
    EXPECT_EQ(p.panel->chosen, c.chosen) << c.what;
    // A later refresh adds nothing.
    p.root.preferred = {2, 3};
    p.panel->refresh();
    EXPECT_EQ(p.panel->chosen, c.chosen) << c.what;
  }
}

TEST(MiningPage, RoleEntriesKeepTwoOrMoreRolesAndNameThem) {
  const struct {
    RoleEntry entry;
    const char* name;
  } names[] = {
      {role("k1", "小明", "slot2", "国际服"), "国际服 · 小明"},
      {role("k1", "小明"), "小明"},
      {role("", std::nullopt, "slot2", "国际服"), "国际服"},
      {role("k1", std::nullopt, "", "国际服"), "MuMu-1"},
      {role("k1", ""), "MuMu-1"},
  };
  for (const auto& n : names) EXPECT_EQ(MiningPanel::entry_name(n.entry), n.name) << n.name;

  Page p;
  const mining::WindowRecord w = p.panel->windows.at("MuMu-1 · 11");
  EXPECT_TRUE(p.panel->role_entries(w).empty()) << "no hosted accounts";
  RoleEntry plain = role("", std::nullopt);
  p.root.roles[11] = {role("k1", "甲"), plain};
  EXPECT_TRUE(p.panel->role_entries(w).empty()) << "one role beside a plain entry is one account";
  p.root.roles[11] = {role("k1", "甲"), plain, role("", std::nullopt, "slot2", "国际服")};
  const auto two = p.panel->role_entries(w);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].entry.role, "k1");
  EXPECT_EQ(two[1].entry.app_slot, "slot2");
  p.root.throw_roles = true;
  EXPECT_TRUE(p.panel->role_entries(w).empty()) << "a failing source: the window alone";
}

TEST(MiningPage, AWindowKeyIsItsTitleOnlyWhenOneListedWindowHasIt) {
  Page p;
  p.root.listed = {{"T", 540, 960, 1234}, {"T", 540, 960, 5678}, {"U", 540, 960, 7}};
  p.panel->refresh();
  EXPECT_EQ(p.panel->profile_id({"T", 540, 960, 1234}), "T · 1234");
  EXPECT_EQ(p.panel->profile_id({"T", 540, 960, 5678}), "T · 5678");
  EXPECT_EQ(p.panel->profile_id({"U", 540, 960, 7}), "U");
  EXPECT_EQ(p.panel->profile_id({"U", 540, 960, 8}), "U");        // the one listed window of that title
  EXPECT_EQ(p.panel->profile_id({"V", 540, 960, 99}), "V · 99");  // not listed at all
}

TEST(MiningPage, TheWindowSummaryCountsItsRolesAndTheirOwnProfiles) {
  Page p;
  const mining::WindowRecord w = p.panel->windows.at("MuMu-1 · 11");
  p.root.roles[11] = {role("k1", "甲"), role("k2", "乙"), role("k3", "丙")};
  EXPECT_EQ(p.panel->profile_summary(w), "跟随默认 · 3个号");
  p.panel->profiles[mining::role_profile_key(p.root.roles[11][1].entry)] = mining::DEFAULTS();
  EXPECT_EQ(p.panel->profile_summary(w), "跟随默认 · 3个号(其中1个单独设置)");
  p.root.roles.clear();
  EXPECT_EQ(p.panel->profile_summary(w), "跟随默认");
  Json own = mining::DEFAULTS();
  own["target_queues"] = 2;
  p.panel->profiles["MuMu-1"] = own;
  EXPECT_EQ(p.panel->profile_summary(w), MiningPanel::_summary(own)) << "the profile's own line, nothing before it";
  p.root.roles[11] = {role("k1", "甲"), role("k2", "乙")};
  EXPECT_EQ(p.panel->profile_summary(w), MiningPanel::_summary(own) + " · 2个号(其中1个单独设置)");
}

TEST(MiningPage, AccountsOfOneWindowNeverShareAProfile) {
  // An app labelled 5 and a role named 角色5, and one role name in two apps.
  const std::vector<RoleEntry> accounts = {role("", std::nullopt, "5", "5"), role("角色5", "角色5"),
                                           role("1:甲", "甲", "国际服", "国际服"), role("1:甲", "甲", "国服", "国服")};
  Page p(std::nullopt, [&](FakeRoot& r) { r.roles[11] = accounts; });
  p.root.roles[11][2].entry.package = "com.gof.global";
  p.root.roles[11][3].entry.package = "com.gof.china";
  const mining::WindowRecord w = p.panel->windows.at("MuMu-1 · 11");
  std::set<std::string> keys{p.panel->profile_id(w)};
  for (const auto& r : p.panel->role_entries(w))
    EXPECT_TRUE(keys.insert(mining::role_profile_key(r.entry)).second) << mining::role_profile_key(r.entry);
  EXPECT_EQ(keys.size(), 5u);
  p.panel->profiles[mining::role_profile_key(p.root.roles[11][0].entry)] = mining::DEFAULTS();
  EXPECT_EQ(p.panel->profile_summary(w), "跟随默认 · 4个号(其中1个单独设置)")
      << "one profile counts for its account only";
}

TEST(MiningPage, ARoleProfileOfAnEarlierSettingsFileStillAppliesAndIsSavedUnderItsKey) {
  Json own = mining::DEFAULTS();
  own["target_queues"] = 2;
  Page p(Json{{"profiles", {{"MuMu-1 · k2", own}}}}, [](FakeRoot& r) {
    r.roles[11] = {role("k1", "甲"), role("k2", "乙"), role("k3", "丙")};
  });
  const mining::WindowRecord w = p.panel->windows.at("MuMu-1 · 11");
  EXPECT_EQ(p.panel->profile_summary(w), "跟随默认 · 3个号(其中1个单独设置)");
  const std::string key = mining::role_profile_key(p.root.roles[11][1].entry);
  ASSERT_TRUE(p.panel->profiles.contains(key));
  EXPECT_EQ(p.panel->profiles[key], own);
  ASSERT_TRUE(p.panel->save_profile());
  EXPECT_EQ((*p.root.settings)["profiles"][key], own);
  EXPECT_FALSE((*p.root.settings)["profiles"].contains("MuMu-1 · k2"));
}

TEST(MiningPage, AWindowTitledLikeARolesEarlierKeyKeepsThatProfileAndTheRoleFollowsTheForm) {
  Json shared = mining::DEFAULTS();
  shared["target_queues"] = 3;
  Page p(Json{{"profiles", {{"MuMu-1#k2", shared}}}}, [](FakeRoot& r) {
    r.listed = {{"MuMu-1", 540, 960, 11}, {"MuMu-1#k2", 540, 960, 12}};
    r.roles[11] = {role("k1", "甲"), role("k2", "乙")};
  });
  const mining::WindowRecord one = p.panel->windows.at("MuMu-1 · 11");
  const mining::WindowRecord titled = p.panel->windows.at("MuMu-1#k2 · 12");
  const std::string key = mining::role_profile_key(p.root.roles[11][1].entry);
  EXPECT_NE(key, p.panel->profile_id(titled));
  EXPECT_EQ(p.panel->profile_summary(one), "跟随默认 · 2个号");
  EXPECT_EQ(p.panel->profile_summary(titled), MiningPanel::_summary(shared));
  EXPECT_FALSE(p.panel->profiles.contains(key));
  // The role has no profile of its own, so it opens with the page form's values.
  p.panel->show();
  p.panel->open_profile(key);
  ASSERT_TRUE(p.panel->profile_dialogs.count(key));
  QApplication::processEvents();
  EXPECT_TRUE(p.panel->profile_dialogs[key]->win->grab().save(
      QString::fromStdString(testkit::picture_file("mining_role_profile.png"))));
  EXPECT_EQ(p.panel->profile_dialogs[key]->target_queues->currentText().toStdString(), "自动补满");
  p.panel->profile_dialogs[key]->destroy();
  ASSERT_TRUE(p.panel->save_profile());
  EXPECT_EQ((*p.root.settings)["profiles"], (Json{{"MuMu-1#k2", shared}}));
  // Once no window has that key the profile was the role's.
  p.root.listed = {{"MuMu-1", 540, 960, 11}};
  p.panel->refresh(false);
  EXPECT_EQ(p.panel->profile_summary(p.panel->windows.at("MuMu-1 · 11")), "跟随默认 · 2个号(其中1个单独设置)");
  EXPECT_EQ(p.panel->profiles, (Json{{key, shared}}));
}

TEST(MiningPage, AWindowWithSeveralAccountsAsksWhichToConfigure) {
  Page p;
  p.root.roles[11] = {role("k1", "甲"), role("k2", "乙"), role("k3", "丙")};
  const std::string second = mining::role_profile_key(p.root.roles[11][1].entry);
  Json own = mining::DEFAULTS();
  own["target_queues"] = 2;
  p.panel->profiles["MuMu-1"] = own;
  p.panel->edit_profile("MuMu-1 · 11");
  ASSERT_TRUE(p.panel->role_chooser);
  EXPECT_TRUE(p.panel->profile_dialogs.empty()) << "nothing opens before a pick";
  QPointer<QDialog> chooser = p.panel->role_chooser;
  std::vector<std::string> names, summaries;
  for (auto* l : chooser->findChildren<QLabel*>("role_name")) names.push_back(l->text().toStdString());
  for (auto* l : chooser->findChildren<QLabel*>("role_summary")) summaries.push_back(l->text().toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"整个窗口 · MuMu-1", "甲", "乙", "丙"}));
  ASSERT_EQ(summaries.size(), 4u);
  EXPECT_TRUE(common::contains(summaries[0], "2队")) << summaries[0];
  EXPECT_EQ(summaries[2], "跟随默认");
  chooser->resize(480, 420);
  QApplication::processEvents();
  EXPECT_TRUE(chooser->grab().save(QString::fromStdString(testkit::picture_file("mining_role_chooser.png"))));
  // Each row: the name with 12 at both sides and 8 above and below, the
  // summary with 6 at the sides, the button 8 from the card's right edge
  // (inside its 1 px border).
  for (auto* card : chooser->findChildren<QFrame*>("role_card")) {
    auto* name = card->findChild<QLabel*>("role_name");
    auto* summary = card->findChild<QLabel*>("role_summary");
    QPushButton* button = card->findChild<QPushButton*>();
    ASSERT_TRUE(name && summary && button);
    EXPECT_EQ(name->contentsMargins(), QMargins(12, 8, 12, 8));
    EXPECT_EQ(summary->contentsMargins(), QMargins(6, 0, 6, 0));
    EXPECT_EQ(name->geometry().left(), card->contentsRect().left());
    EXPECT_EQ(summary->geometry().left(), name->geometry().right() + 1);
    EXPECT_EQ(button->geometry().left(), summary->geometry().right() + 1 + 8);
    EXPECT_EQ(card->contentsRect().right() - button->geometry().right(), 8);
  }
  // "配置" of the second account: the chooser goes, that account's profile opens
  // with the page's values, not its window's own profile.
  std::vector<QPushButton*> configure;
  for (auto* b : chooser->findChildren<QPushButton*>())
    if (b->text() == "配置") configure.push_back(b);
  ASSERT_EQ(configure.size(), 4u);
  QTest::mouseClick(configure[2], Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(!chooser || !chooser->isVisible());
  ASSERT_EQ(p.panel->profile_dialogs.count(second), 1u) << "the picked account's own key";
  EXPECT_EQ(p.panel->profile_dialogs[second]->target_queues->currentText(), p.panel->target_queues->currentText());
  // The chooser's close button closes it and opens nothing.
  p.panel->edit_profile("MuMu-1 · 11");
  QPointer<QDialog> again = p.panel->role_chooser;
  ASSERT_TRUE(again);
  for (auto* b : again->findChildren<QPushButton*>())
    if (b->text() == "关闭") {
      QTest::mouseClick(b, Qt::LeftButton);
      break;
    }
  QApplication::processEvents();
  EXPECT_TRUE(!again || !again->isVisible());
  EXPECT_EQ(p.panel->profile_dialogs.size(), 1u);
  // One account: its window's dialog at once, no chooser.
  p.root.roles[11] = {role("k1", "甲")};
  p.panel->role_chooser = nullptr;
  p.panel->edit_profile("MuMu-1 · 11");
  EXPECT_FALSE(p.panel->role_chooser);
  EXPECT_EQ(p.panel->profile_dialogs.count("MuMu-1"), 1u);
  p.panel->close();
}

}  // namespace
}  // namespace ore_board

namespace ore_board {
namespace {

// The dialog's check boxes by their window label.
std::map<std::string, QCheckBox*> ticks_of(QDialog* d) {
  std::map<std::string, QCheckBox*> out;
  for (auto* cb : d->findChildren<QCheckBox*>()) out[cb->text().toStdString()] = cb;
  return out;
}

QPushButton* button_of(QWidget* w, const QString& text) {
  for (auto* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

std::string toast_text(QWidget* w) {
  auto* t = w->window()->findChild<QLabel*>("kitToast");
  return t ? t->text().toStdString() : std::string();
}

TEST(MiningPage, TheWindowChoiceDialog) {
  Page p(std::nullopt, [](FakeRoot& r) {
    r.listed.clear();
    for (long long h = 1; h <= 5; ++h) r.listed.push_back({"MuMu-" + std::to_string(h), 540, 960, h});
    r.preferred = {2};
  });
  MiningPanel& m = *p.panel;
  p.panel->resize(1100, 640);
  p.panel->show();
  ASSERT_EQ(m.chosen, std::vector<std::string>{"MuMu-2 · 2"});
  // While mining runs the button only says why not, and nothing is listed anew.
  p.root.active = true;
  p.root.listed.pop_back();
  QTest::mouseClick(m.btn_choose, Qt::LeftButton);
  EXPECT_EQ(p.root.infos, std::vector<std::string>{"请先停止挖矿，再更换窗口。"});
  EXPECT_FALSE(m.choose_dialog);
  EXPECT_EQ(m.windows.size(), 5u);
  p.root.active = false;
  p.root.listed.push_back({"MuMu-5", 540, 960, 5});
  m.tick_now();
  ASSERT_TRUE(m.btn_choose->isEnabled());
  QTest::mouseClick(m.btn_choose, Qt::LeftButton);
  QPointer<QDialog> d = m.choose_dialog;
  ASSERT_TRUE(d);
  EXPECT_EQ(d->windowTitle(), "选择模拟器窗口");
  EXPECT_EQ(d->size(), QSize(560, 460));
  const auto* title = d->findChild<QLabel*>("kitHeaderTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "选择挖矿窗口");
  bool subtitle = false;
  for (auto* l : d->findChildren<QLabel*>()) subtitle = subtitle || l->text() == "勾选要运行的模拟器窗口，最多 4 个。";
  EXPECT_TRUE(subtitle);
  auto ticks = ticks_of(d);
  ASSERT_EQ(ticks.size(), 5u);
  EXPECT_TRUE(ticks.at("MuMu-2 · 2")->isChecked()) << "the current choice is ticked";
  EXPECT_FALSE(ticks.at("MuMu-1 · 1")->isChecked());
  QPushButton* confirm = button_of(d, "确认选择");
  QPushButton* cancel = button_of(d, "取消");
  ASSERT_TRUE(confirm && cancel);
  EXPECT_GT(confirm->mapTo(d, QPoint()).x(), cancel->mapTo(d, QPoint()).x()) << "确认选择 stands at the right";
  QApplication::processEvents();
  EXPECT_TRUE(d->grab().save(QString::fromStdString(testkit::picture_file("mining_choose_dialog.png"))));
  // The list 18 from the sides, 4 under the header and 6 over the footer;
  // each window's card 4 from the list's sides, 3 above and below.
  {
    auto* list = d->findChild<QWidget*>("mining_choose_list");
    ASSERT_NE(list, nullptr);
    auto* scroll = qobject_cast<QScrollArea*>(list->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    const QRect area(scroll->mapTo(d, QPoint()), scroll->size());
    const QWidget* head = d->findChild<QWidget*>("kitHeader");
    const QWidget* foot = d->findChild<QWidget*>("kitFooter");
    ASSERT_TRUE(head && foot);
    EXPECT_EQ(area.left(), 18);
    EXPECT_EQ(d->width() - (area.right() + 1), 18);
    EXPECT_EQ(area.top() - (head->mapTo(d, QPoint()).y() + head->height()), 4);
    EXPECT_EQ(foot->mapTo(d, QPoint()).y() - (area.bottom() + 1), 6);
    const auto cards = list->findChildren<QFrame*>("mining_choose_row");
    ASSERT_GE(cards.size(), 2);
    EXPECT_EQ(cards[0]->x(), 4);
    EXPECT_EQ(cards[0]->y(), 3);
    EXPECT_EQ(cards[1]->y() - (cards[0]->y() + cards[0]->height()), 6);
  }
  // Five ticked: refused with the limit, the dialog and its ticks stay.
  for (auto& [label, cb] : ticks)
    if (!cb->isChecked()) QTest::mouseClick(cb, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  QTest::mouseClick(confirm, Qt::LeftButton);
  ASSERT_EQ(p.root.warnings.size(), 1u);
  EXPECT_EQ(p.root.warnings[0], "最多同时运行 4 个窗口。");
  EXPECT_TRUE(d && d->isVisible());
  EXPECT_EQ(m.chosen, std::vector<std::string>{"MuMu-2 · 2"});
  // One unticked again: the four are chosen in the list's order.
  QTest::mouseClick(ticks.at("MuMu-4 · 4"), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  const int builds = m.table_builds();
  QTest::mouseClick(confirm, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(!d || !d->isVisible());
  EXPECT_EQ(m.chosen, (std::vector<std::string>{"MuMu-1 · 1", "MuMu-2 · 2", "MuMu-3 · 3", "MuMu-5 · 5"}));
  EXPECT_EQ(toast_text(&m), "已选择 4 个挖矿窗口");
  m.tick_now();
  EXPECT_EQ(m.table_builds(), builds + 1);
  EXPECT_EQ(m.lbl_count->text(), "4 个窗口");
  EXPECT_EQ(m.row_cells("MuMu-5 · 5").at(0)->text(), "窗口 04 · MuMu-5");
  // Cancel after changing the ticks keeps the choice.
  QTest::mouseClick(m.btn_choose, Qt::LeftButton);
  QPointer<QDialog> again = m.choose_dialog;
  ASSERT_TRUE(again);
  EXPECT_EQ(ticks_of(again).at("MuMu-1 · 1")->font().pixelSize(), 13);
  EXPECT_FALSE(ticks_of(again).at("MuMu-1 · 1")->font().bold()) << "a window's label has the default font";
  QTest::mouseClick(ticks_of(again).at("MuMu-1 · 1"), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  QTest::mouseClick(button_of(again, "取消"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(!again || !again->isVisible());
  EXPECT_EQ(m.chosen.size(), 4u);
  // Nothing ticked: the confirm does nothing and says nothing.
  QTest::mouseClick(m.btn_choose, Qt::LeftButton);
  QPointer<QDialog> none = m.choose_dialog;
  EXPECT_EQ(button_of(none, "刷新"), nullptr) << "the dialog lists once, when it opens";
  for (auto& [label, cb] : ticks_of(none))
    if (cb->isChecked()) QTest::mouseClick(cb, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  QTest::mouseClick(button_of(none, "确认选择"), Qt::LeftButton);
  EXPECT_TRUE(none && none->isVisible());
  auto* why = none->findChild<QLabel*>("mining_choose_notice");
  EXPECT_TRUE(!why || !why->isVisibleTo(none));
  EXPECT_EQ(m.chosen.size(), 4u);
  EXPECT_EQ(p.root.warnings.size(), 1u);
  ui_kit::close(none);
  // No window at all: the dialog says so and the choice empties.
  p.root.listed.clear();
  QTest::mouseClick(m.btn_choose, Qt::LeftButton);
  QPointer<QDialog> empty = m.choose_dialog;
  ASSERT_TRUE(empty);
  EXPECT_TRUE(ticks_of(empty).empty());
  auto* hint = empty->findChild<QLabel*>("mining_choose_empty");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->text(), "未找到可用窗口，请打开模拟器后重新选择。");
  EXPECT_EQ(hint->font().pixelSize(), 13) << "the default font";
  EXPECT_FALSE(hint->font().bold());
  EXPECT_TRUE(m.chosen.empty());
  QTest::mouseClick(button_of(empty, "确认选择"), Qt::LeftButton);
  EXPECT_TRUE(empty && empty->isVisible());
  EXPECT_TRUE(m.chosen.empty());
  ui_kit::close(empty);
}

TEST(MiningPage, TooManyTicksAreRefusedOverTheDialogThatHasThem) {
  Page p(std::nullopt, [](FakeRoot& r) {
    r.listed.clear();
    for (long long h = 1; h <= 5; ++h) r.listed.push_back({"MuMu-" + std::to_string(h), 540, 960, h});
  });
  MiningPanel& m = *p.panel;
  p.panel->show();
  m.choose_accounts();
  QPointer<QDialog> first = m.choose_dialog;
  m.choose_accounts();
  ASSERT_TRUE(first && m.choose_dialog && first != m.choose_dialog);
  for (auto& [label, cb] : ticks_of(first)) cb->setChecked(true);
  QTest::mouseClick(button_of(first, "确认选择"), Qt::LeftButton);
  EXPECT_EQ(p.root.warnings, std::vector<std::string>{"最多同时运行 4 个窗口。"});
  EXPECT_EQ(p.root.warn_parents, std::vector<QWidget*>{first.data()});
  ui_kit::close(first);
  ui_kit::close(m.choose_dialog);
}

TEST(MiningPage, WithoutARecognisedEmulatorEveryListedWindowIsOffered) {
  Page p(std::nullopt, [](FakeRoot& r) {
    r.listed = {{"记事本", 800, 600, 7}, {"MuMu-1", 540, 960, 11}, {"无句柄", 800, 600, 0}};
    r.not_emulators = {7, 0};
    r.preferred = {};
  });
  EXPECT_EQ(p.panel->windows_order, std::vector<std::string>{"MuMu-1 · 11"}) << "emulators only when there is one";
  p.root.not_emulators = {7, 0, 11};
  p.panel->refresh();
  EXPECT_EQ(p.panel->windows_order, (std::vector<std::string>{"记事本 · 7", "MuMu-1 · 11"}))
      << "none recognised: every window with a handle";
  EXPECT_EQ(p.panel->chosen, std::vector<std::string>{"MuMu-1 · 11"});
  Page first(std::nullopt, [](FakeRoot& r) {
    r.listed = {{"记事本", 800, 600, 7}};
    r.not_emulators = {7};
    r.preferred = {};
  });
  EXPECT_EQ(first.panel->chosen, std::vector<std::string>{"记事本 · 7"}) << "the first opening still chooses one";
}

TEST(MiningPage, TheTableBuildsItsRowsOnceAndLightsTheOperatedWindow) {
  Page p(std::nullopt, [](FakeRoot& r) { r.preferred = {}; });
  MiningPanel& m = *p.panel;
  m.choose({});
  m.tick_now();
  EXPECT_EQ(m.lbl_count->text(), "0 个窗口");
  auto* hint = m.findChild<QLabel*>("mining_table_empty");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->text(), "尚未选择挖矿窗口，请点击右上角「选择模拟器窗口」。");
  std::vector<std::string> headers;
  for (auto* l : m.findChild<QWidget*>("mining_table_header")->findChildren<QLabel*>())
    headers.push_back(l->text().toStdString());
  EXPECT_EQ(headers, (std::vector<std::string>{"窗口 / 账号", "采集设置", "队列", "最近采完", "运行状态", ""}));
  m.choose({"MuMu-1 · 11", "MuMu-2 · 12"});
  m.render_table({}, std::nullopt);
  EXPECT_EQ(m.findChild<QLabel*>("mining_table_empty"), nullptr) << "the hint goes with the first row";
  EXPECT_EQ(m.lbl_count->text(), "2 个窗口");
  const std::vector<std::string> row0 = {"窗口 01 · MuMu-1", "跟随默认", "—", "—", "等待开始"};
  std::vector<std::string> shown;
  for (auto* c : m.row_cells("MuMu-1 · 11")) shown.push_back(c->text().toStdString());
  EXPECT_EQ(shown, row0);
  EXPECT_EQ(m.row_cells("MuMu-2 · 12").at(0)->text(), "窗口 02 · MuMu-2");
  EXPECT_NE(dynamic_cast<ui_kit::LinkLabel*>(m.row_cells("MuMu-1 · 11").at(1)), nullptr)
      << "the settings cell is a link";
  const int builds = m.table_builds();
  QLabel* kept = m.row_cells("MuMu-2 · 12").at(4);
  m.render_table({{"MuMu-2 · 12", {"2/3", "00:10:00", "采集中"}}}, 12);
  EXPECT_EQ(m.table_builds(), builds) << "the same windows: texts change, rows stay";
  EXPECT_EQ(m.row_cells("MuMu-2 · 12").at(4), kept);
  EXPECT_EQ(kept->text(), "采集中");
  EXPECT_EQ(m.highlighted_row(), std::optional<std::string>("MuMu-2 · 12"));
  const std::string soft = ui_kit::colour("ACCENT_SOFT");
  EXPECT_TRUE(m.row_frame("MuMu-2 · 12")->styleSheet().contains(QString::fromStdString(soft)));
  EXPECT_TRUE(
      m.row_cells("MuMu-2 · 12").at(0)->styleSheet().contains(QString::fromStdString(ui_kit::colour("ACCENT_TEXT"))));
  EXPECT_FALSE(m.row_frame("MuMu-1 · 11")->styleSheet().contains(QString::fromStdString(soft)));
  m.render_table({}, std::nullopt);
  EXPECT_FALSE(m.highlighted_row());
  EXPECT_FALSE(m.row_frame("MuMu-2 · 12")->styleSheet().contains(QString::fromStdString(soft)));
  // A refresh builds anew though the choice is the same; another order too.
  m.refresh();
  m.render_table({}, std::nullopt);
  EXPECT_EQ(m.table_builds(), builds + 1);
  m.chosen = {"MuMu-2 · 12", "MuMu-1 · 11"};
  m.render_table({}, std::nullopt);
  EXPECT_EQ(m.table_builds(), builds + 2);
  EXPECT_EQ(m.row_cells("MuMu-2 · 12").at(0)->text(), "窗口 01 · MuMu-2");
  // A cell wraps 8 px short of its width (its 6 px lead aside), at 30 px at
  // the least: the shown rows, then a lone cell at the edge widths.
  m.resize(1100, 640);
  m.show();
  QApplication::processEvents();
  // The first row 2 under the header's own 3, the next 4 under it; the
  // first heading and the first cell each 6 in from the left.
  auto* head = m.findChild<QWidget*>("mining_table_header");
  QFrame* first_row = m.row_frame("MuMu-2 · 12");
  QFrame* second_row = m.row_frame("MuMu-1 · 11");
  EXPECT_EQ(head->layout()->contentsMargins().bottom(), 3);
  EXPECT_EQ(first_row->y() - (head->y() + head->height()), 2);
  EXPECT_EQ(second_row->y() - (first_row->y() + first_row->height()), 4);
  QLabel* heading = head->findChildren<QLabel*>().at(0);
  QLabel* cell0 = m.row_cells("MuMu-1 · 11").at(0);
  EXPECT_EQ(heading->mapTo(head, heading->contentsRect().topLeft()).x(), 6);
  EXPECT_EQ(cell0->mapTo(second_row, cell0->contentsRect().topLeft()).x(), 6);
  for (QLabel* cell : m.row_cells("MuMu-1 · 11"))
    EXPECT_EQ(cell->contentsRect().width(), std::max(30, cell->width() - 6 - 8)) << cell->width();
  QLabel lone;
  lone.setObjectName("mining_cell");
  lone.installEventFilter(&m);
  lone.show();
  for (const auto& [width, wrap] : std::vector<std::pair<int, int>>{{200, 192}, {38, 30}, {34, 30}}) {
    lone.resize(width + 6, 20);
    QApplication::processEvents();
    EXPECT_EQ(lone.contentsRect().width(), wrap) << width;
  }
  // The second row's link and button open the second row's window.
  QTest::mouseClick(m.row_cells("MuMu-1 · 11").at(1), Qt::LeftButton);
  EXPECT_EQ(m.profile_dialogs.count("MuMu-1"), 1u);
  QTest::mouseClick(m.row_button("MuMu-2 · 12"), Qt::LeftButton);
  EXPECT_EQ(m.profile_dialogs.count("MuMu-2"), 1u);
  m.close();
}

TEST(MiningPage, AProfileThatCouldNotBeWrittenIsNotToldAsSaved) {
  Page p;
  p.panel->show();
  p.root.save_ok = false;
  p.panel->edit_profile("MuMu-1 · 11");
  MiningProfileDialog& d = *p.panel->profile_dialogs["MuMu-1"];
  d.target_queues->setCurrentText("2队");
  d.save();
  EXPECT_FALSE(d.winfo_exists());
  EXPECT_EQ(toast_text(p.panel.get()), "设置保存失败，「MuMu-1」的独立配置只在本次运行有效");
  EXPECT_EQ((*p.root.settings)["profiles"]["MuMu-1"]["target_queues"], 2) << "the change holds for this run";
  p.root.save_ok = true;
  p.panel->edit_profile("MuMu-1 · 11");
  p.panel->profile_dialogs["MuMu-1"]->save();
  EXPECT_EQ(toast_text(p.panel.get()), "已保存「MuMu-1」独立配置");
  p.root.save_ok = false;
  p.panel->edit_profile("MuMu-1 · 11");
  p.panel->profile_dialogs["MuMu-1"]->reset();
  // A return to the defaults claims no save: its own notice, unwritten or not.
  EXPECT_EQ(toast_text(p.panel.get()), "「MuMu-1」已恢复跟随默认");
  EXPECT_FALSE((*p.root.settings)["profiles"].contains("MuMu-1")) << "the return holds for this run";
}

TEST(MiningPage, ClosingItsWindowClosesTheProfileDialogsAndLeavesTheRun) {
  app();
  FakeRoot root;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* panel = new MiningPanel(&window, root);
  layout->addWidget(panel);
  window.resize(1100, 640);
  window.show();
  panel->start();
  ASSERT_TRUE(root.active);
  root.active = false;  // the dialogs refuse while mining runs
  panel->edit_profile("MuMu-1 · 11");
  panel->edit_profile("MuMu-2 · 12");
  root.active = true;
  ASSERT_EQ(panel->profile_dialogs.size(), 2u);
  ui_kit::close(panel->profile_dialogs["MuMu-2"]->win);
  window.close();
  QApplication::processEvents();
  EXPECT_FALSE(panel->profile_dialogs["MuMu-1"]->winfo_exists());
  EXPECT_EQ(panel->profile_dialogs.size(), 2u);
  EXPECT_FALSE(panel->job_pending()) << "the page's refresh stops";
  EXPECT_TRUE(root.active) << "the mining goes on";
}

}  // namespace
}  // namespace ore_board
