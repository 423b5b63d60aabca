#pragma once
// The end-game board's table rows, in the board's points: the game writes each row's rank, name and
// score from the row's top edge (scores/EndGame), and the board's backdrop picture lays its stripes
// and rank discs under the same rows (resources/art, a build tool: this header includes nothing, so
// it can read it too).

namespace popsheet::style {

inline constexpr int kBoardRowCount = 5;          // one row for each entry of the high-score table
inline constexpr double kBoardFirstRowY = 114;    // the first row's top edge
inline constexpr double kBoardRowSpacing = 33;    // from one row's top edge to the next one's

constexpr double boardRowY(int row) { return kBoardFirstRowY + kBoardRowSpacing * row; }

}  // namespace popsheet::style
