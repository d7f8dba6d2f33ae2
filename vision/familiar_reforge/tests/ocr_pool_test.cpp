#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "../src/machine_memory.h"
#include "familiar_reforge/db_tess_engine.h"
#include "familiar_reforge/detail/ocr_pool.h"
#include "familiar_reforge/ocr.h"
#include "stub_engine.h"
#include "testing/fake_clock.h"
#include "testing/own_process.h"
#include "testing/wait.h"

namespace familiar_reforge {
namespace {

using namespace std::chrono_literals;

// The plan for the machines users have: one engine per processor up to
// eight and one per two gigabytes of memory, never fewer than two; each
// engine's threads half the processors, one to four (four in place of a
// count the system does not report), as many line readers for one frame.
TEST(OcrPoolPlan, EnginesThreadsAndReadersFollowProcessorsAndMemory) {
  constexpr std::uint64_t GB = 1ULL << 30;
  struct Case {
    unsigned cpus;
    std::uint64_t memory;
    std::size_t engines;
    int threads;
  };
  const Case table[] = {
      {0, 16 * GB, 4, 2},  {1, 16 * GB, 2, 1}, {2, 8 * GB, 2, 1},   {3, 2 * GB, 2, 1},
      {4, 16 * GB, 4, 2},  {5, 16 * GB, 5, 2}, {6, 16 * GB, 6, 3},  {7, 16 * GB, 7, 3},
      {8, 16 * GB, 8, 4},  {8, 8 * GB, 4, 4},  {12, 16 * GB, 8, 4}, {16, 16 * GB, 8, 4},
      {16, 32 * GB, 8, 4}, {16, 0, 8, 4},      {15, 23 * GB, 8, 4}, {64, 4 * GB, 2, 4},
  };
  for (const Case& c : table) {
    detail::PoolPlan plan = detail::ocr_pool_plan_for(c.cpus, c.memory);
    EXPECT_EQ(plan.engines, c.engines) << c.cpus << " processors, " << c.memory / GB << " GB";
    EXPECT_EQ(plan.threads, c.threads) << c.cpus << " processors";
    EXPECT_EQ(plan.readers, c.threads) << c.cpus << " processors";
  }
  detail::PoolPlan here = detail::ocr_pool_plan();
  EXPECT_GE(here.engines, 2u);
  EXPECT_LE(here.engines, 8u);
  EXPECT_EQ(detail::_ocr_threads(), here.threads);
}

// A thread that takes a slot and keeps it until told to let go.
class Holder {
 public:
  Holder() {
    thread_ = std::thread([this] {
      detail::OcrSlot slot = detail::_acquire_ocr_slot();
      got_.set_value(slot.engine);
      release_.get_future().wait();
    });
    engine_ = got_future_.get();
  }
  ~Holder() { let_go(); }
  OcrEngine* engine() const { return engine_; }
  void let_go() {
    if (!thread_.joinable()) return;
    release_.set_value();
    thread_.join();
  }

 private:
  std::promise<OcrEngine*> got_;
  std::future<OcrEngine*> got_future_ = got_.get_future();
  std::promise<void> release_;
  OcrEngine* engine_ = nullptr;
  std::thread thread_;
};

class OcrPool : public ::testing::Test {
 protected:
  void SetUp() override { install(); }
  void TearDown() override { detail::reset_ocr_pool(nullptr); }

  // Until one read waits for an engine given back.
  static bool reader_waits() {
    return testkit::wait_until([] { return detail::ocr_pool_stats().waiting == 1; });
  }

  // Counts its own destruction, so a release shows.
  class CountedEngine : public StubEngine {
   public:
    explicit CountedEngine(std::atomic<int>& gone) : gone_(gone) {}
    ~CountedEngine() override { ++gone_; }

   private:
    std::atomic<int>& gone_;
  };

  void install(std::size_t max_engines = 2) {
    detail::reset_ocr_pool(
        [this](int threads) -> std::unique_ptr<OcrEngine> {
          {
            std::lock_guard<std::mutex> guard(args_lock);
            thread_args.push_back(threads);
          }
          ++made;
          if (before_make) before_make();
          if (fail_from >= 0 && made > fail_from) throw std::runtime_error("no engine today");
          if (reject_threads && threads != 0) throw OcrOptionsRejected("threads not accepted");
          return std::make_unique<CountedEngine>(destroyed);
        },
        max_engines);
  }

