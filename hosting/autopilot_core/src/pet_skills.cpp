// The pet skill panel on the world map: opening it, picking the resource
// cells by their green badge, reading the detail area, and the chore that
// uses every ready skill and plans when to look at each one again.

#include "autopilot/pet_skills.h"

#include <algorithm>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "autopilot/session.h"
#include "common/clock.h"
#include "common/text.h"
#include "common/whole_numbers.h"

namespace autopilot {

namespace {

constexpr int PANEL_POLLS = 8;
constexpr int OPEN_ATTEMPTS = 2;
constexpr int CONFIRM_TRIES = 6;
constexpr int RETAP_FROM_TRY = 2;

const common::Regex& countdown_pattern() {
  static const common::Regex re(R"((?:(\d+)天)?(\d{1,2})[:：](\d{2})[:：](\d{2}))");
  return re;
}

bool shows_panel_title(const std::optional<OcrLines>& lines, double below_y) {
  for (const auto& row : _as_rows(lines))
    if (row.y < below_y && common::contains(row.text, "宠物技能")) return true;
  return false;
}

std::optional<long long> countdown_seconds(const std::string& state_text) {
  auto m = countdown_pattern().search(state_text);
  if (!m) return std::nullopt;
  auto h = common::parse_int(m->group(2));
  auto mi = common::parse_int(m->group(3));
  auto s = common::parse_int(m->group(4));
  if (!h || !mi || !s) return std::nullopt;
  const long long rest = *h * 3600 + *mi * 60 + *s;
  long long days = 0;
  if (m->matched(1)) {
    auto d = common::parse_int_saturated(m->group(1));
    if (!d) return std::nullopt;
    // A sum past the largest count is the longest cooldown.
    constexpr long long most = std::numeric_limits<long long>::max();
    if (*d > (most - rest) / 86400) return most;
    days = *d;
  }
  return days * 86400 + rest;
}

std::string cooldown_note(const std::string& name, long long seconds) {
  return name + "冷却" + std::to_string(seconds / 3600) + "小时" + std::to_string(seconds % 3600 / 60) + "分";
}

}  // namespace

std::optional<OcrLines> SessionCore::_open_pet_skills() {
  for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
    if (!_ensure_map_view()) return std::nullopt;
    if (!ch->click(BTN_PET_SKILL)) return std::nullopt;
    for (int poll = 0; poll < PANEL_POLLS; ++poll) {
      if (!sleep(0.5)) return std::nullopt;
      auto lines = ocr();
      if (shows_panel_title(lines, 0.2)) return lines;
    }
    if (attempt == 0) {
      const auto now_showing = ocr();
      log("宠物技能：第一次点击后未出现界面，回主界面后重试一次；当前识别：" +
          summarize(now_showing.value_or(OcrLines{})));
      if (!back_home()) return std::nullopt;
    }
  }
  return std::nullopt;
}

std::vector<FracPoint> SessionCore::_pet_skill_cells(const std::optional<common::Frame>& frame) {
  std::vector<FracPoint> cells;
  for (double y : PET_GRID_Y)
    for (double x : PET_GRID_X) cells.push_back({x, y});
  if (!frame || !common::is_frame(*frame)) return cells;
  const int h = frame->rows;
  const int w = frame->cols;
  const cv::Scalar lo(PET_BADGE_HSV_LO[0], PET_BADGE_HSV_LO[1], PET_BADGE_HSV_LO[2]);
  const cv::Scalar hi(PET_BADGE_HSV_HI[0], PET_BADGE_HSV_HI[1], PET_BADGE_HSV_HI[2]);
  std::vector<FracPoint> resource;
  for (const FracPoint& cell : cells) {
    const double bx = cell.x + PET_BADGE_OFFSET.x;
    const double by = cell.y + PET_BADGE_OFFSET.y;
    const int r0 = std::max(0, static_cast<int>((by - PET_BADGE_HALF.y) * h));
    const int r1 = std::min(h, static_cast<int>((by + PET_BADGE_HALF.y) * h));
    const int c0 = std::max(0, static_cast<int>((bx - PET_BADGE_HALF.x) * w));
    const int c1 = std::min(w, static_cast<int>((bx + PET_BADGE_HALF.x) * w));
    if (r1 <= r0 || c1 <= c0) continue;
    cv::Mat hsv;
    cv::Mat mask;
    cv::cvtColor((*frame)(cv::Rect(c0, r0, c1 - c0, r1 - r0)), hsv, cv::COLOR_BGR2HSV);
    cv::inRange(hsv, lo, hi, mask);
    const double area = static_cast<double>(r1 - r0) * (c1 - c0);
    if (cv::countNonZero(mask) >= area * PET_BADGE_SHARE) resource.push_back(cell);
  }
  return resource.empty() ? cells : resource;
}

