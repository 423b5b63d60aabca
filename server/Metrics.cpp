/*
 * Tallies answered requests in memory and prints the tallies on demand. Each observe call updates
 * both maps under one lock, and render holds the same lock while it walks them, so a request never
 * shows in the counter but not in the histogram.
 */
#include "server/Metrics.h"

#include <sstream>

namespace popsheet::server {

void Metrics::observe(const std::string& route, int status, double seconds) {
  std::lock_guard lock(_mutex);
  ++_requests[{route, status}];
  Latency& l = _latency[route];
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    // Buckets are cumulative, as the format's le label demands: 0.003 s raises the 0.005 bucket
    // and each larger one.
    if (seconds <= kBuckets[i]) ++l.buckets[i];
  }
  ++l.count;
  l.sum += seconds;
}

std::string Metrics::render(const std::string& extra) const {
  std::ostringstream out;
  std::lock_guard lock(_mutex);
  out << "# HELP popsheet_http_requests_total HTTP requests answered, by route and status.\n"
         "# TYPE popsheet_http_requests_total counter\n";
  for (const auto& [key, n] : _requests) {
    out << "popsheet_http_requests_total{route=\"" << key.first << "\",status=\"" << key.second << "\"} " << n << "\n";
  }
  out << "# HELP popsheet_http_request_duration_seconds Time to answer a request, by route.\n"
         "# TYPE popsheet_http_request_duration_seconds histogram\n";
  for (const auto& [route, l] : _latency) {
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
      out << "popsheet_http_request_duration_seconds_bucket{route=\"" << route << "\",le=\"" << kBuckets[i] << "\"} "
          << l.buckets[i] << "\n";
    }
    // A 3 s request fits no finite bucket, so only the total count can serve as +Inf.
    out << "popsheet_http_request_duration_seconds_bucket{route=\"" << route << "\",le=\"+Inf\"} " << l.count << "\n"
        << "popsheet_http_request_duration_seconds_sum{route=\"" << route << "\"} " << l.sum << "\n"
        << "popsheet_http_request_duration_seconds_count{route=\"" << route << "\"} " << l.count << "\n";
  }
  // Copied as it stands, so the caller supplies complete lines with their own line ends.
  out << extra;
  return out.str();
}

}  // namespace popsheet::server
