#pragma once
// Secrets and rates: device tokens (random, kept only as a hash, compared in constant time) and
// per-key rate limits.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace popsheet::server {

// 32 random bytes from the kernel, base64url without padding (43 characters).
std::string newToken();
// SHA-256 of TEXT, as 32 raw bytes.
std::string sha256(std::string_view text);
// Compares two byte strings in time that depends only on their lengths.
bool constantTimeEqual(std::string_view a, std::string_view b);
// A uniformly random unsigned 64-bit number from the kernel.
std::uint64_t randomU64();

// Token buckets per key (a player, an address): RATE requests a second, bursts of BURST. A rate of
// 0 turns the limit off. Keys idle long enough to have a full bucket are forgotten now and then.
class RateLimiter {
 public:
  RateLimiter(double rate, double burst) : _rate(rate), _burst(burst) {}
  // 0 when the request may go ahead; otherwise the seconds until it may (for Retry-After).
  int admit(const std::string& key, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point last;
  };
  double _rate;
  double _burst;
  std::mutex _mutex;
  std::unordered_map<std::string, Bucket> _buckets;
  std::chrono::steady_clock::time_point _lastSweep{};
};

// The players of recent tokens, by the token's hash, so that a player's requests within a minute
// look their token up once. A player is never deleted and a token never changes its player, so a
// hash found once stays good; the lifetime only bounds what a process holds (at most 65,536 hashes).
class TokenCache {
 public:
  std::optional<std::int64_t> find(const std::string& hash, std::chrono::steady_clock::time_point now);
  void store(const std::string& hash, std::int64_t player, std::chrono::steady_clock::time_point now);

 private:
  struct Known {
    std::int64_t player;
    std::chrono::steady_clock::time_point until;
  };
  std::mutex _mutex;
  std::unordered_map<std::string, Known> _known;
};

}  // namespace popsheet::server
