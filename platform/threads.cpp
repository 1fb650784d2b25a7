// The threads of the run: a pool started at the first parallel call and kept to the end of the
// process, and the ordered hand-over of the blocks' results.
#include "platform/threads.h"

#include "platform/system.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

int Every_Core() {
  const unsigned h = std::thread::hardware_concurrency();
  return h == 0 ? 1 : int(std::min<unsigned>(h, unsigned(Max_Threads)));
}

std::once_flag Count_Read;
std::atomic<int> Count{1};

void Read_Thread_Count() {
  bool present = false;
  const std::string text = Get_Environment("HELVORIN_THREADS", &present);
  int n = Every_Core();
  if (present) {
    if (const auto asked = Parse_Thread_Count(text)) {
      n = *asked;
    } else {
      const std::string line = " => HELVORIN_THREADS=\"" + text + "\" is not a whole number from 1 to " +
                               std::to_string(Max_Threads) + ": every core is used (" + std::to_string(n) +
                               " threads)\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
  }
  Count.store(n);
}

// One call of Run_Ordered_Blocks.
struct Block_Job {
  int blocks = 0;
  // The caller's floating-point environment, which every helper takes for the job: a helper
  // started while a library had switched subnormals off (some do when they load) would keep
  // that and give other bits than the caller.
  std::fenv_t environment{};
  const std::function<void(int)>* work = nullptr;
  const std::function<void(int)>* finish = nullptr;
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::mutex m;                 // guards what follows
  std::vector<char> done;       // work(b) has returned
  int finished = 0;             // blocks 0 .. finished - 1 are finished
  bool finishing = false;       // a thread is running finish() now
  int failed_block = 0;
  std::exception_ptr error;

  void Fail(int b, std::exception_ptr e) {
    std::lock_guard<std::mutex> lk(m);
    if (!error || b < failed_block) {
      error = e;
      failed_block = b;
    }
    failed.store(true);
  }
};

// Set on the threads while they run blocks: a call from inside a block stays on its thread.
thread_local bool Inside_Blocks = false;

// step(b), its exception handed to the job; false when it threw.
bool Run_Step(Block_Job& j, const std::function<void(int)>& step, int b) {
  try {
    step(b);
    return true;
  } catch (...) {
    j.Fail(b, std::current_exception());
    return false;
  }
}

// After work(b): the thread finishes every block whose turn has come, unless another thread
// is at it (which then takes this one too); nobody waits for a block still at work.
void Finish_In_Order(Block_Job& j, int b) {
  std::unique_lock<std::mutex> lk(j.m);
  j.done[std::size_t(b)] = 1;
  if (j.finishing) return;
  j.finishing = true;
  while (!j.failed.load() && j.finished < j.blocks && j.done[std::size_t(j.finished)]) {
    const int k = j.finished;
    lk.unlock();
    const bool ok = Run_Step(j, *j.finish, k);
    lk.lock();
    if (!ok) break;
    j.finished = k + 1;
  }
  j.finishing = false;
}

void Run_Blocks(Block_Job& j) {
  Inside_Blocks = true;
  while (!j.failed.load()) {
    const int b = j.next.fetch_add(1);
    if (b >= j.blocks || !Run_Step(j, *j.work, b)) break;
    Finish_In_Order(j, b);
  }
  Inside_Blocks = false;
}

// The helper threads.  Never destroyed: a run may end (exit) from any thread, and the helpers
// then simply end with the process.
struct Pool {
  std::mutex m;
  std::condition_variable wake, done;
  std::vector<std::thread> helpers;
  Block_Job* job = nullptr;
  unsigned long generation = 0;
  int wanted = 0;     // helpers 0 .. wanted - 1 take part in the current job
  int remaining = 0;  // of those, the ones not yet through it

  void Helper(int index) {
    // The thread's own allocation arena is made now, while the caller is still at its serial
    // work, rather than in the first block it takes.
    std::free(std::malloc(64));
    unsigned long seen = 0;
    std::unique_lock<std::mutex> lk(m);
    for (;;) {
      wake.wait(lk, [&] { return generation != seen; });
      seen = generation;
      if (index >= wanted) continue;
      Block_Job* j = job;
      lk.unlock();
      std::fesetenv(&j->environment);
      Run_Blocks(*j);
      lk.lock();
      if (--remaining == 0) done.notify_all();
    }
  }

  void Start(int count) {
    while (int(helpers.size()) < count) {
      const int index = int(helpers.size());
      helpers.emplace_back([this, index] { Helper(index); });
      helpers.back().detach();
    }
  }
};

// A process made by fork (a death test, a child about to run a program) has none of its
// parent's helper threads: it starts a pool of its own and leaves the copied one untouched.
Pool& The_Pool() {
  static Pool* pool = nullptr;
  static pid_t owner = 0;
  if (!pool || owner != ::getpid()) {
    pool = new Pool;
    owner = ::getpid();
  }
  return *pool;
}

std::mutex Call_Mutex;  // one parallel call at a time

}  // namespace

