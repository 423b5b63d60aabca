// Fuzz target for the replay script parser: no script may crash it, and whatever it accepts must be
// something the runner can carry out safely: finite times and points, screenshot names that stay in
// their folder, typed text of one line, line numbers that exist. A refusal names its line.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/backend/headless/Replay.h"
#include "tests/fuzz/replay_script/ReplayScriptFuzz.h"

namespace popsheet::fuzz {
namespace {

using kit::backend::headless::ReplayCommand;
using kit::backend::headless::parseReplayScript;

bool sameCommands(const std::vector<ReplayCommand>& a, const std::vector<ReplayCommand>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto& x = a[i];
    const auto& y = b[i];
    if (x.kind != y.kind || x.touch != y.touch || x.text != y.text || x.line != y.line) return false;
    // Bit for bit: the same words give the same numbers.
    if (std::memcmp(&x.seconds, &y.seconds, sizeof x.seconds) != 0 ||
        std::memcmp(&x.point.x, &y.point.x, sizeof x.point.x) != 0 ||
        std::memcmp(&x.point.y, &y.point.y, sizeof x.point.y) != 0)
      return false;
  }
  return true;
}

std::size_t lineCount(const std::string& script) {
  std::size_t lines = 0;
  for (char c : script) lines += c == '\n';
  return lines + (script.empty() || script.back() == '\n' ? 0 : 1);
}

}  // namespace

std::string replayScriptViolation(const std::uint8_t* data, std::size_t size) {
  const std::string script(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto commands = parseReplayScript(script, &error);
  const std::size_t lines = lineCount(script);

  if (!commands) {
    // "line N: what", N a line of the script.
    if (!error.starts_with("line ")) return "a refusal without its line: " + error;
    std::size_t colon = error.find(": ");
    if (colon == std::string::npos || colon == 5) return "a refusal without its line: " + error;
    long line = std::strtol(error.c_str() + 5, nullptr, 10);
    if (line < 1 || static_cast<std::size_t>(line) > lines) return "a refusal names line " + std::to_string(line);
    return "";
  }

  int previous = 0;
  for (const auto& c : *commands) {
    if (c.line <= previous || static_cast<std::size_t>(c.line) > lines) return "command on line " + std::to_string(c.line);
    previous = c.line;
    if (!std::isfinite(c.seconds) || c.seconds < 0) return "a wait of " + std::to_string(c.seconds);
    if (!std::isfinite(c.point.x) || !std::isfinite(c.point.y)) return "a point that is not finite";
    if (c.touch < 0 || c.touch > 1000) return "touch number " + std::to_string(c.touch);
    if (c.text.find('\n') != std::string::npos) return "text over more than one line";
    if (c.kind == ReplayCommand::Kind::Screenshot) {
      if (c.text.empty() || c.text == "." || c.text == ".." || c.text.find('/') != std::string::npos ||
          c.text.find('\0') != std::string::npos)
        return "a screenshot name that leaves its folder: " + c.text;
    }
  }

  // A comment line added at the end changes nothing; neither do line ends of the other kind
  // (a script written on another system), unless the script's own bytes hold carriage returns.
  auto again = parseReplayScript(script + (script.empty() || script.back() == '\n' ? "" : "\n") + "# end\n", nullptr);
  if (!again || !sameCommands(*commands, *again)) return "a comment at the end changed the commands";
  if (script.find('\r') == std::string::npos) {
    std::string crlf;
    for (char c : script) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    auto dos = parseReplayScript(crlf, nullptr);
    if (!dos || !sameCommands(*commands, *dos)) return "CR LF line ends changed the commands";
  }
  return "";
}

}  // namespace popsheet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!popsheet::fuzz::replayScriptViolation(data, size).empty()) std::abort();
  return 0;
}
