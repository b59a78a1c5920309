// The queue behind the sprite and quad managers.
#include "dvCSpriteQueue.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCSpriteStates.h"
#include "dvCTextureManager.h"
#include "dvLog.h"

namespace {

bool Finite(float value) { return isfinite(value) != 0; }

// Copies the raw bits out with memcpy, since reading a float through an integer pointer breaks the
// aliasing rules. Render sorts by these bits: for floats of zero and above, a larger value has a
// larger bit pattern.
uint32_t FloatBits(float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// The comparisons are strict, so pictures that only share an edge do not overlap: spans 0 to 10
// and 10 to 20 count as apart. Tiles laid side by side can therefore still be regrouped by
// texture.
bool Overlap(float aMinX, float aMinY, float aMaxX, float aMaxY, float bMinX, float bMinY, float bMaxX,
             float bMaxY) {
  return aMinX < bMaxX && bMinX < aMaxX && aMinY < bMaxY && bMinY < aMaxY;
}

}  // namespace

// Clears every member without freeing, so the queue must hold nothing when this is called. A
// capacity of 0 becomes 1. If one allocation fails, Shutdown frees those that succeeded.
bool dvCSpriteQueue::Init(uint32_t capacity, bool requests) {
  memset(this, 0, sizeof(*this));
  if (capacity == 0) capacity = 1;
  Items = static_cast<dvSQueuedPicture*>(calloc(capacity, sizeof(dvSQueuedPicture)));
  Keys = static_cast<uint64_t*>(calloc(capacity, sizeof(uint64_t)));
  GroupOf = static_cast<uint32_t*>(calloc(capacity, sizeof(uint32_t)));
  Groups = static_cast<Group*>(calloc(capacity, sizeof(Group)));
  if (requests) Requests = static_cast<dvSQuadDraw*>(calloc(capacity, sizeof(dvSQuadDraw)));
  if (!Items || !Keys || !GroupOf || !Groups || (requests && !Requests)) {
    DV_ERROR("dvCSpriteQueue::Init", "Failed to allocate a queue of %u pictures\n", capacity);
    Shutdown();
    return false;
  }
  Capacity = capacity;
  return true;
}

// Clearing the members afterwards leaves null pointers and a Capacity of 0, so Take returns null
// and a second call has nothing to free.
void dvCSpriteQueue::Shutdown() {
  ReleaseBuffers();
  free(Items);
  free(Keys);
  free(GroupOf);
  free(Groups);
  free(Requests);
  memset(this, 0, sizeof(*this));
}

// Releases the old buffers first, so it can be called again. Both buffers live in D3DPOOL_DEFAULT,
// which Direct3D 9 requires to be released before a device reset and created anew after it.
bool dvCSpriteQueue::CreateBuffers() {
  ReleaseBuffers();
  IDirect3DDevice9* device = (g_pCore && g_pCore->D3D) ? g_pCore->D3D->Device : nullptr;
  if (!device) return false;
  const UINT vertexBytes = kBufferPictures * 4 * sizeof(dvSQuadVertex);
  const UINT indexBytes = kBufferPictures * 6 * sizeof(uint16_t);
  void* indices = nullptr;
  if (FAILED(device->CreateVertexBuffer(vertexBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                        D3DPOOL_DEFAULT, &VertexBuffer, nullptr)) ||
      FAILED(device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                       &IndexBuffer, nullptr)) ||
      FAILED(IndexBuffer->Lock(0, 0, &indices, 0))) {
    DV_ERROR("dvCSpriteQueue::CreateBuffers", "Failed to create the sprite vertex and index buffers\n");
    ReleaseBuffers();
    return false;
  }
  // Two triangles a picture, both wound the same way (culling is off anyway).
  uint16_t* index = static_cast<uint16_t*>(indices);
  // The indices never change after this: picture 1 uses vertices 4 to 7 and gets 4, 5, 6 and 6, 5,
  // 7. The highest vertex is 4096 * 4 - 1 = 16383, which fits 16 bits; a larger kBufferPictures
  // must keep it so.
  for (uint32_t p = 0; p < kBufferPictures; ++p, index += 6) {
    const uint16_t v = uint16_t(p * 4);
    index[0] = v, index[1] = uint16_t(v + 1), index[2] = uint16_t(v + 2);
    index[3] = uint16_t(v + 2), index[4] = uint16_t(v + 1), index[5] = uint16_t(v + 3);
  }
  IndexBuffer->Unlock();
  return true;
}

