// The process entry: the desktop game in a window, or a headless replay of a script.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/BuildSettings.h"
#include "app/Identity.h"
#include "app/PopsheetAppDelegate.h"
#include "app/Settings.h"
#include "kit/backend/TraceRecorder.h"
#include "kit/backend/headless/Replay.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/FileAccess.h"
#include "kit/graphics/CairoEngine.h"
#include "kit/net/CurlTransfer.h"
#include "kit/net/OfflineTransfer.h"
#include "kit/services/games/SqliteStore.h"
#include "verify/RoundVerifier.h"
#include "verify/VerifyCommand.h"

#ifdef POPSHEET_HAVE_SDL
#include "kit/backend/sdl/SdlBackend.h"
#endif

namespace {

// Nothing ties this text to the parsing in main, so a change to an option has to be made in both.
const char* kUsage =
    "Usage: popsheet [OPTIONS]\n"
    "Pop as many bubbles as you can in 45 seconds.\n"
    "\n"
    "  --scale N            pixels per point of the window, 1 to 3 (default: from the display)\n"
    "  --tall               a 320 x 568 screen instead of 320 x 480\n"
    "  --fullscreen         start in full screen (F11 or Alt+Enter toggles)\n"
    "  --window             start in a window\n"
    "  --mute               no sound for this run (M toggles and is remembered)\n"
    "  --offline            no network use: no competition file, no ads from a server\n"
    "  --datadir DIR        the game's resources (default: beside the program, or the installed ones)\n"
    "  --trace FILE         write what the game does to FILE, one event a line\n"
    "  --headless --script FILE [--screenshots DIR] [--trace FILE]\n"
    "                       replay FILE without a window, in virtual time (see the manual page)\n"
    "  --start-date DATE    with --headless: the replay's clock starts at DATE, in ISO 8601\n"
    "                       (2026-12-18T13:05:00Z; UTC unless it says +HH:MM), not at the time of launch\n"
    "  --verify-round FILE  replay the round record FILE with the play field's rules alone and print\n"
    "                       its score, pops and digest (exit 1 when it does not verify)\n"
    "  --help               this text\n"
    "  --version            the version, and the rules version its rounds are verified under\n";

// The command line's choices, with "not given" kept apart from a given value. A scale of 0 means
// none was given, as accepted ones start at 1. An empty fullscreen differs from the false that
// --window stores, and the desktop backend receives it as it is.
struct Arguments {
  bool headless = false;
  std::optional<std::string> script, screenshots, trace, datadir, verifyRound;
  std::optional<double> startDate;
  double scale = 0;
  bool tall = false;
  std::optional<bool> fullscreen;
  bool mute = false;
  bool offline = false;
};

// Returns the exit status for main to pass on: 2 for a bad command line, while a trace that cannot
// be opened ends with 1.
int usageError(const std::string& what) {
  std::fprintf(stderr, "popsheet: %s\n%s", what.c_str(), kUsage);
  return 2;
}

// The implementations behind kit's interfaces that this program is built with, and the game's settings.
void installPlatform() {
  kit::graphics::Engine::install(&kit::graphics::CairoEngine::shared());
  kit::net::CurlTransfer::install();
  kit::services::games::Store::install(&kit::services::games::SqliteStore::shared());
  popsheet::installBuildSettings();
}

}  // namespace

