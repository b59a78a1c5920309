/// \file
/// An animation clip as it lies in an animation record's data block
/// (dvCAnimation::Data): one block, no pointers, so that the animation
/// manager can share and copy it as it is. The block holds a dvAnimationClip
/// header, then NumSamplers dvAnimationSampler records, then NumChannels
/// dvAnimationChannel records, then NumFloats floats that the samplers index
/// (key times and values). The model manager makes one such record per
/// glTF animation of a model it loads, named "FILE#INDEX" (the animation's
/// index in the file), and the model holds a reference to each until it is
/// destroyed. dvCheckAnimationClip says whether a block is one;
/// dvSampleAnimation evaluates a sampler at a time, allocating nothing, with a
/// cursor that the caller keeps per playing instance (the clip holds no
/// playing state, so one clip drives any number of instances).
///
/// Interpolation follows glTF 2.0: times are clamped to the sampler's first
/// and last key; STEP holds a key's value until the next key; LINEAR blends
/// (rotations along the shorter arc, by spherical interpolation); a cubic
/// spline is a Hermite curve through the keys whose tangents are scaled by
/// the key interval, rotations normalised afterwards.
/// Pure computation: no Windows headers here.
#pragma once

#include <stddef.h>
#include <stdint.h>

/// How a sampler moves between keys.
enum dvEInterpolation : uint32_t {
  dvInterpolationStep = 0,    ///< a key's value until the next key
  dvInterpolationLinear = 1,  ///< straight blend (rotations: spherical)
  dvInterpolationCubic = 2,   ///< Hermite spline with an in and an out tangent per key
};

/// What a channel moves.
enum dvEAnimationPath : uint32_t {
  dvPathTranslation = 0,  ///< the node's translation (3 floats)
  dvPathRotation = 1,     ///< the node's rotation (unit quaternion x, y, z, w)
  dvPathScale = 2,        ///< the node's scale (3 floats)
  dvPathWeights = 3,      ///< the morph target weights of the node's mesh (one per target)
};

/// Keys of one value over time.
struct dvAnimationSampler {
  uint32_t Interpolation;  ///< dvEInterpolation
  uint32_t NumKeys;        ///< at least 1; at least 2 for a cubic spline
  uint32_t Times;          ///< index in the clip's floats of NumKeys rising key times (seconds)
  uint32_t Values;         ///< index in the clip's floats of NumKeys x Width values; cubic: per key in-tangent, value, out-tangent
  uint32_t Width;          ///< floats per value: 3, 4 for rotations, the target count for weights
};

/// One value of one node a clip moves.
struct dvAnimationChannel {
  uint32_t Node;     ///< index of the model node it moves
  uint32_t Path;     ///< dvEAnimationPath
  uint32_t Sampler;  ///< index of the clip's sampler that gives its values
};

/// The header at the start of the block.
struct dvAnimationClip {
  uint32_t NumSamplers;  ///< dvAnimationSampler records after the header
  uint32_t NumChannels;  ///< dvAnimationChannel records after the samplers
  uint32_t NumFloats;    ///< floats after the channels
  float Start;           ///< earliest key time over the samplers (seconds)
  float End;             ///< latest key time over the samplers (seconds): the clip's length on its own time line
  char Name[64];         ///< the clip's name in its file (control characters written as a backslash, u and four hex digits; at most 63 bytes, cut at a whole character; zero-filled), or empty
};

/// The samplers of a clip.
inline const dvAnimationSampler* dvClipSamplers(const dvAnimationClip* clip) {
  return reinterpret_cast<const dvAnimationSampler*>(clip + 1);
}
/// The channels of a clip.
inline const dvAnimationChannel* dvClipChannels(const dvAnimationClip* clip) {
  return reinterpret_cast<const dvAnimationChannel*>(dvClipSamplers(clip) + clip->NumSamplers);
}
/// The key times and values of a clip.
inline const float* dvClipFloats(const dvAnimationClip* clip) {
  return reinterpret_cast<const float*>(dvClipChannels(clip) + clip->NumChannels);
}
/// Bytes of a block with these counts.
inline size_t dvAnimationClipSize(uint32_t numSamplers, uint32_t numChannels, uint32_t numFloats) {
  return sizeof(dvAnimationClip) + numSamplers * sizeof(dvAnimationSampler) +
         numChannels * sizeof(dvAnimationChannel) + size_t(numFloats) * sizeof(float);
}

/// True when the size bytes at data are a clip whose every index and count
/// holds: samplers' keys and values inside the floats, finite times rising,
/// finite values, known interpolations and paths, channels naming samplers
/// of the width their path needs and nodes below numNodes (weights: a width
/// of targetsOfNode[node], when targetsOfNode is given).
bool dvCheckAnimationClip(const void* data, size_t size, uint32_t numNodes, const uint32_t* targetsOfNode);

/// Writes the sampler's value at time (seconds on the clip's time line,
/// clamped to its keys) into out (Width floats), for a channel of the given
/// path (dvEAnimationPath: rotations blend spherically). *cursor is the key
/// found last for this sampler by this caller (start it at 0): playing
/// forward it makes each call a step or two; any time is still found.
void dvSampleAnimation(const dvAnimationClip* clip, const dvAnimationSampler& sampler, uint32_t path, float time,
                       uint32_t* cursor, float* out);