  std::atomic<int> made{0};
  std::atomic<int> destroyed{0};
  std::atomic<int> fail_from{-1};  // creations after this many fail
  bool reject_threads = false;
  std::function<void()> before_make;  // set while no engine is being made
  std::mutex args_lock;               // the pool makes engines on several threads at once
  std::vector<int> thread_args;       // under args_lock
};

// Frames and the detector's inputs freed over a night must leave the heap,
// not fragment its arenas. Only where glibc's allocator serves malloc: the
// sanitizers replace it, so tools/test runs this from a build without them.
// In a process of its own: glibc serves a large block from the free chunks
// the tests before it left, before it maps pages.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
TEST(OcrPoolHeap, BlocksOfAMegabyteGetPagesOfTheirOwnOnceThePoolIsThere) {
  if (!testkit::in_a_process_of_its_own()) return;
  static_cast<void>(detail::ocr_pool_stats());
  auto touch = [](std::size_t bytes) {
    auto* p = static_cast<volatile char*>(std::malloc(bytes));
    for (std::size_t i = 0; i < bytes; i += 4096) p[i] = 1;
    return p;
  };
  // Without the pool's setting, a large block freed raises glibc's threshold
  // past the blocks that follow.
  std::free(const_cast<char*>(touch(8 << 20)));
  const auto before = mallinfo2().hblks;
  volatile char* frame = touch(detail::LARGE_BLOCK_BYTES + 4096);
  EXPECT_EQ(mallinfo2().hblks, before + 1);
  std::free(const_cast<char*>(frame));
  EXPECT_EQ(mallinfo2().hblks, before);
}
#endif

TEST_F(OcrPool, FailedCreationIsStoredAndNeverRetried) {
  detail::reset_ocr_pool([this](int) -> std::unique_ptr<OcrEngine> {
    ++made;
    throw OcrInitError("Tesseract cannot load the language data chi_sim+eng");
  });
  EXPECT_EQ(get_ocr(), nullptr);
  ASSERT_TRUE(ocr_error());
  EXPECT_EQ(*ocr_error(), "OcrInitError: Tesseract cannot load the language data chi_sim+eng");
  EXPECT_EQ(get_ocr(), nullptr);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(*ocr_error(), "OcrInitError: Tesseract cannot load the language data chi_sim+eng");
  detail::OcrSlot slot = detail::_acquire_ocr_slot();
  EXPECT_EQ(slot.engine, nullptr);
  EXPECT_FALSE(slot.lock.owns_lock());
  EXPECT_EQ(detail::ocr_pool_size(), 0u);
  EXPECT_EQ(made, 1);
}

TEST_F(OcrPool, NoErrorBeforeAnyFailureAndAFactoryGivingNothingFails) {
  EXPECT_FALSE(ocr_error());
  detail::reset_ocr_pool([](int) { return std::unique_ptr<OcrEngine>(); });
  EXPECT_EQ(get_ocr(), nullptr);
  ASSERT_TRUE(ocr_error());
  EXPECT_EQ(ocr_error()->rfind("runtime_error: ", 0), 0u) << *ocr_error();
}

TEST_F(OcrPool, RejectedThreadOptionMakesTheEngineWithDefaults) {
  reject_threads = true;
  ASSERT_NE(get_ocr(), nullptr);
  EXPECT_FALSE(ocr_error());
  EXPECT_EQ(thread_args, (std::vector<int>{detail::_ocr_threads(), 0}));
  EXPECT_EQ(detail::ocr_pool_size(), 1u);
}

TEST_F(OcrPool, RacingThreadsMakeOnePrimaryEngine) {
  std::vector<std::future<OcrEngine*>> got;
  std::promise<void> go;
  std::shared_future<void> start = go.get_future().share();
  for (int i = 0; i < 10; ++i)
    got.push_back(std::async(std::launch::async, [start] {
      start.wait();
      return get_ocr();
    }));
  go.set_value();
  std::vector<OcrEngine*> engines;
  for (auto& f : got) engines.push_back(f.get());
  EXPECT_EQ(made, 1);
  ASSERT_NE(engines[0], nullptr);
  for (OcrEngine* e : engines) EXPECT_EQ(e, engines[0]);
  EXPECT_EQ(detail::ocr_pool_size(), 1u);
}

// A reader that finds every engine busy in a full pool is the primary's:
// other engines given back meanwhile serve the readers that come after it.
TEST_F(OcrPool, SecondEngineOnlyWhenPrimaryBusyAndFullPoolWaitsForThePrimary) {
  OcrEngine* primary = get_ocr();
  {
    detail::OcrSlot free_primary = detail::_acquire_ocr_slot();
    EXPECT_EQ(free_primary.engine, primary);
  }
  EXPECT_EQ(made, 1);

  Holder a;
  EXPECT_EQ(a.engine(), primary);
  Holder b;
  ASSERT_NE(b.engine(), nullptr);
  EXPECT_NE(b.engine(), primary);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(detail::ocr_pool_size(), 2u);
  EXPECT_EQ(detail::ocr_pool_stats().waits, 0);

  auto c = std::async(std::launch::async, [] { return detail::_acquire_ocr_slot().engine; });
  // C finds both busy and waits.
  ASSERT_TRUE(reader_waits());
  const auto seen_waiting = std::chrono::steady_clock::now();
  OcrEngine* second = b.engine();
  b.let_go();
  // The second engine, given back again and again, goes to the readers that
  // ask for it after C, never to C.
  for (int i = 0; i < 10; ++i) {
    auto d = std::async(std::launch::async, [] { return detail::_acquire_ocr_slot().engine; });
    ASSERT_EQ(d.wait_for(testkit::WAIT_BOUND), std::future_status::ready) << "C took the second engine";
    EXPECT_EQ(d.get(), second);
  }
  EXPECT_EQ(c.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(detail::ocr_pool_stats().waiting, 1u);
  const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - seen_waiting).count();
  a.let_go();
  ASSERT_EQ(c.wait_for(testkit::WAIT_BOUND), std::future_status::ready);
  EXPECT_EQ(c.get(), primary);
  EXPECT_EQ(made, 2);
  detail::OcrPoolStats stats = detail::ocr_pool_stats();
  EXPECT_EQ(stats.waits, 1);
  EXPECT_EQ(stats.waiting, 0u);
  EXPECT_GE(stats.wait_seconds, held) << "at least from when it was seen waiting to the primary given back";
}

// As many engines as the plan allows, each made only when all others are
// busy; the next reader waits for the primary.
TEST_F(OcrPool, EnginesGrowOneAtATimeUpToThePlansCap) {
  install(4);
  OcrEngine* primary = get_ocr();
  std::vector<std::unique_ptr<Holder>> held;
  std::set<OcrEngine*> engines;
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<Holder>());
    engines.insert(held.back()->engine());
    EXPECT_EQ(detail::ocr_pool_size(), static_cast<std::size_t>(i + 1));
  }
  EXPECT_EQ(engines.size(), 4u);
  EXPECT_EQ(held[0]->engine(), primary);
  EXPECT_EQ(made, 4);
  auto next = std::async(std::launch::async, [] { return detail::_acquire_ocr_slot().engine; });
  ASSERT_TRUE(reader_waits()) << "a fifth engine was made";
  OcrEngine* third = held[2]->engine();
  held[2]->let_go();
  // The third, free, serves a later reader at once; the waiting one stays.
  EXPECT_EQ(detail::_acquire_ocr_slot().engine, third);
  EXPECT_EQ(detail::ocr_pool_stats().waiting, 1u);
  held[0]->let_go();
  ASSERT_EQ(next.wait_for(testkit::WAIT_BOUND), std::future_status::ready);
  EXPECT_EQ(next.get(), primary);
  EXPECT_EQ(made, 4);
}