SessionCore::PetSkillReading SessionCore::_pet_skill_state(const std::optional<OcrLines>& lines) {
  const OcrRows rows = _as_rows(lines);
  PetSkillReading reading;
  for (const auto& entry : PET_SKILLS) {
    const std::string_view skill = entry.first;
    const bool shown = std::any_of(rows.begin(), rows.end(), [&](const OcrRow& r) {
      return r.y >= PET_NAME_REGION.y1 && r.y <= PET_NAME_REGION.y2 && common::contains(r.text, skill);
    });
    if (shown) {
      reading.name = std::string(skill);
      break;
    }
  }
  OcrRows band;
  for (const auto& r : rows)
    if (r.x >= PET_STATE_X.first && r.x <= PET_STATE_X.second && r.y >= PET_STATE_Y.first && r.y <= PET_STATE_Y.second)
      band.push_back(r);
  std::sort(band.begin(), band.end(),
            [](const OcrRow& a, const OcrRow& b) { return a.x != b.x ? a.x < b.x : a.text < b.text; });
  std::string text;
  for (const auto& r : band) text += r.text;
  text = common::remove_spaces(text);
  if (auto total = countdown_seconds(text); total && *total > 0) {
    reading.state = PetState::cooldown;
    reading.seconds = total;
  } else if (common::contains(text, "生效中")) {
    reading.state = PetState::active;
  } else if (common::contains(text, "使用")) {
    reading.state = PetState::ready;
  }
  return reading;
}

std::optional<SessionCore::PetSkillUse> SessionCore::_confirm_pet_skill_used(FracPoint cell, const std::string& name) {
  for (int attempt = 0; attempt < CONFIRM_TRIES; ++attempt) {
    if (!sleep(0.6)) return std::nullopt;
    const auto lines = ocr();
    const auto got = _pet_skill_state(lines);
    const bool same = got.name && *got.name == name;
    if (same && (got.state == PetState::cooldown || got.state == PetState::active))
      return PetSkillUse{got.state, got.seconds};
    // The panel is open but shows another skill: bring this one back.
    if (!same && attempt >= RETAP_FROM_TRY && shows_panel_title(lines, 2.0)) {
      static_cast<void>(ch->click(cell));
      continue;
    }
    // A claim skill may have opened a reward box over the panel.
    static_cast<void>(ch->click(PET_DISMISS));
  }
  return std::nullopt;
}

void SessionCore::_report_pet(const nlohmann::json& record) {
  if (record.contains("petskill")) result.petskill = record["petskill"];
  if (record.contains("petskill_next")) result.petskill_next = record["petskill_next"].get<double>();
  if (record.contains("petskill_musk_active")) result.petskill_musk_active = record["petskill_musk_active"].get<bool>();
  on_progress(record);
}

common::TaskResult SessionCore::use_pet_skills() {
  auto retry_later = [this](const std::string& message) -> common::TaskResult {
    static_cast<void>(back_home());
    _report_pet({{"petskill_next", common::now() + PET_RETRY_UNCONFIRMED}});
    return {false, message};
  };
  if (!_open_pet_skills()) return retry_later("宠物技能界面未打开，30分钟后再试");

  const auto cells = _pet_skill_cells(ch->grab());
  nlohmann::json found = nlohmann::json::object();
  std::vector<std::string> used;
  std::vector<std::string> notes;
  bool musk_active = false;
  for (const FracPoint& cell : cells) {
    if (!alive()) return {false, "宠物技能已停止"};
    if (!ch->click(cell) || !sleep(0.5)) return {false, "宠物技能点击失败或已停止"};
    const auto lines = ocr();
    // Without a picture every later cell would read as "no pet" and the
    // skills would be left for six hours.
    if (!lines) return retry_later("宠物技能：截图失败，30分钟后再试");
    auto reading = _pet_skill_state(lines);
    if (!reading.name || found.contains(*reading.name)) continue;
    const std::string name = *reading.name;
    PetState state = reading.state;
    std::optional<long long> seconds = reading.seconds;
    if (state == PetState::ready) {
      const auto button = find_text_center(*lines, {"使用"}, PET_USE_REGION);
      if (!button || !ch->click(*button)) {
        found[name] = common::now() + PET_RETRY_SHORT;
        notes.push_back(name + "未点到使用");
        continue;
      }
      const auto use = _confirm_pet_skill_used(cell, name);
      if (!use) {
        found[name] = common::now() + PET_RETRY_UNCONFIRMED;
        notes.push_back(name + "使用后未确认");
        continue;
      }
      state = use->state;
      seconds = use->seconds;
      used.push_back(name);
    }
    if (state == PetState::cooldown && seconds) {
      found[name] = common::now() + static_cast<double>(*seconds);
      notes.push_back(cooldown_note(name, *seconds));
    } else if (state == PetState::active) {
      found[name] = common::now() + PET_ACTIVE_RECHECK;
      notes.push_back(name + "生效中，等采集后进冷却");
      musk_active = true;
    } else {
      found[name] = common::now() + PET_RETRY_SHORT;
      notes.push_back(name + "状态未读清");
    }
  }
  static_cast<void>(back_home());

  double next = common::now() + PET_NOTHING_RECHECK;
  if (!found.empty()) {
    next = found.begin()->get<double>();
    for (const auto& at : found) next = std::min(next, at.get<double>());
  }
  _report_pet({{"petskill", found}, {"petskill_next", next}, {"petskill_musk_active", musk_active}});
  if (found.empty()) return {true, "宠物技能：没有识别到这4个宠物(可能未开放)，6小时后再看"};
  const std::string head =
      used.empty() ? "宠物技能：本次无可用；" : "宠物技能：已使用 " + common::join(used, "、") + "；";
  return {true, head + common::join(notes, "，")};
}

}  // namespace autopilot
