#pragma once
// The game's look, written once: the faces, the colours and the pictures that more than one screen
// (the header, the board, the name panel, the main screen's buttons) uses. The fonts are the game's
// names for them; resources/fonts maps each to an installed family.

#include "kit/graphics/Color.h"

namespace popsheet::style {

// Fonts.
constexpr const char* kHandwrittenFont = "SignPainter-HouseBrush";  // labels, headings, the Play Again title
constexpr const char* kDigitalFont = "DBLCDTempBlack";               // the header's and the board's numbers

// Colours.
inline const kit::graphics::Color kDigitsColor = kit::graphics::Color::colorWithRed(1.0, 0.61, 0.0, 1.0);  // orange
inline const kit::graphics::Color kSheetColor = kit::graphics::Color::colorWithRed(0.462, 0.608, 0.725, 1.0);
inline const kit::graphics::Color kShareScoreColor = kit::graphics::Color::colorWithRed(0.01, 0.235, 0.39, 1.0);
inline const kit::graphics::Color kPanelScoreColor = kit::graphics::Color::colorWithRed(0.282, 0.161, 0.039, 1.0);

// Pictures, by their names in the bundle.
constexpr const char* kHeaderBackdropImage = "HeaderBackdrop.png";
constexpr const char* kBoardBackdropImage = "HighScores.png";
constexpr const char* kGameCenterImage = "Game-Center";
constexpr const char* kShareImage = "shareIcon";
constexpr const char* kAwardImage = "award.png";
constexpr const char* kStartBannerImage = "GO.png";
constexpr const char* kPlayAgainImage = "PlayAgain.png";
constexpr const char* kPlayAgainHighlightedImage = "PlayAgainHighlighted.png";
constexpr const char* kPanelBackdropImage = "scoredBackdrop.png";
constexpr const char* kNameStripImage = "enterNameBG.png";
constexpr const char* kSheenImage = "sheen.png";
constexpr const char* kCongratulationsImageFormat = "congratulations%d.png";  // 1 to 3

}  // namespace popsheet::style
