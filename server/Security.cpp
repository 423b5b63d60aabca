/*
 * Supplies random values, hashing and comparison for tokens, plus two in-memory tables keyed by
 * string. Tokens and random numbers both draw on randomBytes, which fills the whole buffer or
 * throws. The rate limiter and the token cache each guard their map with their own mutex and take
 * the current time from the caller, and both drop stale entries during ordinary calls, so no
 * background thread is needed.
 */
#include "server/Security.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <sys/random.h>

#include <cmath>
#include <stdexcept>


namespace popsheet::server {

namespace {

void randomBytes(unsigned char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // getrandom may return fewer bytes than asked or be interrupted by a signal, hence the loop.
    ssize_t n = getrandom(out + done, size - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("getrandom failed");
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string newToken() {
  unsigned char bytes[32];
  randomBytes(bytes, sizeof bytes);
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char b : bytes) {
    // Old bits fall off the top of the unsigned buffer harmlessly, since fewer than six are still
    // waiting when a byte arrives.
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += alphabet[(buffer >> bits) & 63];
    }
  }
  // 256 bits make 42 full characters with 4 bits over; these are shifted left by 2 to form the
  // 43rd.
  if (bits > 0) out += alphabet[(buffer << (6 - bits)) & 63];
  return out;
}

std::string sha256(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::uint64_t randomU64() {
  std::uint64_t value;
  randomBytes(reinterpret_cast<unsigned char*>(&value), sizeof value);
  return value;
}

int RateLimiter::admit(const std::string& key, std::chrono::steady_clock::time_point now) {
  // Leaving early also keeps the division by the rate below away from zero.
  if (_rate <= 0) return 0;
  std::lock_guard lock(_mutex);
  if (now - _lastSweep > std::chrono::seconds(60)) {
    for (auto it = _buckets.begin(); it != _buckets.end();) {
      double refill = std::chrono::duration<double>(now - it->second.last).count() * _rate;
      // A bucket that would be full by now equals the one a new key gets, so erasing it changes no
      // answer.
      if (it->second.tokens + refill >= _burst) it = _buckets.erase(it);
      else ++it;
    }
    _lastSweep = now;
  }
  auto [it, fresh] = _buckets.try_emplace(key, Bucket{_burst, now});
  Bucket& b = it->second;
  if (!fresh) {
    b.tokens = std::min(_burst, b.tokens + std::chrono::duration<double>(now - b.last).count() * _rate);
    b.last = now;
  }
  if (b.tokens >= 1.0) {
    b.tokens -= 1.0;
    return 0;
  }
  // Rounded up so that a client who waits that long finds a whole token: with 0.2 tokens at 0.5 a
  // second, 1.6 becomes 2. A refusal takes no token.
  return std::max(1, static_cast<int>(std::ceil((1.0 - b.tokens) / _rate)));
}

std::optional<std::int64_t> TokenCache::find(const std::string& hash, std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(_mutex);
  auto it = _known.find(hash);
  // An expired entry counts as unknown but stays in the map until a store replaces or removes it.
  if (it == _known.end() || it->second.until <= now) return std::nullopt;
  return it->second.player;
}

void TokenCache::store(const std::string& hash, std::int64_t player, std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(_mutex);
  if (_known.size() >= 65536) std::erase_if(_known, [&](const auto& k) { return k.second.until <= now; });
  // If dropping expired entries freed nothing, the whole cache goes; this keeps the size bounded
  // and costs only fresh lookups.
  if (_known.size() >= 65536) _known.clear();
  _known[hash] = {player, now + std::chrono::minutes(1)};
}

}  // namespace popsheet::server
