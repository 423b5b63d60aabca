#include <cstdio>
#include <cstring>

#include "app/BuildSettings.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("popsheet %s\n", POPSHEET_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("Usage: popsheet [--version] [--help]\n");
      return 0;
    }
  }
  std::printf("popsheet %s\n", POPSHEET_VERSION);
  return 0;
}
