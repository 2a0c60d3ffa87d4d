#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace verifax {

/// Lets threads wait for atomic values to change, as std::atomic::wait and notify_all do.
/// Those lose wake-ups in the standard library of MinGW-w64's GCC 12, where no futex
/// backs them: a thread waiting for a chunk or a batch that another thread had finished
/// slept for good. This waits on a condition variable instead, which works everywhere.
/// One signal may serve many values: a wake-up only makes the waiters look again.
class ChangeSignal {
 public:
  /// Returns once `value` no longer holds `old`.
  template <class T>
  void Wait(const std::atomic<T>& value, T old) {
    if (value.load(std::memory_order_acquire) != old) return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return value.load(std::memory_order_acquire) != old; });
  }

  /// Wakes the waiters; call after storing the new value.
  void NotifyAll() {
    // Taken and let go, so that a waiter that has just found the old value is either
    // asleep already or will find the new one.
    { std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace verifax