void Start_Threads() {
  const int helpers = Thread_Count() - 1;
  if (helpers < 1) return;
  Pool& p = The_Pool();
  {
    const std::lock_guard<std::mutex> lk(p.m);
    if (int(p.helpers.size()) >= helpers) return;
  }
  // The helpers are made by a thread of their own: the caller makes one thread, not all.  A
  // parallel call that comes first waits for the pool's lock, as it would for the making.
  std::thread([&p, helpers] {
    const std::lock_guard<std::mutex> lk(p.m);
    p.Start(helpers);
  }).detach();
}

std::optional<int> Parse_Thread_Count(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  if (text.size() > 4) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = 10 * n + (c - '0');
  }
  if (n < 1 || n > Max_Threads) return std::nullopt;
  return n;
}

int Thread_Count() {
  std::call_once(Count_Read, Read_Thread_Count);
  return Count.load();
}

void Set_Thread_Count(int n) {
  std::call_once(Count_Read, Read_Thread_Count);
  Count.store(std::clamp(n, 1, Max_Threads));
}

namespace {
std::atomic<bool> Parallel_Running{false};
}  // namespace

bool Parallel_Work_Running() { return Parallel_Running.load(); }

void Run_Ordered_Blocks(int blocks, const std::function<void(int block)>& work,
                        const std::function<void(int block)>& finish) {
  if (blocks <= 0) return;
  const int threads = std::min(Thread_Count(), blocks);
  if (threads <= 1 || Inside_Blocks) {
    for (int b = 0; b < blocks; ++b) {
      work(b);
      finish(b);
    }
    return;
  }
  std::lock_guard<std::mutex> call(Call_Mutex);
  struct Running_Mark {
    Running_Mark() { Parallel_Running.store(true); }
    ~Running_Mark() { Parallel_Running.store(false); }
  } running;
  Block_Job j;
  std::fegetenv(&j.environment);
  j.blocks = blocks;
  j.done.assign(std::size_t(blocks), 0);
  j.work = &work;
  j.finish = &finish;
  Pool& p = The_Pool();
  {
    std::lock_guard<std::mutex> lk(p.m);
    p.Start(threads - 1);
    p.job = &j;
    p.wanted = p.remaining = threads - 1;
    ++p.generation;
  }
  p.wake.notify_all();
  Run_Blocks(j);
  {
    std::unique_lock<std::mutex> lk(p.m);
    p.done.wait(lk, [&] { return p.remaining == 0; });
    p.job = nullptr;
  }
  if (j.error) std::rethrow_exception(j.error);
}

void* Unfilled_Room(std::size_t bytes) {
  constexpr std::size_t Large = std::size_t(2) << 20, Line = 64;
  const bool large = bytes >= Large;
  const std::size_t align = large ? Large : Line;
  if (bytes > std::size_t(-1) - align) throw std::bad_alloc();  // rounded up, it would wrap
  const std::size_t size = (std::max<std::size_t>(bytes, 1) + align - 1) / align * align;
  void* p = std::aligned_alloc(align, size);
  if (!p) throw std::bad_alloc();
  if (large) ::madvise(p, size, MADV_HUGEPAGE);  // a hint: nothing is lost where it is refused
  return p;
}

void Release_Unfilled(void* p) { std::free(p); }

void Run_Ranges(int first, int last, int chunk, const std::function<void(int lo, int hi)>& work) {
  if (last < first) return;
  chunk = std::max(chunk, 1);
  const std::int64_t items = std::int64_t(last) - first + 1;
  const int blocks = int((items + chunk - 1) / chunk);
  const auto range = [&](int b) {
    const int lo = first + b * chunk;
    work(lo, int(std::min<std::int64_t>(last, std::int64_t(lo) + chunk - 1)));
  };
  if (blocks == 1) {
    range(0);
    return;
  }
  Run_Ordered_Blocks(blocks, range, [](int) {});
}

namespace {

// A wait on another thread that is expected to be short: spin, then give the core away now and
// then, so that a machine with more threads than cores still moves on.
class Short_Wait {
 public:
  void Once() {
    if (++spins_ < 4096) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    } else {
      std::this_thread::yield();
    }
  }

