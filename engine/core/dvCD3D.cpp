#include "dvCD3D.h"

#include <string.h>

void dvCD3D::Clear() { memset(this, 0, sizeof(*this)); }
bool dvCD3D::Init() { return true; }
void dvCD3D::Shutdown() { Clear(); }
bool dvCD3D::CreateDevice(uint32_t, bool) { return false; }
void dvCD3D::OnLostDevice() {}
void dvCD3D::OnResetDevice() {}
void dvCD3D::ReleaseDevice() {}
void dvCD3D::ToggleFullScreen() {}
bool dvCD3D::SaveScreenshot(const char*, uint32_t) { return false; }
