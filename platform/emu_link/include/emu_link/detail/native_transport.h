#pragma once
// The channel's way through MuMu's native screen and touch library: one
// instance's shared connection, its capture and its one finger. Each call
// takes the instance's lock around its own library calls only, so a finger
// may stay down while captures of the instance run.

#include <memory>
#include <optional>
#include <utility>

#include <opencv2/core/types.hpp>

#include "common/frame.h"
#include "emu_link/instances.h"

namespace emu_link::detail {

// How a native tap or drag ended: not delivered and the finger up again, so a
// shell fallback may follow; fully delivered; or failed once the tap's press
// or the drag's moves had reached the game (lifted as well as could be; a
// fallback would act twice, so none follows).
enum class NativeResult { not_sent, done, failed_after_down };

// A captured picture and the device size it was read at.
struct NativeFrame {
  common::Frame frame;
  std::pair<int, int> device;
};

class NativeTransport {
 public:
  virtual ~NativeTransport() = default;

  // The instance names a native library at all.
  virtual bool present() const = 0;
  // A picture resized to target_size (members above zero), else at most
  // max_width wide (none or 0: full size); none without a connection or when
  // two tries, the second over a fresh connection, both fail. Callers hold
  // their channel's grab lock: the capture buffer is theirs.
  virtual std::optional<NativeFrame> capture(std::optional<int> max_width,
                                             std::optional<std::pair<int, int>> target_size) = 0;
  // Drops the capture buffer.
  virtual void release_buffer() = 0;
  virtual bool has_buffer() const = 0;

  // Finger down at a device point; one retry over a fresh connection.
  virtual bool touch_down(cv::Point p) = 0;
  // The finger, already down, moved to a device point.
  virtual bool touch_move(cv::Point p) = 0;
  virtual bool touch_up() = 0;
};

std::unique_ptr<NativeTransport> make_native_transport(InstancePtr instance);

// The finger from its press until it is lifted. Whatever way the holder
// leaves (a return, an error, a lift the library refused), the destructor
// lifts it once more; its errors are traced, never thrown.
class HeldTouch {
 public:
  // `instance` and `call` name the device and the gesture in the trace.
  HeldTouch(NativeTransport& transport, const EmulatorInstance& instance, const char* call)
      : transport_(transport), instance_(instance), call_(call) {}
  ~HeldTouch();
  HeldTouch(const HeldTouch&) = delete;
  HeldTouch& operator=(const HeldTouch&) = delete;

  // True when the finger went down.
  bool press(cv::Point p);
  bool move(cv::Point p);
  // True when the finger is up; after a refused lift it still counts as down.
  bool lift();
  bool down() const { return down_; }

 private:
  NativeTransport& transport_;
  const EmulatorInstance& instance_;
  const char* call_;
  bool down_ = false;
};

// Rows of a bottom-up RGBA buffer turned upright and BGR, every `step`-th row
// and column: the capture's fallback when the image library fails.
common::Frame slice_rgba_bottom_up(const unsigned char* rgba, int width, int height, int step);
// The library's bottom-up RGBA picture of width x height as an upright BGR
// frame: resized to target_size (members above zero and not the picture's
// own), else to at most max_width wide (none or 0: full size).
NativeFrame native_frame(const unsigned char* rgba, int width, int height, std::optional<int> max_width,
                         std::optional<std::pair<int, int>> target_size);

}  // namespace emu_link::detail
