// Reads every #include of the tree and fails, naming the file, the line and the rule, when one
// crosses the layering of docs/ARCHITECTURE.md:
//   - each folder of kit and of the game includes only the layers its row of the table allows;
//   - kit never includes the game or app/, and the game never includes a kit implementation or a
//     backend (only the programs, app/main.cpp and app/WebMain.cpp, and the tests choose those);
//   - SDL, Cairo/Pango, curl, SQLite, emscripten and stb_image headers appear only in the sources that
//     implement kit's interfaces with them.
// tests/, bench/ and resources/ (build tools) are outside the layers, except that kit's tests include
// no game folder. Usage: include_rules SOURCE_ROOT

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// kit's interface layers, as a game folder or a layer above them may name them.
const std::vector<std::string> kKitInterfaces = {
    "kit/foundation/", "kit/graphics/", "kit/ui/", "kit/audio/", "kit/net/", "kit/services/",
};

// Headers of implementations: only the program, the tests and the named kit layers include them.
struct Implementation {
  std::string header;                  // a path or a prefix of paths
  std::vector<std::string> includers;  // file prefixes allowed to include it
};
const std::vector<Implementation> kImplementations = {
    {"kit/graphics/Cairo", {"kit/graphics/Cairo", "kit/backend/sdl/"}},
    {"kit/net/Curl", {"kit/net/Curl"}},
    {"kit/services/games/SqliteStore", {"kit/services/games/SqliteStore", "kit/services/games/ForeignConnection"}},
    {"kit/services/games/ForeignConnection", {"kit/services/games/ForeignConnection"}},
    {"kit/backend/", {"kit/backend/"}},
};

// A layer: the files it covers (longest prefix wins) and the project paths they may include.
struct Layer {
  std::string files;
  std::string name;
  std::vector<std::string> allowed;
};

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<Layer>& layers() {
  static const std::vector<Layer> table = [] {
    const std::vector<std::string> foundation = {"kit/foundation/"};
    const std::vector<std::string> graphics = plus(foundation, {"kit/graphics/"});
    const std::vector<std::string> ui = plus(graphics, {"kit/ui/"});
    std::vector<Layer> t = {
        {"kit/foundation/", "kit/foundation", foundation},
        {"kit/graphics/", "kit/graphics", graphics},
        {"kit/ui/", "kit/ui", ui},
        {"kit/audio/", "kit/audio", plus(foundation, {"kit/audio/"})},
        {"kit/net/", "kit/net", plus(foundation, {"kit/net/"})},
        {"kit/services/ads/", "kit/services/ads", plus(ui, {"kit/net/", "kit/services/ads/"})},
        {"kit/services/crash/", "kit/services/crash", plus(foundation, {"kit/services/crash/"})},
        {"kit/services/games/", "kit/services/games", plus(ui, {"kit/services/games/"})},
        {"kit/services/share/", "kit/services/share", plus(ui, {"kit/services/share/"})},
        {"kit/backend/", "kit/backend", plus(foundation, {"kit/backend/TraceRecorder.h"})},
        {"kit/backend/headless/", "kit/backend/headless",
         plus(ui, {"kit/audio/", "kit/backend/TraceRecorder.h", "kit/backend/headless/"})},
        {"kit/backend/sdl/", "kit/backend/sdl", plus(ui, {"kit/audio/", "kit/backend/TraceRecorder.h", "kit/backend/sdl/"})},
        // The browser's backend, and its implementations of kit's interfaces (crash reports and the
        // share sheet's helpers among them).
        {"kit/backend/web/", "kit/backend/web",
         plus(ui, {"kit/audio/", "kit/net/", "kit/services/", "kit/backend/TraceRecorder.h", "kit/backend/web/"})},
        {"settings/", "settings", {"settings/"}},
        {"style/", "style", {"kit/graphics/", "style/"}},
        {"online/", "online", plus(kKitInterfaces, {"settings/", "style/", "online/"})},
        // The round record's format stands on kit's foundation alone; the play field writes records,
        // and the verifier replays them with the play field's rules.
        {"verify/RoundRecord", "the round record", plus(foundation, {"verify/RoundRecord.h", "verify/RulesVersion.h"})},
        {"verify/", "verify", plus(kKitInterfaces, {"settings/", "style/", "playfield/", "verify/"})},
        {"verify/NodeMain.cpp", "the verifier for node", {"verify/VerifyCommand.h"}},
        {"playfield/", "playfield", plus(kKitInterfaces, {"settings/", "style/", "playfield/", "verify/RoundRecord.h"})},
        {"scores/", "scores", plus(kKitInterfaces, {"settings/", "style/", "online/", "scores/"})},
        {"flow/", "flow", plus(kKitInterfaces, {"settings/", "style/", "online/", "playfield/", "scores/", "flow/"})},
        {"app/", "app", plus(kKitInterfaces, {"settings/", "style/", "online/", "playfield/", "scores/", "flow/", "app/"})},
        // The program picks the implementations and the backends.
        {"app/main.cpp", "the program", {"kit/", "settings/", "style/", "online/", "playfield/", "scores/", "flow/", "app/", "verify/"}},
        {"app/WebMain.cpp", "the program", {"kit/", "settings/", "style/", "online/", "playfield/", "scores/", "flow/", "app/"}},
        // Kit's tests may choose kit's implementations, never the game.
        {"tests/kit/", "kit's tests", {"kit/", "tests/"}},
    };
    return t;
  }();
  return table;
}

