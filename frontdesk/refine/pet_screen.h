#pragma once
// The refine tool's binding of the tool I/O (label "宠物洗炼") and its frame
// helpers: the verified tap, the two frame comparisons, tap-and-wait and
// stable-frame waits, clean attribute reads, confirm-dialog clearing and the
// environment report. Everything runs on its caller's thread.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "familiar_reforge/refine_reading.h"
#include "refine/tool_io.h"

namespace frontdesk::refine {

inline constexpr std::string_view PET_LABEL = "宠物洗炼";

struct WaitResult {
  bool ok = false;
  std::optional<Frame> frame;
  bool changed = false;
};

class PetScreen {
 public:
  // `active`: the run flag the waits read once per pass.
  PetScreen(ToolSources sources, const std::atomic<bool>& active, ToolPlatform platform = real_platform());

  ToolIo& io() { return io_; }

  // ---- wrappers
  std::optional<std::string> _pet_target_title() const { return io_._tool_target_title(); }
  void _pet_reset_bg_cache() { io_._tool_reset_bg_cache(); }
  std::optional<Rect> _pet_rect() { return io_._tool_rect(_pet_target_title()); }
  bool _pet_ensure_foreground() { return io_._tool_ensure_foreground(_pet_target_title()); }
  std::shared_ptr<common::InputChannel> _pet_bg_channel() { return io_._tool_bg_channel(_pet_target_title()); }
  bool _pet_is_mac_backend();
  TapResult _pet_click_once(FracPoint frac_xy, double hold = 0.038, double settle = 0.02);
  std::optional<Frame> _pet_grab();
  bool _pet_click(FracPoint frac_xy, bool verify = false);

  // ---- frame comparisons
  static bool _pet_frame_changed(const std::optional<Frame>& before, const std::optional<Frame>& cur,
                                 std::string_view expect = "any", const std::vector<double>* row_ys = nullptr);
  static bool _pet_delta_and_stone_unchanged(const std::optional<Frame>& before, const std::optional<Frame>& cur);

  // ---- waits
  WaitResult _pet_click_and_wait(FracPoint frac_xy, const std::optional<Frame>& before_frame, double timeout = 1.2,
                                 const std::string& label = "画面", std::string_view expect = "any",
                                 const std::vector<double>* row_ys = nullptr, double min_wait = 0.0,
                                 double retry_after = 0.38, bool allow_disable_ipc = true);
  std::optional<Frame> _pet_wait_stable(const std::optional<Frame>& baseline, double timeout = 1.8,
                                        const std::string& label = "画面", bool require_change = true);

  // ---- reads
  struct CleanRead {
    familiar_reforge::Attrs attrs;
    std::vector<double> row_ys;
  };
  CleanRead _pet_read_attrs_clean(const Frame& first_frame, int max_retries = 4, double delay = 0.3,
                                  bool check_active = false);

  // ---- dialogs
  static bool _pet_dialog_present(const Frame& frame);
  bool _pet_clear_dialog(const std::string& tag = "", std::optional<Frame> frame = std::nullopt);
  const std::optional<Frame>& after_dialog_frame() const { return after_dialog_frame_; }

  // ---- the environment report
  void _pet_log_env();

  // The recognition this helper calls; tests may replace single entries.
  struct Recognition {
    std::function<familiar_reforge::DialogInfo(const Frame&)> inspect_dialog;
    std::function<bool(const Frame&)> dialog_has_no_remind_hint;
  };
  Recognition recognition;

 private:
  void log(const std::string& line) const;
  bool active() const { return active_.load(); }

  ToolIo io_;
  const std::atomic<bool>& active_;
  std::optional<Frame> after_dialog_frame_;
};

// Mean absolute difference of two frames of one shape inside a ratio box;
// none when the box is under 2 pixels.
std::optional<double> box_diff(const Frame& a, const Frame& b, double x1, double y1, double x2, double y2);

}  // namespace frontdesk::refine
