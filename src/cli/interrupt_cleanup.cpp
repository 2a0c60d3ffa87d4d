/*
 * Keeps a fixed table of paths that a signal handler removes before the signal ends the program.
 * RemoveOnInterrupt fills a slot and KeepOnInterrupt frees it, both under g_mutex. The handler
 * takes no lock, as the thread it interrupts might hold it, and relies on `ready` alone.
 */
#include "cli/interrupt_cleanup.h"

#include <atomic>
#include <csignal>
#include <mutex>

namespace verifax {

namespace {

constexpr int kSlots = 8;
constexpr std::size_t kPathSize = 4096;

struct Slot {
  std::atomic<bool> ready{false};  // path holds a file to remove
  bool taken = false;              // under g_mutex
  std::filesystem::path::value_type path[kPathSize];
};

Slot g_slots[kSlots];
std::mutex g_mutex;
std::once_flag g_installed;

extern "C" void OnInterrupt(int signal) {
  for (Slot& slot : g_slots) {
    if (slot.ready.load()) RemoveFileInHandler(slot.path);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

int RemoveOnInterrupt(const std::filesystem::path& path) {
  const auto& text = path.native();
  // One place is kept for the terminating zero: at most 4095 characters fit.
  if (text.size() >= kPathSize) return -1;
  std::call_once(g_installed, [] {
    // A signal ignored from the start (a background job's SIGINT) stays ignored.
    for (int signal : {SIGINT, SIGTERM}) {
      if (std::signal(signal, OnInterrupt) == SIG_IGN) std::signal(signal, SIG_IGN);
    }
  });
  std::lock_guard<std::mutex> lock(g_mutex);
  for (int k = 0; k < kSlots; ++k) {
    Slot& slot = g_slots[k];
    if (slot.taken) continue;
    slot.taken = true;
    text.copy(slot.path, text.size());
    slot.path[text.size()] = 0;
    // Set last, so that the handler never sees a path half copied.
    slot.ready.store(true);
    return k;
  }
  return -1;
}

void KeepOnInterrupt(int& slot) {
  if (slot < 0 || slot >= kSlots) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  // Cleared before the slot can be taken again and its path overwritten.
  g_slots[slot].ready.store(false);
  g_slots[slot].taken = false;
  slot = -1;
}

}  // namespace verifax
