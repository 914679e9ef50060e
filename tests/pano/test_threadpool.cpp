// The pool the production renderer shares its rows out to: every task of a run exactly once,
// none after the run, whether the workers are awake, asleep or just waking.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "panothreadpool.h"

namespace {

TEST(PanoThreadPool, EachRunCallsEveryTaskOnceAndNoneAfterItReturns) {
  PanoThreadPool pool(6);
  std::vector<std::atomic<int>> calls(64);
  std::atomic<bool> running{false};
  std::atomic<int> outside{0};
  for (int run = 0; run < 300; ++run) {
    // Runs back to back, with workers still spinning, and after pauses long enough for them
    // to sleep; counts from 0 tasks to more than the threads.
    if (run % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int count = run % 40;
    for (std::atomic<int>& c : calls) c = 0;
    running = true;
    pool.Run(count, [&](int i, int thread) {
      if (!running) ++outside;
      if (thread < 0 || thread >= pool.Threads()) ++outside;
      ++calls[i];
    });
    running = false;
    for (int i = 0; i < static_cast<int>(calls.size()); ++i)
      ASSERT_EQ(calls[i], i < count ? 1 : 0) << "run " << run << ", task " << i;
  }
  EXPECT_EQ(outside, 0);
}

}  // namespace
