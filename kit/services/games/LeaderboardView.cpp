#include "kit/services/games/LeaderboardView.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/Format.h"
#include "kit/graphics/Canvas.h"
#include "kit/graphics/Font.h"
#include "kit/services/games/Shapes.h"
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

// A dark slate screen with one gold accent: the selected scope, the local player's rows, progress.
const Color kBackground = Color::colorWithRed(0.075, 0.082, 0.110, 1);
const Color kBar = Color::colorWithRed(0.125, 0.137, 0.180, 1);
const Color kBarEdge = Color::colorWithRed(0.035, 0.040, 0.055, 1);
const Color kSegment = Color::colorWithRed(0.165, 0.176, 0.231, 1);
const Color kGold = Color::colorWithRed(0.980, 0.765, 0.275, 1);
const Color kOnGold = Color::colorWithRed(0.110, 0.090, 0.035, 1);
const Color kText = Color::colorWithRed(0.935, 0.945, 0.965, 1);
const Color kMuted = Color::colorWithRed(0.560, 0.590, 0.660, 1);
const Color kStripe = Color::colorWithWhite(1, 0.035);
const Color kHighlight = Color::colorWithRed(0.980, 0.765, 0.275, 0.17);
const Color kCell = Color::colorWithRed(0.120, 0.131, 0.173, 1);
const Color kTrack = Color::colorWithRed(0.215, 0.228, 0.290, 1);
const Color kSilver = Color::colorWithRed(0.800, 0.820, 0.860, 1);
const Color kBronze = Color::colorWithRed(0.850, 0.560, 0.330, 1);

constexpr double kBarHeight = 44;
constexpr double kScopeTop = 54;
constexpr double kScopeHeight = 30;
constexpr double kRowsTop = 94;
constexpr double kRowHeight = 22;
constexpr double kSectionTop = kRowsTop + LeaderboardView::kRowCount * kRowHeight + 6;  // 320
constexpr double kCellsTop = kSectionTop + 24;
constexpr double kCellHeight = 32;
constexpr double kCellGap = 5;

// TEXT on one line, centred vertically in RECT; a text too wide for it is drawn smaller, down to
// MINIMUMSIZE, and then cut with an ellipsis.
void drawLine(Canvas& canvas, std::string_view text, Rect rect, const Font& font, TextAlignment alignment,
              double minimumSize = 0) {
  FittedText fitted = fitText(text, font, rect.width(), minimumSize > 0 ? minimumSize : font.pointSize());
  double height = fitted.font.lineHeight();
  canvas.drawTextInRect(fitted.text,
                        Rect(rect.minX(), rect.minY() + (rect.height() - height) / 2, rect.width(), height),
                        fitted.font, LineBreakMode::Clip, alignment);
}

Color rankColor(int rank) {
  switch (rank) {
    case 1:
      return kGold;
    case 2:
      return kSilver;
    case 3:
      return kBronze;
    default:
      return kMuted;
  }
}

}  // namespace

Rect LeaderboardView::doneButtonFrame() { return Rect(248, 7, 64, 30); }

Rect LeaderboardView::scopeButtonFrame(int index) {
  double width = 300.0 / kScopeCount;
  return Rect(10 + index * width, kScopeTop, width, kScopeHeight);
}

Rect LeaderboardView::rowFrame(int index) { return Rect(0, kRowsTop + index * kRowHeight, 320, kRowHeight); }

Color LeaderboardView::scopeTitleColor(bool selected) { return selected ? kOnGold : kText; }
Color LeaderboardView::doneTitleColor() { return kOnGold; }

LeaderboardView::LeaderboardView(Rect frame) : View(frame) { setBackgroundColor(kBackground); }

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
  _selectedScope = std::clamp(index, 0, kScopeCount - 1);
  setNeedsDisplay();
}

