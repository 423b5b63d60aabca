/*
 * Checks resource lookup and translation in a bundle folder, the languages and cache folder taken
 * from the environment, the random streams and the replaceable clock. Bundle tests write small
 * files into a temporary folder and query a Bundle on it. The others work on state shared by the
 * whole process: environment variables, the two random streams and the current clock. Each of them
 * therefore sets what it needs first, and the environment tests leave LANG as en_US.UTF-8 for
 * those that follow.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Random.h"
#include "tests/support/TempDir.h"

using kit::foundation::Bundle;
namespace fs = std::filesystem;

namespace {

class BundleTest : public ::testing::Test {
 protected:
  popsheet::test::TempDir dir;
  void write(const std::string& rel, const std::string& text) {
    fs::create_directories((dir.path() / rel).parent_path());
    std::ofstream(dir.path() / rel) << text;
  }
};

TEST_F(BundleTest, FindsResourcesByNameAndTypeAndRefusesPathsOutOfTheBundle) {
  write("pop1.aif", "x");
  write("GO.png", "x");
  // A folder with a fitting name, to show that existing is not enough: only a file counts as a
  // resource.
  fs::create_directories(dir.path() / "dir.aif");
  Bundle bundle(dir.path());
  EXPECT_EQ(bundle.pathForResource("pop1", "aif"), dir.path() / "pop1.aif");
  // With an empty type the name is taken as it stands, without a dot added.
  EXPECT_EQ(bundle.pathForResource("GO.png", ""), dir.path() / "GO.png");
  EXPECT_EQ(bundle.pathForResource("pop9", "aif"), std::nullopt);
  EXPECT_EQ(bundle.pathForResource("dir", "aif"), std::nullopt);
  EXPECT_EQ(bundle.pathForResource("../etc/passwd", ""), std::nullopt);
  EXPECT_EQ(bundle.pathForResource("..", ""), std::nullopt);
  // The type is checked for path separators as well as the name.
  EXPECT_EQ(bundle.pathForResource("pop1", "/aif"), std::nullopt);
}

TEST_F(BundleTest, LocalizationFallsBackToEnglishThenToTheKey) {
  write("l10n/en.json", R"({"POPPED": "POPPED", "Play Again": "Play Again", "only-en": "English"})");
  // The number under "bad" is no usable translation, and English has no such key, so the lookup
  // ends at the key itself.
  write("l10n/de.json", R"({"Play Again": "Nochmal", "bad": 5})");
  write("l10n/fr.json", "not json");
  Bundle bundle(dir.path());
  bundle.setLanguages({"de", "en"});
  EXPECT_EQ(bundle.localizedStringForKey("Play Again"), "Nochmal");
  EXPECT_EQ(bundle.localizedStringForKey("only-en"), "English");
  EXPECT_EQ(bundle.localizedStringForKey("bad"), "bad");
  EXPECT_EQ(bundle.localizedStringForKey("Enter your name"), "Enter your name");
  // The French table does not parse and is passed over, so English answers.
  bundle.setLanguages({"fr", "en"});
  EXPECT_EQ(bundle.localizedStringForKey("Play Again"), "Play Again");
}

TEST(Environment, LanguageAndXdgFoldersFollowTheEnvironment) {
  struct Case {
    const char* lcAll;
    const char* lang;
    std::vector<std::string> expected;
  };
  // An empty LC_ALL counts as unset and lets LANG decide. Only the language part is kept, so fr_CA
  // gives fr, and English is added at the end unless it is already there.
  std::vector<Case> cases = {
      {"", "de_DE.UTF-8", {"de", "en"}},
      {"fr_CA", "de_DE.UTF-8", {"fr", "en"}},
      {"", "C", {"en"}},
      {"", "en_GB", {"en"}},
  };
  for (auto& c : cases) {
    setenv("LC_ALL", c.lcAll, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(Bundle::languagesFromEnvironment(), c.expected) << c.lcAll << "/" << c.lang;
  }
  unsetenv("LC_ALL");
  setenv("LANG", "en_US.UTF-8", 1);

  // Kept to be put back below, so that later tests use the cache folder the run started with.
  std::string saved = std::getenv("XDG_CACHE_HOME");
  // The XDG rules accept absolute paths only, so this value is ignored and the folder under HOME
  // is used.
  setenv("XDG_CACHE_HOME", "relative/path", 1);
  EXPECT_EQ(kit::foundation::Paths::cachesDirectory(), fs::path(std::getenv("HOME")) / ".cache/popsheet");
  setenv("XDG_CACHE_HOME", "/somewhere", 1);
  EXPECT_EQ(kit::foundation::Paths::cachesDirectory(), fs::path("/somewhere/popsheet"));
  setenv("XDG_CACHE_HOME", saved.c_str(), 1);
}

// LANGUAGE=de with an English LANG must play in German: gettext's order of the variables.
TEST_F(BundleTest, LanguagesAreChosenAsGettextChoosesThem) {
  struct Case {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    std::vector<std::string> expected;
  };
  // LC_ALL, then LC_MESSAGES, then LANG gives the locale, and the LANGUAGE list goes in front of
  // it: "de" with fr_CA gives de, fr, en. Empty entries between colons are skipped, and region,
  // encoding and @ suffix are cut off. With no locale set at all, LANGUAGE is ignored just as in
  // the C locale.
  std::vector<Case> cases = {
      {"de", "", "", "en_US.UTF-8", {"de", "en"}},
      {"pt_BR:fr:de", "", "", "en_US.UTF-8", {"pt", "fr", "de", "en"}},
      {"", "", "fr_FR.UTF-8", "de_DE.UTF-8", {"fr", "en"}},
      {"de", "fr_CA", "", "en_US.UTF-8", {"de", "fr", "en"}},
      {"::de_AT@euro:", "", "", "en_GB", {"de", "en"}},
      {"de", "", "", "C.UTF-8", {"en"}},  // gettext ignores LANGUAGE in the C locale
      {"de", "", "", "", {"en"}},
  };
  for (auto& c : cases) {
    setenv("LANGUAGE", c.language, 1);
    setenv("LC_ALL", c.lcAll, 1);
    setenv("LC_MESSAGES", c.lcMessages, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(Bundle::languagesFromEnvironment(), c.expected) << c.language << "/" << c.lcMessages << "/" << c.lang;
  }
  unsetenv("LANGUAGE");
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "en_US.UTF-8", 1);

  // The first language that has a table wins; English stands under it, never a third language.
  write("l10n/en.json", R"({"Play Again": "Play Again", "only-en": "English"})");
  write("l10n/fr.json", R"({"Play Again": "Rejouer"})");
  write("l10n/de.json", R"({"Play Again": "Nochmal", "only-en": "Nur Deutsch"})");
  Bundle bundle(dir.path());
  // There is no pt table, so fr is the one chosen. It lacks "only-en", and the English text must
  // come back although de, also in the list, has one.
  bundle.setLanguages({"pt", "fr", "de", "en"});
  EXPECT_EQ(bundle.localizedStringForKey("Play Again"), "Rejouer");
  EXPECT_EQ(bundle.localizedStringForKey("only-en"), "English");
}

TEST(Random, TheGeneratorDrawsWhatTheLibrarysDrawsForTheSameSeed) {
  // Round seed 0 is the generator seed 1: the sequence of a C library generator nobody seeded.
  kit::RandomGenerator unseeded(0);
  // The first values of glibc's random() under its default seed, written out so that this check
  // also runs with other C libraries.
  for (long expected : {1804289383L, 846930886L, 1681692777L}) EXPECT_EQ(unseeded.next(), expected);
#ifdef __GLIBC__
  // Round seeds 0 to 2^31 - 3 are the generator seeds 1 to 2^31 - 2; seeds past them wrap around.
  const struct {
    std::uint64_t roundSeed;
    unsigned librarySeed;
  } cases[] = {{0, 1}, {1, 2}, {41, 42}, {2147483645, 2147483646}, {2147483646, 1}, {0xffffffffffffffffULL, 16}};
  // The seed is the round seed modulo 2^31 - 2, plus 1, and so never 0. For example 2147483646
  // leaves 0 and gives 1, and 2^64 - 1 leaves 15 and gives 16.
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.roundSeed);
    EXPECT_EQ(kit::RandomGenerator::generatorSeed(tc.roundSeed), tc.librarySeed);
    kit::RandomGenerator ours(tc.roundSeed);
    ::srandom(tc.librarySeed);
    // Stops at the first difference, since all later draws would probably differ too.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(ours.next(), ::random()) << "draw " << i;
  }
#endif
}

TEST(Random, ARoundSeedGivesTwoStreamsThatAScriptReplacesOneAtATime) {
  // Takes the stream as a function pointer, so the same helper draws from either one.
  auto draws = [](long (*stream)(), int n) {
    std::vector<long> out;
    for (int i = 0; i < n; ++i) out.push_back(stream());
    return out;
  };
  kit::seedRound(20261219);
  auto outcomes = draws(kit::random, 8);
  auto pictures = draws(kit::pictureRandom, 8);
  EXPECT_NE(outcomes, pictures);
  kit::seedRound(20261219);
  // Draws 100 pictures before any outcome, the reverse of the order above. The outcomes on the
  // next line must still match, which they could not if both came from one sequence.
  EXPECT_EQ(draws(kit::pictureRandom, 100).front(), pictures.front()) << "pictures drawn first change no outcome";
  EXPECT_EQ(draws(kit::random, 8), outcomes);
  kit::seedRound(20261220);
  EXPECT_NE(draws(kit::random, 8), outcomes);

  // Seeds again so that both streams stand at their first value when the script takes over.
  kit::seedRound(20261219);
  {
    kit::ScriptedRandom script({5, 37, 0});
    EXPECT_EQ(kit::random(), 5);
    EXPECT_EQ(kit::random(), 37);
    EXPECT_EQ(script.remaining(), 1u);
    EXPECT_EQ(kit::random(), 0);
    // The fourth draw from a script of three: it yields 0 and is counted as an overrun instead of
    // falling through to the seeded stream.
    EXPECT_EQ(kit::random(), 0);
    EXPECT_EQ(script.overrun(), 1u);
    EXPECT_EQ(kit::pictureRandom(), pictures.front()) << "an outcome script leaves the pictures alone";
  }
  // The scripted draws used up nothing, so the first seeded outcome is still next once the script
  // is gone.
  EXPECT_EQ(kit::random(), outcomes.front()) << "past the script, the seeded stream where it stood";
}

TEST(Clock, DatesUnderAVirtualClock) {
  kit::foundation::VirtualClock clock(50.0);
  kit::foundation::Clock::setCurrent(&clock);
  auto then = kit::foundation::Date::date();
  clock.setNow(52.5);
  clock.setNow(51.0);  // never backwards
  // The date was taken at 50 and the clock still reads 52.5, as the step back to 51 had no effect:
  // 50 - 52.5 = -2.5.
  EXPECT_DOUBLE_EQ(then.timeIntervalSinceNow(), -2.5);
  // The current clock points at a local variable, so it must be reset before this test returns;
  // null brings back the real clock.
  kit::foundation::Clock::setCurrent(nullptr);
  EXPECT_FALSE(kit::foundation::Clock::current().isVirtual());
}

}  // namespace
