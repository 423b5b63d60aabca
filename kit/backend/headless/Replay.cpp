#include "kit/backend/headless/Replay.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "kit/foundation/RunLoop.h"
#include <sstream>

namespace kit::backend::headless {
namespace {

bool parseNumber(const std::string& word, double* out) {
  if (word.empty()) return false;
  std::size_t used = 0;
  try {
    *out = std::stod(word, &used);
  } catch (...) {
    return false;
  }
  return used == word.size() && std::isfinite(*out);
}

bool parseTouch(const std::string& word, int* out) {
  double v;
  if (!parseNumber(word, &v) || v < 0 || v > 1000 || v != std::floor(v)) return false;
  *out = static_cast<int>(v);
  return true;
}

bool safeName(const std::string& name) {
  if (name.empty() || name.size() > 100 || name == "." || name == "..") return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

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
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string verb;
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::size_t end = line.find_first_of(" \t", start);
    verb = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string rest = end == std::string::npos ? std::string() : line.substr(end + 1);
    ReplayCommand c;
    c.line = number;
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
    std::fprintf(stderr, "popsheet: cannot read the script %s\n", options.script.c_str());
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto commands = parseReplayScript(text.str(), &error);
  if (!commands) {
    std::fprintf(stderr, "popsheet: %s: %s\n", options.script.c_str(), error.c_str());
    return 2;
  }
  int status = 0;
  {
    Harness harness(options.harness);
    launch();
    foundation::RunLoop::main().runDue();
    for (const auto& c : *commands) {
      using K = ReplayCommand::Kind;
      if (c.kind == K::Quit) break;
      switch (c.kind) {
        case K::Wait: harness.advance(c.seconds); break;
        case K::Tap: harness.tap(c.point); break;
        case K::Down: harness.down(c.touch, c.point); break;
        case K::Move: harness.move(c.touch, c.point); break;
        case K::Up: harness.up(c.touch, c.point); break;
        case K::Type: harness.type(c.text); break;
        case K::KeyReturn:
        case K::KeyBackspace:
        case K::Key: harness.key(c.key); break;
        case K::Clipboard: harness.setClipboard(c.text); break;
        case K::Screenshot:
          if (options.screenshots) {
            auto path = *options.screenshots / (c.text + ".png");
            if (!harness.screenshot(path)) {
              std::fprintf(stderr, "popsheet: cannot write %s\n", path.c_str());
              status = 1;
            }
          }
          break;
        case K::Quit: break;
      }
    }
    if (teardown) teardown();
    if (options.trace) {
      std::ofstream out(*options.trace);
      for (const auto& line : harness.trace()) out << line << '\n';
      if (!out) {
        std::fprintf(stderr, "popsheet: cannot write the trace %s\n", options.trace->c_str());
        status = 1;
      }
    }
  }
  return status;
}

}  // namespace kit::backend::headless
