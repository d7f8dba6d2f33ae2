#pragma once
// The pool's inner workings, for the reads and for tests that swap the
// engine; the program's code uses only what familiar_reforge/ocr.h declares.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "familiar_reforge/ocr.h"

namespace familiar_reforge {

namespace detail {

// The detector's full input side, the engine's setting of before; the
// benchmark's reference engine names it.
inline constexpr int REFERENCE_DETECT_SIDE = 960;

// What the pool holds on a machine, chosen together: OpenCV's threads are
// one process-wide pool that one detection at a time runs on (the others
// meanwhile run on their own threads); the Tesseract line readers are shared
// too, up to one per engine.
struct PoolPlan {
  std::size_t engines = 2;  // at most, each made when a reader finds all others busy
  int threads = 1;          // each engine's threads inside an operator, and OpenCV's, process-wide
  int readers = 1;          // Tesseract line readers one frame borrows at most
};
// The plan for `logical_processors` (0: the system reports none) and
// `memory_bytes` of physical memory (0: unknown).
PoolPlan ocr_pool_plan_for(unsigned logical_processors, std::uint64_t memory_bytes);
// The plan for this machine.
PoolPlan ocr_pool_plan();

// Test seam: drops the pool and its stored error, and makes later
// engines with `factory` (none restores the built-in engine), at most
// `max_engines` of them (0: the plan's). Never called by the program, and
// only while no read is running.
void reset_ocr_pool(EngineFactory factory, std::size_t max_engines = 0);

// Test seam: the ONNX Runtime library engines open instead of the one the
// build names (empty restores it), and forgets an earlier failure so the
// next engine tries again. A runtime opened already stays open.
void _set_onnxruntime_library_for_tests(const std::filesystem::path& path);

// A Tesseract line reader beyond those one frame borrows, left free this long
// on the program's clock, goes when a reader is next given back: readers made
// for frames read at once would otherwise hold their memory all night.
inline constexpr double IDLE_LINE_READER_RELEASE_S = 600;
// A detector net no detection used for this long goes at its engine's next
// detection: one holds 10-120 MB of working memory by its input size, while
// making it again costs 40-170 ms, so it goes much sooner than an engine.
inline constexpr double IDLE_NET_RELEASE_S = 60;
// The heap's free memory goes back to the system when the pool falls idle,
// at most this often.
inline constexpr double HEAP_TRIM_EVERY_S = 60;

// Gives an engine back to the pool when it goes or is unlocked.
class OcrLease {
 public:
  OcrLease() = default;
  explicit OcrLease(OcrEngine* engine) : engine_(engine), held_(true) {}
  OcrLease(OcrLease&& o) noexcept : engine_(o.engine_), held_(o.held_) { o.held_ = false; }
  OcrLease& operator=(OcrLease&& o) noexcept;
  OcrLease(const OcrLease&) = delete;
  OcrLease& operator=(const OcrLease&) = delete;
  ~OcrLease() { unlock(); }
  bool owns_lock() const { return held_; }
  void unlock();

 private:
  OcrEngine* engine_ = nullptr;
  bool held_ = false;
};

// An engine of the pool, held by the taker until it lets go.
// An empty slot (no engine, no lease) means no engine can be had.
struct OcrSlot {
  OcrEngine* engine = nullptr;
  OcrLease lock;
};

// A free engine of the pool, the primary first, making another when all are
// busy and the plan has room, else waiting for the primary. The reads call
// it; nothing else should.
OcrSlot _acquire_ocr_slot();
// A new engine made with the pool's thread count; throws when it cannot be made.
std::unique_ptr<OcrEngine> _new_ocr_instance();
// The threads an engine is made with: half the processors, one to four.
int _ocr_threads();
// How many slots the pool holds now.
std::size_t ocr_pool_size();

// What the reads did since the pool was last reset.
struct OcrPoolStats {
  long long reads = 0;        // reads of a non-empty patch
  long long waits = 0;        // reads that waited for an engine or a line reader
  double wait_seconds = 0.0;  // time those spent waiting
  std::size_t waiting = 0;    // reads waiting for an engine now
  // What the process holds now, for memory figures.
  std::size_t engines = 0;       // engines in the pool
  std::size_t heap_trims = 0;    // free memory handed back to the system
  std::size_t line_readers = 0;  // Tesseract line readers there are now
  // The detector nets the engines hold, each keeping the working memory of
  // its input size: "WxH" with how many engines hold one ("544x960 1"); an
  // ONNX Runtime session, which serves every size, is "onnxruntime".
  std::string detector_nets;
  long long detector_nets_made = 0;  // over the process's life, those dropped since included
  int widest_rec_strip = 0;          // columns of the widest recognition pass so far
};
OcrPoolStats ocr_pool_stats();
// Counted by the reads and by the engines' shared line readers.
void _count_read();
void _count_wait(double seconds);
void _count_line_reader(int change);
void _count_detector_net(int width, int height, int change);
void _count_rec_strip(int width);
}  // namespace detail

}  // namespace familiar_reforge
