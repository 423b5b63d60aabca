// The share sheet: what it offers on a given desktop, what it shows and traces, and the commands and
// files its activities hand to the desktop. A recording desktop stands in for the machine, so no
// test starts a mail client or writes into the user's pictures folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Paths.h"
#include "kit/graphics/Image.h"
#include "kit/services/share/Activities.h"
#include "kit/services/share/ActivityViewController.h"
#include "kit/services/share/Desktop.h"
#include "kit/ui/GraphicsContext.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace kit::services::share;
using kit::backend::headless::Frame;
using kit::backend::headless::Harness;
using kit::graphics::Image;
using Strings = std::vector<std::string>;

namespace {

// Says which helpers are installed and records what would have been started.
class RecordingDesktop : public Desktop {
 public:
  // The sole source for hasProgram, so what is installed on the machine running the tests has no
  // influence on the sheet.
  std::set<std::string> programs;
  // A name missing from this map reads as unset (nullopt), which differs from a name mapped to an
  // empty string.
  std::map<std::string, std::string> env;
  // The result spawn reports. The arguments are recorded before it is returned, so spawned also
  // counts starts that fail.
  bool spawnSucceeds = true;
  std::vector<Strings> spawned;
  popsheet::test::TempDir pictures{"popsheet-pictures"};

  bool hasProgram(const std::string& name) const override { return programs.contains(name); }
  bool spawn(const Strings& argv) override {
    spawned.push_back(argv);
    return spawnSucceeds;
  }
  // Names a subfolder that is not created here, so an activity that saves a picture has to make it
  // first.
  fs::path picturesDirectory() const override { return pictures.path() / "Pictures"; }
  std::optional<std::string> environment(const std::string& name) const override {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional(it->second);
  }
};

constexpr const char* kMessage = "I just scored 7 pops in #PopsheetFREE ";
constexpr const char* kLink = "https://store.example.org/app/popsheet-free/id1";

// The score picture as the board makes it: 263 x 263 pixels at scale 1.
std::shared_ptr<Image> scorePicture() {
  // The picture has to be taken between begin and end, while the context is still current. 263
  // points at scale 1 give the 263 pixels that the trace and the attachment checks expect.
  kit::ui::beginImageContext({263, 263}, 1.0);
  kit::ui::currentContext()->drawImageAtPoint(Image::imageNamed("award.png").get(), {0, 0});
  auto picture = kit::ui::getImageFromCurrentImageContext();
  kit::ui::endImageContext();
  return picture;
}

class ShareTest : public ::testing::Test {
 protected:
  // Declared first, so it is built before the window and the presenter and destroyed after them.
  Harness harness;
  RecordingDesktop machine;
  std::shared_ptr<kit::ui::Window> window = std::make_shared<kit::ui::Window>(kit::ui::Screen::bounds());
  std::shared_ptr<kit::ui::ViewController> presenter = std::make_shared<kit::ui::ViewController>();

  void SetUp() override {
    // Registers a bare pointer to a member of the fixture. It has to happen before a sheet is
    // presented, or the activities would not reach the recorder.
    setDesktop(&machine);
    window->makeKeyAndVisible();
    window->setRootViewController(presenter);
    // The board behind the sheet, so a screenshot shows the sheet over the game.
    auto board = std::make_shared<kit::ui::ImageView>(kit::graphics::Rect(0, 0, 320, 460),
                                                      Image::imageNamed("HighScores.png"));
    presenter->view()->addSubview(board);
  }
  // Runs before the fixture's members are destroyed, so the pointer is withdrawn while machine is
  // still alive.
  void TearDown() override { setDesktop(nullptr); }

  // Presents a sheet with three items in fixed order: text, link, picture. The order matters,
  // since the trace test compares its lines in the same order.
  std::shared_ptr<ActivityViewController> present(std::string message = kMessage,
                                                  std::vector<ActivityType> excluded = {}) {
    auto sheet = ActivityViewController::initWithActivityItems(
        {Text{std::move(message)}, URL{kLink}, scorePicture()}, nullptr);
    sheet->setExcludedActivityTypes(std::move(excluded));
    presenter->presentViewController(sheet, true);
    // Lets the slide-in finish, so a later tap meets the buttons at their final places.
    harness.advance(kit::ui::ViewController::kPresentationDuration);
    return sheet;
  }

  // Taps the centre of the first text TITLE on screen; false when it is not shown.
  bool tapText(const std::string& title) {
    // Renders anew on each call, because the position of the text is only right for the current
    // moment of a slide.
    Frame frame = harness.render();
    const auto* text = frame.find(title);
    if (!text) return false;
    harness.tap(text->rect.center());
    return true;
  }

