/*
 * Evaluates texture-coordinate motion and frame stepping as pure functions of a description and a
 * time, and keeps a fixed table of named animations that supply both. Create allocates the table
 * on first use and fills a free entry, Update advances each named entry's Time, and Transform and
 * Frame evaluate the entry at that Time without changing it. An empty Name marks a free entry
 * throughout. The block is never resized, so entry pointers hold until Destroy or Shutdown, and
 * SetCapacity must come between Init and the first Create.
 */
#include "dvCPluginUVAnimation.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "dvLog.h"
#include "dvString.h"

namespace {

const int32_t kMaxCapacity = 4096;
const double kPi = 3.14159265358979323846;

// x mod n for any sign of x, in [0, n).
int64_t Wrap(int64_t x, int64_t n) {
  // The remainder takes the sign of x: -1 % 4 is -1, which becomes 3.
  const int64_t r = x % n;
  return r < 0 ? r + n : r;
}

// The fractional part in [0, 1): a whole rectangle of scrolling is no
// change under wrapped addressing, and large times keep their precision.
double Fraction(double x) { return x - floor(x); }

}  // namespace

uint32_t dvUVAnimationFrame(const dvSUVAnimationDesc& desc, double seconds) {
  // Leaving at one frame also keeps the ping-pong period, 2n - 2, from being zero in Wrap.
  if (desc.NumFrames <= 1 || !isfinite(seconds) || !isfinite(desc.FramesPerSecond)) return desc.FirstFrame;
  // Floor, not truncation, so a time just below zero is step -1 rather than a second step 0.
  const double steps = floor(seconds * double(desc.FramesPerSecond));
  // Beyond 2^53 steps a double has no whole numbers left to tell apart.
  const int64_t step = int64_t(steps > 9.0e15 ? 9.0e15 : (steps < -9.0e15 ? -9.0e15 : steps));
  const int64_t n = desc.NumFrames;
  int64_t offset = 0;
  if (desc.Playback == dvUVOnce) {
    offset = step < 0 ? 0 : (step >= n ? n - 1 : step);
  } else if (desc.Playback == dvUVPingPong) {
    const int64_t period = 2 * n - 2;  // 0 1 2 3 2 1, then again
    const int64_t p = Wrap(step, period);
    // With 4 frames the period is 6: step 4 gives p = 4 and offset 2, step 5 gives offset 1, step
    // 6 starts again at 0.
    offset = p < n ? p : period - p;
  } else {
    offset = Wrap(step, n);
  }
  return desc.FirstFrame + uint32_t(offset);
}

dvSUVTransform dvUVAnimationTransform(const dvSUVAnimationDesc& desc, double seconds) {
  dvSUVTransform t = {{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}};
  if (!isfinite(seconds)) return t;
  // Whole turns are dropped before the conversion to radians, so sine and cosine get a small
  // argument even after a long run.
  const double degrees = fmod(double(desc.RotateDegrees) * seconds, 360.0);
  const double c = cos(degrees * kPi / 180.0), s = sin(degrees * kPi / 180.0);
  // The pulse runs from -1 to 1, so a ScaleU of 0.5 swings the scale between 0.5 and 1.5.
  const double pulse = sin(2.0 * kPi * Fraction(double(desc.ScaleHz) * seconds));
  const double su = 1.0 + double(desc.ScaleU) * pulse, sv = 1.0 + double(desc.ScaleV) * pulse;
  const double pu = desc.PivotU, pv = desc.PivotV;
  const double scrollU = Fraction(double(desc.ScrollU) * seconds), scrollV = Fraction(double(desc.ScrollV) * seconds);
  // uv' = pivot + R S (uv - pivot) + scroll, R turning (1, 0) towards (0, 1).
  t.M[0] = float(c * su), t.M[1] = float(-s * sv);
  // Keeps the pivot in place: at 90 degrees, unscaled, about (0.5, 0.5), M[2] is 1 and M[5] is 0,
  // so the centre maps to itself before scrolling.
  t.M[2] = float(pu - c * su * pu + s * sv * pv + scrollU);
  t.M[3] = float(s * su), t.M[4] = float(c * sv);
  t.M[5] = float(pv - s * su * pu - c * sv * pv + scrollV);
  // Rates are not checked beforehand; a non-finite one, or a float overflow, shows up here and the
  // whole transform falls back to identity.
  for (float& m : t.M)
    if (!isfinite(m)) return dvSUVTransform{{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}};
  return t;
}

