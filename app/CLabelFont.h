// The label in the middle of the screen that answers the caption's question:
// red "YES" in a frame in which the mouse moved, "NO" otherwise, centred on
// the fixed point (640, 512) whatever the display size. The application owns
// the holder; the font belongs to the font manager.
#pragma once

class dvCFont;
class dvCPluginFontManager;

struct CLabelFont {
  dvCFont* Font;  // null before creation, after destruction or a failed creation
};

// "font": Arial, 72 points, bold.
void CreateLabelFont(CLabelFont* holder, dvCPluginFontManager* fonts);
void DestroyLabelFont(CLabelFont* holder, dvCPluginFontManager* fonts);
// Draws inside the current camera's pass.
void DrawLabel(const CLabelFont* holder, bool mouseMoved);