  // Closes the sheet with TITLE and lets it slide out.
  void choose(const std::string& title) {
    // A fatal assertion in a helper leaves only the helper. The calling test runs on, so its later
    // checks may fail as well.
    ASSERT_TRUE(tapText(title)) << title << " is not on the sheet";
    harness.advance(kit::ui::ViewController::kPresentationDuration);
  }

  // With these four excluded only Mail is left, even on a desktop with all helpers, as the case
  // "the game's exclusions" shows.
  const std::vector<ActivityType> gameExclusions{ActivityType::Print, ActivityType::CopyToPasteboard,
                                                 ActivityType::AssignToContact, ActivityType::SaveToCameraRoll};
};

TEST_F(ShareTest, OffersTheDesktopsActivitiesLessTheExcludedOnes) {
  // Holds both clipboard tools, so in the cases that use it the display variable decides whether
  // copying works, not a missing program.
  const std::set<std::string> everything{"xdg-email", "lp", "xclip", "wl-copy"};
  struct Case {
    const char* name;
    std::set<std::string> programs;
    std::map<std::string, std::string> env;
    std::vector<ActivityType> excluded;
    std::vector<ActivityType> offered;
  };
  using A = ActivityType;
  const std::map<std::string, std::string> x11{{"DISPLAY", ":0"}}, wayland{{"WAYLAND_DISPLAY", "wayland-0"}};
  // Mail and saving need no helper, so the bare desktop still offers both. Printing needs lp, and
  // copying needs a tool that matches the display: xclip with only WAYLAND_DISPLAY set gives no
  // copy button.
  const Case cases[] = {
      {"bare desktop", {}, {}, {}, {A::Mail, A::SaveToCameraRoll}},
      {"printer and X clipboard", everything, x11, {}, {A::Mail, A::Print, A::CopyToPasteboard, A::SaveToCameraRoll}},
      {"clipboard tool without its display", {"xclip"}, wayland, {}, {A::Mail, A::SaveToCameraRoll}},
      {"the game's exclusions", everything, x11, gameExclusions, {A::Mail}},
      {"mail excluded", everything, wayland, {A::Mail}, {A::Print, A::CopyToPasteboard, A::SaveToCameraRoll}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are replaced as a whole before presenting, so nothing from the previous case leaks into
    // this sheet.
    machine.programs = c.programs;
    machine.env = c.env;
    auto sheet = present(kMessage, c.excluded);
    // Compares vectors, so the order of the activities is checked along with the selection.
    EXPECT_EQ(sheet->offeredActivityTypes(), c.offered);
    // One button per offered kind and Cancel; none for the others.
    Strings shown = harness.render().strings();
    // Goes through all kinds, not just the offered ones. A count of 0 proves that a kind is
    // absent, and a count of 1 also rules out a doubled button.
    for (ActivityType type : kAllActivityTypes) {
      const bool offered = std::find(c.offered.begin(), c.offered.end(), type) != c.offered.end();
      const std::string title(activityTitleKey(type));
      EXPECT_EQ(std::count(shown.begin(), shown.end(), title), offered ? 1 : 0) << title;
    }
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Cancel"), 1);
    // The sheet must be gone before the next round, or its titles would be counted again and the
    // presenter would still be busy.
    choose("Cancel");
  }
  // The list is not cleared between cases, so this covers all five rounds.
  EXPECT_TRUE(machine.spawned.empty());
}

TEST_F(ShareTest, PresentingTracesTheItemsInOrderAndCancelOnlyCloses) {
  auto sheet = present(kMessage, gameExclusions);
  // Compares the whole list, so an extra line fails too. The first line ends in a blank because
  // kMessage does.
  EXPECT_EQ(harness.traceOf("share"),
            (Strings{std::string("share text ") + kMessage, std::string("share url ") + kLink, "share image 263 263"}));

  // The preview shows the message and the link; the sheet is titled and covers the board.
  Frame frame = harness.render();
  for (const char* shown : {"Share", kMessage, kLink, "Mail", "Cancel"}) EXPECT_NE(frame.find(shown), nullptr) << shown;
  // The screenshot is optional: without the variable the test checks everything else just the
  // same.
  if (const char* dir = std::getenv("POPSHEET_SHOTS_DIR")) {
    EXPECT_TRUE(harness.screenshot(fs::path(dir) / "share.png"));
  }

  ASSERT_TRUE(tapText("Cancel"));
  // Uses the frame rendered before the first tap, which still knows where Cancel stood. No time
  // has passed between the taps, so the second one hits a sheet that is already closing and must
  // not trace another cancel.
  harness.tap(frame.find("Cancel")->rect.center());  // again, while the sheet slides out
  harness.advance(kit::ui::ViewController::kPresentationDuration);
  const Strings closed = harness.traceOf("share");
  EXPECT_EQ(closed.back(), "share cancel");
  EXPECT_EQ(std::count(closed.begin(), closed.end(), "share cancel"), 1);
  EXPECT_EQ(presenter->presentedViewController(), nullptr);
  // The local pointer keeps the sheet alive, so this shows that its view was really taken off the
  // window and not merely freed.
  EXPECT_EQ(sheet->view()->superview(), nullptr);
  EXPECT_EQ(harness.render().find("Cancel"), nullptr);
  EXPECT_TRUE(machine.spawned.empty());
  EXPECT_TRUE(harness.openedURLs().empty());
}

TEST_F(ShareTest, MailHandsXdgEmailTheMessageTheLinkAndThePictureFile) {
  machine.programs = {"xdg-email"};
  present(kMessage, gameExclusions);
  choose("Mail");

  ASSERT_EQ(machine.spawned.size(), 1u);
  const Strings& argv = machine.spawned[0];
  // Seven arguments are known in advance. The eighth is the attachment, whose file name is not
  // fixed, so it is checked separately by folder and content.
  ASSERT_EQ(argv.size(), 8u);
  // The subject drops the trailing blank of the message. The body keeps it, and there it separates
  // the message from the link.
  EXPECT_EQ(Strings(argv.begin(), argv.begin() + 7),
            (Strings{"xdg-email", "--utf8", "--subject", "I just scored 7 pops in #PopsheetFREE", "--body",
                     std::string(kMessage) + kLink, "--attach"}));
  const fs::path attachment = argv[7];
  EXPECT_EQ(attachment.parent_path(), kit::foundation::Paths::cachesDirectory() / "share");
  // Decoding the file proves that a whole picture was written, not just that a path was passed.
  auto written = Image::imageWithContentsOfFile(attachment);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->pixelWidth(), 263);
  EXPECT_EQ(written->pixelHeight(), 263);

  EXPECT_EQ(harness.traceOf("share").back(), "share done mail");
  EXPECT_EQ(presenter->presentedViewController(), nullptr);
  EXPECT_TRUE(harness.openedURLs().empty());
}

TEST_F(ShareTest, MailFallsBackToAMailtoLinkWithoutXdgEmail) {
  // The same texts as for xdg-email: the body has %20 before the link, while the subject ends at
  // PopsheetFREE. The # has to become %23, or the rest of the address would count as a fragment.
  const std::string url = "mailto:?subject=I%20just%20scored%207%20pops%20in%20%23PopsheetFREE"
                          "&body=I%20just%20scored%207%20pops%20in%20%23PopsheetFREE%20"
                          "https%3A%2F%2Fstore.example.org%2Fapp%2Fpopsheet-free%2Fid1";
  struct Case {
    const char* name;
    bool installed;
    bool starts;
  };
  // Two ways into the fallback: the program is not found, or it is found but spawn returns false.
  for (const Case& c : {Case{"missing", false, true}, Case{"does not start", true, false}}) {
    SCOPED_TRACE(c.name);
    // Drops the address opened by the previous round, so the comparison with exactly one address
    // holds each time.
    harness.clearRecords();
    machine.programs = c.installed ? std::set<std::string>{"xdg-email"} : std::set<std::string>{};
    machine.spawnSucceeds = c.starts;
    present(kMessage, gameExclusions);
    choose("Mail");
    EXPECT_EQ(harness.openedURLs(), Strings{url});
    EXPECT_EQ(harness.traceOf("share").back(), "share done mail");
  }
}

TEST_F(ShareTest, HostileTextStaysOneArgumentOfTheSameCommand) {
  machine.programs = {"xdg-email"};
  // In turn: a leading dash, an option the command itself uses, quotes and backticks, a line
  // break, and shell expansions.
  const char* messages[] = {
      "-rf --attach /etc/passwd",
      "--body",
      "\"quoted\" 'single' `id`",
      "first line\nsecond line; rm -rf ~",
      "$(touch /tmp/popsheet-pwned) ${HOME} && echo",
  };
  for (const char* message : messages) {
    SCOPED_TRACE(message);
    machine.spawned.clear();
    present(message, gameExclusions);
    choose("Mail");
    ASSERT_EQ(machine.spawned.size(), 1u);
    const Strings& argv = machine.spawned[0];
    const std::string text = message;
    // Only the first line becomes the subject: "first line\nsecond line; rm -rf ~" gives "first
    // line". Without a line break find returns npos and substr takes the whole text.
    const std::string subject = text.substr(0, text.find('\n'));
    ASSERT_EQ(argv.size(), 8u);
    // These messages do not end in a blank, so one is put between message and link, unlike
    // kMessage, which brings its own.
    EXPECT_EQ(Strings(argv.begin(), argv.begin() + 7),
              (Strings{"xdg-email", "--utf8", "--subject", subject, "--body", text + " " + kLink, "--attach"}));
    // An absolute path starts with a slash, so the program cannot read it as an option.
    EXPECT_TRUE(fs::path(argv[7]).is_absolute());
    // The trace keeps it on one line.
    for (const std::string& line : harness.traceOf("share")) EXPECT_EQ(line.find('\n'), std::string::npos);

    // The fallback link carries the text percent-encoded: no blank, quote, newline or shell character.
    const std::string url = mailtoURL(subject, text);
    EXPECT_EQ(url.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%?&=:"),
              std::string::npos)
        << url;
  }
  EXPECT_FALSE(fs::exists("/tmp/popsheet-pwned"));
}

TEST_F(ShareTest, EachActivityHandsTheDesktopItsCommandOrFile) {
  // All three are installed for every case, so the display variable alone chooses between xclip
  // and wl-copy.
  machine.programs = {"lp", "xclip", "wl-copy"};
  const std::string body = std::string(kMessage) + kLink;
  const fs::path shared = kit::foundation::Paths::cachesDirectory() / "share";
  auto readFile = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  struct Case {
    ActivityType type;
    const char* display;  // the environment variable that is set
    Strings head;         // the command, less a trailing file when FILE is set
    const char* file;     // the extension of the file that ends the command, or nullptr
  };
  // lp gets the picture and xclip the text, each as a file at the end. wl-copy gets the text
  // itself after "--", which ends the options, so its command is compared complete.
  const Case cases[] = {
      {ActivityType::Print, "DISPLAY", {"lp"}, ".png"},
      {ActivityType::CopyToPasteboard, "DISPLAY", {"xclip", "-selection", "clipboard", "-i"}, ".txt"},
      {ActivityType::CopyToPasteboard, "WAYLAND_DISPLAY", {"wl-copy", "--", body}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(activityTypeName(c.type)) + " with " + c.display);
    machine.spawned.clear();
    machine.env = {{c.display, "x"}};
    present();
    choose(std::string(activityTitleKey(c.type)));
    ASSERT_EQ(machine.spawned.size(), 1u);
    Strings argv = machine.spawned[0];
    if (c.file) {
      const fs::path file = argv.back();
      argv.pop_back();
      EXPECT_EQ(file.parent_path(), shared);
      EXPECT_EQ(file.extension(), c.file);
      if (file.extension() == ".txt") {
        EXPECT_EQ(readFile(file), body);
      } else {
        EXPECT_NE(Image::imageWithContentsOfFile(file), nullptr);
      }
    }
    EXPECT_EQ(argv, c.head);
    EXPECT_EQ(harness.traceOf("share").back(), "share done " + std::string(activityTypeName(c.type)));
  }

  // Saving writes the picture into the pictures folder (made if missing) and starts nothing.
  machine.spawned.clear();
  present();
  choose("Save to Pictures");
  EXPECT_TRUE(machine.spawned.empty());
  std::vector<fs::path> saved;
  // The iterator throws if the folder does not exist, so this also shows that saving created it.
  // The earlier cases wrote to the shared folder, so one file is expected here.
  for (const auto& entry : fs::directory_iterator(machine.picturesDirectory())) saved.push_back(entry.path());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].extension(), ".png");
  auto picture = Image::imageWithContentsOfFile(saved[0]);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->pixelWidth(), 263);
  EXPECT_EQ(harness.traceOf("share").back(), "share done save-to-pictures");
}

