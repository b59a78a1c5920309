// Clips: the check of a data block, and sampling a value at a time.
#include "dvAnimationClip.h"

#include <math.h>

#include "dvCQuaternion.h"

namespace {

// The 3 covers translation and scale. Weights have no fixed width, so the caller compares them
// with the node's target count instead of asking here.
uint32_t WidthOf(uint32_t path) { return path == dvPathRotation ? 4 : 3; }

// The key whose interval holds time (the last key at or before it), found
// forward from the caller's cursor.
uint32_t FindKey(const float* times, uint32_t numKeys, float time, uint32_t* cursor) {
  // The cursor is kept when it is in range and its key is not after time; otherwise the search
  // restarts at key 0, which is how a loop or a jump back is found. With keys 0, 1, 2, 3 and a
  // cursor of 2, time 0.5 restarts and stays at key 0, while time 3 steps on to key 3.
  uint32_t k = *cursor < numKeys && times[*cursor] <= time ? *cursor : 0;
  while (k + 1 < numKeys && times[k + 1] <= time) ++k;
  *cursor = k;
  // At the last key's time this is numKeys - 1, so the caller has to test for a next key before
  // reading it.
  return k;
}

}  // namespace

bool dvCheckAnimationClip(const void* data, size_t size, uint32_t numNodes, const uint32_t* targetsOfNode) {
  if (!data || size < sizeof(dvAnimationClip)) return false;
  const dvAnimationClip* clip = static_cast<const dvAnimationClip*>(data);
  // Counts first, in 64 bits, so that the records they place lie in the block.
  const uint64_t needed = sizeof(dvAnimationClip) + uint64_t(clip->NumSamplers) * sizeof(dvAnimationSampler) +
                          uint64_t(clip->NumChannels) * sizeof(dvAnimationChannel) +
                          uint64_t(clip->NumFloats) * sizeof(float);
  // The size must match exactly, so a block with spare bytes at the end is refused too. The name's
  // last byte must be zero so that it can be read as a string.
  if (needed != size || !isfinite(clip->Start) || !isfinite(clip->End) || clip->Start > clip->End ||
      clip->Name[sizeof(clip->Name) - 1] != 0)
    return false;
  const float* floats = dvClipFloats(clip);
  const dvAnimationSampler* samplers = dvClipSamplers(clip);
  for (uint32_t s = 0; s < clip->NumSamplers; ++s) {
    const dvAnimationSampler& sampler = samplers[s];
    // A cubic key stores in-tangent, value and out-tangent. Width 3 thus gives 9 floats per key,
    // and 2 keys take 18 floats from Values on.
    const uint64_t perKey = uint64_t(sampler.Width) * (sampler.Interpolation == dvInterpolationCubic ? 3 : 1);
    // These ranges are tested before the loops below read a single key time or value through them.
    if (sampler.Interpolation > dvInterpolationCubic || sampler.NumKeys == 0 || sampler.Width == 0 ||
        (sampler.Interpolation == dvInterpolationCubic && sampler.NumKeys < 2) ||
        uint64_t(sampler.Times) + sampler.NumKeys > clip->NumFloats ||
        uint64_t(sampler.Values) + perKey * sampler.NumKeys > clip->NumFloats)
      return false;
    for (uint32_t k = 0; k < sampler.NumKeys; ++k) {
      const float time = floats[sampler.Times + k];
      // Equal times are refused as well as falling ones: dvSampleAnimation divides by the gap
      // between neighbouring keys. The negated comparison keeps the rule strict.
      if (!isfinite(time) || time < clip->Start || time > clip->End ||
          (k > 0 && !(time > floats[sampler.Times + k - 1])))
        return false;
    }
    for (uint64_t v = 0; v < perKey * sampler.NumKeys; ++v)
      if (!isfinite(floats[sampler.Values + v])) return false;
  }
  const dvAnimationChannel* channels = dvClipChannels(clip);
  for (uint32_t c = 0; c < clip->NumChannels; ++c) {
    const dvAnimationChannel& channel = channels[c];
    if (channel.Node >= numNodes || channel.Path > dvPathWeights || channel.Sampler >= clip->NumSamplers)
      return false;
    // The sampler index was checked just above, so this read stays inside the records. For weights
    // without targetsOfNode, any width a sampler may have passes.
    const uint32_t width = samplers[channel.Sampler].Width;
    if (channel.Path == dvPathWeights ? (targetsOfNode && width != targetsOfNode[channel.Node])
                                      : width != WidthOf(channel.Path))
      return false;
  }
  return true;
}

