// Sprite manager: see dvQuadSpriteTable.h for the table it shares with the
// quad manager (only the texts are its own), and sprites/dvCSpriteQueue.h
// for the queue that draws.
#include "dvCPluginSpriteManager.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCPluginUVAnimation.h"
#include "dvCSpriteQueue.h"
#include "dvCSpriteStates.h"
#include "dvCTextureManager.h"
#include "dvQuadSpriteTable.h"
#include "dvSpriteFiles.h"
#include "dvString.h"

namespace {

// Keeps a table of named sprites and turns draw calls into pictures in a queue, which Render later
// sends to the device in one pass. Each creating call takes a record and its texture first, then
// checks the frames, and destroys the record again if they fail. The queue is made by the first
// draw call, while the vertex declaration and the queue's buffers follow the device through
// OnLostDevice and OnResetDevice. Pictures are queued first and Render or Discard empties the
// queue afterwards.
const dvSQuadSpriteTexts kTexts = {
    "dvCPluginSpriteManager::Init",
    "dvCPluginSpriteManager::Destroy",
    "dvCPluginSpriteManager::Shutdown",
    "Initializing dvCPluginSpriteManager\n",
    "Shutting down dvCPluginSpriteManager\n",
    " Destroying sprite: %s\n",
    "Failed to destroy sprite: %s\n",
    "Found not destroyed sprite: %s\n",
};

// LoadSheet's buffer is one byte larger than this, so a file of exactly 65536 bytes passes, while
// a longer one fills all 65537 and is refused.
const uint32_t kMaxSheetFileBytes = 64 * 1024;

// Source rectangle of frame of sprite; false when there is no such frame.
bool FrameRect(const dvCSprite* sprite, uint32_t frame, dvSSpriteRect* rect) {
  if (frame >= sprite->NumFrames) return false;
  // Zero Columns marks a list, and a single rectangle counts as a list of one.
  if (!sprite->Columns) {
    *rect = sprite->Frames[frame];
    return true;
  }
  *rect = sprite->Frames[0];
  // A sheet stores only its first frame and the others are stepped from it. With 4 columns of 32 x
  // 32 frames, frame 6 is column 2, row 1, so its corner moves to (64, 32).
  rect->X += float(frame % sprite->Columns) * rect->W;
  rect->Y += float(frame / sprite->Columns) * rect->H;
  return true;
}

IDirect3DDevice9* Device() { return (g_pCore && g_pCore->D3D) ? g_pCore->D3D->Device : nullptr; }

}  // namespace

// Releases nothing: pointers still held here would be lost, so Shutdown frees the queue and the
// table before it calls this.
void dvCPluginSpriteManager::Clear() { memset(this, 0, sizeof(*this)); }

// Always succeeds: the manager works without its declaration (and draws
// nothing without its queue).
bool dvCPluginSpriteManager::Init(uint32_t elementsPerArray, uint32_t queueSize) {
  DV_LOG(kTexts.InitLocation, "%s", kTexts.Initializing);
  Clear();
  Sprites.Init(sizeof(dvCSprite), elementsPerArray);
  // A size of zero becomes 1, so the queue is never asked to hold no pictures.
  QueueSize = queueSize ? queueSize : 1;
  // Queue is still null after Clear, so this makes the declaration only; OpenQueue makes the
  // buffers later.
  OnResetDevice();
  return true;
}

void dvCPluginSpriteManager::Shutdown() {
  DV_LOG(kTexts.ShutdownLocation, "%s", kTexts.ShuttingDown);
  // Leftovers are reported while the table still exists, because the report walks the records that
  // Sprites.Destroy frees below.
  dvQuadSpriteReportLeftovers<dvCSprite>(kTexts, &Sprites);
  OnLostDevice();
  if (Queue) {
    Queue->Shutdown();
    free(Queue);
  }
  Sprites.Destroy();
  Clear();
}

// The texture is given back before the record is freed, since the pointer to it lives in the
// record. The name test skips a free slot, so a record already destroyed does not give its
// reference back twice.
void dvCPluginSpriteManager::Destroy(dvCSprite** sprite) {
  // The texture goes back only for a record of this table: one the manager
  // does not hold is not its to touch.
  if (sprite && *sprite && (*sprite)->Name[0] && Sprites.FindArrayOf(*sprite))
    dvSpriteGiveTexture(&(*sprite)->Texture);
  dvQuadSpriteDestroy(kTexts, &Sprites, sprite);
}

void dvCPluginSpriteManager::OnLostDevice() {
  dvQuadSpriteReleaseDeclaration(&VertexDeclaration);
  // Only the device buffers go; the queue object stays, so OnResetDevice can fill it again.
  if (Queue) Queue->ReleaseBuffers();
}

