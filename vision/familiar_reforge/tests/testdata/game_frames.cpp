#include "testdata/game_frames.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include <opencv2/imgproc.hpp>

#include "common/text.h"
#include "testing/synthetic.h"

namespace familiar_reforge::testdata {

namespace {

const std::vector<std::string> kLabels = {
    "体力",     "战力",     "联盟科技", "领取奖励", "行军队列", "剩余时间", "大熔炉", "每日任务", "探险",
    "英雄招募", "商店",     "建造",     "训练士兵", "升级",     "确定",     "取消",   "前往",     "联盟帮助",
    "治疗伤兵", "资源产量", "采集",     "仓库",     "木材",     "煤炭",     "生肉",   "铁矿",     "宠物",
    "野外",     "城镇",     "活动中心", "免费",     "加速",     "情报",     "竞技场", "邮件",     "背包",
};

std::string pick(std::mt19937& rng, const std::vector<std::string>& from) {
  return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
}

int uniform(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

std::string number_text(std::mt19937& rng) {
  char buf[32];
  switch (uniform(rng, 0, 4)) {
    case 0: {
      int cap = uniform(rng, 2, 40) * 10;
      std::snprintf(buf, sizeof buf, "%d/%d", uniform(rng, 0, cap), cap);
      break;
    }
    case 1:
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", uniform(rng, 0, 23), uniform(rng, 0, 59), uniform(rng, 0, 59));
      break;
    case 2:
      std::snprintf(buf, sizeof buf, "%d/%d", uniform(rng, 0, 5), uniform(rng, 5, 6));
      break;
    case 3:
      std::snprintf(buf, sizeof buf, "%d", uniform(rng, 100, 999999));
      break;
    default:
      std::snprintf(buf, sizeof buf, "Lv.%d", uniform(rng, 1, 30));
      break;
  }
  return buf;
}

std::string line_text(std::mt19937& rng) {
  switch (uniform(rng, 0, 3)) {
    case 0:
      return pick(rng, kLabels);
    case 1:
      return pick(rng, kLabels) + pick(rng, kLabels);
    case 2:
      return number_text(rng);
    default:
      return pick(rng, kLabels) + " " + number_text(rng);
  }
}

cv::Scalar shade(std::mt19937& rng, bool dark) {
  int lo = dark ? 15 : 190, hi = dark ? 70 : 250;
  return cv::Scalar(uniform(rng, lo, hi), uniform(rng, lo, hi), uniform(rng, lo, hi));
}

// White, yellow, green, orange or pale blue on dark ground; black, brown,
// dark red or dark blue on light ground.
cv::Scalar ink_for(std::mt19937& rng, bool light) {
  static const cv::Scalar kLight[] = {
      {250, 250, 250}, {80, 220, 255}, {120, 230, 120}, {60, 170, 255}, {255, 210, 150}};
  static const cv::Scalar kDark[] = {{10, 10, 10}, {20, 40, 90}, {30, 30, 150}, {120, 40, 20}};
  return light ? kLight[uniform(rng, 0, 4)] : kDark[uniform(rng, 0, 3)];
}

std::string strip_blanks(const std::string& s) { return common::join(common::split_ws(s), ""); }

}  // namespace

GameFrame game_frame(int index) {
  std::mt19937 rng(static_cast<unsigned>(index) * 7919U + 17U);
  const bool large = index % 2 == 1;
  const int w = large ? 720 : 540, h = large ? 1280 : 960;
  const int ground = (index / 2) % 3;  // flat, gradient, noisy
  const bool light_text = (index / 6) % 2 == 0;

  GameFrame f;
  static const char* kGrounds[] = {"flat", "gradient", "noisy"};
  f.name = std::to_string(w) + "x" + std::to_string(h) + " " + kGrounds[ground] +
           (light_text ? " light-on-dark" : " dark-on-light") + " #" + std::to_string(index);
  f.image = testkit::blank(w, h, shade(rng, light_text));
  if (ground == 1) testkit::gradient(f.image, {0.0, 0.0, 1.0, 1.0}, shade(rng, light_text), shade(rng, light_text));
  // Panels behind some rows, as game pages draw them.
  for (int i = 0; i < 3; ++i) {
    double y = uniform(rng, 5, 85) / 100.0;
    testkit::fill(f.image, {0.03, y, 0.97, y + 0.08}, shade(rng, light_text));
  }

  const double s = w / 540.0;
  int y = static_cast<int>(uniform(rng, 30, 60) * s);
  while (true) {
    const int height = static_cast<int>(uniform(rng, 16, 32) * s);
    if (y + height > h - static_cast<int>(30 * s)) break;
    // One or two items per row, far enough apart to stay separate lines.
    int x = static_cast<int>(uniform(rng, 20, 80) * s);
    const int items = uniform(rng, 1, 2);
    for (int k = 0; k < items; ++k) {
      std::string text = line_text(rng);
      cv::Size size = testkit::text_size(text, height);
      if (k == 1) x = std::max(x, w - size.width - static_cast<int>(uniform(rng, 20, 60) * s));
      if (x + size.width > w - static_cast<int>(10 * s)) break;
      cv::Scalar ink = ink_for(rng, light_text);
      // Some labels carry an icon in front, as game buttons and resource rows do.
      if (uniform(rng, 0, 3) == 0 && x > height + 12) {
        cv::Point c(x - height / 2 - 10, y + height / 2);
        cv::circle(f.image, c, height / 2, cv::Scalar(uniform(rng, 0, 255), uniform(rng, 0, 255), 255), -1,
                   cv::LINE_AA);
      }
      testkit::text(f.image, text, {(x + 0.5) / w, (y + 0.5) / h}, height, ink, testkit::Anchor::TopLeft);
      f.lines.push_back({text, cv::Rect(x, y, size.width, size.height)});
      x += size.width + static_cast<int>(80 * s);
    }
    y += height + static_cast<int>(uniform(rng, 28, 60) * s);
  }
  if (ground == 2) testkit::noise(f.image, 28, static_cast<unsigned>(index) + 1U);
  return f;
}

std::vector<GameFrame> game_frames(int count) {
  std::vector<GameFrame> frames;
  for (int i = 0; i < count; ++i) frames.push_back(game_frame(i));
  return frames;
}

int edit_distance(const std::string& a, const std::string& b) {
  std::u32string x = common::to_u32(a), y = common::to_u32(b);
  std::vector<int> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= x.size(); ++i) {
    int diag = row[0];
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= y.size(); ++j) {
      int up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[y.size()];
}

Score score_frame(const GameFrame& frame, const std::vector<PatchLine>& read) {
  std::vector<std::vector<const PatchLine*>> got(frame.lines.size());
  Score score;
  for (const PatchLine& line : read) {
    int best = -1;
    double best_d = 0.0;
    for (std::size_t i = 0; i < frame.lines.size(); ++i) {
      const cv::Rect& b = frame.lines[i].box;
      double mx = b.height * 0.5, my = b.height * 0.5;
      if (line.cx < b.x - mx || line.cx > b.x + b.width + mx || line.cy < b.y - my || line.cy > b.y + b.height + my)
        continue;
      double d = std::abs(line.cy - (b.y + b.height / 2.0)) + std::abs(line.cx - (b.x + b.width / 2.0));
      if (best < 0 || d < best_d) best = static_cast<int>(i), best_d = d;
    }
    if (best >= 0)
      got[best].push_back(&line);
    else
      score.errors += common::cp_len(strip_blanks(line.text));
  }
  for (std::size_t i = 0; i < frame.lines.size(); ++i) {
    std::sort(got[i].begin(), got[i].end(), [](const PatchLine* a, const PatchLine* b) { return a->cx < b->cx; });
    std::string text;
    for (const PatchLine* l : got[i]) text += l->text;
    std::string truth = strip_blanks(frame.lines[i].text);
    score.errors += edit_distance(truth, strip_blanks(text));
    score.length += common::cp_len(truth);
  }
  return score;
}

std::vector<PatchLine> centred_lines(const std::vector<OcrItem>& items) {
  std::vector<PatchLine> out;
  for (const OcrItem& item : items) {
    if (item.outline.empty()) continue;
    PatchLine l;
    l.text = item.text;
    for (const auto& p : item.outline) {
      l.cx += p.x / static_cast<double>(item.outline.size());
      l.cy += p.y / static_cast<double>(item.outline.size());
    }
    out.push_back(l);
  }
  return out;
}

}  // namespace familiar_reforge::testdata
