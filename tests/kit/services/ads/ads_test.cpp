// The banner: house ads a moment after each request, in rotation; failures from another source; no
// report once the delegate is gone or the banner is destroyed; a tap opens the ad's link.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"
#include "kit/graphics/Image.h"
#include "kit/services/ads/BannerView.h"
#include "kit/foundation/Bundle.h"
#include "kit/services/ads/HouseAdSource.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

using namespace kit::services::ads;
using kit::backend::headless::Harness;
using kit::graphics::Image;
using kit::graphics::Point;
using kit::graphics::Rect;
using Strings = std::vector<std::string>;

namespace {

// SetUp gives this to the banner, and the tests expect it back in the harness's "ad request"
// lines.
constexpr const char* kUnit = "0123456789abcde";
constexpr const char* kStorePage = "https://store.example.org/app/popsheet-pro/id2";

// Turns each callback into a line of text, so that one comparison checks the number, kind and
// order of the reports.
class RecordingDelegate : public BannerViewDelegate {
 public:
  Strings reports;
  std::function<void()> onReport;  // runs inside each report
  void adViewDidReceiveAd(BannerView&) override {
    reports.push_back("received");
    // The report is stored before the hook runs, so it is on record even when the hook destroys
    // the banner. The delegate belongs to the fixture and outlives that.
    if (onReport) onReport();
  }
  void adViewDidFailToReceiveAdWithError(BannerView&, const Error& error) override {
    reports.push_back("failed " + error.localizedDescription);
    if (onReport) onReport();
  }
};

// Answers each fetch from a script, one run-loop turn later, like a server that is quick.
class ScriptedSource : public AdSource {
 public:
  // Taken in order, one for each fetch. A fetch beyond the end makes at() throw std::out_of_range,
  // so a test must script as many answers as it makes requests.
  std::vector<std::variant<Ad, Error>> answers;
  // Index of the next answer. It moves on when a fetch starts, so a cancelled fetch has used up
  // its answer too.
  int fetches = 0;
  ~ScriptedSource() override { cancel(); }
  void fetch(const std::string&, const Request&, Completion completion) override {
    cancel();
    auto answer = answers.at(static_cast<std::size_t>(fetches++));
    // The timer's closure holds copies of the completion and the answer and nothing of the source,
    // so it does not depend on later changes to the script.
    _pending = kit::foundation::RunLoop::main().performSelector(
        [completion, answer] { completion(answer); }, 0.1);
  }
  void cancel() override {
    // Null before the first fetch and after a cancel, which makes repeated cancels harmless. A
    // timer that has already run is still held here, and the next fetch invalidates it.
    if (_pending) _pending->invalidate();
    _pending = nullptr;
  }

 private:
  std::shared_ptr<kit::foundation::Timer> _pending;
};

// Builds a window, a root view below the status bar, a board in it and the banner on the board.
// The harness is declared first, so it exists before any view is made and goes after them.
class BannerTest : public ::testing::Test {
 protected:
  Harness harness;
  std::shared_ptr<kit::ui::Window> window = std::make_shared<kit::ui::Window>(kit::ui::Screen::bounds());
  std::shared_ptr<kit::ui::View> board = std::make_shared<kit::ui::ImageView>(Rect(0, 0, 320, 460),
                                                                            Image::imageNamed("HighScores.png"));
  // The board is 460 points high and the banner 50, so a top edge at 410 puts it along the board's
  // foot.
  std::shared_ptr<BannerView> banner = std::make_shared<BannerView>(kAdSizeSmartBannerPortrait, Point{0, 410});
  RecordingDelegate delegate;

  void SetUp() override {
    window->makeKeyAndVisible();
    auto root = std::make_shared<kit::ui::View>(kit::ui::Screen::applicationFrame());
    window->addSubview(root);
    // The banner is a subview of the board, so a tap on it has to come through the board.
    board->setUserInteractionEnabled(true);
    root->addSubview(board);
    board->addSubview(banner);
    banner->setAdUnitID(kUnit);
    banner->setDelegate(&delegate);
    banner->setHouseAdURL(kStorePage);
  }
  void TearDown() override {
    // Some tests have already reset the banner. Otherwise it must forget the delegate here, since
    // the delegate is declared after it and is destroyed first.
    if (banner) banner->setDelegate(nullptr);
  }

