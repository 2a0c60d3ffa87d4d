#pragma once

#include <algorithm>
#include <thread>

namespace verifax {

/// Most threads a sweep over a large text shares its work with besides the calling one.
/// Past about this many the sweeps wait on the memory, not on the processors.
inline constexpr int kMostHelperThreads = 7;

/// How many threads a sweep over a large text shares its work with besides the calling
/// one: one for each further processor, at least one (a machine that does not say how
/// many it has) and at most kMostHelperThreads.
inline int HelperThreads() {
  const unsigned processors = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(processors) - 1, 1, kMostHelperThreads);
}

}  // namespace verifax
