#include "testing/screen_script.h"

#include <cmath>
#include <functional>

#include <opencv2/imgproc.hpp>

#include "common/clock.h"

namespace testkit {

namespace {

// A background of its own per screen name: colour from the name, with
// stripes so the picture is never flat (flat frames read as loading screens).
void paint_background(common::Frame& f, const std::string& name) {
  const std::size_t h = std::hash<std::string>{}(name);
  const cv::Scalar base(40 + (h & 0x7f), 40 + ((h >> 8) & 0x7f), 40 + ((h >> 16) & 0x7f));
  f.setTo(base);
  const cv::Scalar stripe(255 - base[0], 255 - base[1], 255 - base[2]);
  const int period = 24 + static_cast<int>((h >> 24) % 24);
  for (int y = static_cast<int>((h >> 32) % period); y < f.rows; y += period)
    cv::rectangle(f, cv::Rect(0, y, f.cols, std::max(2, period / 4)), stripe, cv::FILLED);
}

bool near_ratio(double a, double b) { return std::abs(a - b) <= 0.02 * std::max(a, b); }

}  // namespace

ScreenScript::ScreenScript(FakeClock* clock, int width, int height, std::shared_ptr<ScriptedChannel> channel)
    : clock_(clock),
      width_(width),
      height_(height),
      channel_(channel ? std::move(channel) : std::make_shared<ScriptedChannel>()),
      alive_(std::make_shared<bool>(true)) {
  channel_->set_rect(common::Rect{0, 0, width_, height_});
  channel_->set_frame_source([this] { return grab_frame(); });
  channel_->set_on_input([this](const InputEvent& e) { handle_input(e); });
  ocr_ = std::make_unique<ScopedScriptedOcr>([this](const cv::Mat& patch) { return answer(patch); });
  if (clock_) {
    std::weak_ptr<bool> alive = alive_;
    clock_->on_advance([this, alive](double mono) {
      if (alive.lock()) on_time(mono);
    });
  }
}

ScreenScript::~ScreenScript() {
  alive_.reset();
  channel_->set_frame_source({});
  channel_->set_on_input({});
}

ScreenScript& ScreenScript::screen(Screen s) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string name = s.name;
  screens_[name] = std::move(s);
  return *this;
}

ScreenScript& ScreenScript::screen(const std::string& name, common::OcrLines lines, Painter paint) {
  Screen s;
  s.name = name;
  s.lines = std::move(lines);
  s.paint = std::move(paint);
  return screen(std::move(s));
}

ScreenScript& ScreenScript::on_tap(const std::string& from, common::FracRegion region, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  Rule r{Rule::Kind::Tap, from, to, region, {}, {}, 0.0};
  rules_.push_back(r);
  return *this;
}

ScreenScript& ScreenScript::on_any_tap(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.push_back(Rule{Rule::Kind::AnyTap, from, to, {}, {}, {}, 0.0});
  return *this;
}

ScreenScript& ScreenScript::on_key(const std::string& from, const std::string& key, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.push_back(Rule{Rule::Kind::Key, from, to, {}, key, {}, 0.0});
  return *this;
}

ScreenScript& ScreenScript::on_swipe(const std::string& from, const std::string& to, std::optional<bool> upward) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.push_back(Rule{Rule::Kind::Swipe, from, to, {}, {}, upward, 0.0});
  return *this;
}

ScreenScript& ScreenScript::after(const std::string& from, double seconds, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.push_back(Rule{Rule::Kind::After, from, to, {}, {}, {}, seconds});
  return *this;
}

ScreenScript& ScreenScript::on_enter(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  enter_hooks_.push_back(std::move(hook));
  return *this;
}

void ScreenScript::set_band(common::FracRegion band) {
  std::lock_guard<std::mutex> lock(mutex_);
  band_ = band;
}

void ScreenScript::enter_locked(const std::string& name) {
  current_ = name;
  entered_at_ = common::monotonic();
  history_.push_back(name);
}

void ScreenScript::start(const std::string& name) {
  std::vector<std::function<void(const std::string&)>> hooks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    enter_locked(name);
    hooks = enter_hooks_;
  }
  for (auto& h : hooks) h(name);
}

std::string ScreenScript::current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

std::vector<std::string> ScreenScript::history() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return history_;
}

int ScreenScript::grabs_of(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = grabs_.find(name);
  return it == grabs_.end() ? 0 : it->second;
}

int ScreenScript::reads_of(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = reads_.find(name);
  return it == reads_.end() ? 0 : it->second;
}

int ScreenScript::region_reads_of(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = region_reads_.find(name);
  return it == region_reads_.end() ? 0 : it->second;
}

common::Frame ScreenScript::paint_locked(const Screen& s) const {
  common::Frame f(height_, width_, CV_8UC3, cv::Scalar(0, 0, 0));
  if (!s.replace_background) paint_background(f, s.name);
  if (s.paint) s.paint(f);
  return f;
}

