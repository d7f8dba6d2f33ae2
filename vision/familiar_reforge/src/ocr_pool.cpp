// The process-wide engine pool: the primary engine made once, a second one
// made only when a reader finds the primary busy, each behind its own lock.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include "familiar_reforge/db_tess_engine.h"
#include "familiar_reforge/detail/ocr_pool.h"
#include "familiar_reforge/ocr.h"

namespace familiar_reforge {

namespace {

constexpr std::size_t OCR_POOL_MAX = 2;

struct Slot {
  OcrEngine* engine;
  std::mutex* lock;
};

// Lock order: init_lock before pool_lock. Engines are owned here and live until
// the process ends (the state is never freed, so no reader meets a destroyed
// engine at exit); only the test seam drops them.
struct PoolState {
  std::mutex init_lock;
  std::mutex pool_lock;
  std::mutex ocr_lock;  // the primary engine's slot lock
  std::atomic<OcrEngine*> ocr_engine{nullptr};
  std::atomic<const std::string*> ocr_error{nullptr};
  std::unique_ptr<OcrEngine> primary_owner;               // under init_lock
  std::unique_ptr<std::string> error_owner;               // under init_lock
  std::vector<Slot> slots;                                // under pool_lock
  std::vector<std::unique_ptr<OcrEngine>> extra_engines;  // under pool_lock
  std::vector<std::unique_ptr<std::mutex>> extra_locks;   // under pool_lock
  std::mutex factory_lock;
  EngineFactory factory;  // under factory_lock; empty: the built-in engine
};

PoolState& state() {
  static PoolState* s = new PoolState;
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

}  // namespace

namespace detail {

int ocr_threads_for(unsigned logical_processors) {
  int n = logical_processors == 0 ? 4 : static_cast<int>(std::min(logical_processors, 1024u));
  return std::clamp(n / 2, 1, 4);
}

int _ocr_threads() { return ocr_threads_for(std::thread::hardware_concurrency()); }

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

OcrSlot _acquire_ocr_slot() {
  PoolState& s = state();
  OcrEngine* primary = get_ocr();
  if (!primary) return {};
  bool room = false;
  {
    std::lock_guard<std::mutex> pool(s.pool_lock);
    if (s.slots.empty() || s.slots.front().engine != primary) s.slots.assign(1, Slot{primary, &s.ocr_lock});
    for (const Slot& slot : s.slots) {
      std::unique_lock<std::mutex> lock(*slot.lock, std::try_to_lock);
      if (lock.owns_lock()) return OcrSlot{slot.engine, std::move(lock)};
    }
    room = s.slots.size() < OCR_POOL_MAX;
  }
  if (room) {
    try {
      auto engine = _new_ocr_instance();
      auto mutex = std::make_unique<std::mutex>();
      std::unique_lock<std::mutex> lock(*mutex);
      std::lock_guard<std::mutex> pool(s.pool_lock);
      if (s.slots.size() < OCR_POOL_MAX) {
        s.slots.push_back(Slot{engine.get(), mutex.get()});
        OcrSlot got{engine.get(), std::move(lock)};
        s.extra_engines.push_back(std::move(engine));
        s.extra_locks.push_back(std::move(mutex));
        return got;
      }
      lock.unlock();
    } catch (const std::exception&) {
      // A missing second engine only means waiting for the primary.
    }
  }
  return OcrSlot{primary, std::unique_lock<std::mutex>(s.ocr_lock)};
}

std::size_t ocr_pool_size() {
  std::lock_guard<std::mutex> pool(state().pool_lock);
  return state().slots.size();
}

void reset_ocr_pool(EngineFactory factory) {
  PoolState& s = state();
  std::lock_guard<std::mutex> init(s.init_lock);
  std::lock_guard<std::mutex> pool(s.pool_lock);
  s.slots.clear();
  s.ocr_engine.store(nullptr, std::memory_order_release);
  s.ocr_error.store(nullptr, std::memory_order_release);
  s.extra_engines.clear();
  s.extra_locks.clear();
  s.primary_owner.reset();
  s.error_owner.reset();
  std::lock_guard<std::mutex> f(s.factory_lock);
  s.factory = std::move(factory);
}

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
      if (s.slots.empty()) s.slots.push_back(Slot{engine, &s.ocr_lock});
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