void LeaderboardView::drawRect(Rect) {
  auto* canvas = ui::currentContext();
  if (!canvas) return;
  const double width = bounds().width();

  // Title bar, with the Done button's pill (its title is the button's).
  canvas->setFillColor(kBar);
  canvas->fillRect(Rect(0, 0, width, kBarHeight));
  canvas->setFillColor(kBarEdge);
  canvas->fillRect(Rect(0, kBarHeight, width, 1));
  canvas->setFillColor(kText);
  drawLine(*canvas, _title, Rect(76, 0, width - 152, kBarHeight), Font::boldSystemFontOfSize(18), TextAlignment::Center,
           14);
  canvas->setFillColor(kGold);
  fillRoundedRect(*canvas, doneButtonFrame(), 8);

  // The scope switch: a track with the chosen segment lit.
  Rect track = scopeButtonFrame(0).unionWith(scopeButtonFrame(kScopeCount - 1));
  canvas->setFillColor(kSegment);
  fillRoundedRect(*canvas, track, 8);
  canvas->setFillColor(kGold);
  fillRoundedRect(*canvas, scopeButtonFrame(_selectedScope).inset(2, 2), 6);

  // Score rows.
  const Font rankFont = Font::boldSystemFontOfSize(14);
  const Font nameFont = Font::systemFontOfSize(15);
  const Font localNameFont = Font::boldSystemFontOfSize(15);
  const Font scoreFont = Font::boldSystemFontOfSize(15);
  for (int i = 0; i < kRowCount; ++i) {
    Rect band = rowFrame(i);
    const Row* row = i < static_cast<int>(_rows.size()) ? &_rows[i] : nullptr;
    if (row && row->isLocalPlayer) {
      canvas->setFillColor(kHighlight);
      fillRoundedRect(*canvas, band.inset(6, 1), 5);
      canvas->setFillColor(kGold);
      fillRoundedRect(*canvas, Rect(6, band.minY() + 4, 3, band.height() - 8), 1.5);
    } else if (i % 2 == 1) {
      canvas->setFillColor(kStripe);
      canvas->fillRect(band.inset(6, 0));
    }
    if (!row) continue;
    canvas->setFillColor(rankColor(row->rank));
    drawLine(*canvas, kit::format("%d", row->rank), Rect(12, band.minY(), 30, band.height()), rankFont,
             TextAlignment::Right);
    canvas->setFillColor(kText);
    drawLine(*canvas, row->player, Rect(54, band.minY(), 164, band.height()),
             row->isLocalPlayer ? localNameFont : nameFont, TextAlignment::Left, 12);
    canvas->setFillColor(row->isLocalPlayer ? kGold : kText);
    drawLine(*canvas, row->score, Rect(222, band.minY(), 86, band.height()), scoreFont, TextAlignment::Right, 9);
  }

  // Achievements: a section title, then cells in two columns with a progress bar each.
  canvas->setFillColor(kMuted);
  drawLine(*canvas, _achievementsTitle, Rect(14, kSectionTop, width - 28, 20), Font::boldSystemFontOfSize(13),
           TextAlignment::Left);
  canvas->setFillColor(kBarEdge);
  canvas->fillRect(Rect(10, kSectionTop + 20, width - 20, 1));

  const Font cellTitle = Font::boldSystemFontOfSize(12);
  const Font cellPercent = Font::boldSystemFontOfSize(11);
  const double cellWidth = (width - 20 - kCellGap) / 2;
  int shown = std::min<int>(static_cast<int>(_achievements.size()), kAchievementCount);
  for (int i = 0; i < shown; ++i) {
    const auto& item = _achievements[i];
    Rect cell(10 + (i % 2) * (cellWidth + kCellGap), kCellsTop + (i / 2) * (kCellHeight + kCellGap), cellWidth,
              kCellHeight);
    canvas->setFillColor(kCell);
    fillRoundedRect(*canvas, cell, 6);
    canvas->setFillColor(item.completed ? kGold : kText);
    drawLine(*canvas, item.title, Rect(cell.minX() + 8, cell.minY() + 3, cell.width() - 52, 17), cellTitle,
             TextAlignment::Left, 9);
    double shownPercent = std::clamp(std::isfinite(item.percentComplete) ? item.percentComplete : 0.0, 0.0, 100.0);
    canvas->setFillColor(item.completed ? kGold : kMuted);
    drawLine(*canvas, kit::format("%d%%", static_cast<int>(std::floor(shownPercent))),
             Rect(cell.maxX() - 46, cell.minY() + 3, 38, 17), cellPercent, TextAlignment::Right);
    Rect bar(cell.minX() + 8, cell.minY() + 22, cell.width() - 16, 5);
    canvas->setFillColor(kTrack);
    fillRoundedRect(*canvas, bar, 2.5);
    if (shownPercent > 0) {
      canvas->setFillColor(kGold);
      fillRoundedRect(*canvas,
                      Rect(bar.minX(), bar.minY(), std::max(bar.width() * shownPercent / 100, 5.0), bar.height()), 2.5);
    }
  }
}

}  // namespace kit::services::games