std::vector<Screen> ScreenScript::screens() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Screen> out;
  for (const auto& [name, s] : screens_) out.push_back(s);
  return out;
}

std::vector<ScreenScript::Rule> ScreenScript::rules() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rules_;
}

common::Frame ScreenScript::frame_of(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = screens_.find(name);
  if (it == screens_.end()) {
    Screen s;
    s.name = name;
    return paint_locked(s);
  }
  return paint_locked(it->second);
}

std::optional<common::Frame> ScreenScript::grab_frame() {
  std::lock_guard<std::mutex> lock(mutex_);
  last_grabbed_ = current_;
  ++grabs_[current_];
  auto it = screens_.find(current_);
  if (it == screens_.end()) {
    Screen s;
    s.name = current_;
    return paint_locked(s);
  }
  if (it->second.no_frame) return std::nullopt;
  return paint_locked(it->second);
}

common::OcrLines ScreenScript::answer(const cv::Mat& patch) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = screens_.find(last_grabbed_);
  if (it == screens_.end() || patch.empty()) return {};
  Screen& s = it->second;
  const double frame_ratio = static_cast<double>(width_) / height_;
  const double patch_ratio = static_cast<double>(patch.cols) / patch.rows;
  // A region of a captured frame, read in place: the screen's lines inside
  // it, unless the screen scripts its cut-outs itself.
  cv::Size whole;
  cv::Point at;
  patch.locateROI(whole, at);
  if (s.band_lines.empty() && whole == cv::Size(width_, height_) && patch.size() != whole) {
    ++region_reads_[s.name];
    const int n = reads_[s.name]++;
    const common::OcrLines& all = s.reads.empty() ? s.lines : s.reads[std::min<std::size_t>(n, s.reads.size() - 1)];
    common::OcrLines out;
    for (const auto& l : all) {
      const double px = l.x * width_ - at.x, py = l.y * height_ - at.y;
      if (px < 0 || py < 0 || px >= patch.cols || py >= patch.rows) continue;
      out.push_back({l.text, px / patch.cols, py / patch.rows});
    }
    return out;
  }
  if (near_ratio(frame_ratio, patch_ratio)) {
    const int n = reads_[s.name]++;
    if (s.reads.empty()) return s.lines;
    return s.reads[std::min<std::size_t>(n, s.reads.size() - 1)];
  }
  // A cut-out of the band: its lines mapped to ratios of the patch.
  common::OcrLines out;
  const double bw = band_.x2 - band_.x1;
  const double bh = band_.y2 - band_.y1;
  for (const auto& l : s.band_lines) {
    if (!band_.contains({l.x, l.y}) || bw <= 0 || bh <= 0) continue;
    out.push_back({l.text, (l.x - band_.x1) / bw, (l.y - band_.y1) / bh});
  }
  return out;
}

void ScreenScript::handle_input(const InputEvent& e) {
  std::optional<std::string> next;
  std::vector<std::function<void(const std::string&)>> hooks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<std::string> any_tap;
    for (const auto& r : rules_) {
      if (r.from != current_) continue;
      bool hit = false;
      switch (r.kind) {
        case Rule::Kind::Tap:
          hit = e.kind == InputEvent::Kind::Click && r.region.contains(e.point);
          break;
        case Rule::Kind::AnyTap:
          if (e.kind == InputEvent::Kind::Click && !any_tap) any_tap = r.to;
          break;
        case Rule::Kind::Key:
          hit = e.kind == InputEvent::Kind::Key && e.key == r.key;
          break;
        case Rule::Kind::Swipe:
          if (e.kind == InputEvent::Kind::Swipe || e.kind == InputEvent::Kind::SwipePath)
            hit = !r.upward || (*r.upward ? e.to.y < e.point.y : e.to.y > e.point.y);
          break;
        case Rule::Kind::After:
          break;
      }
      if (hit) {
        next = r.to;
        break;
      }
    }
    if (!next) next = any_tap;
    if (!next) return;
    enter_locked(*next);
    hooks = enter_hooks_;
  }
  for (auto& h : hooks) h(*next);
}

void ScreenScript::on_time(double mono) {
  std::optional<std::string> next;
  std::vector<std::function<void(const std::string&)>> hooks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& r : rules_) {
      if (r.kind != Rule::Kind::After || r.from != current_) continue;
      if (mono - entered_at_ + 1e-9 >= r.seconds) {
        next = r.to;
        break;
      }
    }
    if (!next) return;
    current_ = *next;
    entered_at_ = mono;
    history_.push_back(*next);
    hooks = enter_hooks_;
  }
  for (auto& h : hooks) h(*next);
}

}  // namespace testkit
