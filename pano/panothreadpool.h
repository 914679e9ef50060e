#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads that the production renderer shares its rows out to. The caller of Run works as
// one of them, so a pool of 1 thread starts none. Made once and kept: starting threads on
// every tick would cost more than the tick.
class PanoThreadPool {
 public:
  // 0: as many threads as the processor runs at once.
  explicit PanoThreadPool(int threads = 0);
  ~PanoThreadPool();
  PanoThreadPool(const PanoThreadPool&) = delete;
  PanoThreadPool& operator=(const PanoThreadPool&) = delete;

  int Threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls task(i, thread) once for every i from 0 to count - 1, spread over the threads, and
  // returns when all calls have returned; `thread`, from 0 to Threads() - 1, tells which
  // thread makes the call (0 the caller). `task` must not throw. Not to be called from a task.
  void Run(int count, const std::function<void(int i, int thread)>& task);

 private:
  void Work(int thread);
  void Drain(int thread);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  static constexpr int kSpinMicroseconds = 100;
  std::uint64_t generation_ = 0;
  std::atomic<std::uint64_t> published_{0};  // generation_, read without the lock
  int sleeping_ = 0;                         // workers waiting for a run
  bool stopping_ = false;
  int active_ = 0;  // workers taking part in a run, or finding it taken
  const std::function<void(int, int)>* task_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};  // the next task to take
  std::atomic<int> done_{0};  // tasks finished
};
