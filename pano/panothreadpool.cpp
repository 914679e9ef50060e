#include "panothreadpool.h"

#include <immintrin.h>

#include <chrono>

PanoThreadPool::PanoThreadPool(int threads) {
  if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { Work(i); });
}

PanoThreadPool::~PanoThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void PanoThreadPool::Drain(int thread) {
  for (int i = next_.fetch_add(1); i < count_; i = next_.fetch_add(1)) {
    (*task_)(i, thread);
    done_.fetch_add(1);
  }
}

// The caller waits for the tasks, not for the workers: a worker that wakes late finds the
// tasks taken and has nothing to do, so the caller need not wait for it (waking a sleeping
// thread takes longer than a whole tick's share here). A worker counts as active from the
// moment it takes part in a run until it is out of it, and a run is set up only while none is.
void PanoThreadPool::Run(int count, const std::function<void(int, int)>& task) {
  if (workers_.empty() || count <= 1) {
    for (int i = 0; i < count; ++i) task(i, 0);
    return;
  }
  bool anySleeping;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return active_ == 0; });
    task_ = &task;
    count_ = count;
    next_.store(0);
    done_.store(0);
    ++generation_;
    published_.store(generation_, std::memory_order_release);
    anySleeping = sleeping_ > 0;
  }
  if (anySleeping) wake_.notify_all();
  Drain(0);
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return active_ == 0 && done_.load() == count_; });
}

void PanoThreadPool::Work(int thread) {
  std::uint64_t seen = 0;
  for (;;) {
    // A run that follows within a fraction of a millisecond is taken without sleeping: waking
    // a sleeping thread costs more than that.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinMicroseconds);
    for (int i = 1; published_.load(std::memory_order_acquire) == seen; ++i) {
      _mm_pause();
      if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
    }
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++sleeping_;
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      --sleeping_;
      if (stopping_) return;
      seen = generation_;
      ++active_;
    }
    Drain(thread);
    std::lock_guard<std::mutex> lock(mutex_);
    if (--active_ == 0) idle_.notify_all();
  }
}
