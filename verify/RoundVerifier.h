#pragma once
// The verifier of round records: replays a record's touches with the play field's rules alone
// (playfield/SheetRules) and tells the score and pops they give. Nothing is drawn or played, and
// nothing of the machine is read or written: no preferences, no bundle, no network, no files.
//
// A record verifies when it is well formed (verify/RoundRecord.h), was played under this build's
// rules version, and its replay gives exactly the score and pops it claims.
//
// Reentrant: verifyRound keeps no state between calls and touches no global state (not the game's
// random streams, clock or run loop), so it may run on many threads at once.

#include <string>
#include <string_view>
#include <vector>

#include "playfield/SheetRules.h"
#include "verify/RoundRecord.h"

namespace popsheet::verify {

struct VerifyResult {
  bool replayed = false;  // the record could be replayed: score and pops are its outcome
  bool ok = false;        // replayed, and the outcome is the one the record claims
  int score = 0;
  int pops = 0;
  std::string error;      // why not ok: one line
  std::vector<rules::Pop> popsInOrder;  // what each pop of the replay was worth, in order
};

VerifyResult verifyRound(const RoundRecord& record);

// Parses BYTES and verifies the record.
VerifyResult verifyRoundRecord(std::string_view bytes);

}  // namespace popsheet::verify
