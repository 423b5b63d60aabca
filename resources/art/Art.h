// The catalogue of the game's images. Each entry is drawn in points on a canvas of its size in points;
// the generator renders every entry at 1x (NAME.png) and 2x (NAME@2x.png) from the same drawing.
#pragma once

#include "Paint.h"

#include <functional>
#include <string>
#include <vector>

namespace art {

struct Art {
  std::string name;  // file stem, exactly as the game asks for the image
  double width;      // points
  double height;     // points
  std::function<void(cairo_t*, const Canvas&)> draw;
};

std::vector<Art> bubbleArt();  // the sheet: whole and popped bubbles, bonus badges, the start banner
std::vector<Art> boardArt();   // header strip, end-game board, buttons, name panel pieces
std::vector<Art> iconArt();    // the board's two icon buttons and the shared award picture
std::vector<Art> adArt();      // the house ads: banners that promote the paid edition

// A whole bubble dome of radius r centred on (cx, cy), as it sits on the board's blue.
void drawWholeBubble(cairo_t* cr, const Canvas& canvas, double cx, double cy, double r);
// A popped bubble (variant 1 to 5) of nominal radius r centred on (cx, cy).
void drawPoppedBubble(cairo_t* cr, const Canvas& canvas, double cx, double cy, double r, int variant);

// The application icon, drawn on a 256 by 256 point canvas (the caller scales for other sizes).
void drawAppIcon(cairo_t* cr, const Canvas& canvas);

}  // namespace art