void dvCSpriteQueue::ReleaseBuffers() {
  if (VertexBuffer) VertexBuffer->Release();
  if (IndexBuffer) IndexBuffer->Release();
  VertexBuffer = nullptr;
  IndexBuffer = nullptr;
}

// The slot counts as queued at once and still holds whatever an earlier frame left there, so the
// caller must fill in every field, Texture included. Items is not reallocated, so the pointer
// stays good until Shutdown.
dvSQueuedPicture* dvCSpriteQueue::Take() {
  if (!Items || Count >= Capacity) return nullptr;
  return &Items[Count++];
}

bool dvCSpriteQueue::ShouldWarn() {
  const bool warn = !RefusedThisFrame && !RefusedLastFrame;
  RefusedThisFrame = true;
  ++Refused;
  return warn;
}

// Moves this frame's refusal flag to the last frame's, which is what keeps ShouldWarn quiet while
// refusals go on. It has to run once a frame for that to work; Render calls it on both of its ways
// out.
void dvCSpriteQueue::Discard() {
  Count = 0;
  Refused = 0;
  RefusedLastFrame = RefusedThisFrame;
  RefusedThisFrame = false;
}

// Works in two steps: it sorts Keys so that the low 32 bits of each give the index of the next
// item to draw, then copies the vertices in that order and draws each run of equal state with one
// call. Items itself is not moved.
void dvCSpriteQueue::Render(IDirect3DDevice9* device, IDirect3DVertexDeclaration9* declaration, uint32_t order,
                            dvCSpriteStates* states, dvSSpriteStats* stats) {
  const uint32_t count = Count;
  stats->Sprites = stats->Draws = stats->TextureChanges = 0;
  stats->Dropped = Refused;
  // The queue is emptied even when nothing can be drawn, so pictures do not pile up while there is
  // no device or buffer. Dropped is taken from Refused beforehand, because Discard resets it.
  if (!count || !device || !declaration || !VertexBuffer || !IndexBuffer) {
    Discard();
    return;
  }
  uint32_t numGroups = 0;
  if (order == dvOrderWorld) {
    // Opaque and alpha-tested pictures grouped by texture, flags and blend
    // (depth sorts them out), then the blended ones far to near.
    for (uint32_t i = 0; i < count; ++i) {
      const dvSQueuedPicture& item = Items[i];
      if (item.Layer == dvQuadAlphaBlend || item.Layer == dvQuadAdditive) {
        // A negative or NaN depth fails the comparison and becomes 0, the nearest.
        const float depth = item.Depth > 0.0f ? item.Depth : 0.0f;
        // Bit 63 puts blended pictures after all opaque groups. Subtracting the depth bits turns
        // the order round: depth 2.0 (0x40000000) gives 0x3FFFFFFF and depth 1.0 (0x3F800000)
        // gives 0x407FFFFF, so the farther one is drawn first. Equal depths fall back to the queue
        // index.
        Keys[i] = (1ull << 63) | (uint64_t(0x7FFFFFFFu - (FloatBits(depth) & 0x7FFFFFFFu)) << 32) | i;
        continue;
      }
      uint32_t g = 0;
      while (g < numGroups && (Groups[g].Texture != item.Texture || Groups[g].Flags != item.Flags ||
                               Groups[g].MinX != float(item.Layer)))
        ++g;
      // MinX holds the group's blend value here.
      if (g == numGroups) {
        // A picture opens at most one group, so Groups, with Capacity entries, cannot overflow.
        Groups[g].Texture = item.Texture;
        Groups[g].Flags = item.Flags;
        Groups[g].MinX = float(item.Layer);
        ++numGroups;
      }
      Keys[i] = (uint64_t(g) << 32) | i;
    }
    // std::sort does not keep equal elements in order, but the index in the low bits makes every
    // key different, so ties come out in queue order.
    std::sort(Keys, Keys + count);
  } else {
    // Flipping the sign bit makes signed layers sort correctly as unsigned numbers: -1 becomes
    // 0x7FFFFFFF and 0 becomes 0x80000000.
    for (uint32_t i = 0; i < count; ++i)
      Keys[i] = (uint64_t(uint32_t(Items[i].Layer) ^ 0x80000000u) << 32) | i;
    std::sort(Keys, Keys + count);
    // Within a layer a picture joins an earlier group of its texture when no
    // group drawn after that one overlaps it: then the order cannot show.
    uint32_t layerStart = 0;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t i = uint32_t(Keys[k]);
      const dvSQueuedPicture& item = Items[i];
      // Groups before layerStart belong to lower layers and must not be joined, or the picture
      // would be drawn beneath its own layer.
      if (k > 0 && item.Layer != Items[uint32_t(Keys[k - 1])].Layer) layerStart = numGroups;
      uint32_t join = ~0u;
      // The limit bounds the search for each picture in dvOrderScreen: with 20 groups in the
      // layer, only groups 19 down to 4 are tried. dvOrderScreenByTexture searches the whole
      // layer.
      const uint32_t first = numGroups - layerStart > kLookBack && order == dvOrderScreen
                                 ? numGroups - kLookBack : layerStart;
      // Goes from the newest group back. A match is tested before overlap, because a picture added
      // to a group is drawn after that group's earlier ones anyway. An overlapping group of
      // another texture ends the search, since joining anything older would put the picture
      // beneath it.
      for (uint32_t g = numGroups; g-- > first;) {
        const Group& group = Groups[g];
        if (group.Texture == item.Texture && group.Flags == item.Flags) {
          join = g;
          break;
        }
        if (order == dvOrderScreen &&
            Overlap(group.MinX, group.MinY, group.MaxX, group.MaxY, item.MinX, item.MinY, item.MaxX, item.MaxY))
          break;
      }
      if (join == ~0u) {
        join = numGroups++;
        Groups[join].Texture = item.Texture;
        Groups[join].Flags = item.Flags;
        Groups[join].MinX = item.MinX, Groups[join].MinY = item.MinY;
        Groups[join].MaxX = item.MaxX, Groups[join].MaxY = item.MaxY;
      } else {
        // The bounds grow to enclose all the group's pictures, gaps included. That can prevent a
        // join that would have been harmless, but it cannot hide an overlap.
        Group& group = Groups[join];
        group.MinX = std::min(group.MinX, item.MinX), group.MinY = std::min(group.MinY, item.MinY);
        group.MaxX = std::max(group.MaxX, item.MaxX), group.MaxY = std::max(group.MaxY, item.MaxY);
      }
      GroupOf[i] = join;
    }
    // Group numbers rise from layer to layer, so sorting by group and then by index keeps the
    // layers in order and the queue order within a group.
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t i = uint32_t(Keys[k]);
      Keys[k] = (uint64_t(GroupOf[i]) << 32) | i;
    }
    std::sort(Keys, Keys + count);
  }

  device->SetVertexDeclaration(declaration);
  device->SetStreamSource(0, VertexBuffer, 0, sizeof(dvSQuadVertex));
  device->SetIndices(IndexBuffer);
  IDirect3DTexture9* current = nullptr;
  // Needed because a first picture with a null texture would equal current and leave the device's
  // previous texture bound.
  bool textureSet = false;
  // 5000 pictures take two fills, of 4096 and 904. D3DLOCK_DISCARD hands out fresh memory, so
  // draws already issued keep their vertices. If a lock fails, the remaining pictures are skipped
  // and not counted in Sprites.
  for (uint32_t start = 0; start < count; start += kBufferPictures) {
    const uint32_t chunk = std::min(kBufferPictures, count - start);
    void* data = nullptr;
    if (FAILED(VertexBuffer->Lock(0, chunk * 4 * sizeof(dvSQuadVertex), &data, D3DLOCK_DISCARD))) break;
    dvSQuadVertex* out = static_cast<dvSQuadVertex*>(data);
    for (uint32_t k = 0; k < chunk; ++k, out += 4) memcpy(out, Items[uint32_t(Keys[start + k])].V, sizeof(Items[0].V));
    VertexBuffer->Unlock();
    for (uint32_t run = 0; run < chunk;) {
      const dvSQueuedPicture& head = Items[uint32_t(Keys[start + run])];
      const bool blended = order == dvOrderWorld && (head.Layer == dvQuadAlphaBlend || head.Layer == dvQuadAdditive);
      uint32_t end = run + 1;
      // In the 2D orders Layer is not compared, as it changes no device state, so one draw may
      // span layers. In dvOrderWorld it is the blend value and must match.
      while (end < chunk) {
        const dvSQueuedPicture& next = Items[uint32_t(Keys[start + end])];
        if (next.Texture != head.Texture || next.Flags != head.Flags ||
            (order == dvOrderWorld && next.Layer != head.Layer))
          break;
        ++end;
      }
      (void)blended;
      if (!textureSet || head.Texture != current) {
        device->SetTexture(0, head.Texture);
        current = head.Texture;
        textureSet = true;
        ++stats->TextureChanges;
      }
      states->SetSampler(head.Flags);
      if (order == dvOrderWorld) states->SetBlend(uint32_t(head.Layer));
      // A run from 2 to 5 covers 3 pictures: first vertex 8, 12 vertices, first index 12, 6
      // triangles.
      device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, run * 4, (end - run) * 4, run * 6, (end - run) * 2);
      ++stats->Draws;
      run = end;
    }
    stats->Sprites += chunk;
  }
  Discard();
}

