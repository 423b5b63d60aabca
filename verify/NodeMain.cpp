// The verifier of round records as a WebAssembly program for node: `node popsheet-verify.js FILE`
// does what `popsheet --verify-round FILE` does, with the web build's code.

#include <cstdio>

#include "verify/VerifyCommand.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: popsheet-verify FILE\n");
    return 2;
  }
  return popsheet::verify::verifyRoundFile(argv[1], stdout, stderr);
}