  // A tap in the middle of the banner, in screen points.
  void tapBanner() { harness.tap(160, kit::ui::Screen::kStatusBarHeight + 410 + 25); }
};

TEST_F(BannerTest, IsTheScreensFullWidthAndFiftyPointsHigh) {
  EXPECT_EQ(banner->frame(), Rect(0, 410, 320, 50));
}

TEST_F(BannerTest, HouseAdsArriveAMomentAfterEachRequestInRotation) {
  // There are three pictures; the fourth request shows that the rotation starts again at the
  // first.
  const Strings houseAds{"HouseAd1", "HouseAd2", "HouseAd3", "HouseAd1"};
  for (const std::string& expected : houseAds) {
    SCOPED_TRACE(expected);
    // Both records are emptied in each round, so the comparisons below see this request alone.
    harness.clearRecords();
    delegate.reports.clear();
    banner->loadRequest(Request::request());
    EXPECT_EQ(harness.traceOf("ad"), Strings{std::string("ad request ") + kUnit});
    // Pins the delay from both sides: one millisecond short of it there is no report, and the last
    // millisecond brings it.
    harness.advance(HouseAdSource::kDelay - 0.001);
    EXPECT_TRUE(delegate.reports.empty());
    harness.advance(0.001);
    EXPECT_EQ(delegate.reports, Strings{"received"});
    EXPECT_EQ(harness.traceOf("ad"), (Strings{std::string("ad request ") + kUnit, "ad received"}));
    ASSERT_TRUE(banner->currentAd());
    EXPECT_EQ(banner->currentAd()->image, Image::imageNamed(expected));
  }
  // The banner shows the picture: a point of it on screen has the house ad's own colour.
  auto ad = Image::imageNamed("HouseAd1");
  // The fourth round left HouseAd1 on show, so that is the picture to look for on screen.
  ASSERT_NE(ad, nullptr);
  EXPECT_EQ(ad->size(), (kit::graphics::Size{320, 50}));
  auto frame = harness.render();
  const double s = frame.image->scale();
  const int x = 200, y = 46;  // banner points, away from the lettering
  auto want = ad->pixelAt(static_cast<int>(x * ad->scale()), static_cast<int>(y * ad->scale()));
  // The root view starts 20 points down and the banner 410 below that, so banner point (200, 46)
  // is screen point (200, 476). At a scale of 2 that is pixel (400, 952), against (400, 92) in an
  // ad of scale 2.
  auto got = frame.image->pixelAt(static_cast<int>(x * s), static_cast<int>((20 + 410 + y) * s));
  EXPECT_TRUE(got.isClose(want, 0.02)) << got.red << " " << got.green << " " << got.blue;
  // The screenshot is written just when the variable names a folder; an ordinary run leaves no
  // file.
  if (const char* dir = std::getenv("POPSHEET_SHOTS_DIR")) {
    EXPECT_TRUE(harness.screenshot(std::filesystem::path(dir) / "banner.png"));
  }
}

TEST_F(BannerTest, AFailureIsReportedAndLeavesTheAdOnShow) {
  auto source = std::make_unique<ScriptedSource>();
  // The banner takes over the source below, so a plain pointer is kept to reach its script.
  auto* script = source.get();
  auto picture = Image::imageNamed("HouseAd2");
  script->answers = {Ad{picture, "https://ads.example.org/click"}, Error{"no fill"}};
  banner->setAdSource(std::move(source));

  banner->loadRequest(Request::request());
  harness.advance(0.1);
  banner->loadRequest(Request::request());
  harness.advance(0.1);
  EXPECT_EQ(delegate.reports, (Strings{"received", "failed no fill"}));
  EXPECT_EQ(harness.traceOf("ad"), (Strings{std::string("ad request ") + kUnit, "ad received",
                                            std::string("ad request ") + kUnit, "ad failed"}));
  // The second request failed, yet the first one's ad must still be current, and the tap below
  // must still open its link.
  ASSERT_TRUE(banner->currentAd());
  EXPECT_EQ(banner->currentAd()->image, picture);

  // A creative with a link of its own opens that link, not the house ad's.
  tapBanner();
  EXPECT_EQ(harness.openedURLs(), Strings{"https://ads.example.org/click"});
}

TEST_F(BannerTest, ANewRequestReplacesOneUnderWay) {
  banner->loadRequest(Request::request());
  // Has to be shorter than the house ads' delay, so that the first request is still waiting when
  // the second comes.
  harness.advance(0.2);
  banner->loadRequest(Request::request());
  harness.advance(1.0);
  EXPECT_EQ(delegate.reports, Strings{"received"});
  // The replaced request did not use up a turn: the second one still gets the first picture.
  EXPECT_EQ(banner->currentAd()->image, Image::imageNamed("HouseAd1"));
}

TEST_F(BannerTest, NothingIsReportedOnceTheDelegateIsClearedOrTheBannerIsGone) {
  struct Case {
    const char* name;
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"delegate cleared", [this] { banner->setDelegate(nullptr); }},
      {"banner destroyed",
       [this] {
         // The board holds the banner too, so resetting the fixture's pointer alone would not
         // destroy it.
         banner->removeFromSuperview();
         banner.reset();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!banner) {
      banner = std::make_shared<BannerView>(kAdSizeSmartBannerPortrait, Point{0, 410});
      board->addSubview(banner);
    }
    // The case before may have cleared the delegate. Without setting it again, silence would prove
    // nothing.
    banner->setDelegate(&delegate);
    delegate.reports.clear();
    banner->loadRequest(Request::request());
    c.leave();
    harness.advance(5);
    EXPECT_TRUE(delegate.reports.empty());
  }
  EXPECT_EQ(kit::foundation::RunLoop::main().scheduledTimerCount(), 0u);  // the destroyed one's answer went too
}

TEST_F(BannerTest, ADelegateMayReleaseTheBannerFromInsideAReport) {
  // Watches the banner without keeping it alive.
  std::weak_ptr<BannerView> watch = banner;
  // Captures the fixture and not the banner, so the hook itself is no owner. The delegate is
  // cleared first, while the pointer can still be used.
  delegate.onReport = [this] {
    banner->setDelegate(nullptr);
    banner->removeFromSuperview();
    banner.reset();
  };
  banner->loadRequest(Request::request());
  harness.advance(HouseAdSource::kDelay);
  EXPECT_EQ(delegate.reports, Strings{"received"});
  // Expired means that neither the view tree nor the finished request still holds the banner.
  EXPECT_TRUE(watch.expired());
}

// The house ads speak the player's language: the tables name each language's picture.
TEST_F(BannerTest, HouseAdsAreThePlayersLanguagesPictures) {
  auto& bundle = kit::foundation::Bundle::mainBundle();
  // Restores English when the test ends, even if an ASSERT returns early, because the bundle is
  // shared and other tests look up the English pictures.
  struct BackToEnglish {
    kit::foundation::Bundle& bundle;
    ~BackToEnglish() { bundle.setLanguages({"en"}); }
  } restore{bundle};
  for (const char* language : {"de", "fr"}) {
    SCOPED_TRACE(language);
    bundle.setLanguages({language, "en"});
    banner->loadRequest(Request::request());
    harness.advance(HouseAdSource::kDelay);
    ASSERT_TRUE(banner->currentAd());
    // The rotation goes on across the change of language: the first request gives "HouseAd1-de",
    // the second "HouseAd2-fr".
    auto localized = Image::imageNamed(std::string("HouseAd") + (language[0] == 'd' ? "1" : "2") + "-" + language);
    // Without this, a missing picture could pass as a match of null with null.
    ASSERT_NE(localized, nullptr);
    EXPECT_EQ(banner->currentAd()->image, localized);
  }
}

TEST_F(BannerTest, ATapOnAShownHouseAdOpensTheStorePage) {
  tapBanner();  // nothing on show yet
  EXPECT_TRUE(harness.openedURLs().empty());
  banner->loadRequest(Request::request());
  harness.advance(HouseAdSource::kDelay);
  tapBanner();
  EXPECT_EQ(harness.openedURLs(), Strings{kStorePage});
  // A touch that leaves the banner before it lifts opens nothing.
  harness.down(0, {160, 20 + 435});
  // 300 is 110 points above the banner's top edge at 410, so the finger lifts well outside it.
  harness.move(0, {160, 20 + 300});
  harness.up(0, {160, 20 + 300});
  // Still the single entry from the tap before; a second opening would make the list longer.
  EXPECT_EQ(harness.openedURLs(), Strings{kStorePage});
}

}  // namespace
