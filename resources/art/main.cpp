// popsheet_art OUTDIR [ICONDIR]
// Draws every image of the game into OUTDIR as NAME.png (1x), NAME@2x.png (2x) and NAME@3x.png (3x, for
// windows drawn at more than two pixels a point), and, when ICONDIR is
// given, the application icon into ICONDIR/hicolor/{48x48,128x128,192x192,256x256,512x512}/apps and .../scalable/apps.
#include "Art.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kIconName = "org.popsheet.Popsheet";

bool writePng(cairo_surface_t* surface, const std::filesystem::path& path) {
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "popsheet_art: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
    return false;
  }
  return true;
}

// Draws one picture at `scale` pixels per point, so a 38-point square at scale 3 becomes 114
// pixels wide. The context is scaled here, which lets the drawing function work in points, and the
// same scale goes into the canvas so that blurs can be sized in pixels.
bool render(const art::Art& a, double scale, const std::filesystem::path& path) {
  const int w = static_cast<int>(std::lround(a.width * scale));
  const int h = static_cast<int>(std::lround(a.height * scale));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  a.draw(cr, art::Canvas{a.width, a.height, scale, false});
  // A cairo context keeps its first error, so one check after drawing covers every call made on
  // it. It has to be read before the context is destroyed.
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  bool ok = status == CAIRO_STATUS_SUCCESS;
  if (!ok) std::fprintf(stderr, "popsheet_art: drawing %s failed: %s\n", a.name.c_str(), cairo_status_to_string(status));
  // A failed drawing is not written out.
  ok = ok && writePng(surface, path);
  cairo_surface_destroy(surface);
  return ok;
}

bool renderIcons(const std::filesystem::path& root) {
  bool ok = true;
  for (int size : {48, 128, 192, 256, 512}) {
    const auto dir = root / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::filesystem::create_directories(dir);
    // The icon is drawn in a 256-point square, so the 48-pixel size uses a scale of 0.1875.
    const double scale = size / 256.0;
    // Without an alpha channel: the icon is opaque to its edges (a phone's home screen shows
    // transparent margins and corners as they are).
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    art::drawAppIcon(cr, art::Canvas{256, 256, scale, false});
    cairo_destroy(cr);
    // The write stands before `&& ok`, so an earlier failure doesn't stop the remaining sizes from
    // being written.
    ok = writePng(surface, dir / (std::string(kIconName) + ".png")) && ok;
    cairo_surface_destroy(surface);
  }
  const auto dir = root / "hicolor" / "scalable" / "apps";
  std::filesystem::create_directories(dir);
  const auto svg = dir / (std::string(kIconName) + ".svg");
  cairo_surface_t* surface = cairo_svg_surface_create(svg.c_str(), 256, 256);
  cairo_t* cr = cairo_create(surface);
  // The surface is already 256 points wide, so no scaling is needed, and the vector flag makes
  // shadows plain shapes instead of pixel masks.
  art::drawAppIcon(cr, art::Canvas{256, 256, 1, true});
  cairo_destroy(cr);
  // Finishing completes the SVG output, so the status is checked only after it, while the surface
  // still exists.
  cairo_surface_finish(surface);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "popsheet_art: cannot write %s\n", svg.c_str());
    ok = false;
  }
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace

// Returns 2 for a wrong number of arguments, 1 if a directory or image could not be made, and 0
// otherwise.
int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUTDIR [ICONDIR]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "popsheet_art: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  bool ok = true;
  for (const auto& list : {art::bubbleArt(), art::boardArt(), art::iconArt(), art::adArt()}) {
    for (const art::Art& a : list) {
      // Rendering comes before `&& ok`, so one failure still lets every other image be tried while
      // the exit code remembers it.
      ok = render(a, 1, out / (a.name + ".png")) && ok;
      ok = render(a, 2, out / (a.name + "@2x.png")) && ok;
      ok = render(a, 3, out / (a.name + "@3x.png")) && ok;
    }
  }
  if (argc == 3) ok = renderIcons(argv[2]) && ok;
  return ok ? 0 : 1;
}
