// Font manager: named D3DX fonts handed out as pointers to their records.
// Owned by the application; fonts are released before a device reset and
// re-created after it (OnLostDevice / OnResetDevice).
#include "dvCPluginFontManager.h"

#include <string.h>

#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvLog.h"

namespace {

void CopyName(char (&destination)[256], const char* source) {
  memset(destination, 0, sizeof(destination));
  strncpy(destination, source, sizeof(destination) - 1);
}

int PixelsFromPoints(int32_t points) {
  HDC screen = GetDC(nullptr);
  const int dotsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return MulDiv(points, dotsPerInch, 72);
}

}  // namespace

void dvCPluginFontManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCPluginFontManager::Init(uint32_t fontsPerArray) {
  DV_LOG("dvCPluginFontManager::Init", "Initializing dvCPluginFontManager\n");
  Clear();
  Fonts.Init(sizeof(dvCFont), fontsPerArray);
  return true;
}

void dvCPluginFontManager::Shutdown() {
  DV_LOG("dvCPluginFontManager::Shutdown", "Shutting down dvCPluginFontManager\n");
  Fonts.VisitLive<dvCFont>([this](dvCFont& font) {
    DV_ERROR_AT("dvCPluginFontManager::Shutdown", 74, "Found not destroyed font: %s\n",
                font.Name);
    dvCFont* handle = &font;
    Destroy(&handle);
  });
  Fonts.Destroy();
  Clear();
}

dvCFont* dvCPluginFontManager::Create(const char* name, const char* faceName, int32_t sizePoints,
                                      int32_t weight) {
  if (!name || !name[0]) {
    DV_ERROR_AT("dvCPluginFontManager::Create", 106,
                "Failed to create font, no name specified\n");
    return nullptr;
  }
  // A longer name would be cut and could never be found again by its full text.
  if (strlen(name) >= sizeof(dvCFont::Name)) {
    DV_ERROR_AT("dvCPluginFontManager::Create", 106, "Failed to create font: %s\n", name);
    return nullptr;
  }
  if (dvCFont* existing = Fonts.FindByName<dvCFont>(name)) return existing;

  dvCFont* font = Fonts.TakeSlot<dvCFont>();
  if (!font) return nullptr;  // the container wrote the error line
  const int pixels = PixelsFromPoints(sizePoints);
  DV_LOG("dvCPluginFontManager::Create", " Creating font: %s\n", name);
  font->Font = nullptr;
  CopyName(font->Name, name);
  CopyName(font->FaceName, faceName ? faceName : "");

  IDirect3DDevice9* device = (g_pCore && g_pCore->D3D) ? g_pCore->D3D->Device : nullptr;
  // A negative height asks for the character height rather than the cell's.
  HRESULT result = device ? D3DXCreateFontA(device, -pixels, 0, weight, 0, FALSE,
                                            DEFAULT_CHARSET, 0, 0, 0, font->FaceName,
                                            &font->Font)
                          : D3DERR_INVALIDCALL;
  if (FAILED(result) || !font->Font) {
    DV_ERROR_AT("dvCPluginFontManager::Create", 195, "Failed to create font: %s\n", name);
    Destroy(&font);
    return nullptr;
  }
  font->SpaceWidth = font->GetTextWidth(" A") - font->GetTextWidth("A");
  return font;
}

void dvCPluginFontManager::Destroy(dvCFont** handle) {
  if (!handle || !*handle) return;
  dvCFont* font = *handle;
  *handle = nullptr;
  // A second holder of a font already destroyed names a free slot: releasing
  // it again would corrupt the slot counts.
  if (!font->Name[0]) return;
  if (!Fonts.FindArrayOf(font)) {
    DV_ERROR_AT("dvCPluginFontManager::Destroy", 250, "Failed to destroy font: %s\n",
                font->Name);
    memset(font->Name, 0, sizeof(font->Name));
    return;
  }
  DV_LOG("dvCPluginFontManager::Destroy", " Destroying font: %s\n", font->Name);
  if (font->Font) {
    font->Font->Release();
    font->Font = nullptr;
  }
  memset(font->Name, 0, sizeof(font->Name));
  Fonts.ReleaseSlot(font);
}

void dvCPluginFontManager::OnLostDevice() {
  Fonts.VisitLive<dvCFont>([](dvCFont& font) {
    if (font.Font) font.Font->OnLostDevice();
  });
}

void dvCPluginFontManager::OnResetDevice() {
  Fonts.VisitLive<dvCFont>([](dvCFont& font) {
    if (font.Font) font.Font->OnResetDevice();
  });
}
