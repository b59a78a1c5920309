/*
 * Creates, destroys and draws the label's font; without a font manager the holder keeps a null
 * font, and drawing does nothing.
 */
#include "CLabelFont.h"

#include "dvCPluginFontManager.h"

namespace {

// The centre of the default 1280 x 1024 display, kept for every display size.
const int32_t kLabelCentreX = 640;
const int32_t kLabelCentreY = 512;
const uint32_t kLabelColour = 0xFFFF0000;  // opaque red

}  // namespace

void CreateLabelFont(CLabelFont* holder, dvCPluginFontManager* fonts) {
  holder->Font = fonts ? fonts->Create("font", "Arial", 72, 700) : nullptr;
}

void DestroyLabelFont(CLabelFont* holder, dvCPluginFontManager* fonts) {
  if (fonts) fonts->Destroy(&holder->Font);
  holder->Font = nullptr;
}

void DrawLabel(const CLabelFont* holder, bool mouseMoved) {
  dvCFont* font = holder ? holder->Font : nullptr;
  if (!font) return;
  const char* text = mouseMoved ? "YES" : "NO";
  const int32_t height = (int32_t)font->GetTextHeight(text);
  const int32_t width = (int32_t)font->GetTextWidth(text);
  // Half the measured size comes off the centre: a text 101 wide and 80 high is placed at (590,
  // 472), as the integer division drops the odd half.
  font->RenderText(text, (float)(kLabelCentreX - width / 2), (float)(kLabelCentreY - height / 2),
                   0, 0, false, kLabelColour);
}