// Drops Entries without freeing it, so Shutdown frees the block first.
void dvCPluginUVAnimation::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCPluginUVAnimation::Init() {
  DV_LOG("dvCPluginUVAnimation::Init", "Initializing dvCPluginUVAnimation\n");
  Clear();
  Capacity = 8;
  return true;
}

void dvCPluginUVAnimation::Shutdown() {
  DV_LOG("dvCPluginUVAnimation::Shutdown", "Shutting down dvCPluginUVAnimation\n");
  if (Entries) {
    free(Entries);
    Entries = nullptr;
  }
  Clear();
}

bool dvCPluginUVAnimation::SetCapacity(int32_t capacity) {
  // Capacity is also the length every loop over the block relies on, so it must not change once
  // the block exists.
  if (Entries || capacity < 1 || capacity > kMaxCapacity) {
    DV_WARNING("dvCPluginUVAnimation::SetCapacity", "Failed to set the UV animation capacity to %d (%s)\n",
               int(capacity), Entries ? "animations exist already" : "1 .. 4096");
    return false;
  }
  Capacity = capacity;
  return true;
}

dvCUVAnimation* dvCPluginUVAnimation::Create(const char* name, const dvSUVAnimationDesc& desc) {
  if (!name || !name[0] || strlen(name) >= sizeof(dvCUVAnimation::Name)) {
    DV_ERROR("dvCPluginUVAnimation::Create", "Failed to create UV animation: %s (an empty or too long name)\n",
             name ? name : "");
    return nullptr;
  }
  // A duplicate name returns before allocation, and desc is ignored.
  if (dvCUVAnimation* found = Get(name)) return found;
  // Zeroed memory makes every entry free. After a failed allocation Entries stays null, so a later
  // Create tries again.
  if (!Entries && Capacity > 0) Entries = calloc(size_t(Capacity), sizeof(dvCUVAnimation));
  dvCUVAnimation* entries = static_cast<dvCUVAnimation*>(Entries);
  for (int32_t i = 0; entries && i < Capacity; ++i) {
    if (entries[i].Name[0]) continue;
    dvCUVAnimation* animation = &entries[i];
    memset(animation, 0, sizeof(*animation));
    CopyString(animation->Name, sizeof(animation->Name), name);
    animation->Desc = desc;
    animation->Speed = 1.0f;
    DV_LOG("dvCPluginUVAnimation::Create", " Creating UV animation: %s\n", name);
    return animation;
  }
  DV_ERROR("dvCPluginUVAnimation::Create", "Failed to create UV animation: %s (%s)\n", name,
           entries ? "every entry is in use" : "out of memory");
  return nullptr;
}

dvCUVAnimation* dvCPluginUVAnimation::Get(const char* name) const {
  dvCUVAnimation* entries = static_cast<dvCUVAnimation*>(Entries);
  for (int32_t i = 0; name && entries && i < Capacity; ++i)
    if (entries[i].Name[0] && strcmp(entries[i].Name, name) == 0) return &entries[i];
  return nullptr;
}

void dvCPluginUVAnimation::Destroy(dvCUVAnimation** animation) {
  if (!animation || !*animation) return;
  dvCUVAnimation* entries = static_cast<dvCUVAnimation*>(Entries);
  dvCUVAnimation* target = *animation;
  *animation = nullptr;
  // A pointer outside the block or to a free entry changes nothing in the table. Other copies of a
  // valid pointer are not cleared, and Create may reuse the entry.
  if (!entries || target < entries || target >= entries + Capacity || !target->Name[0]) return;
  DV_LOG("dvCPluginUVAnimation::Destroy", " Destroying UV animation: %s\n", target->Name);
  memset(target, 0, sizeof(*target));
}

void dvCPluginUVAnimation::Update(double seconds) {
  dvCUVAnimation* entries = static_cast<dvCUVAnimation*>(Entries);
  // A non-finite step would stay in Time for good, since Time is a running sum.
  if (!entries || !isfinite(seconds)) return;
  // Speed scales each step as it is added, so changing it alters the pace from now on without a
  // jump.
  for (int32_t i = 0; i < Capacity; ++i)
    if (entries[i].Name[0]) entries[i].Time += seconds * double(entries[i].Speed);
}

dvSUVTransform dvCPluginUVAnimation::Transform(const dvCUVAnimation* animation) {
  if (!animation) return dvSUVTransform{{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}};
  return dvUVAnimationTransform(animation->Desc, animation->Time);
}

uint32_t dvCPluginUVAnimation::Frame(const dvCUVAnimation* animation) {
  return animation ? dvUVAnimationFrame(animation->Desc, animation->Time) : 0;
}