 private:
  int spins_ = 0;
};

// One call of Run_Lockstep, over `threads` participants: participant 0 drives the steps.  Each
// participant takes its own parts first (t, t + threads, ...), so that with steady work a part
// stays on one thread from step to step, its memory in that core's cache; then any part still
// free, so that a participant late to a step (not yet started, or not given the core) holds
// nobody up.  claim[q] is the last step whose part q was taken: a part is taken for step s by
// moving it from s - 1 to s, which a participant still at an earlier step cannot do.
struct Lockstep_Job {
  int steps = 0, parts = 0, threads = 0;
  const std::function<bool(int)>* prepare = nullptr;
  const std::function<void(int, int)>* work = nullptr;
  // Each on a cache line of its own, as every participant reads them while others write.
  alignas(64) std::atomic<int> current{-1};  // the step whose parts may be taken; steps at the end
  struct alignas(64) Claim {
    std::atomic<int> step{-1};      // the last step the part was taken for
    std::atomic<int> finished{-1};  // the last step the part returned from
  };
  std::unique_ptr<Claim[]> claim;
  alignas(64) std::atomic<bool> failed{false};
  std::mutex m;  // guards what follows
  int failed_part = 0;
  std::exception_ptr error;

  void Run_Part(int s, int q) {
    int expected = s - 1;
    if (!claim[std::size_t(q)].step.compare_exchange_strong(expected, s, std::memory_order_acq_rel)) return;
    try {
      (*work)(s, q);
    } catch (...) {
      std::lock_guard<std::mutex> lk(m);
      if (!error || q < failed_part) {
        error = std::current_exception();
        failed_part = q;
      }
      failed.store(true);
    }
    claim[std::size_t(q)].finished.store(s, std::memory_order_release);
  }

  // Whether every part has returned from step s: each part says so on its own line, which the
  // driver reads all at once, where one shared count would pass from core to core part by part.
  bool Step_Done(int s) const {
    bool all = true;
    for (int q = 0; q < parts; ++q) all &= claim[std::size_t(q)].finished.load(std::memory_order_acquire) == s;
    return all;
  }

  void Take_Own_Parts(int t, int s) {
    for (int q = t; q < parts; q += threads) Run_Part(s, q);
  }
  void Take_Free_Parts(int s) {
    for (int q = 0; q < parts; ++q)
      if (claim[std::size_t(q)].step.load(std::memory_order_relaxed) == s - 1) Run_Part(s, q);
  }

  void Help(int t) {
    int last = -1;
    Short_Wait wait;
    for (;;) {
      const int s = current.load(std::memory_order_acquire);
      if (s >= steps) return;
      if (s > last) {
        Take_Own_Parts(t, s);
        last = s;
        wait = Short_Wait();
      } else {
        wait.Once();
      }
    }
  }

  void Drive() {
    struct End_Mark {
      Lockstep_Job& j;
      ~End_Mark() { j.current.store(j.steps, std::memory_order_release); }
    } end{*this};
    for (int s = 0; s < steps; ++s) {
      if (!(*prepare)(s)) return;
      current.store(s, std::memory_order_release);
      Take_Own_Parts(0, s);
      // The parts of a helper that is slow to come are taken here; looking for them only now
      // and then keeps the driver off the helpers' claims while they take them.
      Short_Wait wait;
      for (int n = 1; !Step_Done(s); ++n) {
        if (n % 64 == 0) Take_Free_Parts(s);
        wait.Once();
      }
      if (failed.load()) std::rethrow_exception(error);
    }
  }
};

}  // namespace

void Run_Lockstep(int steps, int parts, const std::function<bool(int step)>& prepare,
                  const std::function<void(int step, int part)>& work) {
  if (steps <= 0) return;
  parts = std::max(parts, 1);
  const int threads = std::min(Thread_Count(), parts);
  if (threads <= 1 || Inside_Blocks) {
    for (int s = 0; s < steps; ++s) {
      if (!prepare(s)) return;
      for (int k = 0; k < parts; ++k) work(s, k);
    }
    return;
  }
  Lockstep_Job j;
  j.steps = steps;
  j.parts = parts;
  j.threads = threads;
  j.prepare = &prepare;
  j.work = &work;
  j.claim.reset(new Lockstep_Job::Claim[std::size_t(parts)]);
  // Block 0 drives the steps, the others help with them; a helper block ends when the steps do,
  // and the driver does every part no helper takes, so it never waits on a block not started.
  Run_Ordered_Blocks(
      threads, [&j](int b) { b == 0 ? j.Drive() : j.Help(b); }, [](int) {});
}

}  // namespace platform