bool dvSpriteRectInside(const dvSSpriteRect& r, uint32_t width, uint32_t height) {
  return Finite(r.X) && Finite(r.Y) && Finite(r.W) && Finite(r.H) && r.W > 0.0f && r.H > 0.0f && r.X >= 0.0f &&
         r.Y >= 0.0f && r.X + r.W <= float(width) && r.Y + r.H <= float(height);
}

bool dvSpriteSourceInside(const dvSSpriteRect* source, uint32_t width, uint32_t height, const char* location,
                          const char* word, const char* name, dvSSpriteRect* rect) {
  // A texture of zero width or height is refused even with no source given, since the whole
  // rectangle then has no area.
  const dvSSpriteRect whole = {0.0f, 0.0f, float(width), float(height)};
  *rect = source ? *source : whole;
  if (dvSpriteRectInside(*rect, width, height)) return true;
  DV_ERROR(location, "Failed to create %s: %s (rectangle %g %g %g %g is not inside its %ux%u texture)\n", word, name,
           double(rect->X), double(rect->Y), double(rect->W), double(rect->H), width, height);
  return false;
}

void dvSpriteCornerUVs(const dvSSpriteRect& source, uint32_t textureWidth, uint32_t textureHeight, uint32_t flags,
                       const dvSUVTransform* uv, dvSQueuedPicture* picture) {
  const float inverseW = 1.0f / float(textureWidth), inverseH = 1.0f / float(textureHeight);
  // Bit 0 of the corner number means right and bit 1 means bottom.
  for (int c = 0; c < 4; ++c) {
    float u = float(c & 1), v = float(c >> 1);
    if (flags & dvSpriteFlipX) u = 1.0f - u;
    if (flags & dvSpriteFlipY) v = 1.0f - v;
    // The transform works in units of the source rectangle, so an offset of 1 in m[2] shifts by
    // one source width. The result is not clamped to the rectangle.
    if (uv) {
      const float* m = uv->M;
      const float tu = m[0] * u + m[1] * v + m[2], tv = m[3] * u + m[4] * v + m[5];
      u = tu, v = tv;
    }
    // A source with X 32 and W 16 in a texture 64 wide gives U from 0.5 to 0.75.
    picture->V[c].U = (source.X + u * source.W) * inverseW;
    picture->V[c].V = (source.Y + v * source.H) * inverseH;
  }
}