void dvCPluginSpriteManager::OnResetDevice() {
  dvQuadSpriteCreateDeclaration(&VertexDeclaration);
  if (Queue && Device()) Queue->CreateBuffers();
}

bool dvCPluginSpriteManager::OpenQueue() {
  if (Queue) return true;
  // One failure is remembered until Clear, so later draw calls return false at once without
  // repeating the allocation and its error line.
  if (QueueRefused) return false;
  // calloc runs no constructor: the queue starts as zeroed memory, Init sets it up, and it must be
  // released with free, as Shutdown does.
  dvCSpriteQueue* queue = static_cast<dvCSpriteQueue*>(calloc(1, sizeof(dvCSpriteQueue)));
  if (!queue || !queue->Init(QueueSize)) {  // Init wrote the error line
    free(queue);
    QueueRefused = true;
    return false;
  }
  // Stored only after Init succeeded, so other methods never meet a half-made queue.
  Queue = queue;
  // Without a device the queue still opens and takes pictures; OnResetDevice makes its buffers
  // later.
  if (Device()) Queue->CreateBuffers();
  return true;
}

// ---- named sprites ------------------------------------------------------------

static dvCSprite* NewSprite(dvCLinkedArrays* table, const char* name, const char* textureName, bool* existing) {
  return dvSpriteNewRecord<dvCSprite>(table, name, textureName, "dvCPluginSpriteManager::Create", "sprite", existing);
}

dvCSprite* dvCPluginSpriteManager::Create(const char* name, const char* textureName, const dvSSpriteRect* source) {
  bool existing = false;
  dvCSprite* sprite = NewSprite(&Sprites, name, textureName, &existing);
  // An existing sprite leaves here, before the checks, so a bad rectangle passed with a known name
  // cannot destroy a sprite already in use.
  if (!sprite || existing) return sprite;
  dvSSpriteRect rect;
  if (!dvSpriteSourceInside(source, sprite->TextureWidth, sprite->TextureHeight, "dvCPluginSpriteManager::Create",
                            "sprite", name, &rect)) {
    // Destroy also returns the texture reference taken by NewSprite and frees the name for another
    // try.
    Destroy(&sprite);
    return nullptr;
  }
  // Columns is left alone: FrameRect relies on it being zero in a new record to read Frames[0]
  // directly.
  sprite->NumFrames = 1;
  sprite->Frames[0] = rect;
  return sprite;
}

dvCSprite* dvCPluginSpriteManager::CreateSheet(const char* name, const char* textureName, uint32_t columns,
                                               uint32_t rows, uint32_t count) {
  bool existing = false;
  dvCSprite* sprite = NewSprite(&Sprites, name, textureName, &existing);
  if (!sprite || existing) return sprite;
  // The product is taken in 64 bits, because 65536 x 65536 would wrap to 0 in 32. Columns and rows
  // may not exceed the texture's size, so the divisions below give frames of at least one texel.
  if (!columns || !rows || !count || uint64_t(count) > uint64_t(columns) * rows ||
      columns > sprite->TextureWidth || rows > sprite->TextureHeight) {
    DV_ERROR("dvCPluginSpriteManager::CreateSheet",
             "Failed to create sprite: %s (a sheet of %u x %u frames, %u used, does not fit its %ux%u texture)\n",
             name, columns, rows, count, sprite->TextureWidth, sprite->TextureHeight);
    Destroy(&sprite);
    return nullptr;
  }
  sprite->Columns = columns;
  sprite->Rows = rows;
  sprite->NumFrames = count;
  // Frames of whole texels: a texture whose size is not a multiple leaves
  // its last texels out rather than splitting one between two frames.
  const dvSSpriteRect first = {0.0f, 0.0f, float(sprite->TextureWidth / columns),
                               float(sprite->TextureHeight / rows)};
  // One rectangle serves the whole sheet, so count may exceed kMaxFrames. A texture 100 texels
  // wide in 3 columns gives frames 33 wide and leaves texel 99 unused.
  sprite->Frames[0] = first;
  return sprite;
}

