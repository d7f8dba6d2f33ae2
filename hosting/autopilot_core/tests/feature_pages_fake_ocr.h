#pragma once
// A scripted OCR engine for the page reader tests: each detection call takes
// the next prepared answer (texts at ratio positions of the patch read), each
// recognition call the next prepared items; every patch read is recorded.

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "familiar_reforge/detail/ocr_pool.h"
#include "familiar_reforge/ocr.h"

namespace autopilot::test {

struct FakeLine {
  std::string text;
  double x = 0.5;  // ratios of the patch
  double y = 0.5;
};

class FakeOcr {
 public:
  FakeOcr() {
    familiar_reforge::detail::reset_ocr_pool([state = state_](int) -> std::unique_ptr<familiar_reforge::OcrEngine> {
      if (state->fail_creation) throw std::runtime_error("no engine");
      return std::make_unique<Engine>(state);
    });
  }
  ~FakeOcr() { familiar_reforge::detail::reset_ocr_pool(nullptr); }
  FakeOcr(const FakeOcr&) = delete;
  FakeOcr& operator=(const FakeOcr&) = delete;

  // Answers of the coming detection calls, in order; later calls read nothing.
  void detect(std::vector<FakeLine> answer) {
    std::lock_guard lock(state_->mutex);
    state_->detects.push_back(std::move(answer));
  }
  void recognise(std::vector<familiar_reforge::RecItem> items) {
    std::lock_guard lock(state_->mutex);
    state_->reads.push_back(std::move(items));
  }
  void no_engine() { state_->fail_creation = true; }
  std::vector<cv::Mat> detect_patches() const {
    std::lock_guard lock(state_->mutex);
    return state_->detect_patches;
  }
  std::vector<cv::Mat> read_patches() const {
    std::lock_guard lock(state_->mutex);
    return state_->read_patches;
  }

 private:
  struct State {
    std::mutex mutex;
    bool fail_creation = false;
    std::deque<std::vector<FakeLine>> detects;
    std::deque<std::vector<familiar_reforge::RecItem>> reads;
    std::vector<cv::Mat> detect_patches;
    std::vector<cv::Mat> read_patches;
  };

  class Engine : public familiar_reforge::OcrEngine {
   public:
    explicit Engine(std::shared_ptr<State> s) : s_(std::move(s)) {}
    std::vector<familiar_reforge::OcrItem> detect_and_read(const cv::Mat& patch) override {
      std::lock_guard lock(s_->mutex);
      s_->detect_patches.push_back(patch.clone());
      std::vector<familiar_reforge::OcrItem> out;
      if (s_->detects.empty()) return out;
      for (const FakeLine& l : s_->detects.front()) {
        const double cx = l.x * patch.cols, cy = l.y * patch.rows;
        out.push_back({{{cx - 2, cy - 2}, {cx + 2, cy - 2}, {cx + 2, cy + 2}, {cx - 2, cy + 2}}, l.text, 0.9});
      }
      s_->detects.pop_front();
      return out;
    }
    std::vector<familiar_reforge::RecItem> read_line(const cv::Mat& patch) override {
      std::lock_guard lock(s_->mutex);
      s_->read_patches.push_back(patch.clone());
      if (s_->reads.empty()) return {};
      auto out = s_->reads.front();
      s_->reads.pop_front();
      return out;
    }

   private:
    std::shared_ptr<State> s_;
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace autopilot::test