// Two readers that find every engine busy with room for one more each make
// one; the first back in the pool keeps its engine, the other drops its own
// and waits for the primary.
TEST_F(OcrPool, TwoReadersMakingTheLastEngineAtOnceLeaveOneAndTheOtherWaitsForThePrimary) {
  OcrEngine* primary = get_ocr();
  Holder a;
  ASSERT_EQ(a.engine(), primary);
  std::mutex lock;
  std::condition_variable both;
  int making = 0;
  before_make = [&] {
    std::unique_lock<std::mutex> guard(lock);
    ++making;
    both.notify_all();
    both.wait_for(guard, testkit::WAIT_BOUND, [&] { return making >= 2; });
  };
  std::promise<void> let_go;
  std::shared_future<void> release = let_go.get_future().share();
  auto reader = [release] {
    detail::OcrSlot slot = detail::_acquire_ocr_slot();
    OcrEngine* got = slot.engine;
    release.wait();
    return got;
  };
  auto b = std::async(std::launch::async, reader);
  auto c = std::async(std::launch::async, reader);
  ASSERT_TRUE(reader_waits()) << "both kept an engine of their own";
  EXPECT_EQ(made, 3);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(detail::ocr_pool_size(), 2u);
  a.let_go();
  let_go.set_value();
  std::set<OcrEngine*> got{b.get(), c.get()};
  EXPECT_EQ(got.size(), 2u);
  EXPECT_TRUE(got.count(primary)) << "the one that dropped its engine waited for the primary";
  before_make = nullptr;
}

TEST_F(OcrPool, FreeSlotsAreTakenInPoolOrderWithoutMakingMore) {
  OcrEngine* primary = get_ocr();
  OcrEngine* second = nullptr;
  {
    Holder a;
    Holder b;
    second = b.engine();
    b.let_go();
    // Primary busy, second free: the second, nothing new made.
    detail::OcrSlot slot = detail::_acquire_ocr_slot();
    EXPECT_EQ(slot.engine, second);
  }
  {
    Holder first;  // the primary is free again, so this one gets it
    EXPECT_EQ(first.engine(), primary);
    Holder next;
    EXPECT_EQ(next.engine(), second);
    first.let_go();
    // Primary free, second busy: the primary at once.
    detail::OcrSlot slot = detail::_acquire_ocr_slot();
    EXPECT_EQ(slot.engine, primary);
  }
  EXPECT_EQ(made, 2);
}

