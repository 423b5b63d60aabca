#include "kit/services/ads/BannerView.h"

#include "kit/foundation/Trace.h"
#include "kit/graphics/Image.h"
#include "kit/services/ads/HouseAdSource.h"
#include "kit/ui/Application.h"
#include "kit/ui/GraphicsContext.h"
#include "kit/ui/Screen.h"

namespace kit::services::ads {

namespace {

constexpr const char* kTraceKind = "ad";

graphics::Rect bannerFrame(AdSize adSize, graphics::Point origin) {
  const double width = adSize.isFullWidth() ? ui::Screen::bounds().width() : adSize.size.width;
  return {origin, {width, adSize.size.height}};
}

}  // namespace

BannerView::BannerView(AdSize adSize, graphics::Point origin)
    : View(bannerFrame(adSize, origin)), _source(std::make_unique<HouseAdSource>()) {}

BannerView::~BannerView() {
  // The source dies with the banner, but cancel first so nothing can answer during teardown.
  _delegate = nullptr;
  if (_source) _source->cancel();
}

void BannerView::setAdSource(std::unique_ptr<AdSource> source) {
  if (_source) _source->cancel();
  _source = source ? std::move(source) : std::make_unique<HouseAdSource>();
}

void BannerView::loadRequest(const Request& request) {
  foundation::trace(kTraceKind, "request " + _adUnitID);
  // The source belongs to this banner and cancels its answer when it is destroyed or replaced, so the
  // answer never finds the banner gone.
  _source->fetch(_adUnitID, request, [this](std::variant<Ad, Error> result) { sourceAnswered(std::move(result)); });
}

void BannerView::sourceAnswered(std::variant<Ad, Error> result) {
  // The delegate may release the banner from inside its report.
  std::shared_ptr<View> keep = weak_from_this().lock();
  if (auto* ad = std::get_if<Ad>(&result)) {
    _ad = std::move(*ad);
    setNeedsDisplay();
    foundation::trace(kTraceKind, "received");
    if (_delegate) _delegate->adViewDidReceiveAd(*this);
  } else {
    foundation::trace(kTraceKind, "failed");
    if (_delegate) _delegate->adViewDidFailToReceiveAdWithError(*this, std::get<Error>(result));
  }
}

void BannerView::drawRect(graphics::Rect) {
  if (!_ad || !_ad->image) return;
  if (auto* canvas = ui::currentContext()) canvas->drawImageInRect(_ad->image.get(), bounds());
}

void BannerView::touchesBegan(const ui::TouchSet& touches, const ui::Event*) {
  _tracking = _ad.has_value() && !touches.empty();
}

void BannerView::touchesEnded(const ui::TouchSet& touches, const ui::Event*) {
  if (!_tracking || touches.empty()) return;
  _tracking = false;
  if (!_ad || !bounds().contains(touches.front()->locationInView(this))) return;
  const std::string& link = _ad->clickURL.empty() ? _houseAdURL : _ad->clickURL;
  if (!link.empty()) ui::Application::sharedApplication().openURL(link);
}

void BannerView::touchesCancelled(const ui::TouchSet&, const ui::Event*) { _tracking = false; }

}  // namespace kit::services::ads
