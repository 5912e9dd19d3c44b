#pragma once

class QWidget;

namespace velloran {

// Places and sizes are given in twips (1/1440 inch); the screen's logical DPI turns them into
// pixels, so 15 twips are one pixel at 96 dpi.
int twipsToPixels(int twips, int dpi);

// Sets the widget's geometry, relative to its parent, from a place and size in twips.
void placeInTwips(QWidget* widget, int left, int top, int width, int height);

// Moves a top-level window to the middle of its screen's available area.
void centreOnScreen(QWidget* window);

}  // namespace velloran