TEST_F(OcrPool, SecondEngineThatCannotBeMadeMeansWaitingAndTryingAgainLater) {
  fail_from = 1;
  OcrEngine* primary = get_ocr();
  ASSERT_NE(primary, nullptr);
  auto a = std::make_unique<Holder>();
  auto b = std::async(std::launch::async, [] { return detail::_acquire_ocr_slot().engine; });
  // The second engine could not be made: B waits for the first.
  ASSERT_TRUE(reader_waits());
  a->let_go();
  ASSERT_EQ(b.wait_for(testkit::WAIT_BOUND), std::future_status::ready);
  EXPECT_EQ(b.get(), primary);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(detail::ocr_pool_size(), 1u);
  EXPECT_FALSE(ocr_error()) << "a missing second engine is not an error";

  fail_from = -1;
  Holder again;
  Holder second;
  EXPECT_EQ(made, 3);
  EXPECT_NE(second.engine(), primary);
  EXPECT_EQ(detail::ocr_pool_size(), 2u);
}

// Engines made in a burst stay, idle or not, for the process's life: a later
// burst takes them without making more.
TEST_F(OcrPool, EnginesOfABurstStayUntilTheProcessEnds) {
  testkit::ScopedFakeClock clock;
  install(4);
  OcrEngine* primary = get_ocr();
  std::set<OcrEngine*> burst;
  {
    std::vector<std::unique_ptr<Holder>> held;
    for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<Holder>());
    for (const auto& h : held) burst.insert(h->engine());
  }
  ASSERT_EQ(detail::ocr_pool_size(), 4u);
  // Only the primary reads through a night.
  for (int hour = 0; hour < 12; ++hour) {
    clock->advance(3600);
    EXPECT_EQ(detail::_acquire_ocr_slot().engine, primary);
  }
  EXPECT_EQ(detail::ocr_pool_size(), 4u);
  EXPECT_EQ(destroyed, 0);
  std::vector<std::unique_ptr<Holder>> again;
  std::set<OcrEngine*> engines;
  for (int i = 0; i < 4; ++i) {
    again.push_back(std::make_unique<Holder>());
    engines.insert(again.back()->engine());
  }
  EXPECT_EQ(engines, burst);
  EXPECT_EQ(made, 4);
}

// The heap's free memory goes back when the last reader gives its engine
// back, at most once a minute, never while a read runs.
TEST_F(OcrPool, TheHeapIsTrimmedWhenThePoolFallsIdleAtMostOnceAMinute) {
  testkit::ScopedFakeClock clock;
  install(3);
  ASSERT_NE(get_ocr(), nullptr);
  auto trims = [] { return detail::ocr_pool_stats().heap_trims; };
  (void)detail::_acquire_ocr_slot();
  EXPECT_EQ(trims(), 1u) << "the first fall to idle";
  clock->advance(detail::HEAP_TRIM_EVERY_S - 1);
  (void)detail::_acquire_ocr_slot();
  EXPECT_EQ(trims(), 1u) << "again within the minute";
  clock->advance(2);
  auto primary = std::make_unique<Holder>();  // a read that runs on: the pool is not idle
  {
    detail::OcrSlot second = detail::_acquire_ocr_slot();
    second.lock.unlock();
    EXPECT_EQ(trims(), 1u) << "trimmed while a read runs";
  }
  primary.reset();
  EXPECT_EQ(trims(), 2u);
  EXPECT_EQ(destroyed, 0);
}

// Readers taking and giving back engines at once: every engine made beyond
// the pool's is one a reader dropped, and the pool keeps the rest.
TEST_F(OcrPool, ReadersRacingForEnginesKeepEveryEngineThePoolTook) {
  install(4);
  ASSERT_NE(get_ocr(), nullptr);
  std::atomic<long> reads{0};
  std::vector<std::thread> readers;
  const cv::Mat patch(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
  for (int i = 0; i < 6; ++i)
    readers.emplace_back([&] {
      for (int n = 0; n < 200; ++n) {
        detail::OcrSlot slot = detail::_acquire_ocr_slot();
        ASSERT_NE(slot.engine, nullptr);
        (void)slot.engine->detect_and_read(patch);
        ++reads;
        if (n % 7 == 0) std::this_thread::yield();
      }
    });
  for (auto& t : readers) t.join();
  EXPECT_EQ(reads, 1200);
  EXPECT_LE(detail::ocr_pool_size(), 4u);
  EXPECT_EQ(static_cast<std::size_t>(made - destroyed), detail::ocr_pool_size());
}

}  // namespace
}  // namespace familiar_reforge
