#include <exception>
#include <mutex>

#include "common/trace.h"
#include "emu_link/module_state.h"
#include "nemu_transport.h"
#include "channel_detail.h"

namespace emu_link::detail {

std::unique_ptr<NativeTransport> make_native_transport(InstancePtr instance) {
  return std::make_unique<NemuTransport>(std::move(instance));
}

std::mutex& NemuTransport::instance_lock() const { return ipc_lock(instance_->root, instance_->index); }

std::pair<NativeLibPtr, std::optional<int>> NemuTransport::handle(bool reconnect) {
  const auto& inst = *instance_;
  if (!inst.dll) return {nullptr, std::nullopt};
  NativeLibPtr lib = _load_dll(*inst.dll);  // takes _lock itself
  const InstanceKey key{inst.root, inst.index};
  std::lock_guard<std::mutex> guard(_lock);
  std::optional<int> h;
  if (auto it = _ipc.find(key); it != _ipc.end()) h = it->second;
  if (reconnect && h && *h != 0) {
    try {
      lib->nemu_disconnect(*h);
    } catch (const std::exception& e) {
      VEXO_TRACE("native disconnect failed", trace_place(inst, "reconnect") + ": " + e.what());
    }
    h.reset();
  }
  if (!h || *h == 0) {
    int got = lib->nemu_connect(to_wide(inst.root).c_str(), inst.index);
    h = got == 0 ? std::nullopt : std::optional<int>(got);
    _ipc[key] = h;
  }
  return {lib, h};
}

bool NemuTransport::touch_down(cv::Point p) {
  std::lock_guard<std::mutex> guard(instance_lock());
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto [lib, h] = handle(attempt > 0);
    if (!h || *h == 0 || !lib->has_touch()) continue;
    if (lib->nemu_input_event_touch_down(*h, 0, p.x, p.y) == 0) return true;
  }
  return false;
}

bool NemuTransport::touch_move(cv::Point p) {
  std::lock_guard<std::mutex> guard(instance_lock());
  auto [lib, h] = handle(false);
  return h && *h != 0 && lib->has_touch() && lib->nemu_input_event_touch_down(*h, 0, p.x, p.y) == 0;
}

bool NemuTransport::touch_up() {
  std::lock_guard<std::mutex> guard(instance_lock());
  auto [lib, h] = handle(false);
  return h && *h != 0 && lib->has_touch() && lib->nemu_input_event_touch_up(*h, 0) == 0;
}

HeldTouch::~HeldTouch() {
  if (!down_) return;
  try {
    if (!transport_.touch_up()) VEXO_TRACE("native finger left down", trace_place(instance_, call_));
  } catch (...) {
    VEXO_TRACE("native lift failed", trace_place(instance_, call_) + ": " + current_error_text());
  }
}

bool HeldTouch::press(cv::Point p) {
  down_ = transport_.touch_down(p);
  return down_;
}

bool HeldTouch::move(cv::Point p) { return transport_.touch_move(p); }

bool HeldTouch::lift() {
  if (down_ && transport_.touch_up()) down_ = false;
  return !down_;
}

}  // namespace emu_link::detail