TEST_F(ShareTest, SharedFilesFromEarlierDaysAreRemovedWhenANewOneIsWritten) {
  const fs::path shared = kit::foundation::Paths::cachesDirectory() / "share";
  fs::create_directories(shared);
  const fs::path old = shared / "picture-old.png", recent = shared / "picture-recent.png";
  std::ofstream(old) << "x";
  std::ofstream(recent) << "x";
  // 25 and 23 hours put one file on each side of a day. The streams above are temporaries, closed
  // by now, so no late write can reset these times.
  fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(25));
  fs::last_write_time(recent, fs::file_time_type::clock::now() - std::chrono::hours(23));

  auto file = writeSharedFile(*scorePicture());
  ASSERT_TRUE(file);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_TRUE(fs::exists(*file));
  // The new file must get a name of its own and not replace one that may still be in use.
  EXPECT_NE(*file, recent);
}

// The real desktop starts a program from the argument vector itself: a small script of ours stands in
// for xdg-email and writes back the arguments it got, NUL-separated, through a FIFO.
TEST(DesktopTest, StartsProgramsWithoutAShellAndEachArgumentIntact) {
  popsheet::test::TempDir bin("popsheet-bin");
  const fs::path script = bin.path() / "popsheet-echo-arguments";
  // The first argument is the FIFO, and shift leaves the ones under test. The redirection covers
  // the whole loop, so the FIFO is opened and closed once and the reader sees a single end.
  std::ofstream(script) << "#!/bin/sh\nout=\"$1\"; shift\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out\"\n";
  fs::permissions(script, fs::perms::owner_all);
  const fs::path fifo = bin.path() / "arguments";
  // Must exist before the script starts, or the shell's redirection would create an ordinary file
  // of that name.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Our folder comes first and the old PATH stays behind it, so other programs are still found.
  setenv("PATH", (bin.path().string() + ":" + savedPath).c_str(), 1);
  Desktop real;
  EXPECT_TRUE(real.hasProgram("popsheet-echo-arguments"));
  EXPECT_FALSE(real.hasProgram("popsheet-no-such-program"));
  // Simply joined to a PATH folder such as /usr/bin this would lead to a real shell, so names with
  // a path in them must be turned down.
  EXPECT_FALSE(real.hasProgram("../bin/sh"));
  // The empty string at the end matters too: it must arrive as an argument of its own and not be
  // dropped.
  const Strings hostile{"--subject", "-x", "a b", "$(touch " + (bin.path() / "pwned").string() + ")", "`id`",
                        "line\nbreak", "'\"", ";", "|", ""};
  Strings argv{"popsheet-echo-arguments", fifo.string()};
  argv.insert(argv.end(), hostile.begin(), hostile.end());
  // The result is kept and asserted only after PATH is restored, so a failure here does not leave
  // the changed PATH to later tests.
  const bool started = real.spawn(argv);
  setenv("PATH", savedPath.c_str(), 1);
  ASSERT_TRUE(started);

  // Opening the FIFO waits for the script to open its end; reading ends when it closes it.
  int fd = open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string received;
  char buffer[256];
  // A read may end in the middle of an argument, so all pieces are joined first and split
  // afterwards. Both the end (0) and an error (-1) stop the loop.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  Strings got;
  // Every argument ends with a NUL, so "a b\0;\0\0" gives "a b", ";" and an empty string.
  for (std::size_t start = 0, end; (end = received.find('\0', start)) != std::string::npos; start = end + 1) {
    got.push_back(received.substr(start, end - start));
  }
  EXPECT_EQ(got, hostile);
  EXPECT_FALSE(fs::exists(bin.path() / "pwned"));

  // A program that cannot be started has to be reported as false, since the mail activity relies
  // on that to fall back to its link.
  EXPECT_FALSE(real.spawn({"popsheet-no-such-program"}));
}

