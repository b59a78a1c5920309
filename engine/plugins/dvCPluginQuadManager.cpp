// Quad manager: see dvQuadSpriteTable.h for the table it shares with the
// sprite manager (only the texts are its own), and sprites/dvCSpriteQueue.h
// for the queue that draws.
#include "dvCPluginQuadManager.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "dvCCamera.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCPluginUVAnimation.h"
#include "dvCSpriteQueue.h"
#include "dvCSpriteStates.h"
#include "dvCTextureManager.h"
#include "dvQuadSpriteTable.h"
#include "dvString.h"

namespace {

const dvSQuadSpriteTexts kTexts = {
    "dvCPluginQuadManager::Init",
    "dvCPluginQuadManager::Destroy",
    "dvCPluginQuadManager::Shutdown",
    "Initializing dvCPluginQuadManager\n",
    "Shutting down dvCPluginQuadManager\n",
    " Destroying quad: %s\n",
    "Failed to destroy quad: %s\n",
    "Found not destroyed quad: %s\n",
};

IDirect3DDevice9* Device() { return (g_pCore && g_pCore->D3D) ? g_pCore->D3D->Device : nullptr; }

struct Vec {
  float x, y, z;
};
Vec Add(Vec a, Vec b, float s) { return Vec{a.x + b.x * s, a.y + b.y * s, a.z + b.z * s}; }
Vec Cross(Vec a, Vec b) { return Vec{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bool Normalise(Vec* v) {
  const float length = sqrtf(Dot(*v, *v));
  if (!(length > 1e-20f) || !isfinite(length)) return false;
  v->x /= length, v->y /= length, v->z /= length;
  return true;
}

// The view the quads are drawn with: the camera's axes and place in the
// world, read from its view matrix (the inverse of its world matrix, so its
// columns are the camera's axes).
struct ViewFrame {
  Vec Right, Up, Forward, Eye;
  float ForwardOffset;  // view-space depth = Dot(p, Forward) + ForwardOffset
};

ViewFrame FrameOf(const float* v) {
  ViewFrame f;
  f.Right = Vec{v[0], v[4], v[8]};
  f.Up = Vec{v[1], v[5], v[9]};
  f.Forward = Vec{v[2], v[6], v[10]};
  const Vec t = {v[12], v[13], v[14]};
  // The last row is -eye times the axes (as columns): eye = -(t0 X + t1 Y + t2 Z).
  f.Eye = Add(Add(Vec{-t.x * f.Right.x, -t.x * f.Right.y, -t.x * f.Right.z}, f.Up, -t.y), f.Forward, -t.z);
  f.ForwardOffset = v[14];
  return f;
}

// The four corners of how as the view sees it; false when the quad has no
// plane (a zero size, a degenerate axis).
bool QuadCorners(const dvSQuadDraw& how, const ViewFrame& view, dvSQueuedPicture* picture) {
  const float values[] = {how.Centre.x, how.Centre.y, how.Centre.z, how.Width, how.Height, how.Rotation};
  for (float value : values)
    if (!isfinite(value)) return false;
  if (!(how.Width > 0.0f) || !(how.Height > 0.0f)) return false;
  // The engine's projections mirror X: the camera's +X axis shows on the
  // left of the screen, so the screen's right is its -X.
  const Vec screenRight = {-view.Right.x, -view.Right.y, -view.Right.z};
  Vec right, up;
  if (how.Facing == dvQuadBillboard) {
    right = screenRight;
    up = view.Up;
  } else if (how.Facing == dvQuadAxis) {
    up = Vec{how.Up.x, how.Up.y, how.Up.z};
    const Vec centre = {how.Centre.x, how.Centre.y, how.Centre.z};
    const Vec toEye = Add(view.Eye, centre, -1.0f);
    right = Cross(up, toEye);
    if (!Normalise(&up) || !Normalise(&right)) return false;
    if (Dot(right, screenRight) < 0.0f) right = Vec{-right.x, -right.y, -right.z};
  } else {
    right = Vec{how.Right.x, how.Right.y, how.Right.z};
    up = Vec{how.Up.x, how.Up.y, how.Up.z};
    if (!Normalise(&right) || !Normalise(&up)) return false;
  }
  if (how.Rotation != 0.0f) {  // clockwise as seen from the front
    const double radians = double(how.Rotation) * 3.14159265358979323846 / 180.0;
    const float c = float(cos(radians)), s = float(sin(radians));
    const Vec r = Add(Vec{right.x * c, right.y * c, right.z * c}, up, -s);
    const Vec u = Add(Vec{up.x * c, up.y * c, up.z * c}, right, s);
    right = r, up = u;
  }
  const Vec centre = {how.Centre.x, how.Centre.y, how.Centre.z};
  const float halfW = how.Width * 0.5f, halfH = how.Height * 0.5f;
  for (int k = 0; k < 4; ++k) {
    const Vec p = Add(Add(centre, right, (k & 1) ? halfW : -halfW), up, (k >> 1) ? -halfH : halfH);
    picture->V[k].X = p.x, picture->V[k].Y = p.y, picture->V[k].Z = p.z;
    picture->V[k].Colour = how.Colour;
  }
  picture->Depth = Dot(centre, view.Forward) + view.ForwardOffset;
  picture->Layer = int32_t(how.Blend <= dvQuadAdditive ? how.Blend : dvQuadOpaque);
  picture->Flags = how.Flags & (dvSpriteLinear | dvSpriteWrap);
  picture->MinX = picture->MinY = picture->MaxX = picture->MaxY = 0.0f;
  return true;
}

}  // namespace

void dvCPluginQuadManager::Clear() { memset(this, 0, sizeof(*this)); }

// Always succeeds: the manager works without its declaration (and draws
// nothing without its queue).
bool dvCPluginQuadManager::Init(uint32_t elementsPerArray, uint32_t queueSize) {
  DV_LOG(kTexts.InitLocation, "%s", kTexts.Initializing);
  Clear();
  Quads.Init(sizeof(dvCQuad), elementsPerArray);
  QueueSize = queueSize ? queueSize : 1;
  OnResetDevice();
  return true;
}

void dvCPluginQuadManager::Shutdown() {
  DV_LOG(kTexts.ShutdownLocation, "%s", kTexts.ShuttingDown);
  dvQuadSpriteReportLeftovers<dvCQuad>(kTexts, &Quads);
  OnLostDevice();
  if (Queue) {
    Queue->Shutdown();
    free(Queue);
  }
  Quads.Destroy();
  Clear();
}

void dvCPluginQuadManager::Destroy(dvCQuad** quad) {
  if (quad && *quad && (*quad)->Name[0] && Quads.FindArrayOf(*quad)) dvSpriteGiveTexture(&(*quad)->Texture);
  dvQuadSpriteDestroy(kTexts, &Quads, quad);
}

void dvCPluginQuadManager::OnLostDevice() {
  dvQuadSpriteReleaseDeclaration(&VertexDeclaration);
  if (Queue) Queue->ReleaseBuffers();
}

void dvCPluginQuadManager::OnResetDevice() {
  dvQuadSpriteCreateDeclaration(&VertexDeclaration);
  if (Queue && Device()) Queue->CreateBuffers();
}

bool dvCPluginQuadManager::OpenQueue() {
  if (Queue) return true;
  if (QueueRefused) return false;
  dvCSpriteQueue* queue = static_cast<dvCSpriteQueue*>(calloc(1, sizeof(dvCSpriteQueue)));
  if (!queue || !queue->Init(QueueSize, true)) {  // Init wrote the error line
    free(queue);
    QueueRefused = true;
    return false;
  }
  Queue = queue;
  if (Device()) Queue->CreateBuffers();
  return true;
}

dvCQuad* dvCPluginQuadManager::Create(const char* name, const char* textureName, const dvSSpriteRect* source) {
  bool existing = false;
  dvCQuad* quad =
      dvSpriteNewRecord<dvCQuad>(&Quads, name, textureName, "dvCPluginQuadManager::Create", "quad", &existing);
  if (!quad || existing) return quad;
  dvSSpriteRect rect;
  if (!dvSpriteSourceInside(source, quad->TextureWidth, quad->TextureHeight, "dvCPluginQuadManager::Create", "quad",
                            name, &rect)) {
    Destroy(&quad);
    return nullptr;
  }
  quad->Source = rect;
  return quad;
}

bool dvCPluginQuadManager::Draw(const dvCQuad* quad, const dvSQuadDraw& how) {
  if (!OpenQueue()) return false;
  if (!quad || !quad->Name[0] || !quad->Texture) {
    if (Queue && Queue->ShouldWarn()) DV_WARNING("dvCPluginQuadManager::Draw", "Failed to draw quad: no quad\n");
    return false;
  }
  return DrawTexture(quad->Texture->Texture, quad->Source, how);
}

bool dvCPluginQuadManager::Draw(const dvCQuad* quad, const dvCUVAnimation* animation, const dvSQuadDraw& how) {
  const dvSUVTransform uv = dvCPluginUVAnimation::Transform(animation);
  dvSQuadDraw animated = how;
  if (animation) animated.UV = &uv;
  return Draw(quad, animated);
}

// Corners are placed at Render, against the camera of the pass: queued
// quads keep how they were asked for in the picture's vertices meanwhile.
bool dvCPluginQuadManager::DrawTexture(IDirect3DTexture9* texture, const dvSSpriteRect& source,
                                       const dvSQuadDraw& how) {
  if (!OpenQueue()) return false;
  uint32_t width = 0, height = 0;
  const bool sized = dvSpriteTextureSize(texture, &width, &height);
  const bool inside = sized && dvSpriteRectInside(source, width, height);
  const bool sane = isfinite(how.Width) && isfinite(how.Height) && how.Width > 0.0f && how.Height > 0.0f;
  dvSQueuedPicture* picture = inside && sane && Queue ? Queue->Take() : nullptr;
  if (!picture) {
    if (Queue && Queue->ShouldWarn())
      DV_WARNING("dvCPluginQuadManager::DrawTexture", "Failed to draw quad: %s\n",
                 !sized ? "no texture" : !inside ? "a rectangle outside its texture"
                 : !sane ? "a zero, negative or non-finite size" : "the queue is full");
    return false;
  }
  dvSpriteCornerUVs(source, width, height, how.Flags, how.UV, picture);
  picture->Texture = texture;
  Queue->Requests[picture - Queue->Items] = how;
  Queue->Requests[picture - Queue->Items].UV = nullptr;  // already in the texture coordinates
  return true;
}

// Inside the 3D pass: the device's view and projection are the camera's;
// the quads are placed in the world as they are (world identity).
void dvCPluginQuadManager::Render(const dvCCamera* camera) {
  IDirect3DDevice9* device = Device();
  if (!Queue) return;
  if (!device || !VertexDeclaration || !Queue->Count) {
    Stats.Sprites = Stats.Draws = Stats.TextureChanges = 0;
    Stats.Dropped = Queue->Refused;
    Queue->Discard();
    return;
  }
  D3DMATRIX view;
  if (camera)
    memcpy(&view, camera->View.m, sizeof(view));
  else
    device->GetTransform(D3DTS_VIEW, &view);
  const ViewFrame frame = FrameOf(&view.m[0][0]);
  // A quad that has no plane in this view is left out (moved to the end
  // and dropped), after one warning.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < Queue->Count; ++i) {
    if (!QuadCorners(Queue->Requests[i], frame, &Queue->Items[i])) {
      if (Queue->ShouldWarn()) DV_WARNING("dvCPluginQuadManager::Render", "Failed to draw quad: it has no plane\n");
      continue;
    }
    if (kept != i) Queue->Items[kept] = Queue->Items[i];
    ++kept;
  }
  Queue->Count = kept;
  const D3DMATRIX identity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
  dvCSpriteStates states;
  states.Save(device, dvStatesWorld);
  device->SetTransform(D3DTS_WORLD, &identity);
  Queue->Render(device, VertexDeclaration, dvOrderWorld, &states, &Stats);
  states.Restore();
}

void dvCPluginQuadManager::Discard() {
  if (Queue) Queue->Discard();
}