const Layer* layerFor(const std::string& file) {
  const Layer* best = nullptr;
  for (const auto& layer : layers()) {
    if (startsWith(file, layer.files) && (!best || layer.files.size() > best->files.size())) best = &layer;
  }
  return best;
}

// The platform libraries and where their headers may appear.
struct Library {
  std::string name;
  std::regex header;
  std::vector<std::string> includers;
};

const std::vector<Library>& libraries() {
  static const std::vector<Library> table = {
      {"SDL", std::regex(R"(^SDL2?/|^SDL[_.])"), {"kit/backend/sdl/"}},
      {"Cairo", std::regex(R"(^cairo[/.\-])"), {"kit/graphics/Cairo"}},
      {"Pango", std::regex(R"(^pango/|^glib[/.\-]|^glib-object\.h)"), {"kit/graphics/Cairo"}},
      {"curl", std::regex(R"(^curl/)"), {"kit/net/Curl"}},
      {"SQLite", std::regex(R"(^sqlite3)"), {"kit/services/games/SqliteStore", "kit/services/games/ForeignConnection"}},
      {"emscripten", std::regex(R"(^emscripten[/.])"), {"kit/backend/web/"}},
      {"stb_image", std::regex(R"(^stb/|^stb_)"), {"kit/backend/web/WebEngine"}},
  };
  return table;
}

bool anyPrefix(const std::string& s, const std::vector<std::string>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return startsWith(s, p); });
}

bool isProjectPath(const std::string& include) {
  static const std::vector<std::string> roots = {"kit/",     "app/",      "flow/",  "online/",    "playfield/",
                                                 "scores/",  "settings/", "style/", "resources/", "tests/",
                                                 "verify/"};
  return anyPrefix(include, roots);
}

// Tests, benchmarks and the resource generators may use the libraries themselves.
bool outsideTheLayers(const std::string& file) {
  return startsWith(file, "tests/") || startsWith(file, "bench/") || startsWith(file, "resources/");
}

struct Violation {
  std::string file;
  int line;
  std::string include;  // as written, with its quotes or angle brackets
  std::string rule;
};

void check(const std::string& file, int line, const std::string& include, bool quoted, std::vector<Violation>& out) {
  const std::string written = quoted ? "\"" + include + "\"" : "<" + include + ">";
  if (!outsideTheLayers(file)) {
    for (const auto& library : libraries()) {
      if (std::regex_search(include, library.header) && !anyPrefix(file, library.includers)) {
        std::string where;
        for (const auto& i : library.includers) where += (where.empty() ? "" : ", ") + i + "*";
        out.push_back({file, line, written, library.name + " headers belong only in " + where});
      }
    }
  }
  if (!quoted || !isProjectPath(include)) return;
  const Layer* layer = layerFor(file);
  if (!layer) return;
  if (layer->files != "tests/kit/" && layer->name != "the program") {
    for (const auto& impl : kImplementations) {
      if (startsWith(include, impl.header) && !anyPrefix(file, impl.includers)) {
        out.push_back({file, line, written,
                       "only the program and the tests choose an implementation or a backend (" + impl.header + ")"});
        return;
      }
    }
  }
  if (!anyPrefix(include, layer->allowed)) {
    std::string allowed;
    for (const auto& a : layer->allowed) allowed += (allowed.empty() ? "" : ", ") + a;
    out.push_back({file, line, written, layer->name + " may include only " + allowed});
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: include_rules SOURCE_ROOT\n";
    return 2;
  }
  const fs::path root = argv[1];
  const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<std::string> files;
  for (const char* top : {"kit", "app", "flow", "online", "playfield", "scores", "settings", "style", "tests", "bench",
                          "resources", "verify"}) {
    if (!fs::is_directory(root / top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      auto ext = entry.path().extension();
      if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp" || ext == ".in")) {
        files.push_back(fs::relative(entry.path(), root).generic_string());
      }
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::cerr << "include_rules: no sources under " << root << "\n";
    return 2;
  }
  std::vector<Violation> violations;
  for (const auto& file : files) {
    std::ifstream in(root / file);
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
      ++line;
      std::smatch m;
      if (std::regex_search(text, m, directive)) check(file, line, m[2].str(), m[1].str() == "\"", violations);
    }
  }
  for (const auto& v : violations) {
    std::cout << v.file << ":" << v.line << ": #include " << v.include << ": " << v.rule << "\n";
  }
  std::cout << files.size() << " files read, " << violations.size() << " includes break the layering\n";
  return violations.empty() ? 0 : 1;
}
