// Work shared over the cores of the machine, in fixed blocks whose results are combined in a
// fixed order, so that a calculation gives the same bits whatever the number of threads.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

// The number of threads that parallel work uses: the environment variable HELVORIN_THREADS when
// it is set (1 runs everything on the calling thread), else every core of the machine.  Read
// once, at the first call; a value that is not a whole number from 1 to Max_Threads is named on
// the standard error and every core is used.
inline constexpr int Max_Threads = 1024;
int Thread_Count();

// Starts the helper threads that parallel work will use, if they are not running yet, and
// returns at once: a run calls it before its first serial stretch, so that the threads' own
// start (stacks, allocation arenas) overlaps that work instead of delaying the first parallel
// call.  Nothing where one thread is used.
void Start_Threads();

// Replaces the number of threads for the rest of the run (clamped to 1..Max_Threads): for tests
// and benchmarks that compare thread counts inside one process.
void Set_Thread_Count(int n);

// The thread count that the text of HELVORIN_THREADS asks for, or nothing when the text is not
// a whole number from 1 to Max_Threads (blanks around it allowed).
std::optional<int> Parse_Thread_Count(std::string_view text);

// Runs work(b) for every block b = 0 .. blocks - 1 over Thread_Count() threads, the calling
// thread among them, blocks taken in increasing order; and finish(b) for every block, strictly
// in increasing b and one at a time, once work(b) has returned and block b - 1 is finished.
// Whatever finish(b) adds to a shared total is thus added in the same order with any number of
// threads.  finish(b) may run on another thread than work(b): what a block hands over belongs
// in a slot of the block, not in per-thread scratch; no thread waits for another's block.  An
// exception thrown by work or finish stops the taking of further blocks and is thrown again
// here, the one of the lowest block when several threw.  A call made from inside work or finish
// runs its blocks on its own thread.
// The helper threads run in the caller's floating-point environment.
void Run_Ordered_Blocks(int blocks, const std::function<void(int block)>& work,
                        const std::function<void(int block)>& finish);

// Runs work(lo, hi) over first .. last cut into fixed ranges of `chunk` items, for work whose
// items are independent of one another (each writes only its own items): over the threads as
// Run_Ordered_Blocks runs its blocks, on the calling thread alone when one range holds all.
void Run_Ranges(int first, int last, int chunk, const std::function<void(int lo, int hi)>& work);

// Runs steps 0 .. steps - 1 one after another, for work whose every step needs all of the step
// before (an elimination): in step s, prepare(s) on one thread alone, then work(s, part) for
// every part = 0 .. parts - 1 over the threads as Run_Ordered_Blocks runs its blocks; step s + 1
// starts once every part of step s has returned, and sees all they wrote.  prepare(s) returning
// false ends the run there (its step's parts are not run).  The parts of a step must be
// independent (each writes only what it owns), so that the results do not depend on which
// thread takes which part.  Between the steps the threads wait for one another by spinning, not
// by being woken, so a step costs a fraction of a microsecond of hand-over where a call of
// Run_Ranges costs tens; they yield the core when a wait grows long.  prepare may run on another
// thread than the calling one.  An exception thrown by prepare or work ends the run after its
// step and is thrown again here (of several in one step, that of the lowest part).  On one
// thread, one part, or from inside work or finish, everything runs on the calling thread.
void Run_Lockstep(int steps, int parts, const std::function<bool(int step)>& prepare,
                  const std::function<void(int step, int part)>& work);

// Whether blocks of work are running on several threads now: a stop asked for then must end
// the process at once, without the exit handlers, while the other threads are at work.
bool Parallel_Work_Running();

// Room of at least `bytes` that is not written: a block of two megabytes or more is laid on
// whole large pages, which it asks the system for where it can, so that a page fault brings in
// two megabytes rather than four kilobytes and threads filling neighbouring pages do not queue
// at the lock of one page table.  Released by Release_Unfilled.
void* Unfilled_Room(std::size_t bytes);
void Release_Unfilled(void* p);

// Room for items of a plain type (trivially copied and destroyed), kept from call to call and
// grown without being written, so that its pages are first touched (and faulted in) by the
// threads that fill the items rather than one after another by the thread that makes it.
template <class T>
class Unfilled_Buffer {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  static_assert(alignof(T) <= 64);

 public:
  // At least n items; what they hold is unknown until written.
  T* Room(std::size_t n) {
    if (n > capacity_) {
      bytes_.reset();
      capacity_ = 0;
      if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
      bytes_.reset(Unfilled_Room(n * sizeof(T)));
      capacity_ = n;
    }
    return static_cast<T*>(bytes_.get());
  }
  // The items the last Room gave, and how many there is room for.
  T* Items() const { return static_cast<T*>(bytes_.get()); }
  std::size_t Capacity() const { return capacity_; }

 private:
  struct Release {
    void operator()(void* p) const { Release_Unfilled(p); }
  };
  std::unique_ptr<void, Release> bytes_;
  std::size_t capacity_ = 0;
};

}  // namespace platform