int main(int argc, char** argv) {
  kit::foundation::setApplicationIdentity(popsheet::applicationIdentity());
  kit::foundation::FileAccess::ignoreFileSizeSignal();
  Arguments args;
  // Options are read left to right and a later one overrides an earlier, so --fullscreen --window
  // starts in a window. --help and --version return from inside the loop, before later arguments
  // are checked.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after the option as its value, whatever it looks like, and moves i past
    // it so that the loop does not read it as an option. With no argument left it returns false
    // and leaves INTO untouched.
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("popsheet %s\nrules %s\n", POPSHEET_VERSION, std::string(popsheet::verify::rulesVersion()).c_str());
      return 0;
    } else if (a == "--headless") {
      args.headless = true;
    } else if (a == "--script") {
      if (!value(args.script)) return usageError("--script needs a FILE");
    } else if (a == "--screenshots") {
      if (!value(args.screenshots)) return usageError("--screenshots needs a DIR");
    } else if (a == "--trace") {
      if (!value(args.trace)) return usageError("--trace needs a FILE");
    } else if (a == "--start-date") {
      std::optional<std::string> d;
      // The stored result is tested for presence, not for its number, so a start at 0 seconds
      // would be accepted.
      if (!value(d) || !(args.startDate = kit::backend::headless::parseStartDate(*d))) {
        return usageError("--start-date takes an ISO 8601 date such as 2026-12-18T13:05:00Z");
      }
    } else if (a == "--verify-round") {
      if (!value(args.verifyRound)) return usageError("--verify-round needs a FILE");
    } else if (a == "--datadir") {
      if (!value(args.datadir)) return usageError("--datadir needs a DIR");
    } else if (a == "--scale") {
      std::optional<std::string> s;
      char* end = nullptr;
      double scale = value(s) ? std::strtod(s->c_str(), &end) : 0;
      // The order matters: without a value end is still null, and !s stops the test before *end is
      // read. Leftover text fails, so 2x is refused while 1.5 passes. The negated range also
      // refuses nan, which strtod accepts and which fails both comparisons.
      if (!s || s->empty() || *end != '\0' || !(scale >= 1 && scale <= 3)) {
        return usageError("--scale takes a number from 1 to 3");
      }
      args.scale = scale;
    } else if (a == "--tall") {
      args.tall = true;
    } else if (a == "--fullscreen") {
      args.fullscreen = true;
    } else if (a == "--window") {
      args.fullscreen = false;
    } else if (a == "--mute") {
      args.mute = true;
    } else if (a == "--offline") {
      args.offline = true;
    } else {
      return usageError("unknown option " + a);
    }
  }
  // The record's replay and nothing else: no bundle, preferences, window or network.
  if (args.verifyRound) return popsheet::verify::verifyRoundFile(*args.verifyRound, stdout, stderr);
  if (args.datadir) kit::foundation::Bundle::mainBundle().setResourcePath(*args.datadir);

  installPlatform();
  // Has to come after installPlatform, which puts the curl transfer in place; in the other order
  // curl would be the last one installed.
  if (args.offline) kit::net::OfflineTransfer::install();
  // Construction only stores the flag. The game starts when the replay or the desktop backend
  // calls the launch callback given to it below.
  auto delegate = std::make_unique<popsheet::PopsheetAppDelegate>(true);
  if (args.headless) {
    if (!args.script) return usageError("--headless needs --script FILE");
    // --mute, --fullscreen and --window have no effect on a replay, as they are not copied into
    // these options.
    kit::backend::headless::ReplayOptions options;
    options.script = *args.script;
    if (args.screenshots) options.screenshots = *args.screenshots;
    if (args.trace) options.trace = *args.trace;
    options.harness.screenHeight = args.tall ? 568 : 480;
    // Without --scale the stored 0 becomes 2, so a plain replay has a 320 x 480 point screen at
    // 640 x 960 pixels.
    options.harness.scale = args.scale ? args.scale : 2;
    options.harness.captureLog = false;
    options.harness.freshPreferences = false;
    // Dates read as real ones (file ages, today, this week), from the whole second of launch: whole
    // seconds keep the virtual clock's sums rounding alike from one run to the next.
    options.harness.start = args.startDate ? *args.startDate : std::floor(kit::foundation::Clock::current().now());
    return kit::backend::headless::runReplay(
        options, [&] { delegate->applicationDidFinishLaunching(); }, [&] { delegate.reset(); });
  }
  // Reached only without --headless. --trace is not in the test, since a desktop run takes it too.
  if (args.script || args.screenshots || args.startDate) {
    return usageError("--script, --screenshots and --start-date go with --headless");
  }
#ifdef POPSHEET_HAVE_SDL
  // The trace of a desktop run counts seconds from launch on the real clock.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> traceFile(nullptr, std::fclose);
  // Declared after traceFile so that it is destroyed first: its writer holds the bare FILE
  // pointer, which is closed when traceFile goes.
  std::unique_ptr<kit::backend::TraceRecorder> recorder;
  if (args.trace) {
    traceFile.reset(std::fopen(args.trace->c_str(), "w"));
    if (!traceFile) {
      std::fprintf(stderr, "popsheet: cannot write the trace %s\n", args.trace->c_str());
      return 1;
    }
    double start = kit::foundation::Clock::current().now();
    std::FILE* out = traceFile.get();
    recorder = std::make_unique<kit::backend::TraceRecorder>(
        [start] { return kit::foundation::Clock::current().now() - start; },
        [out](const std::string& line) {
          std::fputs(line.c_str(), out);
          std::fputc('\n', out);
          // Flushed line by line, so a crash does not lose events still in stdio's buffer.
          std::fflush(out);
        });
  }
  kit::backend::sdl::Options options;
  options.scale = args.scale;
  options.tall = args.tall;
  options.fullscreen = args.fullscreen;
  options.mute = args.mute;
  // The second callback lets the backend destroy the delegate. Left to the end of main, it would
  // outlive the recorder and the trace file, which are declared later and so go first.
  return kit::backend::sdl::run(
      options, [&] { delegate->applicationDidFinishLaunching(); }, [&] { delegate.reset(); });
#else
  // Replays and --verify-round have returned by now, so a build without SDL still offers both.
  std::fprintf(stderr, "popsheet: this build has no desktop window; try --headless\n");
  return 1;
#endif
}
