#pragma once
/// Spreading independent calls over the machine's cores.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace zindlebot::issuework {

/// Calls `work(i)` once for every i in [0, count), on at most as many threads as the
/// machine has cores (the calling thread being one of them), and returns when all calls
/// have returned. Calls for different i must not touch the same data; `work` must not throw.
template <class Work>
void forEachInParallel(size_t count, const Work& work) {
  std::atomic<size_t> next{0};
  auto drain = [&] {
    for (size_t i = next++; i < count; i = next++) work(i);
  };
  const size_t threads = std::min<size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::jthread> helpers;
  for (size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(drain);
    } catch (const std::system_error&) {
      break;  // fewer threads only make it slower; the calling thread still does all the rest
    }
  }
  drain();
}

}  // namespace zindlebot::issuework
