/*
 * Reads the file once, under the parser's own size limit, and takes both the verdict and the
 * printed digest from those same bytes, so the digest belongs to exactly the record that was
 * replayed.
 */
#include "verify/VerifyCommand.h"

#include "kit/foundation/FileAccess.h"
#include "verify/RoundVerifier.h"

namespace popsheet::verify {

int verifyRoundFile(const std::string& file, std::FILE* out, std::FILE* err) {
  auto contents = kit::foundation::FileAccess::read(file, kMaxRecordBytes);
  if (!contents.ok()) {
    std::fprintf(err, "popsheet: %s: %s\n", file.c_str(), contents.reason(kMaxRecordBytes).c_str());
    return 2;
  }
  auto result = verifyRoundRecord(contents.bytes);
  if (!result.ok) {
    std::fprintf(err, "popsheet: %s: %s\n", file.c_str(), result.error.c_str());
    return 1;
  }
  std::fprintf(out, "score %d\npops %d\ndigest %s\n", result.score, result.pops, recordDigest(contents.bytes).c_str());
  return 0;
}

}  // namespace popsheet::verify