dvCSprite* dvCPluginSpriteManager::CreateFrames(const char* name, const char* textureName,
                                                const dvSSpriteRect* frames, uint32_t count) {
  bool existing = false;
  dvCSprite* sprite = NewSprite(&Sprites, name, textureName, &existing);
  if (!sprite || existing) return sprite;
  // A null list or a bad count makes ok false before the loop, so no rectangle is read; the loop
  // itself stops at the first bad one. Either way a single error line is written.
  bool ok = frames && count >= 1 && count <= dvCSprite::kMaxFrames;
  for (uint32_t f = 0; ok && f < count; ++f) {
    ok = dvSpriteRectInside(frames[f], sprite->TextureWidth, sprite->TextureHeight);
    if (!ok)
      DV_ERROR("dvCPluginSpriteManager::CreateFrames",
               "Failed to create sprite: %s (frame %u, %g %g %g %g, is not inside its %ux%u texture)\n", name, f,
               double(frames[f].X), double(frames[f].Y), double(frames[f].W), double(frames[f].H),
               sprite->TextureWidth, sprite->TextureHeight);
  }
  if (!frames || count < 1 || count > dvCSprite::kMaxFrames)
    DV_ERROR("dvCPluginSpriteManager::CreateFrames", "Failed to create sprite: %s (%u frames: 1 .. %u)\n", name,
             count, dvCSprite::kMaxFrames);
  if (!ok) {
    Destroy(&sprite);
    return nullptr;
  }
  sprite->NumFrames = count;
  // The rectangles are copied, so the caller's list may go after the call; the count check above
  // keeps the copy within Frames.
  memcpy(sprite->Frames, frames, count * sizeof(dvSSpriteRect));
  return sprite;
}

dvCSprite* dvCPluginSpriteManager::LoadSheet(const char* name, const char* fileName) {
  // The name is looked up before the file is opened, so a known sprite is returned even if its
  // file is gone.
  if (dvCSprite* found = name ? Sprites.FindByName<dvCSprite>(name) : nullptr) return found;
  static char text[kMaxSheetFileBytes + 1];
  FILE* file = fileName ? fopen(fileName, "rb") : nullptr;
  size_t size = file ? fread(text, 1, sizeof(text), file) : 0;
  if (file) fclose(file);
  if (!file || size > kMaxSheetFileBytes) {
    DV_ERROR("dvCPluginSpriteManager::LoadSheet", "Failed to load sprite sheet: %s (%s)\n",
             fileName ? fileName : "", file ? "longer than 64 KB" : "cannot open it");
    return nullptr;
  }
  // This and the text buffer are static, so they are shared by all calls and overwritten by the
  // next: two threads must not load at once.
  static dvSSpriteSheet sheet;
  char why[160];
  if (!dvReadSpriteSheet(text, size, &sheet, why, sizeof(why))) {
    DV_ERROR("dvCPluginSpriteManager::LoadSheet", "Failed to load sprite sheet: %s (%s)\n", fileName, why);
    return nullptr;
  }
  return sheet.Columns ? CreateSheet(name, sheet.Texture, sheet.Columns, sheet.Rows, sheet.Count)
                       : CreateFrames(name, sheet.Texture, sheet.Frames, sheet.NumFrames);
}

// ---- the queue -------------------------------------------------------------------

bool dvCPluginSpriteManager::Draw(const dvCSprite* sprite, uint32_t frame, const dvSSpriteDraw& how) {
  // The queue opens before the sprite is checked, because the queue also decides whether a warning
  // may be written.
  if (!OpenQueue()) return false;
  dvSSpriteRect source;
  const bool known = sprite && sprite->Name[0] && sprite->Texture;
  if (!known || !FrameRect(sprite, frame, &source)) {
    if (Queue && Queue->ShouldWarn()) {
      if (!known)
        DV_WARNING("dvCPluginSpriteManager::Draw", "Failed to draw sprite: no sprite\n");
      else
        DV_WARNING("dvCPluginSpriteManager::Draw", "Failed to draw sprite: %s (frame %u of %u)\n", sprite->Name,
                   frame, sprite->NumFrames);
    }
    return false;
  }
  dvSQueuedPicture* picture = Queue ? Queue->Take() : nullptr;
  const bool placed = picture && dvSpriteCorners(source, sprite->TextureWidth, sprite->TextureHeight, how, picture);
  if (!placed) {
    // Take has already counted the picture, so a failed placement hands back the last slot;
    // nothing else may be taken in between.
    if (picture) --Queue->Count;
    if (Queue && Queue->ShouldWarn())
      DV_WARNING("dvCPluginSpriteManager::Draw", "Failed to draw sprite: %s (%s)\n", sprite->Name,
                 picture ? "a zero, negative or non-finite size or place" : "the queue is full");
    return false;
  }
  // The bare Direct3D pointer is stored and no reference is added here, so the texture has to live
  // until the queue is drawn or discarded.
  picture->Texture = sprite->Texture->Texture;
  return true;
}

