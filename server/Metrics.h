#pragma once
// The API's counters in the Prometheus text format: requests by route and status, and their
// latencies as a histogram per route. Safe to use from every thread.

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace popsheet::server {

class Metrics {
 public:
  void observe(const std::string& route, int status, double seconds);
  // The counters, then EXTRA (lines the caller adds: queue depth, verification outcomes).
  std::string render(const std::string& extra) const;

  static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                      0.05,   0.1,   0.25,   0.5,   1.0,  2.5};

 private:
  struct Latency {
    std::array<std::uint64_t, kBuckets.size()> buckets{};
    std::uint64_t count = 0;
    double sum = 0;
  };
  mutable std::mutex _mutex;
  std::map<std::pair<std::string, int>, std::uint64_t> _requests;
  std::map<std::string, Latency> _latency;
};

}  // namespace popsheet::server
