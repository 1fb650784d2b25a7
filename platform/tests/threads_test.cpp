#include "platform/threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace threads_test {

namespace {

TEST(ThreadCount, TextOfTheEnvironmentVariable) {
  struct Case {
    const char* text;
    std::optional<int> count;
  };
  const Case cases[] = {{"1", 1},          {"8", 8},          {" 4 ", 4},       {"\t16", 16},
                        {"1024", 1024},    {"0", std::nullopt}, {"1025", std::nullopt},
                        {"-2", std::nullopt}, {"+2", std::nullopt}, {"2.5", std::nullopt},
                        {"four", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt},
                        {"99999999999", std::nullopt}, {"4 4", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(platform::Parse_Thread_Count(c.text), c.count) << '"' << c.text << '"';
}

// Blocks of uneven cost: the finishing steps come in block order, each after its block's work,
// and a sum formed in them is the same with any number of threads.
TEST(OrderedBlocks, FinishInBlockOrderWithAnyThreadCount) {
  constexpr int Blocks = 37;
  std::vector<float> reference;
  for (int threads : {1, 2, 3, 8}) {
    platform::Set_Thread_Count(threads);
    std::vector<float> partial(Blocks, 0.0f);
    std::vector<std::atomic<bool>> worked(Blocks);
    std::vector<int> order;
    float total = 0.0f;
    bool after_work = true;
    platform::Run_Ordered_Blocks(
        Blocks,
        [&](int b) {
          float s = 0.0f;
          // Uneven work, sums that depend on their order in single precision.
          for (int i = 0; i < 2000 * (1 + (b * 7) % 5); ++i) s += 1.0f / float(1 + i + b);
          partial[std::size_t(b)] = s;
          worked[std::size_t(b)] = true;
        },
        [&](int b) {
          after_work = after_work && worked[std::size_t(b)];
          order.push_back(b);
          total += partial[std::size_t(b)];
        });
    ASSERT_EQ(order.size(), std::size_t(Blocks)) << threads;
    for (int b = 0; b < Blocks; ++b) EXPECT_EQ(order[std::size_t(b)], b) << threads;
    EXPECT_TRUE(after_work) << threads;
    reference.push_back(total);
  }
  for (float t : reference) EXPECT_EQ(t, reference.front());
}

// The helpers compute in the caller's floating-point environment, whatever they were started
// in: a rounding mode set by the caller reaches every block, and a sum rounded towards zero is
// the one the caller forms alone.  The helpers are started first under another mode.
TEST(OrderedBlocks, HelpersTakeTheCallersFloatingPointEnvironment) {
  constexpr int Blocks = 64;
  platform::Set_Thread_Count(4);
  auto sums = [&] {
    std::vector<int> modes(Blocks, -1);
    std::vector<float> partial(Blocks, 0.0f);
    platform::Run_Ordered_Blocks(
        Blocks,
        [&](int b) {
          modes[std::size_t(b)] = std::fegetround();
          float s = 0.0f;
          for (int i = 1; i <= 3000; ++i) s += 1.0f / float(i + b);
          partial[std::size_t(b)] = s;
        },
        [](int) {});
    return std::make_pair(modes, partial);
  };
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  (void)sums();  // the helpers exist now, started under rounding upwards
  ASSERT_EQ(std::fesetround(FE_TOWARDZERO), 0);
  const auto [modes, partial] = sums();
  platform::Set_Thread_Count(1);
  const auto [alone_modes, alone] = sums();
  std::fesetround(FE_TONEAREST);
  for (int b = 0; b < Blocks; ++b) {
    EXPECT_EQ(modes[std::size_t(b)], FE_TOWARDZERO) << b;
    EXPECT_EQ(partial[std::size_t(b)], alone[std::size_t(b)]) << b;
  }
}

// An exception of a block reaches the caller (the lowest block's when several throw), no block
// after it is finished, and the pool serves the next call.
TEST(OrderedBlocks, ExceptionOfTheLowestFailingBlock) {
  platform::Set_Thread_Count(4);
  std::atomic<int> finished_after{0};
  try {
    platform::Run_Ordered_Blocks(
        64,
        [&](int b) {
          if (b == 9 || b == 40) throw std::runtime_error("block " + std::to_string(b));
        },
        [&](int b) {
          if (b >= 9) ++finished_after;
        });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "block 9");
  }
  EXPECT_EQ(finished_after.load(), 0);
  int count = 0;
  platform::Run_Ordered_Blocks(
      5, [](int) {}, [&](int) { ++count; });
  EXPECT_EQ(count, 5);
}

// A parallel call made inside a block runs on the block's thread.
TEST(OrderedBlocks, NestedCallRunsInPlace) {
  platform::Set_Thread_Count(3);
  std::vector<int> inner(6, 0);
  platform::Run_Ordered_Blocks(
      6,
      [&](int b) {
        const auto id = std::this_thread::get_id();
        bool here = true;
        platform::Run_Ordered_Blocks(
            4, [&](int) { here = here && std::this_thread::get_id() == id; }, [&](int) { ++inner[std::size_t(b)]; });
        if (!here) inner[std::size_t(b)] = -100;
      },
      [](int) {});
  for (int v : inner) EXPECT_EQ(v, 4);
}

}  // namespace

namespace {

// A process forked after the pool has started (a death test, a child that runs a program) has
// no helper threads: its parallel calls must still end.
TEST(OrderedBlocksDeathTest, ForkedChildRunsItsOwnPool) {
  platform::Set_Thread_Count(4);
  int parent = 0;
  platform::Run_Ordered_Blocks(
      8, [](int) {}, [&](int) { ++parent; });
  ASSERT_EQ(parent, 8);
  EXPECT_EXIT(
      {
        alarm(20);  // a child left waiting for helpers it does not have fails instead of hanging
        int child = 0;
        platform::Run_Ordered_Blocks(
            8, [](int) {}, [&](int) { ++child; });
        std::exit(child == 8 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

// Ranges of items: cut at the same places with any number of threads, every item in exactly
// one range, nothing for an empty span, and a chunk below 1 taken as 1.
TEST(OrderedBlocks, RangesCoverEveryItemOnce) {
  struct Case {
    int first, last, chunk;
    std::vector<std::pair<int, int>> ranges;
  };
  const std::vector<Case> cases = {
      {1, 10000, 4096, {{1, 4096}, {4097, 8192}, {8193, 10000}}},
      {1, 4096, 4096, {{1, 4096}}},
      {-3, 2, 0, {{-3, -3}, {-2, -2}, {-1, -1}, {0, 0}, {1, 1}, {2, 2}}},
      {5, 4, 16, {}},
  };
  for (int threads : {1, 4}) {
    platform::Set_Thread_Count(threads);
    for (const Case& c : cases) {
      std::mutex m;
      std::vector<std::pair<int, int>> seen;
      platform::Run_Ranges(c.first, c.last, c.chunk, [&](int lo, int hi) {
        const std::lock_guard<std::mutex> lk(m);
        seen.emplace_back(lo, hi);
      });
      std::sort(seen.begin(), seen.end());
      EXPECT_EQ(seen, c.ranges) << threads << " threads, " << c.first << ".." << c.last;
    }
  }
}

// Steps in lockstep: every part of a step sees what the step before wrote, all of it, and what
// prepare wrote for its step (each part adds its neighbours' values of the step before, so that
// a part run early, late or twice would show); prepare returning false ends the run before its
// step's parts; an exception of a part ends the run after its step and is thrown here, that of
// the lowest part; a call from inside a block runs on its own thread.  The same at any thread
// count, with more or fewer parts than threads.
TEST(Lockstep, StepsSeeTheWholeStepBefore) {
  for (int threads : {1, 2, 3, 8}) {
    platform::Set_Thread_Count(threads);
    for (int parts : {1, 5, 8, 13}) {
      constexpr int Steps = 300;
      std::vector<std::vector<long>> value(2, std::vector<long>(std::size_t(parts), 1));
      std::vector<long> offset(Steps, 0);
      std::vector<int> prepared;
      platform::Run_Lockstep(
          Steps, parts,
          [&](int s) {
            prepared.push_back(s);
            offset[std::size_t(s)] = s;
            return true;
          },
          [&](int s, int q) {
            const auto& before = value[std::size_t(s % 2)];
            long sum = offset[std::size_t(s)];
            for (int k = 0; k < parts; ++k) sum += before[std::size_t(k)] % 1000003;
            value[std::size_t((s + 1) % 2)][std::size_t(q)] = sum + q;
          });
      // The same steps one after another on this thread.
      std::vector<std::vector<long>> plain(2, std::vector<long>(std::size_t(parts), 1));
      for (int s = 0; s < Steps; ++s)
        for (int q = 0; q < parts; ++q) {
          long sum = s;
          for (int k = 0; k < parts; ++k) sum += plain[std::size_t(s % 2)][std::size_t(k)] % 1000003;
          plain[std::size_t((s + 1) % 2)][std::size_t(q)] = sum + q;
        }
      EXPECT_EQ(value, plain) << threads << " threads, " << parts << " parts";
      ASSERT_EQ(prepared.size(), std::size_t(Steps));
      for (int s = 0; s < Steps; ++s) EXPECT_EQ(prepared[std::size_t(s)], s);

      std::atomic<int> worked_after{0};
      platform::Run_Lockstep(
          10, parts, [](int s) { return s < 4; }, [&](int s, int) { worked_after += s >= 4; });
      EXPECT_EQ(worked_after.load(), 0);

      std::atomic<int> later_steps{0};
      try {
        platform::Run_Lockstep(
            10, parts, [](int) { return true; },
            [&](int s, int q) {
              later_steps += s > 2;
              if (s == 2 && q >= parts / 2) throw std::runtime_error("part " + std::to_string(q));
            });
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "part " + std::to_string(parts / 2)) << threads << " threads";
      }
      EXPECT_EQ(later_steps.load(), 0);
    }
    std::vector<int> inner_threads;
    std::mutex m;
    platform::Run_Ordered_Blocks(
        2,
        [&](int) {
          const auto me = std::this_thread::get_id();
          bool own = true;
          platform::Run_Lockstep(
              3, 4, [](int) { return true; }, [&](int, int) { own = own && std::this_thread::get_id() == me; });
          const std::lock_guard<std::mutex> lk(m);
          inner_threads.push_back(own);
        },
        [](int) {});
    EXPECT_EQ(inner_threads, (std::vector<int>{1, 1}));
  }
  platform::Set_Thread_Count(1);
}

// Unfilled room: kept while it is large enough, made anew (and whole) when it is not, aligned to
// a cache line and, from two megabytes on, to the large pages it lies on; a count whose bytes
// cannot be represented is refused.
TEST(UnfilledBuffer, RoomKeptGrownAlignedAndRefusedWhenTooLarge) {
  platform::Unfilled_Buffer<double> room;
  EXPECT_EQ(room.Items(), nullptr);
  double* small = room.Room(100);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(small) % 64, 0u);
  small[99] = 1.5;
  EXPECT_EQ(room.Room(50), small);
  EXPECT_EQ(room.Items(), small);
  EXPECT_EQ(room.Capacity(), 100u);
  const std::size_t large = (std::size_t(3) << 20) / sizeof(double) + 7;  // three megabytes and a bit
  double* big = room.Room(large);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big) % (std::size_t(2) << 20), 0u);
  for (std::size_t i = 0; i < large; i += 512) big[i] = double(i);
  big[large - 1] = 2.5;  // the last item is in the room
  EXPECT_EQ(big[large - 1], 2.5);
  EXPECT_EQ(room.Room(large), big);
  EXPECT_THROW(room.Room(std::size_t(-1) / 4), std::bad_alloc);
  EXPECT_THROW(room.Room(std::size_t(-1) / sizeof(double)), std::bad_alloc);  // counted, but not rounded up
  EXPECT_EQ(room.Items(), nullptr);  // the old room was given back before the refusal
}

}  // namespace threads_test
