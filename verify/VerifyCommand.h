#pragma once
// `--verify-round FILE`, shared by the desktop program and the verifier built for node: reads the
// record (a regular file of at most kMaxRecordBytes), verifies it and prints "score N", "pops N" and
// "digest HEX" to OUT; or one line "popsheet: FILE: why" to ERR. Returns the exit status: 0, 1 when
// the record does not verify, 2 when the file cannot be read.

#include <cstdio>
#include <string>

namespace popsheet::verify {

int verifyRoundFile(const std::string& file, std::FILE* out, std::FILE* err);

}  // namespace popsheet::verify