bool dvCPluginSpriteManager::Draw(const dvCSprite* sprite, const dvCUVAnimation* animation, const dvSSpriteDraw& how) {
  // 0u rather than 0: a plain zero could also convert to a null animation pointer, and the
  // overload would be ambiguous.
  if (!animation) return Draw(sprite, 0u, how);
  const dvSUVTransform uv = dvCPluginUVAnimation::Transform(animation);
  dvSSpriteDraw animated = how;
  const bool moves = animation->Desc.ScrollU != 0.0f || animation->Desc.ScrollV != 0.0f ||
                     animation->Desc.RotateDegrees != 0.0f || animation->Desc.ScaleU != 0.0f ||
                     animation->Desc.ScaleV != 0.0f;
  // An animation that only changes frames leaves the caller's own UV in place; one that moves
  // replaces it. The pointer is to a local, good only until the inner Draw returns.
  if (moves) animated.UV = &uv;
  return Draw(sprite, dvCPluginUVAnimation::Frame(animation), animated);
}

bool dvCPluginSpriteManager::DrawTexture(IDirect3DTexture9* texture, const dvSSpriteRect& source,
                                         const dvSSpriteDraw& how) {
  if (!OpenQueue()) return false;
  uint32_t width = 0, height = 0;
  const bool sized = dvSpriteTextureSize(texture, &width, &height);
  // Take comes last in the chain, so a missing texture or a bad rectangle uses no slot.
  dvSQueuedPicture* picture = sized && dvSpriteRectInside(source, width, height) && Queue ? Queue->Take() : nullptr;
  if (!picture || !dvSpriteCorners(source, width, height, how, picture)) {
    if (picture) --Queue->Count;
    if (Queue && Queue->ShouldWarn())
      DV_WARNING("dvCPluginSpriteManager::DrawTexture", "Failed to draw a texture: %s\n",
                 !sized ? "no texture" : !dvSpriteRectInside(source, width, height) ? "a rectangle outside it"
                 : !picture ? "the queue is full" : "a zero, negative or non-finite size or place");
    return false;
  }
  picture->Texture = texture;
  return true;
}

bool dvCPluginSpriteManager::DrawTexture(const dvCTexture* texture, const dvSSpriteRect* source,
                                         const dvSSpriteDraw& how) {
  IDirect3DTexture9* d3dTexture = texture ? texture->Texture : nullptr;
  uint32_t width = 0, height = 0;
  // The result is ignored: with no texture the call below finds that out again and writes the
  // warning.
  dvSpriteTextureSize(d3dTexture, &width, &height);
  const dvSSpriteRect whole = {0.0f, 0.0f, float(width), float(height)};
  return DrawTexture(d3dTexture, source ? *source : whole, how);
}

// The pass draws in the pixels of the current viewport: (0, 0) its top-left
// corner, y down. Direct3D 9 samples a pixel at its integer coordinates, not
// at its centre: moving everything up and left by half a pixel puts the
// edge of a sprite at integer x on the pixel boundary, so that texel i of
// the source lands on pixel x + i.
void dvCPluginSpriteManager::Render() {
  IDirect3DDevice9* device = Device();
  if (!Queue) return;
  if (!device || !VertexDeclaration || !Queue->Count) {
    Stats.Sprites = Stats.Draws = Stats.TextureChanges = 0;
    // Refused is read before Discard empties the queue. Pictures are dropped even when nothing can
    // be drawn, so they do not pile up into a later frame.
    Stats.Dropped = Queue->Refused;
    Queue->Discard();
    return;
  }
  D3DVIEWPORT9 viewport;
  device->GetViewport(&viewport);
  // A zero viewport size becomes 1 to keep the divisions below finite.
  const float w = float(viewport.Width ? viewport.Width : 1), h = float(viewport.Height ? viewport.Height : 1);
  const D3DMATRIX identity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
  // Maps pixels to clip space, where half a pixel is 1 / w. With w = 800, x = 0.5 gives 1/800 - 1
  // - 1/800 = -1, the left edge; the negative y scale turns y downwards.
  const D3DMATRIX pixels = {{{2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0,
                              -1.0f - 1.0f / w, 1.0f + 1.0f / h, 0, 1}}};
  dvCSpriteStates states;
  // Saved before the transforms are set, so that Restore can put the caller's state back after the
  // queue has drawn.
  states.Save(device, dvStatesScreen);
  device->SetTransform(D3DTS_WORLD, &identity);
  device->SetTransform(D3DTS_VIEW, &identity);
  device->SetTransform(D3DTS_PROJECTION, &pixels);
  Queue->Render(device, VertexDeclaration, SortByTexture ? dvOrderScreenByTexture : dvOrderScreen, &states, &Stats);
  states.Restore();
}

void dvCPluginSpriteManager::Discard() {
  if (Queue) Queue->Discard();
}

// Read only when Render runs, so it also applies to pictures already queued this frame.
void dvCPluginSpriteManager::SetSortByTexture(bool byTexture) { SortByTexture = byTexture; }