// Nothing is checked here, so the clip must have passed dvCheckAnimationClip: at least one key,
// rising times and indices inside the floats are taken for granted.
void dvSampleAnimation(const dvAnimationClip* clip, const dvAnimationSampler& sampler, uint32_t path, float time,
                       uint32_t* cursor, float* out) {
  const float* floats = dvClipFloats(clip);
  const float* times = floats + sampler.Times;
  const uint32_t n = sampler.NumKeys, width = sampler.Width;
  const bool cubic = sampler.Interpolation == dvInterpolationCubic;
  const uint32_t stride = cubic ? 3 * width : width;
  // For a cubic sampler this skips the first in-tangent. With width 3 the stride is 9, and key k
  // has its in-tangent at 9k, its value at 9k + 3 and its out-tangent at 9k + 6.
  const float* values = floats + sampler.Values + (cubic ? width : 0);  // each key's value
  if (!(time > times[0])) time = times[0];  // NaN too
  if (time > times[n - 1]) time = times[n - 1];
  const uint32_t k = FindKey(times, n, time, cursor);
  const float* a = values + k * stride;
  // The last key has no successor to blend with. A sampler with one key and any time clamped to
  // the end leave here, whatever the interpolation.
  if (k + 1 >= n || sampler.Interpolation == dvInterpolationStep) {
    for (uint32_t i = 0; i < width; ++i) out[i] = a[i];
    return;
  }
  const float* b = a + stride;
  const double interval = double(times[k + 1]) - times[k];
  // The fraction of the interval that has passed, from 0 up to but not including the next key:
  // keys at 1 and 3 and time 1.5 give 0.25.
  const double u = (time - times[k]) / interval;
  // Width alone would not do, since a mesh with four morph targets also has width 4 and its
  // weights must blend one by one.
  const bool rotation = path == dvPathRotation && width == 4;
  if (sampler.Interpolation == dvInterpolationLinear) {
    if (rotation) {
      dvCQuaternion qa, qb, q;
      qa.Set(a[0], a[1], a[2], a[3]);
      qb.Set(b[0], b[1], b[2], b[3]);
      q.Slerp(qa, qb, float(u));
      out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
      return;
    }
    for (uint32_t i = 0; i < width; ++i) out[i] = float(a[i] + (double(b[i]) - a[i]) * u);
    return;
  }
  // Hermite: p(u) = (2u^3 - 3u^2 + 1) a + (u^3 - 2u^2 + u) d m_a
  //               + (-2u^3 + 3u^2) b + (u^3 - u^2) d m_b, d the key interval,
  // m_a the out-tangent of key k, m_b the in-tangent of key k + 1.
  const float* outTangent = a + width;
  // b points at the value of key k + 1, and the in-tangent lies directly before it.
  const float* inTangent = b - width;
  const double u2 = u * u, u3 = u2 * u;
  // Halfway, at u = 0.5, both values weigh 0.5 and the tangents weigh 0.125 and -0.125 times the
  // interval. At u = 0 just a remains.
  const double ha = 2 * u3 - 3 * u2 + 1, hma = (u3 - 2 * u2 + u) * interval;
  const double hb = -2 * u3 + 3 * u2, hmb = (u3 - u2) * interval;
  for (uint32_t i = 0; i < width; ++i)
    out[i] = float(ha * a[i] + hma * outTangent[i] + hb * b[i] + hmb * inTangent[i]);
  // Blending the four components separately does not keep the length at 1, so the result is
  // brought back to a unit quaternion.
  if (rotation) {
    dvCQuaternion q;
    q.Set(out[0], out[1], out[2], out[3]);
    q.Normalize();
    out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
  }
}
