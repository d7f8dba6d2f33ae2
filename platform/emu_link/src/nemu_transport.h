#pragma once
// The native transport over MuMu's library, as loaded by native_lib.

#include <vector>

#include "emu_link/detail/native_transport.h"
#include "emu_link/native_lib.h"

namespace emu_link::detail {

class NemuTransport final : public NativeTransport {
 public:
  explicit NemuTransport(InstancePtr instance) : instance_(std::move(instance)) {}

  bool present() const override { return instance_->dll.has_value(); }
  std::optional<NativeFrame> capture(std::optional<int> max_width,
                                     std::optional<std::pair<int, int>> target_size) override;
  void release_buffer() override;
  bool has_buffer() const override { return has_buf_; }
  bool touch_down(cv::Point p) override;
  bool touch_move(cv::Point p) override;
  bool touch_up() override;

 private:
  // The per-instance lock of every library call, made on first use.
  std::mutex& instance_lock() const;
  // (library, handle) of the instance's shared connection, connecting when
  // there is none; (none, none) without a library. Callers hold the instance lock.
  std::pair<NativeLibPtr, std::optional<int>> handle(bool reconnect);
  // Under the instance lock.
  std::optional<NativeFrame> capture_locked(std::optional<int> max_width,
                                            std::optional<std::pair<int, int>> target_size);

  InstancePtr instance_;
  std::vector<unsigned char> buf_;  // the capture buffer
  bool has_buf_ = false;
};

}  // namespace emu_link::detail
