#pragma once
// A banner advertisement: a view of the screen's full width and 50 points high that shows the
// creatives its source hands it (AdSource.h; the house ads by default) and reports each request's
// outcome to its delegate on the main run loop. A tap on a shown ad opens its link with
// Application::openURL.
//
// Lifetime: the delegate and the root view controller are not owned; whoever sets them clears them
// (or destroys the banner) before they go. A banner whose delegate is cleared reports nothing, and a
// destroyed banner cancels its source's answer, so no report reaches a dead delegate. A delegate may
// release the banner from inside a report.
//
// Trace ("ad"): "request UNIT" at each loadRequest, then "received" or "failed" when the source
// answers (whether or not a delegate listens).

#include <memory>
#include <optional>
#include <string>

#include "kit/graphics/Geometry.h"
#include "kit/services/ads/AdSource.h"
#include "kit/ui/View.h"

namespace kit::ui {
class ViewController;
}

namespace kit::services::ads {

class BannerView;

class BannerViewDelegate {
 public:
  virtual ~BannerViewDelegate() = default;
  virtual void adViewDidReceiveAd(BannerView& view) = 0;
  virtual void adViewDidFailToReceiveAdWithError(BannerView& view, const Error& error) = 0;
};

// A banner size: a width of 0 stands for the screen's full width.
struct AdSize {
  graphics::Size size;
  bool isFullWidth() const { return size.width <= 0; }
};
// The full-width banner of an upright screen, 50 points high.
inline constexpr AdSize kAdSizeSmartBannerPortrait{{0, 50}};

class BannerView : public ui::View {
 public:
  // initWithAdSize:origin: — the frame is the size (the screen's width for a full-width one) at ORIGIN.
  BannerView(AdSize adSize, graphics::Point origin);
  ~BannerView() override;

  const std::string& adUnitID() const { return _adUnitID; }
  void setAdUnitID(std::string adUnitID) { _adUnitID = std::move(adUnitID); }
  BannerViewDelegate* delegate() const { return _delegate; }
  void setDelegate(BannerViewDelegate* delegate) { _delegate = delegate; }
  // The controller the ad would present its own screens from. House ads present none.
  ui::ViewController* rootViewController() const { return _rootViewController; }
  void setRootViewController(ui::ViewController* rootViewController) { _rootViewController = rootViewController; }
  // Where a tap on a house ad leads (the paid edition's store page).
  const std::string& houseAdURL() const { return _houseAdURL; }
  void setHouseAdURL(std::string houseAdURL) { _houseAdURL = std::move(houseAdURL); }

  // Asks the source for a new ad; one that is still under way is dropped. The ad on show stays until
  // the new one arrives, and stays after a failure.
  void loadRequest(const Request& request);

  // Replaces the source (the house ads by default); an answer still under way is dropped.
  void setAdSource(std::unique_ptr<AdSource> source);
  AdSource& adSource() { return *_source; }

  // The ad on show, if any.
  const std::optional<Ad>& currentAd() const { return _ad; }

  void drawRect(graphics::Rect rect) override;
  // Focusable while it shows an ad, which a press opens as a tap would.
  bool canBecomeFocused() const override { return _ad.has_value(); }
  void touchesBegan(const ui::TouchSet& touches, const ui::Event* event) override;
  void touchesEnded(const ui::TouchSet& touches, const ui::Event* event) override;
  void touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) override;

 private:
  void sourceAnswered(std::variant<Ad, Error> result);

  std::string _adUnitID;
  BannerViewDelegate* _delegate = nullptr;
  ui::ViewController* _rootViewController = nullptr;
  std::string _houseAdURL;
  std::unique_ptr<AdSource> _source;
  std::optional<Ad> _ad;
  bool _tracking = false;
};

}  // namespace kit::services::ads
