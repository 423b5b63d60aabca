#pragma once
// How a bubble reaches the play field, and the names of the game's sounds.

#include <string>

namespace popsheet {

// The names that playSound takes. The board's sound table maps each to its file; every other part of
// the game names sounds only by these. Names are compared exactly, capitals included.
namespace sound {
inline constexpr const char* kInflate = "Inflate";
inline constexpr const char* kSillyPop = "SillyPop_1";
inline constexpr const char* kPop1 = "pop1";
inline constexpr const char* kPop2 = "pop2";
inline constexpr const char* kPop3 = "pop3";
inline constexpr const char* kHorn = "horn";
inline constexpr const char* kBonus2 = "bonus2";
inline constexpr const char* kGun = "gun";
inline constexpr const char* kTickin2 = "tickin2";
}  // namespace sound

// Implemented by the board (GameView). A bubble holds its delegate as a plain pointer: the board owns
// its bubbles and outlives them, and clears the link when it goes.
class BubbleDelegate {
 public:
  virtual ~BubbleDelegate() = default;
  // One pop worth POINTS (1, 2 or 5): counts the bubble and adds the points to the round.
  virtual void pop(int points) = 0;
  // Plays the named sound; "bonus2" also counts one double pop.
  virtual void playSound(const std::string& name) = 0;
};

}  // namespace popsheet
