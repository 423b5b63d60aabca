#pragma once
// Headless replay: the real game on the headless backend, driven by a script, in virtual time. The
// clock's date starts at the whole second of launch (or at a date given), so file ages and "today"
// read as they would in the window; the trace counts seconds from 0 at launch. The script has one
// command a line; '#' starts a comment:
//   wait S            advance time by S seconds (decimals allowed), running all that falls due
//   tap X Y           a touch that begins and ends at screen point (X, Y) (status bar included)
//   down N X Y        touch number N begins; move N X Y and up N X Y follow it
//   type TEXT         the rest of the line typed into the first responder, one character an edit
//   key NAME          a key press: left right up down home end space tab escape return backspace
//                     delete, after "shift+" or "ctrl+" as wanted ("shift+tab", "ctrl+a", "ctrl+v",
//                     "ctrl+backspace")
//   clipboard TEXT    the rest of the line becomes the clipboard's text (what ctrl+v pastes)
//   screenshot NAME   writes DIR/NAME.png (NAME: letters, digits, '.', '_' and '-'): the screen as
//                     last drawn, drawing nothing (a change shows once its frame has come)
//   await TEXT        runs what other threads deliver (network answers), with time standing still,
//                     until a trace line holding the rest of the line has been written since the
//                     awaits before (or the launch); awaits in a row look at the same lines, so
//                     they take answers in any order; at most kAwaitLimit seconds of real time,
//                     after which the replay goes on and exits 1
//   quit              stops (so does the end of the file)
// The trace has one line per event, "T KIND DETAILS", T the virtual time with three decimals.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"

namespace kit::backend::headless {

struct ReplayCommand {
  // "key return" and "key backspace" keep kinds of their own; every key press is in `key`.
  enum class Kind { Wait, Tap, Down, Move, Up, Type, KeyReturn, KeyBackspace, Key, Clipboard, Screenshot, Await, Quit };
  Kind kind = Kind::Quit;
  double seconds = 0;
  int touch = 0;
  graphics::Point point;
  std::string text;  // typed text, clipboard text, screenshot name or awaited trace text
  ui::KeyPress key;
  int line = 0;
};

// An ISO 8601 date in UTC, "2026-12-18", "2026-12-18T13:05", "2026-12-18T13:05:30" with an optional
// "Z" or an offset "+01:00", as whole seconds since 1970-01-01 00:00 UTC; nothing when TEXT is not one.
std::optional<double> parseStartDate(const std::string& text);

// Parses SCRIPT; on a bad line returns nothing and sets ERROR to "line N: what is wrong".
std::optional<std::vector<ReplayCommand>> parseReplayScript(const std::string& script, std::string* error);

// How long an await waits for its trace line, in real seconds.
inline constexpr double kAwaitLimit = 30;

struct ReplayOptions {
  std::filesystem::path script;
  std::optional<std::filesystem::path> screenshots;
  std::optional<std::filesystem::path> trace;
  Harness::Options harness;
};

// Runs LAUNCH at time 0 (it builds the game), then the script. Returns the process exit status:
// 0, or 2 for a script that cannot be read or parsed, or 1 when a screenshot or the trace cannot be
// written or an await saw nothing.
int runReplay(const ReplayOptions& options, const std::function<void()>& launch,
              const std::function<void()>& teardown = {});

}  // namespace kit::backend::headless
