// What confirming a round costs a server: one 45-second round of 450 touches (a tap every 0.1 s,
// sweeping the sheet), its record parsed and replayed by the verifier, against the same round played
// in full by the headless game (drawing its frames, as a replay with the views does).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/Identity.h"
#include "bench/BenchFolders.h"
#include "app/PopsheetAppDelegate.h"
#include "app/Settings.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/ApplicationIdentity.h"
#include "kit/foundation/Bundle.h"
#include "kit/net/OfflineTransfer.h"
#include "kit/services/games/SqliteStore.h"
#include "verify/RoundVerifier.h"

namespace {


// The game as the program installs it, offline, once.
void installGame() {
  static const bool installed = [] {
    static popsheet::bench::Folders folders;
    kit::foundation::setApplicationIdentity(popsheet::applicationIdentity());
    kit::foundation::Bundle::mainBundle().setResourcePath(POPSHEET_BENCH_BUNDLE_DIR);
    kit::net::OfflineTransfer::install();
    kit::services::games::Store::install(&kit::services::games::SqliteStore::shared());
    popsheet::installBuildSettings();
    return true;
  }();
  (void)installed;
}

// The round, played headless from launch to its end; returns its record.
std::string playRound() {
  installGame();
  kit::backend::headless::Harness harness;
  auto app = std::make_unique<popsheet::PopsheetAppDelegate>();
  app->applicationDidFinishLaunching();
  for (int touch = 0; touch < 450; ++touch) {
    harness.advance(0.1);
    int column = touch % 6, row = touch / 6 % 7;
    harness.tap(3 + 51 * column + 29, (column % 2 ? 73 : 44) + 20 + 29 + 59 * row);
  }
  harness.advance(1.0);
  std::string record = harness.rounds().empty() ? std::string() : harness.rounds().front().record;
  app.reset();
  return record;
}

void BM_VerifyRound(benchmark::State& state) {
  static const std::string record = playRound();
  auto touches = popsheet::verify::parseRoundRecord(record).record->touches.size();
  for (auto _ : state) {
    auto result = popsheet::verify::verifyRoundRecord(record);
    if (!result.ok) state.SkipWithError(result.error.c_str());
    benchmark::DoNotOptimize(result.score);
  }
  state.counters["touches"] = static_cast<double>(touches);
}
BENCHMARK(BM_VerifyRound)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_HeadlessRound(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(playRound());
}
BENCHMARK(BM_HeadlessRound)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