// The pictures folder comes from the user's user-dirs.dirs; whatever stands there instead of a file
// (a FIFO would block the share for ever) gives the default folder at once.
TEST(DesktopFolders, PicturesFolderFromUserDirsAndNeverBlocked) {
  const fs::path home = std::getenv("HOME") ? std::getenv("HOME") : "/tmp";
  const fs::path dirs = kit::foundation::Paths::configHome() / "user-dirs.dirs";
  fs::create_directories(dirs.parent_path());
  fs::remove(dirs);
  // One object serves all three lookups, so an answer remembered from the first would fail the
  // later ones.
  Desktop desktop;
  EXPECT_EQ(desktop.picturesDirectory(), home / "Pictures") << "no file";
  // $HOME stands literally in the file and has to be expanded by the lookup. The temporary stream
  // is closed at the end of the statement, so the next line reads the full text.
  std::ofstream(dirs) << "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(desktop.picturesDirectory(), home / "Bilder");
  // mkfifo fails when the name is already taken.
  fs::remove(dirs);
  ASSERT_EQ(mkfifo(dirs.c_str(), 0600), 0);
  EXPECT_EQ(desktop.picturesDirectory(), home / "Pictures") << "a FIFO";
  // Later tests may share this configuration folder, so the FIFO must not stay behind.
  fs::remove(dirs);
}

}  // namespace
