/*
 * Turns a replay script into a list of commands and plays them in order on a Harness. The whole
 * script is parsed before anything launches, so a bad line stops the replay before the game
 * exists. runReplay then launches the game, carries out the commands, tears the game down and
 * writes the trace. Wait commands advance virtual time, while an await polls the trace in real
 * time. A failure during play is kept in the exit status and the replay goes on. parseStartDate
 * stands apart: it gives a date as seconds since 1970, the unit of Harness::Options::start.
 */
#include "kit/backend/headless/Replay.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <cstdio>
#include <fstream>

#include "kit/foundation/ApplicationIdentity.h"
#include "kit/foundation/RunLoop.h"
#include <sstream>

namespace kit::backend::headless {
namespace {

const char* command() { return foundation::applicationIdentity().commandName.c_str(); }

// The whole word must be one finite number. OUT may have been written even when this returns
// false, so callers must go by the result.
bool parseNumber(const std::string& word, double* out) {
  if (word.empty()) return false;
  std::size_t used = 0;
  // std::stod throws both when no number starts the word and when the number is out of range;
  // either way the word is refused.
  try {
    *out = std::stod(word, &used);
  } catch (...) {
    return false;
  }
  // "12x" is refused because stod used 2 of its 3 characters; "inf" and "nan" parse whole but are
  // not finite.
  return used == word.size() && std::isfinite(*out);
}

// Touch numbers are whole, 0 to 1000. The range is tested before the cast, so the value always
// fits an int: "1e3" gives 1000, "1.5" is refused.
bool parseTouch(const std::string& word, int* out) {
  double v;
  if (!parseNumber(word, &v) || v < 0 || v > 1000 || v != std::floor(v)) return false;
  *out = static_cast<int>(v);
  return true;
}

// The name becomes a file name in the screenshots folder. With no separators allowed, and "." and
// ".." refused, it cannot lead out of that folder.
bool safeName(const std::string& name) {
  if (name.empty() || name.size() > 100 || name == "." || name == "..") return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

// Exactly N digits at TEXT[AT], as a number.
bool digits(const std::string& text, std::size_t at, std::size_t n, int* out) {
  // The length is tested first, so callers may pass any AT without the loop reading past the end.
  // OUT is written only on success.
  if (at + n > text.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *out = v;
  return true;
}

// Days from 1970-01-01 to Y-M-D in the proleptic Gregorian calendar.
long long daysFromCivil(int y, int m, int d) {
  // January and February count as the end of the year before, which puts the leap day last in the
  // year. 1970-01-01 thus becomes year 1969, era 4, year 369 of the era.
  y -= m <= 2;
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  // Day of a year that starts on 1 March. (153 * month + 2) / 5 gives the days before a month
  // counted from March = 0: 31 for April, 61 for May, 306 for January.
  long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, or 146097 days. For 1970-01-01 the sum is 4 * 146097 + 135080 = 719468,
  // so the subtraction makes that day 0.
  return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<double> parseStartDate(const std::string& text) {
  int year, month, day, hour = 0, minute = 0, second = 0;
  // The size test stands before the single characters are read, so text[4] and text[7] exist when
  // they are compared.
  if (!digits(text, 0, 4, &year) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, &month) ||
      text[7] != '-' || !digits(text, 8, 2, &day)) {
    return std::nullopt;
  }
  std::size_t at = 10;
  if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
    if (!digits(text, at + 1, 2, &hour) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !digits(text, at + 4, 2, &minute)) {
      return std::nullopt;
    }
    at += 6;
    if (at < text.size() && text[at] == ':') {
      if (!digits(text, at + 1, 2, &second)) return std::nullopt;
      at += 3;
    }
  }
  int offset = 0;  // minutes east of UTC
  // The zone may follow a bare date as well as a time; without one the text is read as UTC.
  if (at < text.size() && text[at] == 'Z') {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int oh, om;
    if (!digits(text, at + 1, 2, &oh) || at + 3 >= text.size() || text[at + 3] != ':' || !digits(text, at + 4, 2, &om) ||
        oh > 23 || om > 59) {
      return std::nullopt;
    }
    // "+01:00" gives 60 and "-01:30" gives -90. The offset is subtracted below, so 13:05+01:00
    // becomes 12:05 UTC.
    offset = (text[at] == '+' ? 1 : -1) * (oh * 60 + om);
    at += 6;
  }
  if (at != text.size()) return std::nullopt;
  // February has 29 here; the test below takes that day away outside leap years. The month's range
  // is checked before it serves as an index.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
      (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  double seconds = static_cast<double>(daysFromCivil(year, month, day)) * 86400.0 + hour * 3600.0 + minute * 60.0 +
                   second - offset * 60.0;
  // An offset can carry a date of 1970 below zero: 1970-01-01T00:00+01:00 is -3600 and is refused.
  if (seconds < 0) return std::nullopt;
  return seconds;
}

std::optional<std::vector<ReplayCommand>> parseReplayScript(const std::string& script, std::string* error) {
  std::vector<ReplayCommand> commands;
  std::istringstream in(script);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& what) {
    if (error) *error = "line " + std::to_string(number) + ": " + what;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++number;
    // getline leaves the '\r' of a CRLF line end in place, where it would become part of typed or
    // awaited text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string verb;
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::size_t end = line.find_first_of(" \t", start);
    verb = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Just the one blank after the verb is dropped, so further blanks belong to the text: "type"
    // followed by two spaces and "a" types a space and then "a".
    std::string rest = end == std::string::npos ? std::string() : line.substr(end + 1);
    ReplayCommand c;
    c.line = number;
    if (verb == "await") {
      c.kind = ReplayCommand::Kind::Await;
      c.text = rest;
      // An empty text is found in any line, so such an await would wait for nothing in particular.
      if (c.text.empty()) return fail("await takes the TEXT of a trace line");
      commands.push_back(c);
      continue;
    }
    // These take the line as it stands: a '#' or trailing blanks are part of the text, and the
    // text may be empty.
    if (verb == "type" || verb == "clipboard") {
      c.kind = verb == "type" ? ReplayCommand::Kind::Type : ReplayCommand::Kind::Clipboard;
      c.text = rest;
      commands.push_back(c);
      continue;
    }
    // Everything else takes words; a '#' after them starts a comment.
    if (auto hash = rest.find('#'); hash != std::string::npos) rest = rest.substr(0, hash);
    std::istringstream words(rest);
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    auto need = [&](std::size_t n) { return args.size() == n; };
    if (verb == "wait") {
      if (!need(1) || !parseNumber(args[0], &c.seconds) || c.seconds < 0) return fail("wait takes seconds, 0 or more");
      c.kind = ReplayCommand::Kind::Wait;
    } else if (verb == "tap") {
      if (!need(2) || !parseNumber(args[0], &c.point.x) || !parseNumber(args[1], &c.point.y)) {
        return fail("tap takes X Y");
      }
      c.kind = ReplayCommand::Kind::Tap;
    } else if (verb == "down" || verb == "move" || verb == "up") {
      if (!need(3) || !parseTouch(args[0], &c.touch) || !parseNumber(args[1], &c.point.x) ||
          !parseNumber(args[2], &c.point.y)) {
        return fail(verb + " takes N X Y");
      }
      c.kind = verb == "down" ? ReplayCommand::Kind::Down
               : verb == "move" ? ReplayCommand::Kind::Move
                                : ReplayCommand::Kind::Up;
    } else if (verb == "key") {
      auto press = need(1) ? ui::keyPressNamed(args[0]) : std::nullopt;
      if (!press) return fail("key takes a NAME such as left, space, tab, shift+tab, return or ctrl+a");
      c.kind = *press == ui::KeyPress{ui::Key::Return}      ? ReplayCommand::Kind::KeyReturn
               : *press == ui::KeyPress{ui::Key::Backspace} ? ReplayCommand::Kind::KeyBackspace
                                                            : ReplayCommand::Kind::Key;
      c.key = *press;
    } else if (verb == "screenshot") {
      if (!need(1) || !safeName(args[0])) return fail("screenshot takes a NAME of letters, digits, '.', '_' and '-'");
      c.kind = ReplayCommand::Kind::Screenshot;
      c.text = args[0];
    } else if (verb == "quit") {
      if (!need(0)) return fail("quit takes nothing");
      c.kind = ReplayCommand::Kind::Quit;
    } else {
      return fail("unknown command '" + verb + "'");
    }
    commands.push_back(c);
  }
  return commands;
}

int runReplay(const ReplayOptions& options, const std::function<void()>& launch,
              const std::function<void()>& teardown) {
  std::ifstream in(options.script);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read the script %s\n", command(), options.script.c_str());
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto commands = parseReplayScript(text.str(), &error);
  if (!commands) {
    std::fprintf(stderr, "%s: %s: %s\n", command(), options.script.c_str(), error.c_str());
    return 2;
  }
  int status = 0;
  {
    // The harness lives for this block, so teardown and the writing of the trace must happen
    // inside it.
    Harness harness(options.harness);
    launch();
    foundation::RunLoop::main().runDue();
    harness.advance(0);  // idle after launch: the first frame
    // Awaits look at the lines since the end of the awaits before them (or the launch); awaits in a
    // row look at the same lines, so they take answers that come in any order.
    std::size_t awaitFrom = 0;
    bool afterAwait = false;
    auto await = [&](const ReplayCommand& c) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kAwaitLimit);
      // The lines are searched before the deadline is tested, so a line already there is found
      // without sleeping.
      for (;;) {
        foundation::RunLoop::main().runDue();
        const auto& lines = harness.trace();
        for (std::size_t i = awaitFrom; i < lines.size(); ++i) {
          if (lines[i].find(c.text) != std::string::npos) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Answers come from other threads in real time; the virtual clock stands still meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    };
    for (const auto& c : *commands) {
      using K = ReplayCommand::Kind;
      // The mark moves before the command runs, so what that command writes is seen by the next
      // await. With 10 lines in the trace when a tap follows an await, the next await searches
      // from index 10, the tap's own lines included.
      if (afterAwait && c.kind != K::Await) awaitFrom = harness.trace().size();
      afterAwait = c.kind == K::Await;
      // Tested outside the switch, where a break would leave the switch and not the loop.
      if (c.kind == K::Quit) break;
      switch (c.kind) {
        case K::Wait: harness.advance(c.seconds); break;
        case K::Tap: harness.tap(c.point); break;
        case K::Down: harness.down(c.touch, c.point); break;
        case K::Move: harness.move(c.touch, c.point); break;
        case K::Up: harness.up(c.touch, c.point); break;
        case K::Type: harness.type(c.text); break;
        // The parser stores the press for all three kinds, so one call serves them.
        case K::KeyReturn:
        case K::KeyBackspace:
        case K::Key: harness.key(c.key); break;
        case K::Clipboard: harness.setClipboard(c.text); break;
        case K::Screenshot:
          // Without a screenshots folder the command does nothing and is no failure.
          if (options.screenshots) {
            auto path = *options.screenshots / (c.text + ".png");
            if (!harness.screenshot(path)) {
              std::fprintf(stderr, "%s: cannot write %s\n", command(), path.c_str());
              status = 1;
            }
          }
          break;
        case K::Await:
          if (!await(c)) {
            std::fprintf(stderr, "%s: line %d: no trace line with \"%s\" came within %g seconds\n", command(), c.line,
                         c.text.c_str(), kAwaitLimit);
            status = 1;
          }
          break;
        case K::Quit: break;
      }
    }
    // Teardown runs before the trace is written, so lines it adds are in the file.
    if (teardown) teardown();
    if (options.trace) {
      std::ofstream out(*options.trace);
      for (const auto& line : harness.trace()) out << line << '\n';
      // A file that did not open leaves the stream failed, so this test covers that case too.
      if (!out) {
        std::fprintf(stderr, "%s: cannot write the trace %s\n", command(), options.trace->c_str());
        status = 1;
      }
    }
  }
  return status;
}

}  // namespace kit::backend::headless