// Every refusal comes before the first write, so picture is then unchanged. On success all fields
// are set except Texture, which is left to the caller.
bool dvSpriteCorners(const dvSSpriteRect& source, uint32_t textureWidth, uint32_t textureHeight,
                     const dvSSpriteDraw& how, dvSQueuedPicture* picture) {
  const float values[] = {how.X, how.Y, how.Width, how.Height, how.ScaleX, how.ScaleY, how.Rotation,
                          how.PivotX, how.PivotY};
  for (float value : values)
    if (!Finite(value)) return false;
  if (how.Width < 0.0f || how.Height < 0.0f) return false;
  // A size of 0 means the source rectangle's own size.
  const float w = how.Width > 0.0f ? how.Width : source.W, h = how.Height > 0.0f ? how.Height : source.H;
  // Negative scales pass and mirror the picture; only a zero product is refused.
  if (!(w * how.ScaleX != 0.0f) || !(h * how.ScaleY != 0.0f)) return false;
  float c = 1.0f, s = 0.0f;
  if (how.Rotation != 0.0f) {
    const double radians = double(how.Rotation) * 3.14159265358979323846 / 180.0;
    c = float(cos(radians)), s = float(sin(radians));
  }
  // The bounds start inside out, so the first corner sets all four.
  picture->MinX = picture->MinY = 3.0e38f;
  picture->MaxX = picture->MaxY = -3.0e38f;
  for (int k = 0; k < 4; ++k) {
    // About the pivot: scaled, then turned clockwise on a screen whose y runs down.
    const float dx = ((k & 1) ? w : 0.0f) - how.PivotX, dy = ((k >> 1) ? h : 0.0f) - how.PivotY;
    const float sx = dx * how.ScaleX, sy = dy * how.ScaleY;
    dvSQuadVertex& v = picture->V[k];
    // X and Y place the unscaled top-left corner. With width 16, pivot 8 and scale 2, the picture
    // runs from X - 8 to X + 24.
    v.X = how.X + how.PivotX + sx * c - sy * s;
    v.Y = how.Y + how.PivotY + sx * s + sy * c;
    v.Z = 0.0f;
    v.Colour = how.Colour;
    picture->MinX = std::min(picture->MinX, v.X), picture->MaxX = std::max(picture->MaxX, v.X);
    picture->MinY = std::min(picture->MinY, v.Y), picture->MaxY = std::max(picture->MaxY, v.Y);
  }
  dvSpriteCornerUVs(source, textureWidth, textureHeight, how.Flags, how.UV, picture);
  picture->Layer = how.Layer;
  // The flips are already in the texture coordinates, so dropping their bits lets flipped and
  // plain pictures share a draw.
  picture->Flags = how.Flags & (dvSpriteLinear | dvSpriteWrap);
  picture->Depth = 0.0f;
  return true;
}

bool dvSpriteTextureSize(IDirect3DTexture9* texture, uint32_t* width, uint32_t* height) {
  *width = *height = 0;
  D3DSURFACE_DESC desc;
  if (!texture || FAILED(texture->GetLevelDesc(0, &desc))) return false;
  *width = desc.Width, *height = desc.Height;
  return desc.Width > 0 && desc.Height > 0;
}

dvCTexture* dvSpriteTakeTexture(const char* textureName) {
  dvCTextureManager* textures = g_pCore ? g_pCore->TextureManager : nullptr;
  if (!textures) return nullptr;
  return textures->CreatePicture(textureName ? textureName : "");
}

// Without a texture manager nothing is destroyed, but the pointer is still cleared.
void dvSpriteGiveTexture(dvCTexture** texture) {
  dvCTextureManager* textures = g_pCore ? g_pCore->TextureManager : nullptr;
  if (*texture && textures) textures->Destroy(texture);
  *texture = nullptr;
}
