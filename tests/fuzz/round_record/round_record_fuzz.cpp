// Fuzz target for round records: a text the parser takes is within the caps and is the record's one
// spelling (written again, it gives the same bytes); a refusal says why; the verifier replays
// whatever parses without failing, and a replay's score lies between its pops and five times them.

#include <cstdlib>
#include <string>

#include "tests/fuzz/round_record/RoundRecordFuzz.h"
#include "verify/RoundVerifier.h"

namespace popsheet::fuzz {

std::string roundRecordViolation(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = verify::parseRoundRecord(text);
  auto again = verify::parseRoundRecord(text);
  if (parsed.ok() != again.ok() || parsed.error != again.error) return "two readings differ";
  if (!parsed.ok()) return parsed.error.empty() ? "a refusal without a reason" : "";

  const auto& record = *parsed.record;
  if (size > verify::kMaxRecordBytes) return "a record over the size cap";
  if (record.touches.size() > verify::kMaxTouches) return "more touches than the cap";
  if (verify::writeRoundRecord(record) != text) return "written again, the record reads otherwise";
  for (std::size_t i = 1; i < record.touches.size(); ++i) {
    if (record.touches[i].micros < record.touches[i - 1].micros) return "touches out of time order";
  }

  // Under this build's rules, as a server would take it.
  auto ours = record;
  ours.rulesVersion = std::string(verify::rulesVersion());
  auto result = verify::verifyRound(ours);
  if (result.ok && !result.replayed) return "confirmed without a replay";
  if (!result.ok && result.error.empty()) return "not confirmed, without a reason";
  if (result.replayed) {
    if (result.pops < 0 || result.score < result.pops || result.score > 5 * result.pops) return "a score its pops cannot give";
    if (result.ok != (result.score == record.score && result.pops == record.pops)) return "confirmed against the claim";
  }
  return "";
}

}  // namespace popsheet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!popsheet::fuzz::roundRecordViolation(data, size).empty()) std::abort();
  return 0;
}
