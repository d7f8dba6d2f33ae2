// The process-wide engine pool: the primary engine made once, others made
// only when a reader finds every engine busy, up to the machine's plan, and
// every engine kept until the process ends.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include "common/clock.h"
#include "familiar_reforge/db_tess_engine.h"
#include "familiar_reforge/detail/ocr_pool.h"
#include "familiar_reforge/ocr.h"
#include "machine_memory.h"

namespace familiar_reforge {

namespace {

// An engine costs about 90 MB; past this many a host gains little and a
// laptop running its emulators needs the memory more.
constexpr std::size_t ENGINES_MAX = 8;
// Physical memory per engine the pool may hold: 16 GB holds all eight.
constexpr std::uint64_t MEMORY_PER_ENGINE = 2ULL << 30;

struct Slot {
  OcrEngine* engine;
  bool busy = false;
};

// Lock order: init_lock before pool_lock. Engines live until the process ends
// (the state is never freed, so no reader meets a destroyed engine at exit).
struct PoolState {
  std::mutex init_lock;
  std::mutex pool_lock;
  std::condition_variable given_back;  // with pool_lock
  std::atomic<OcrEngine*> ocr_engine{nullptr};
  std::atomic<const std::string*> ocr_error{nullptr};
  std::unique_ptr<OcrEngine> primary_owner;               // under init_lock
  std::unique_ptr<std::string> error_owner;               // under init_lock
  std::vector<Slot> slots;                                // under pool_lock; the primary's first
  std::size_t waiting = 0;                                // under pool_lock
  std::size_t max_engines = 0;                            // under pool_lock; 0: the plan's
  std::vector<std::unique_ptr<OcrEngine>> extra_engines;  // under pool_lock
  std::mutex factory_lock;
  EngineFactory factory;  // under factory_lock; empty: the built-in engine
  std::atomic<long long> reads{0}, waits{0}, wait_ns{0}, trims{0};
  double trimmed_at = -1e300;              // under pool_lock; common::monotonic()
  std::atomic<long long> line_readers{0};  // never reset: the readers outlive a reset
  // Never reset either, for the same reason.
  std::mutex nets_lock;
  std::map<std::pair<int, int>, int> detector_nets;  // under nets_lock
  long long detector_nets_made = 0;                  // under nets_lock
  std::atomic<int> widest_rec_strip{0};
};

PoolState& state() {
  static PoolState* s = (detail::map_large_blocks(), new PoolState);
  return *s;
}

std::string type_name_of(const std::exception& e) {
  const char* raw = typeid(e).name();
#if defined(__GNUG__)
  int status = 0;
  char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : raw;
  std::free(demangled);
#else
  // MSVC's names are readable already ("class familiar_reforge::OcrInitError").
  std::string name = raw;
  if (auto space = name.find(' '); space != std::string::npos && name.find('<') == std::string::npos)
    name = name.substr(space + 1);
#endif
  // The bare class name reads better in a user-facing message than the namespace path.
  if (name.find('<') == std::string::npos) {
    auto pos = name.rfind("::");
    if (pos != std::string::npos) name = name.substr(pos + 2);
  }
  return name;
}

// The primary sits first in the pool (under pool_lock).
void seat_primary(PoolState& s, OcrEngine* primary) {
  if (s.slots.empty() || s.slots.front().engine != primary) s.slots.assign(1, Slot{primary});
}

// Whether to hand the heap's free memory back now (under pool_lock): when
// the pool falls idle, at most once a HEAP_TRIM_EVERY_S. The reads' frames
// and detector buffers are freed on each reader's own heap arena, where glibc
// keeps them resident.
bool trim_due(PoolState& s, double now) {
  const bool idle = std::none_of(s.slots.begin(), s.slots.end(), [](const Slot& x) { return x.busy; });
  if (!idle || now - s.trimmed_at < detail::HEAP_TRIM_EVERY_S) return false;
  s.trimmed_at = now;
  ++s.trims;
  return true;
}

}  // namespace

namespace detail {

PoolPlan ocr_pool_plan_for(unsigned logical_processors, std::uint64_t memory_bytes) {
  const int cpus = logical_processors == 0 ? 4 : static_cast<int>(std::min(logical_processors, 1024u));
  PoolPlan plan;
  // One engine per processor: each reader that waits has an engine of its
  // own, and their detections share OpenCV's one pool of threads.
  std::size_t engines = std::min<std::size_t>(static_cast<std::size_t>(cpus), ENGINES_MAX);
  if (memory_bytes > 0)
    engines = std::min<std::size_t>(engines, static_cast<std::size_t>(memory_bytes / MEMORY_PER_ENGINE));
  // Never fewer than two: a second reader never waits behind a first one.
  plan.engines = std::max<std::size_t>(engines, 2);
  // Half the processors, one to four: two engines reading at once fill at
  // most eight.
  plan.threads = std::clamp(cpus / 2, 1, 4);
  plan.readers = plan.threads;
  return plan;
}

PoolPlan ocr_pool_plan() {
  static const PoolPlan plan = ocr_pool_plan_for(std::thread::hardware_concurrency(), physical_memory_bytes());
  return plan;
}

int _ocr_threads() { return ocr_pool_plan().threads; }

std::unique_ptr<OcrEngine> _new_ocr_instance() {
  EngineFactory factory;
  {
    std::lock_guard<std::mutex> lock(state().factory_lock);
    factory = state().factory;
  }
  if (!factory) factory = make_default_engine;
  std::unique_ptr<OcrEngine> engine;
  try {
    engine = factory(_ocr_threads());
  } catch (const OcrOptionsRejected&) {
    engine = factory(0);
  }
  if (!engine) throw std::runtime_error("engine factory gave no engine");
  return engine;
}

OcrLease& OcrLease::operator=(OcrLease&& o) noexcept {
  if (this != &o) {
    unlock();
    engine_ = o.engine_;
    held_ = o.held_;
    o.held_ = false;
  }
  return *this;
}

void OcrLease::unlock() {
  if (!held_) return;
  held_ = false;
  PoolState& s = state();
  bool trim = false, primary = false;
  {
    std::lock_guard<std::mutex> pool(s.pool_lock);
    for (Slot& slot : s.slots)
      if (slot.engine == engine_) slot.busy = false;
    primary = !s.slots.empty() && s.slots.front().engine == engine_;
    trim = trim_due(s, common::monotonic());
  }
  // Readers wait for the primary alone.
  if (primary) s.given_back.notify_one();
  if (trim) detail::give_back_free_memory();
}

OcrSlot _acquire_ocr_slot() {
  PoolState& s = state();
  OcrEngine* primary = get_ocr();
  if (!primary) return {};
  std::unique_lock<std::mutex> pool(s.pool_lock);
  seat_primary(s, primary);
  for (Slot& slot : s.slots) {
    if (slot.busy) continue;
    slot.busy = true;
    return {slot.engine, OcrLease(slot.engine)};
  }
  const std::size_t cap = s.max_engines > 0 ? s.max_engines : ocr_pool_plan().engines;
  if (s.slots.size() < cap) {
    pool.unlock();
    // Made with no lock held; a failure only means waiting for the primary.
    std::unique_ptr<OcrEngine> engine;
    try {
      engine = _new_ocr_instance();
    } catch (const std::exception&) {
    }
    pool.lock();
    if (engine && s.slots.size() < cap) {
      s.slots.push_back(Slot{engine.get(), true});
      OcrSlot got{engine.get(), OcrLease(engine.get())};
      s.extra_engines.push_back(std::move(engine));
      return got;
    }
    // Another reader filled the pool meanwhile: this engine goes.
    if (engine) {
      pool.unlock();
      engine.reset();
      pool.lock();
    }
  }
  // Every engine busy and no other to be had: the primary's turn, whichever
  // engine is given back first.
  const auto since = std::chrono::steady_clock::now();
  ++s.waiting;
  s.given_back.wait(pool, [&] { return !s.slots.front().busy; });
  --s.waiting;
  ++s.waits;
  s.wait_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - since).count();
  s.slots.front().busy = true;
  return {primary, OcrLease(primary)};
}

std::size_t ocr_pool_size() {
  std::lock_guard<std::mutex> pool(state().pool_lock);
  return state().slots.size();
}

void reset_ocr_pool(EngineFactory factory, std::size_t max_engines) {
  PoolState& s = state();
  std::lock_guard<std::mutex> init(s.init_lock);
  std::lock_guard<std::mutex> pool(s.pool_lock);
  s.slots.clear();
  s.ocr_engine.store(nullptr, std::memory_order_release);
  s.ocr_error.store(nullptr, std::memory_order_release);
  s.extra_engines.clear();
  s.primary_owner.reset();
  s.error_owner.reset();
  s.max_engines = max_engines;
  s.reads = 0;
  s.trims = 0;
  s.trimmed_at = -1e300;
  s.waits = 0;
  s.wait_ns = 0;
  std::lock_guard<std::mutex> f(s.factory_lock);
  s.factory = std::move(factory);
}

OcrPoolStats ocr_pool_stats() {
  PoolState& s = state();
  OcrPoolStats stats;
  stats.reads = s.reads.load();
  stats.waits = s.waits.load();
  stats.wait_seconds = static_cast<double>(s.wait_ns.load()) / 1e9;
  {
    std::lock_guard<std::mutex> pool(s.pool_lock);
    stats.engines = s.slots.size();
    stats.heap_trims = static_cast<std::size_t>(s.trims.load());
    stats.waiting = s.waiting;
  }
  stats.line_readers = static_cast<std::size_t>(s.line_readers.load());
  {
    std::lock_guard<std::mutex> nets(s.nets_lock);
    for (const auto& [size, n] : s.detector_nets) {
      if (!stats.detector_nets.empty()) stats.detector_nets += ", ";
      // An ONNX Runtime session serves every size.
      const std::string input =
          size.first == 0 ? std::string("onnxruntime") : std::to_string(size.first) + "x" + std::to_string(size.second);
      stats.detector_nets += input + " " + std::to_string(n);
    }
    stats.detector_nets_made = s.detector_nets_made;
  }
  stats.widest_rec_strip = s.widest_rec_strip.load();
  return stats;
}

void _count_wait(double seconds) {
  ++state().waits;
  state().wait_ns += static_cast<long long>(seconds * 1e9);
}

void _count_line_reader(int change) { state().line_readers += change; }

void _count_detector_net(int width, int height, int change) {
  PoolState& s = state();
  std::lock_guard<std::mutex> nets(s.nets_lock);
  int& n = s.detector_nets[std::pair(width, height)];
  n += change;
  if (change > 0) s.detector_nets_made += change;
  if (n <= 0) s.detector_nets.erase(std::pair(width, height));
}

void _count_rec_strip(int width) {
  std::atomic<int>& widest = state().widest_rec_strip;
  int seen = widest.load();
  while (width > seen && !widest.compare_exchange_weak(seen, width)) {
  }
}

void _count_read() { ++state().reads; }

}  // namespace detail

OcrEngine* get_ocr() {
  PoolState& s = state();
  if (OcrEngine* engine = s.ocr_engine.load(std::memory_order_acquire)) return engine;
  std::lock_guard<std::mutex> init(s.init_lock);
  if (!s.ocr_engine.load(std::memory_order_acquire) && !s.ocr_error.load(std::memory_order_acquire)) {
    try {
      s.primary_owner = detail::_new_ocr_instance();
      OcrEngine* engine = s.primary_owner.get();
      s.ocr_engine.store(engine, std::memory_order_release);
      std::lock_guard<std::mutex> pool(s.pool_lock);
      if (s.slots.empty()) s.slots.push_back(Slot{engine});
    } catch (const std::exception& e) {
      s.error_owner = std::make_unique<std::string>(type_name_of(e) + ": " + e.what());
      s.ocr_error.store(s.error_owner.get(), std::memory_order_release);
    }
  }
  return s.ocr_engine.load(std::memory_order_acquire);
}

std::optional<std::string> ocr_error() {
  const std::string* error = state().ocr_error.load(std::memory_order_acquire);
  if (!error) return std::nullopt;
  return *error;
}

}  // namespace familiar_reforge
