#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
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
#include "testing/wait.h"

namespace familiar_reforge {
namespace {

using namespace std::chrono_literals;

// The plan for the machines users have: one engine per processor up to
// eight and one per two gigabytes of memory, never fewer than two; a
// quarter of the processors, one to four, for the shared detection threads;
// half of them, up to four, for the line readers one frame borrows.
TEST(OcrPoolPlan, EnginesThreadsAndReadersFollowProcessorsAndMemory) {
  constexpr std::uint64_t GB = 1ULL << 30;
  struct Case {
    unsigned cpus;
    std::uint64_t memory;
    std::size_t engines;
    int threads, readers;
  };
  const Case table[] = {
      {0, 16 * GB, 4, 1, 2},  {1, 16 * GB, 2, 1, 1},  {2, 8 * GB, 2, 1, 1}, {4, 16 * GB, 4, 1, 2},
      {7, 16 * GB, 7, 1, 3},  {8, 16 * GB, 8, 2, 4},  {8, 8 * GB, 4, 2, 4}, {12, 16 * GB, 8, 3, 4},
      {16, 16 * GB, 8, 4, 4}, {16, 32 * GB, 8, 4, 4}, {16, 0, 8, 4, 4},     {15, 23 * GB, 8, 3, 4},
      {64, 4 * GB, 2, 4, 4},  {3, 2 * GB, 2, 1, 1},
  };
  for (const Case& c : table) {
    detail::PoolPlan plan = detail::ocr_pool_plan_for(c.cpus, c.memory);
    EXPECT_EQ(plan.engines, c.engines) << c.cpus << " processors, " << c.memory / GB << " GB";
    EXPECT_EQ(plan.threads, c.threads) << c.cpus << " processors";
    EXPECT_EQ(plan.readers, c.readers) << c.cpus << " processors";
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
  std::mutex args_lock;          // the pool makes engines on several threads at once
  std::vector<int> thread_args;  // under args_lock
};

// Frames and the detector's inputs freed over a night must leave the heap,
// not fragment its arenas. Only where glibc's allocator serves malloc: the
// sanitizers replace it, so tools/test runs this from a build without them.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
TEST(OcrPoolHeap, BlocksOfAMegabyteGetPagesOfTheirOwnOnceThePoolIsThere) {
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

TEST_F(OcrPool, SecondEngineOnlyWhenPrimaryBusyAndFullPoolWaitsForTheFirstGivenBack) {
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
  EXPECT_EQ(c.wait_for(0s), std::future_status::timeout);
  OcrEngine* second = b.engine();
  const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - seen_waiting).count();
  b.let_go();
  ASSERT_EQ(c.wait_for(testkit::WAIT_BOUND), std::future_status::ready) << "the first engine given back serves C";
  EXPECT_EQ(c.get(), second);
  EXPECT_EQ(made, 2);
  detail::OcrPoolStats stats = detail::ocr_pool_stats();
  EXPECT_EQ(stats.waits, 1);
  EXPECT_EQ(stats.waiting, 0u);
  EXPECT_GE(stats.wait_seconds, held) << "at least from when it was seen waiting to the engine given back";
}

// As many engines as the plan allows, each made only when all others are
// busy; the next reader waits.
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
  EXPECT_TRUE(engines.count(primary));
  EXPECT_EQ(made, 4);
  auto next = std::async(std::launch::async, [] { return detail::_acquire_ocr_slot().engine; });
  ASSERT_TRUE(reader_waits()) << "a fifth engine was made";
  OcrEngine* third = held[2]->engine();
  held[2]->let_go();
  ASSERT_EQ(next.wait_for(testkit::WAIT_BOUND), std::future_status::ready);
  EXPECT_EQ(next.get(), third);
  EXPECT_EQ(made, 4);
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

// Engines made in a burst go once idle for the release time; the first
// stays, one in use stays, and one given back late gets its full time.
TEST_F(OcrPool, EnginesOfABurstAreReleasedAfterTheirIdleTimeAndTheFirstIsKept) {
  testkit::ScopedFakeClock clock;
  install(4);
  OcrEngine* primary = get_ocr();
  auto a = std::make_unique<Holder>();
  auto b = std::make_unique<Holder>();
  auto c = std::make_unique<Holder>();
  auto d = std::make_unique<Holder>();
  OcrEngine* third = c->engine();
  ASSERT_EQ(detail::ocr_pool_size(), 4u);
  a->let_go();
  b->let_go();
  d->let_go();
  // Only the primary reads meanwhile: the others age.
  clock->advance(detail::IDLE_ENGINE_RELEASE_S - 1);
  EXPECT_EQ(detail::_acquire_ocr_slot().engine, primary);
  EXPECT_EQ(detail::ocr_pool_size(), 4u) << "released before their time";
  EXPECT_EQ(destroyed, 0);
  clock->advance(2);
  {
    detail::OcrSlot slot = detail::_acquire_ocr_slot();
    EXPECT_EQ(slot.engine, primary);
    EXPECT_EQ(detail::ocr_pool_size(), 2u) << "the first and the one in use stay";
    EXPECT_EQ(destroyed, 2);
    // The held engine's slot moved in the pool; its lease still finds it.
    c->let_go();
    EXPECT_EQ(Holder().engine(), third) << "the one given back serves the next reader";
  }
  EXPECT_EQ(detail::ocr_pool_stats().engines_released, 2u);
  clock->advance(detail::IDLE_ENGINE_RELEASE_S - 1);
  EXPECT_EQ(detail::_acquire_ocr_slot().engine, primary);
  EXPECT_EQ(detail::ocr_pool_size(), 2u) << "idle time counts from its last give-back";
  clock->advance(detail::IDLE_ENGINE_RELEASE_S);
  EXPECT_EQ(detail::_acquire_ocr_slot().engine, primary);
  EXPECT_EQ(detail::ocr_pool_size(), 1u);
  // Hours later the primary is still there and serves at once.
  clock->advance(8 * 3600);
  EXPECT_EQ(detail::_acquire_ocr_slot().engine, primary);
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(made, 4);
  // A reader that finds the primary busy takes an idle extra engine, long
  // idle, rather than have it destroyed and another made.
  {
    Holder busy;
    Holder extra;
    extra.let_go();
    clock->advance(detail::IDLE_ENGINE_RELEASE_S * 2);
    detail::OcrSlot slot = detail::_acquire_ocr_slot();
    EXPECT_EQ(slot.engine, extra.engine());
    EXPECT_EQ(made, 5);
    EXPECT_EQ(destroyed, 3);
  }
  clock->advance(detail::IDLE_ENGINE_RELEASE_S);
  EXPECT_EQ(detail::_acquire_ocr_slot().engine, primary);
  EXPECT_EQ(destroyed, 4);
  // A new burst makes engines again.
  Holder e;
  Holder f;
  EXPECT_EQ(detail::ocr_pool_size(), 2u);
  EXPECT_EQ(made, 6);
}

// The heap's free memory goes back when the last reader gives its engine
// back, at most once a minute, and at once when an engine is released, at a
// give-back or a take, even while another read runs.
TEST_F(OcrPool, TheHeapIsTrimmedWhenThePoolFallsIdleAndAfterARelease) {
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
  // The second engine falls idle while a third is held; the third's give-back
  // after the idle time releases the second and trims.
  auto second = std::make_unique<Holder>();
  auto third = std::make_unique<Holder>();
  second->let_go();
  clock->advance(detail::IDLE_ENGINE_RELEASE_S);
  third->let_go();
  EXPECT_EQ(detail::ocr_pool_stats().engines_released, 1u);
  EXPECT_EQ(trims(), 2u) << "a release at a give-back";
  // The third, idle in turn, goes at a take that gets the primary.
  primary.reset();
  EXPECT_EQ(trims(), 2u) << "the fall to idle within the minute of the last";
  clock->advance(detail::IDLE_ENGINE_RELEASE_S);
  {
    detail::OcrSlot slot = detail::_acquire_ocr_slot();
    EXPECT_EQ(slot.engine, get_ocr());
    EXPECT_EQ(detail::ocr_pool_stats().engines_released, 2u);
    EXPECT_EQ(trims(), 3u) << "a release at a take";
  }
  EXPECT_EQ(trims(), 3u);
}

// Readers taking and giving back engines while the clock jumps past the
// release time: none is handed a destroyed engine (the sanitizer sees a
// use after free), and every engine made is either in the pool or destroyed.
TEST_F(OcrPool, ReadersRacingTheReleaseNeverMeetADestroyedEngine) {
  testkit::ScopedFakeClock clock;
  install(4);
  ASSERT_NE(get_ocr(), nullptr);
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::vector<std::thread> readers;
  const cv::Mat patch(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      while (!stop) {
        detail::OcrSlot slot = detail::_acquire_ocr_slot();
        ASSERT_NE(slot.engine, nullptr);
        (void)slot.engine->detect_and_read(patch);
        ++reads;
        if (reads % 7 == 0) std::this_thread::yield();
      }
    });
  // Until the readers have read, too, by the wall clock: under Wine a short
  // sleep may return at once, so a count of passes bounds nothing.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  for (int i = 0; i < 300 || (reads <= 300 && std::chrono::steady_clock::now() < deadline); ++i) {
    clock->advance(detail::IDLE_ENGINE_RELEASE_S / 3);
    std::this_thread::sleep_for(200us);
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_GT(reads, 300);
  EXPECT_EQ(static_cast<std::size_t>(made - destroyed), detail::ocr_pool_size());
  EXPECT_EQ(detail::ocr_pool_stats().engines_released, static_cast<std::size_t>(destroyed.load()));
}

}  // namespace
}  // namespace familiar_reforge
