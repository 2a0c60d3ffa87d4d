#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "inspection/text_block.h"

namespace verifax {

/// Makes `count` pieces of a text on up to `workers` threads at once and hands them to
/// `write` in order, on the calling thread: `make(i, w, block)` puts piece i into the empty
/// `block` on worker `w` (0 to workers - 1: what a worker keeps from one piece to the next
/// goes by it) and returns true, or returns false where there is no piece i (nor any after
/// it: the pieces then end there, however many `count` allowed); `write(block)` takes it. Piece i
/// is made by worker i % workers, each worker making its pieces one after the other while the ones
/// before are written, at most two ahead of the writing: a text of any length takes two blocks a
/// worker. What `make` or `write` throws stops the work, and is thrown again here once every worker
/// has stopped; what was written by then is the pieces before the one that failed, or some of them.
/// With one worker, or none to be had, the calling thread makes every piece itself.
template <class Make, class Write>
void MakeInOrder(std::size_t count, int workers, Make&& make, Write&& write) {
  const std::size_t n =
      std::min<std::size_t>(count, static_cast<std::size_t>(std::max(workers, 1)));
  auto alone = [&] {
    TextBlock block;
    for (std::size_t i = 0; i < count; ++i) {
      block.clear();
      if (!make(i, std::size_t(0), block)) return;
      write(block);
    }
  };
  if (n <= 1) return alone();

  // A slot is waited for by one thread at a time: the worker whose piece goes in it, while
  // the writer has not taken the one before, or the writer, while the worker makes it. Each
  // slot has its own signal, given only where that thread sleeps: a wake-up for every
  // thread at every piece cost the writer a fifth of its time where waking a thread is
  // dear (the processor asks the host).
  struct Slot {
    TextBlock block;
    bool full = false;
    bool last = false;     // there was no piece to put in it: the pieces end here
    bool waiting = false;  // a thread sleeps until it changes
    std::condition_variable changed;
  };
  std::vector<Slot> slots(2 * n);  // worker w's pieces go to slots 2w and 2w + 1 in turn
  auto slot_of = [&slots, n](std::size_t i) -> Slot& { return slots[2 * (i % n) + (i / n) % 2]; };
  std::mutex mutex;
  bool stop = false;
  std::exception_ptr failure;
  // Waits, the lock held, until `ready` or a stop.
  auto wait = [&](std::unique_lock<std::mutex>& lock, Slot& slot, auto ready) {
    while (!stop && !ready()) {
      slot.waiting = true;
      slot.changed.wait(lock);
    }
  };
  // Changes the slot as `change` does and wakes the thread that waits for it, if any.
  auto update = [&](Slot& slot, auto change) {
    bool wake;
    {
      std::lock_guard<std::mutex> lock(mutex);
      change();
      wake = slot.waiting;
      slot.waiting = false;
    }
    if (wake) slot.changed.notify_one();
  };
  auto stop_everyone = [&] {
    for (Slot& slot : slots) slot.changed.notify_all();
  };
  auto fail = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
    stop_everyone();
  };
  auto work = [&](std::size_t w) {
    for (std::size_t i = w; i < count; i += n) {
      Slot& slot = slot_of(i);
      {
        std::unique_lock<std::mutex> lock(mutex);
        wait(lock, slot, [&] { return !slot.full; });
        if (stop) return;
      }
      bool made = false;
      try {
        slot.block.clear();
        made = make(i, w, slot.block);
      } catch (...) {
        return fail();
      }
      update(slot, [&] {
        slot.full = true;
        slot.last = !made;
      });
      if (!made) return;
    }
  };
  std::vector<std::thread> threads;
  auto stop_all = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    stop_everyone();
    for (std::thread& thread : threads) thread.join();
  };
  try {
    threads.reserve(n);
    for (std::size_t w = 0; w < n; ++w) threads.emplace_back(work, w);
  } catch (const std::system_error&) {
    // Fewer threads than workers: nothing is written yet, so the calling thread does it all.
    stop_all();
    return alone();
  }
  for (std::size_t i = 0; i < count; ++i) {
    Slot& slot = slot_of(i);
    {
      std::unique_lock<std::mutex> lock(mutex);
      wait(lock, slot, [&] { return slot.full; });
      if (stop || slot.last) break;
    }
    try {
      write(slot.block);
    } catch (...) {
      fail();
      break;
    }
    update(slot, [&] { slot.full = false; });
  }
  stop_all();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace verifax
