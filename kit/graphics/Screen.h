#pragma once
// The screen's scale: device pixels per point, one value for the whole process (1 by default, 2 on a
// high-density screen). Images pick their file by it, backing stores are made at it. Main thread only.

namespace kit::graphics {

double screenScale();
// Values below 1 (or not finite) are taken as 1.
void setScreenScale(double scale);

}  // namespace kit::graphics
