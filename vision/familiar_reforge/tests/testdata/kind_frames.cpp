// Frames of one kind of game text each: what the game draws and plain
// generated pages lack (mid-tone buttons, outlined text over pictures, small
// glyphs, full-width punctuation), in two fonts.

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>

#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

#include "testdata/game_frames.h"

namespace familiar_reforge::testdata {

namespace {

struct Face {
  const char* name;
  const char* path;
  int index;  // face within the collection
};

const std::array<Face, 3> kFaces = {{
    {"wqy", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0},
    {"noto", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2},
    {"noto-bold", "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 2},
}};

std::mutex font_lock;

cv::freetype::FreeType2& font(std::size_t face) {
  static std::array<cv::Ptr<cv::freetype::FreeType2>, kFaces.size()> loaded;
  if (!loaded[face]) {
    if (!std::filesystem::exists(kFaces[face].path))
      throw std::runtime_error(std::string("font missing: ") + kFaces[face].path);
    loaded[face] = cv::freetype::createFreeType2();
    loaded[face]->loadFontData(kFaces[face].path, kFaces[face].index);
  }
  return *loaded[face];
}

int uniform(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

template <typename T>
const T& pick(std::mt19937& rng, const std::vector<T>& from) {
  return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
}

// Glyph coverage of `text`, white on black, cut to the inked pixels. The
// font's own measure misses some full-width marks, so the ink decides.
cv::Mat1b glyph_mask(std::size_t face, const std::string& text, int height) {
  std::lock_guard<std::mutex> lock(font_lock);
  int baseline = 0;
  cv::Size size = font(face).getTextSize(text, height, -1, &baseline);
  cv::Mat3b canvas(size.height + 2 * height, size.width + 2 * height, cv::Vec3b(0, 0, 0));
  font(face).putText(canvas, text, cv::Point(height, height / 2), height, cv::Scalar::all(255), -1, cv::LINE_AA, false);
  cv::Mat1b mask;
  cv::extractChannel(canvas, mask, 0);
  cv::Rect ink = cv::boundingRect(mask);
  return ink.area() > 0 ? cv::Mat1b(mask(ink).clone()) : cv::Mat1b(1, 1, uchar(0));
}

void blend(cv::Mat& frame, const cv::Mat1b& alpha, cv::Point at, const cv::Scalar& ink) {
  cv::Rect where = cv::Rect(at, alpha.size()) & cv::Rect(0, 0, frame.cols, frame.rows);
  for (int y = where.y; y < where.br().y; ++y) {
    auto* row = frame.ptr<cv::Vec3b>(y);
    const uchar* a = alpha.ptr<uchar>(y - at.y);
    for (int x = where.x; x < where.br().x; ++x) {
      double t = a[x - at.x] / 255.0;
      for (int c = 0; c < 3; ++c) row[x][c] = cv::saturate_cast<uchar>(row[x][c] * (1.0 - t) + ink[c] * t);
    }
  }
}

struct Ink {
  cv::Scalar fill;
  int outline = 0;  // width of a dark rim around the glyphs, 0 for none
  cv::Scalar rim{20, 20, 20};
};

cv::Size measure(std::size_t face, const std::string& text, int height) {
  return glyph_mask(face, text, height).size();
}

// Draws `text` with its inked box's top-left at `at`; gives that box, rim included.
cv::Rect draw_text(cv::Mat& frame, std::size_t face, const std::string& text, int height, cv::Point at,
                   const Ink& ink) {
  const int pad = ink.outline;
  cv::Mat1b mask;
  cv::copyMakeBorder(glyph_mask(face, text, height), mask, pad, pad, pad, pad, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::Point origin = at - cv::Point(pad, pad);
  if (ink.outline > 0) {
    cv::Mat1b rim;
    int k = 2 * ink.outline + 1;
    cv::dilate(mask, rim, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k)));
    blend(frame, rim, origin, ink.rim);
  }
  blend(frame, mask, origin, ink.fill);
  return cv::Rect(origin, mask.size());
}

std::string format(const char* pattern, int a, int b = 0, int c = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, pattern, a, b, c);
  return buf;
}

const std::vector<std::string> kWords = {
    "体力",     "战力",
    "联盟科技", "领取奖励",
    "行军队列", "剩余时间",
    "大熔炉",   "每日任务",
    "探险",     "英雄招募",
    "商店",     "建造",
    "训练士兵", "升级",
    "确定",     "取消",
    "前往",     "联盟帮助",
    "治疗伤兵", "资源产量",
    "采集",     "仓库",
    "木材",     "煤炭",
    "生肉",     "铁矿",
    "宠物",     "野外",
    "城镇",     "活动中心",
    "免费",     "加速",
    "情报",     "竞技场",
    "邮件",     "背包",
    "射手营",   "弓兵",
    "每日巨兽", "盾兵",
    "枪兵",     "建筑导航",
    "集结",     "侦察",
    "驻防",     "未找到对应运行窗口",
    "联盟商店", "研究",
    "装备工厂", "指挥官",
    "世界地图", "全部领取",
    "一键加速",
};

std::string label_text(std::mt19937& rng) {
  switch (uniform(rng, 0, 7)) {
    case 0:
      return pick(rng, kWords) + "：" + pick(rng, kWords);
    case 1:
      return pick(rng, kWords) + "：没有「" + pick(rng, kWords) + "」";
    case 2:
      return "【" + pick(rng, kWords) + "】";
    case 3:
      return format("第%d队", uniform(rng, 1, 6));
    case 4:
      return pick(rng, kWords) + format("%d级", uniform(rng, 1, 30));
    case 5:
      return pick(rng, kWords) + pick(rng, kWords);
    default:
      return pick(rng, kWords);
  }
}

std::string counter_text(std::mt19937& rng) {
  int cap = uniform(rng, 0, 2) == 0 ? uniform(rng, 2, 9) : uniform(rng, 10, 999);
  return format("%d/%d", uniform(rng, 0, cap), cap);
}

std::string clock_text(std::mt19937& rng) {
  if (uniform(rng, 0, 3) == 0) return format("%02d:%02d", uniform(rng, 0, 59), uniform(rng, 0, 59));
  return format("%02d:%02d:%02d", uniform(rng, 0, 23), uniform(rng, 0, 59), uniform(rng, 0, 59));
}

std::string any_text(std::mt19937& rng) {
  switch (uniform(rng, 0, 3)) {
    case 0:
      return counter_text(rng);
    case 1:
      return clock_text(rng);
    default:
      return label_text(rng);
  }
}

cv::Scalar random_colour(std::mt19937& rng, int lo, int hi) {
  return cv::Scalar(uniform(rng, lo, hi), uniform(rng, lo, hi), uniform(rng, lo, hi));
}

// A picture-like ground: smooth colour fields with shapes and grain.
void busy_ground(cv::Mat& frame, std::mt19937& rng) {
  cv::Mat3b coarse(uniform(rng, 6, 14), uniform(rng, 4, 9));
  for (auto& px : coarse) px = cv::Vec3b(uniform(rng, 30, 230), uniform(rng, 30, 230), uniform(rng, 30, 230));
  cv::resize(coarse, frame, frame.size(), 0, 0, cv::INTER_CUBIC);
  for (int i = 0; i < 40; ++i) {
    cv::Point c(uniform(rng, 0, frame.cols), uniform(rng, 0, frame.rows));
    cv::Scalar colour = random_colour(rng, 0, 255);
    if (i % 3 == 0)
      cv::circle(frame, c, uniform(rng, 5, 60), colour, uniform(rng, 0, 1) ? -1 : 2, cv::LINE_AA);
    else if (i % 3 == 1)
      cv::line(frame, c, c + cv::Point(uniform(rng, -120, 120), uniform(rng, -120, 120)), colour, uniform(rng, 1, 4),
               cv::LINE_AA);
    else
      cv::rectangle(frame, cv::Rect(c, cv::Size(uniform(rng, 10, 90), uniform(rng, 10, 60))), colour, -1);
  }
  cv::GaussianBlur(frame, frame, cv::Size(0, 0), 1.2);
  cv::Mat grain(frame.size(), CV_16SC3);
  // Seeded from the frame's own generator: OpenCV's shared one would make
  // each frame depend on what ran before.
  cv::RNG grain_rng(rng());
  grain_rng.fill(grain, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(10));
  cv::Mat wide;
  frame.convertTo(wide, CV_16SC3);
  wide += grain;
  wide.convertTo(frame, CV_8UC3);
}

void vertical_gradient(cv::Mat& frame, cv::Rect r, const cv::Scalar& top, const cv::Scalar& bottom) {
  r &= cv::Rect(0, 0, frame.cols, frame.rows);
  for (int y = 0; y < r.height; ++y) {
    double t = r.height > 1 ? static_cast<double>(y) / (r.height - 1) : 0.0;
    cv::Mat row = frame(cv::Rect(r.x, r.y + y, r.width, 1));
    row.setTo(top * (1.0 - t) + bottom * t);
  }
}

void rounded_box(cv::Mat& frame, cv::Rect r, int radius, const cv::Scalar& top, const cv::Scalar& bottom) {
  cv::Mat layer = frame.clone();
  vertical_gradient(layer, r, top, bottom);
  cv::Mat1b mask = cv::Mat1b::zeros(frame.size());
  radius = std::min({radius, r.width / 2, r.height / 2});
  cv::rectangle(mask, cv::Rect(r.x + radius, r.y, r.width - 2 * radius, r.height), 255, -1);
  cv::rectangle(mask, cv::Rect(r.x, r.y + radius, r.width, r.height - 2 * radius), 255, -1);
  for (cv::Point c : {r.tl() + cv::Point(radius, radius), cv::Point(r.br().x - radius - 1, r.y + radius),
                      cv::Point(r.x + radius, r.br().y - radius - 1), r.br() - cv::Point(radius + 1, radius + 1)})
    cv::circle(mask, c, radius, 255, -1, cv::LINE_AA);
  layer.copyTo(frame, mask);
}

// Mid-tone button colours (BGR): orange, blue, green, red, purple.
const std::vector<cv::Scalar> kButtons = {{40, 140, 235}, {200, 135, 45}, {70, 165, 60}, {55, 60, 200}, {170, 80, 140}};

struct Layout {
  int w, h;
  double s;  // scale against a 540 px wide frame
};

// Rows of items top to bottom; `item` draws one at (x, y) and gives the next
// free x, or -1 when it does not fit.
template <typename Item>
void fill_rows(const Layout& l, std::mt19937& rng, Item item) {
  int y = static_cast<int>(uniform(rng, 24, 50) * l.s);
  while (y < l.h - static_cast<int>(70 * l.s)) {
    int x = static_cast<int>(uniform(rng, 16, 70) * l.s);
    int tallest = 0;
    for (int k = 0, n = uniform(rng, 1, 2); k < n; ++k) {
      int used = 0;
      int next = item(x, y, used);
      if (next < 0) break;
      tallest = std::max(tallest, used);
      x = next + static_cast<int>(uniform(rng, 70, 120) * l.s);
    }
    y += std::max(tallest, static_cast<int>(20 * l.s)) + static_cast<int>(uniform(rng, 22, 48) * l.s);
  }
}

int text_height(std::mt19937& rng, const Layout& l) {
  // A third of the lines small, as counters and captions are in the game.
  int px = uniform(rng, 0, 2) == 0 ? uniform(rng, 14, 19) : uniform(rng, 20, 32);
  return static_cast<int>(px * l.s);
}

}  // namespace

const std::vector<TextKind>& text_kinds() {
  static const std::vector<TextKind> kinds = {TextKind::Label, TextKind::Counter, TextKind::Clock, TextKind::Outlined,
                                              TextKind::Button};
  return kinds;
}

const char* kind_name(TextKind kind) {
  switch (kind) {
    case TextKind::Label:
      return "label";
    case TextKind::Counter:
      return "counter";
    case TextKind::Clock:
      return "clock";
    case TextKind::Outlined:
      return "outlined";
    case TextKind::Button:
      return "button";
  }
  return "?";
}

bool have_kind_fonts() {
  return std::all_of(kFaces.begin(), kFaces.end(), [](const Face& f) { return std::filesystem::exists(f.path); });
}

GameFrame kind_frame(TextKind kind, int index) {
  std::mt19937 rng(static_cast<unsigned>(index) * 104729U + static_cast<unsigned>(kind) * 7919U + 5U);
  const bool large = index % 3 == 2;
  const Layout l{large ? 720 : 540, large ? 1280 : 960, large ? 720 / 540.0 : 1.0};
  // Fonts alternate by frame so each kind is seen in both.
  const std::size_t face = static_cast<std::size_t>(index) % kFaces.size();
  const bool dark_page = uniform(rng, 0, 1) == 0;

  GameFrame f;
  f.name = std::string(kind_name(kind)) + " " + kFaces[face].name + " " + std::to_string(l.w) + "x" +
           std::to_string(l.h) + " #" + std::to_string(index);
  f.image = common::Frame(l.h, l.w, CV_8UC3);
  if (kind == TextKind::Outlined) {
    busy_ground(f.image, rng);
  } else {
    cv::Scalar a = dark_page ? random_colour(rng, 25, 80) : random_colour(rng, 185, 245);
    cv::Scalar b = dark_page ? random_colour(rng, 25, 80) : random_colour(rng, 185, 245);
    vertical_gradient(f.image, cv::Rect(0, 0, l.w, l.h), a, b);
  }

  auto place = [&](int x, int y, int& used, const std::string& text) {
    int height = text_height(rng, l);
    cv::Size size = measure(face, text, height);
    if (x + size.width > l.w - static_cast<int>(16 * l.s)) return -1;
    Ink ink;
    cv::Rect box;
    switch (kind) {
      case TextKind::Outlined: {
        ink.fill = uniform(rng, 0, 3) == 0 ? cv::Scalar(150, 240, 255) : cv::Scalar(250, 250, 250);
        ink.outline = std::max(1, height / 10);
        ink.rim = random_colour(rng, 0, 45);
        box = draw_text(f.image, face, text, height, {x, y}, ink);
        break;
      }
      case TextKind::Button: {
        const cv::Scalar& base = pick(rng, kButtons);
        int pad_x = height, pad_y = height / 2 + uniform(rng, 2, 6);
        cv::Rect button(x - pad_x, y - pad_y, size.width + 2 * pad_x, size.height + 2 * pad_y);
        if (button.x < 0) return -1;
        rounded_box(f.image, button, height / 2, base * 1.2, base * 0.8);
        ink.fill = uniform(rng, 0, 3) == 0 ? cv::Scalar(200, 245, 255) : cv::Scalar(252, 252, 252);
        // Some buttons give their text a thin darker rim, as the game does.
        if (uniform(rng, 0, 2) == 0) ink.outline = 1, ink.rim = base * 0.5;
        box = draw_text(f.image, face, text, height, {x, y}, ink);
        used = button.height;
        f.lines.push_back({text, box});
        return button.br().x;
      }
      default: {
        // Light panels under some items on dark pages, and dark ink then.
        bool panel = uniform(rng, 0, 2) == 0;
        bool light_ground = dark_page == panel;
        if (panel) {
          cv::Rect p(x - height / 2, y - height / 3, size.width + height, size.height + 2 * height / 3);
          cv::Scalar c = light_ground ? random_colour(rng, 190, 240) : random_colour(rng, 30, 80);
          rounded_box(f.image, p, height / 4, c, c * 0.92);
        }
        static const std::vector<cv::Scalar> kLight = {
            {250, 250, 250}, {80, 220, 255}, {120, 230, 120}, {60, 170, 255}, {255, 210, 150}};
        static const std::vector<cv::Scalar> kDark = {{10, 10, 10}, {20, 40, 90}, {30, 30, 150}, {120, 40, 20}};
        ink.fill = light_ground ? pick(rng, kDark) : pick(rng, kLight);
        box = draw_text(f.image, face, text, height, {x, y}, ink);
        break;
      }
    }
    used = box.height;
    f.lines.push_back({text, box});
    return box.br().x;
  };

  fill_rows(l, rng, [&](int x, int y, int& used) {
    std::string text;
    switch (kind) {
      case TextKind::Label:
        text = label_text(rng);
        break;
      case TextKind::Counter:
        text = counter_text(rng);
        break;
      case TextKind::Clock:
        text = clock_text(rng);
        break;
      default:
        text = any_text(rng);
        break;
    }
    // Buttons sit inside their own padding.
    if (kind == TextKind::Button) x += static_cast<int>(30 * l.s), y += static_cast<int>(14 * l.s);
    return place(x, y, used, text);
  });
  return f;
}

}  // namespace familiar_reforge::testdata
