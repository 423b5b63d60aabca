/*
 * Draws a leaderboard screen: title bar, scope switch, score rows with an optional notice, and
 * achievement cells. The setters only store their values and ask for a redraw; drawRect then
 * paints everything from that state, from top to bottom. The static frame methods give the
 * positions drawn here, so controls placed by them line up with the painted shapes. The height of
 * the rows decides where the achievements start. The canvas keeps one current fill colour, for
 * shapes and text alike, so a colour must be set before the drawing it is meant for.
 */
#include "kit/services/games/LeaderboardView.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/Format.h"
#include "kit/graphics/Canvas.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Shapes.h"
#include "kit/services/games/TextFitting.h"
#include "kit/ui/GraphicsContext.h"

namespace kit::services::games {

using graphics::Canvas;
using graphics::Color;
using graphics::Font;
using graphics::LineBreakMode;
using graphics::Rect;
using graphics::TextAlignment;

namespace {

const Color kGold = Color::colorWithRed(0.980, 0.765, 0.275, 1);
const Color kSilver = Color::colorWithRed(0.800, 0.820, 0.860, 1);
const Color kBronze = Color::colorWithRed(0.850, 0.560, 0.330, 1);

constexpr double kBarHeight = 44;
constexpr double kScopeTop = 54;
constexpr double kScopeHeight = 30;
constexpr double kRowsTop = 94;
constexpr double kRowHeight = 22;
// The lowest place the achievements can start: 94 + 10 * 22 + 6.
constexpr double kSectionTop = kRowsTop + LeaderboardView::kRowCount * kRowHeight + 6;  // 320
// drawRect uses only the distance from kSectionTop, 24 points, because the section moves up when
// there are few rows.
constexpr double kCellsTop = kSectionTop + 24;
constexpr double kCellHeight = 32;
constexpr double kCellGap = 5;

// TEXT on one line, centred vertically in RECT; a text too wide for it is drawn smaller, down to
// MINIMUMSIZE, and then cut with an ellipsis.
void drawLine(Canvas& canvas, std::string_view text, Rect rect, const Font& font, TextAlignment alignment,
              double minimumSize = 0) {
  // With no minimum given, the font's own size is the minimum, so a long text is cut without being
  // shrunk first.
  FittedText fitted = fitText(text, font, rect.width(), minimumSize > 0 ? minimumSize : font.pointSize());
  double height = fitted.font.lineHeight();
  canvas.drawTextInRect(fitted.text,
                        Rect(rect.minX(), rect.minY() + (rect.height() - height) / 2, rect.width(), height),
                        fitted.font, LineBreakMode::Clip, alignment);
}

// Ranks outside one to three, including the zero of an unranked row, get the muted colour.
Color rankColor(int rank, const LeaderboardView::Appearance& look) {
  switch (rank) {
    case 1:
      return kGold;
    case 2:
      return kSilver;
    case 3:
      return kBronze;
    default:
      return look.muted;
  }
}

// An empty name selects the bold system font, so a look need not name one.
Font namedFont(const std::string& name, double size) {
  return name.empty() ? Font::boldSystemFontOfSize(size) : Font::fontWithName(name, size);
}

// A card: a rounded panel with a one-point edge, if the look has cards at all.
void fillCard(Canvas& canvas, Rect rect, const LeaderboardView::Appearance& look) {
  // The edge is a larger filled shape behind the card, not a stroke, so it must be painted first.
  // Its radius is one more than the card's, which keeps the rim even around the corners. A fully
  // transparent colour skips its layer.
  if (look.cardEdge.alpha > 0) {
    canvas.setFillColor(look.cardEdge);
    fillRoundedRect(canvas, rect.inset(-1, -1), 9);
  }
  if (look.card.alpha > 0) {
    canvas.setFillColor(look.card);
    fillRoundedRect(canvas, rect, 8);
  }
}

}  // namespace

Rect LeaderboardView::doneButtonFrame() { return Rect(248, 7, 64, 30); }

Rect LeaderboardView::scopeButtonFrame(int index) {
  // The segments share the 300 points from x = 10 to 310. The floating-point 300.0 prevents an
  // integer division that would leave a gap at the right.
  double width = 300.0 / kScopeCount;
  return Rect(10 + index * width, kScopeTop, width, kScopeHeight);
}

// Row 2, for example, starts at 94 + 2 * 22 = 138. The index is not checked, and drawRect also
// uses this for the notice's band.
Rect LeaderboardView::rowFrame(int index) { return Rect(0, kRowsTop + index * kRowHeight, 320, kRowHeight); }

// Some colours are copied from ones set earlier in this method, so the order of the lines matters:
// title, muted and accent come before their copies. The copies are values, so a caller who later
// changes title must change text and segmentTitle as well.
LeaderboardView::Appearance LeaderboardView::defaultAppearance() {
  Appearance a;
  a.background = Color::colorWithRed(0.075, 0.082, 0.110, 1);
  a.bar = Color::colorWithRed(0.125, 0.137, 0.180, 1);
  a.barEdge = Color::colorWithRed(0.035, 0.040, 0.055, 1);
  a.title = Color::colorWithRed(0.935, 0.945, 0.965, 1);
  a.accent = kGold;
  a.onAccent = Color::colorWithRed(0.110, 0.090, 0.035, 1);
  a.segment = Color::colorWithRed(0.165, 0.176, 0.231, 1);
  a.segmentTitle = a.title;
  // Clear colours make fillCard draw nothing, so this look has its rows straight on the
  // background.
  a.card = Color::clearColor();
  a.cardEdge = Color::clearColor();
  a.text = a.title;
  a.muted = Color::colorWithRed(0.560, 0.590, 0.660, 1);
  a.stripe = Color::colorWithWhite(1, 0.035);
  a.highlight = Color::colorWithRed(0.980, 0.765, 0.275, 0.17);
  a.sectionTitle = a.muted;
  a.cell = Color::colorWithRed(0.120, 0.131, 0.173, 1);
  a.track = Color::colorWithRed(0.215, 0.228, 0.290, 1);
  a.accentText = a.accent;
  return a;
}

// The selected segment is filled with the accent colour, so its title needs the colour meant to be
// read on it.
Color LeaderboardView::scopeTitleColor(bool selected) const {
  return selected ? _appearance.onAccent : _appearance.segmentTitle;
}
Color LeaderboardView::doneTitleColor() const { return _appearance.onAccent; }

LeaderboardView::LeaderboardView(Rect frame) : View(frame) { setBackgroundColor(_appearance.background); }

void LeaderboardView::setAppearance(Appearance appearance) {
  _appearance = std::move(appearance);
  // The background belongs to the view and is not painted in drawRect, so it has to be passed on
  // with each new look.
  setBackgroundColor(_appearance.background);
  setNeedsDisplay();
}

void LeaderboardView::setEmptyMessage(std::string message) {
  _emptyMessage = std::move(message);
  setNeedsDisplay();
}

void LeaderboardView::setNotice(std::string notice) {
  _notice = std::move(notice);
  setNeedsDisplay();
}

void LeaderboardView::setTitle(std::string title) {
  _title = std::move(title);
  setNeedsDisplay();
}

void LeaderboardView::setRows(std::vector<Row> rows) {
  _rows = std::move(rows);
  setNeedsDisplay();
}

void LeaderboardView::setAchievementsTitle(std::string title) {
  _achievementsTitle = std::move(title);
  setNeedsDisplay();
}

void LeaderboardView::setAchievements(std::vector<AchievementItem> achievements) {
  _achievements = std::move(achievements);
  setNeedsDisplay();
}

void LeaderboardView::setSelectedScope(int index) {
  // Keeps the lit segment on the track: -1 becomes the first scope, and too large an index the
  // last.
  _selectedScope = std::clamp(index, 0, kScopeCount - 1);
  setNeedsDisplay();
}

void LeaderboardView::drawRect(Rect) {
  auto* canvas = ui::currentContext();
  if (!canvas) return;
  const Appearance& look = _appearance;
  // Bars and cards follow this width, but the button frames and the row columns are fixed for 320
  // points, the width at which they all line up.
  const double width = bounds().width();

  // Title bar, with the Done button's pill (its title is the button's).
  canvas->setFillColor(look.bar);
  canvas->fillRect(Rect(0, 0, width, kBarHeight));
  canvas->setFillColor(look.barEdge);
  canvas->fillRect(Rect(0, kBarHeight, width, 1));
  canvas->setFillColor(look.title);
  // Leaves 76 points on both sides, so the title is centred on the screen and, at width 320, ends
  // at 244, just short of the Done button at 248.
  drawLine(*canvas, _title, Rect(76, 0, width - 152, kBarHeight), namedFont(look.titleFont, look.titleFontSize),
           TextAlignment::Center, 14);
  canvas->setFillColor(look.accent);
  fillRoundedRect(*canvas, doneButtonFrame(), 8);

  // The scope switch: a track with the chosen segment lit.
  Rect track = scopeButtonFrame(0).unionWith(scopeButtonFrame(kScopeCount - 1));
  canvas->setFillColor(look.segment);
  fillRoundedRect(*canvas, track, 8);
  canvas->setFillColor(look.accent);
  // The inset leaves a two-point rim of the track visible around the lit segment.
  fillRoundedRect(*canvas, scopeButtonFrame(_selectedScope).inset(2, 2), 6);

  // Score rows: only those that exist, on a card that ends with them; a friendly line when none do.
  // The notice takes the band under the last row (the tenth at most).
  const bool hasNotice = !_notice.empty();
  // The notice costs a row: with ten scores and a notice, nine scores are drawn.
  int rowCount = std::min<int>(static_cast<int>(_rows.size()), kRowCount - (hasNotice ? 1 : 0));
  bool showEmpty = rowCount == 0 && !_emptyMessage.empty();
  // Bands count the row heights in use. The empty message takes two, so a notice after it lands in
  // band 2; after three scores it lands in band 3.
  int bands = showEmpty ? 2 : rowCount;
  int noticeBand = bands;
  if (hasNotice) ++bands;
  // Without rows, message or notice there is no card, and the achievements start where the first
  // row would be.
  double sectionTop = rowFrame(0).minY();
  if (bands > 0) {
    Rect first = rowFrame(0), last = rowFrame(bands - 1);
    Rect card(6, first.minY() - 4, width - 12, last.maxY() - first.minY() + 8);
    fillCard(*canvas, card, look);
    // Three bands end at 160, the card at 164, so the section starts at 170. Ten bands would give
    // 324, and the minimum holds it at 320.
    sectionTop = std::min(kSectionTop, card.maxY() + 6);
  }
  if (showEmpty) {
    canvas->setFillColor(look.muted);
    Rect area(14, rowFrame(0).minY(), width - 28, 2 * kRowHeight);
    Font font = Font::boldSystemFontOfSize(14);
    // The message may wrap, but its height is capped at its two bands so that it cannot run into
    // what follows.
    double height = std::min(area.height(), font.sizeWithText(_emptyMessage, area.width()).height);
    canvas->drawTextInRect(_emptyMessage, Rect(area.minX(), area.midY() - height / 2, area.width(), height), font,
                           LineBreakMode::WordWrap, TextAlignment::Center);
  }
  const Font rankFont = Font::boldSystemFontOfSize(14);
  const Font nameFont = Font::systemFontOfSize(15);
  const Font localNameFont = Font::boldSystemFontOfSize(15);
  const Font scoreFont = Font::boldSystemFontOfSize(15);
  if (hasNotice) {
    canvas->setFillColor(look.muted);
    drawLine(*canvas, _notice, rowFrame(noticeBand).inset(14, 0), Font::systemFontOfSize(12), TextAlignment::Center, 9);
  }
  const Font noteFont = Font::systemFontOfSize(11);
  for (int i = 0; i < rowCount; ++i) {
    Rect band = rowFrame(i);
    const Row& row = _rows[i];
    if (row.gapBefore) {
      // Dots across the band's top: the rows between are not shown.
      canvas->setFillColor(look.muted);
      // Dots two points wide, every six points, centred on the line between this band and the one
      // above.
      for (double x = 16; x < width - 16; x += 6) canvas->fillRect(Rect(x, band.minY() - 0.5, 2, 1));
    }
    // The player's own row gets the highlight in place of a stripe. Stripes go by position on
    // screen, not by rank, so they alternate evenly across a gap.
    if (row.isLocalPlayer) {
      canvas->setFillColor(look.highlight);
      fillRoundedRect(*canvas, band.inset(6, 1), 5);
      canvas->setFillColor(look.accent);
      fillRoundedRect(*canvas, Rect(6, band.minY() + 4, 3, band.height() - 8), 1.5);
    } else if (i % 2 == 1) {
      canvas->setFillColor(look.stripe);
      canvas->fillRect(band.inset(10, 0));
    }
    Rect rankRect(12, band.minY(), 30, band.height());
    // A shared board's ranks run long: they are drawn smaller rather than cut.
    const std::string rankText = row.rank > 0 ? kit::format("%d", row.rank) : std::string("\u2013");
    // The text colour must be set after the discs are filled, or the rank would take the disc's
    // colour.
    if (look.rankDiscs) {
      // As on the board: the rank in the text colour on a disc of its medal.
      double radius = band.height() / 2 - 1.5;
      // In a 22-point band the radius is 9.5. The edge adds one point all round, making 21, so
      // discs of neighbouring rows do not touch.
      Rect disc(rankRect.midX() - radius, band.midY() - radius, 2 * radius, 2 * radius);
      canvas->setFillColor(look.cardEdge);
      fillRoundedRect(*canvas, disc.inset(-1, -1), radius + 1);
      // Other ranks take the card's colour here, not the muted colour rankColor would give, so
      // only medals stand out.
      canvas->setFillColor(row.rank >= 1 && row.rank <= 3 ? rankColor(row.rank, look) : look.card);
      fillRoundedRect(*canvas, disc, radius);
      canvas->setFillColor(look.text);
      drawLine(*canvas, rankText, rankRect, rankFont, TextAlignment::Center, 8);
    } else {
      canvas->setFillColor(rankColor(row.rank, look));
      drawLine(*canvas, rankText, rankRect, rankFont, TextAlignment::Right, 8);
    }
    // A note takes the right end of the name's column.
    double noteWidth = row.note.empty() ? 0 : 70;
    if (noteWidth > 0) {
      canvas->setFillColor(look.muted);
      // The note covers x 148 to 214, and the four points after it keep it away from the name
      // column's end at 218.
      drawLine(*canvas, row.note, Rect(218 - noteWidth, band.minY(), noteWidth - 4, band.height()), noteFont,
               TextAlignment::Right, 8);
    }
    canvas->setFillColor(look.text);
    // The name starts at 54 and is 164 wide, or 94 beside a note, so it stops at 148 where the
    // note begins. The score column starts at 222.
    drawLine(*canvas, row.player, Rect(54, band.minY(), 164 - noteWidth, band.height()),
             row.isLocalPlayer ? localNameFont : nameFont, TextAlignment::Left, 12);
    canvas->setFillColor(row.isLocalPlayer ? look.accentText : look.text);
    drawLine(*canvas, row.score, Rect(222, band.minY(), 86, band.height()), scoreFont, TextAlignment::Right, 9);
  }

  // Achievements, when there are any: a card with a section title, then cells in two columns with a
  // progress bar each, under the rows.
  int shown = std::min<int>(static_cast<int>(_achievements.size()), kAchievementCount);
  // Nothing may be drawn after this point that is needed without achievements.
  if (shown == 0) return;
  const double cellsTop = sectionTop + (kCellsTop - kSectionTop);
  // Rounds up, so three achievements take two rows of cells.
  int cellRows = (shown + 1) / 2;
  // Two rows of cells give a height of 24 + 2 * 37 + 1 = 99. The card starts two points above the
  // section, which leaves four points below the last cell.
  fillCard(*canvas, Rect(6, sectionTop - 2, width - 12, cellsTop - sectionTop + cellRows * (kCellHeight + kCellGap) + 1),
           look);
  canvas->setFillColor(look.sectionTitle);
  drawLine(*canvas, _achievementsTitle, Rect(14, sectionTop, width - 28, 20),
           namedFont(look.sectionFont, look.sectionFontSize), TextAlignment::Left);
  canvas->setFillColor(look.barEdge);
  canvas->fillRect(Rect(10, sectionTop + 20, width - 20, 1));

  const Font cellTitle = Font::boldSystemFontOfSize(12);
  const Font cellPercent = Font::boldSystemFontOfSize(11);
  // The margins of 10 and the gap of 5 are taken off first: at width 320 each cell is 147.5 wide.
  const double cellWidth = (width - 20 - kCellGap) / 2;
  for (int i = 0; i < shown; ++i) {
    const auto& item = _achievements[i];
    // Cells fill from left to right, then down: index 3 is the right cell of the second row, at x
    // = 162.5 and 37 points below the first row.
    Rect cell(10 + (i % 2) * (cellWidth + kCellGap), cellsTop + (i / 2) * (kCellHeight + kCellGap), cellWidth,
              kCellHeight);
    canvas->setFillColor(look.cell);
    fillRoundedRect(*canvas, cell, 6);
    canvas->setFillColor(item.completed ? look.accentText : look.text);
    drawLine(*canvas, item.title, Rect(cell.minX() + 8, cell.minY() + 3, cell.width() - 52, 17), cellTitle,
             TextAlignment::Left, 9);
    // The finite test comes first because clamp would pass a NaN through, and converting that to
    // an integer below is undefined.
    double shownPercent = std::clamp(std::isfinite(item.percentComplete) ? item.percentComplete : 0.0, 0.0, 100.0);
    canvas->setFillColor(item.completed ? look.accentText : look.muted);
    // Rounded down, so 99.6 shows as 99% and 100% appears only when it is reached. The completed
    // colour follows the item's own flag, not this number.
    drawLine(*canvas, kit::format("%d%%", static_cast<int>(std::floor(shownPercent))),
             Rect(cell.maxX() - 46, cell.minY() + 3, 38, 17), cellPercent, TextAlignment::Right);
    Rect bar(cell.minX() + 8, cell.minY() + 22, cell.width() - 16, 5);
    canvas->setFillColor(look.track);
    fillRoundedRect(*canvas, bar, 2.5);
    // At zero only the empty track is shown.
    if (shownPercent > 0) {
      canvas->setFillColor(look.accent);
      // The fill is at least as wide as the bar is high, so its rounded ends keep their shape: 1%
      // of a 131.5-point bar would be 1.3 points and is drawn as 5.
      fillRoundedRect(*canvas,
                      Rect(bar.minX(), bar.minY(), std::max(bar.width() * shownPercent / 100, 5.0), bar.height()), 2.5);
    }
  }
}

}  // namespace kit::services::games
