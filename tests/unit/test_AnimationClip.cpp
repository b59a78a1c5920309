// Clips and the math they need: rotations composed and blended, samplers
// evaluated between and beyond their keys (with values worked out by hand
// from glTF's interpolation rules), and data blocks checked before use.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "dvAnimationClip.h"
#include "dvCMatrix.h"
#include "dvCQuaternion.h"
#include "dvCVector3.h"

namespace {

const double kHalfRoot2 = sqrt(0.5);
const double kPi = 3.14159265358979323846;

// A clip block of one sampler per entry and one channel per sampler (node =
// the sampler's index), the sampler's keys and values in the floats.
struct ClipBuilder {
  struct Sampler {
    uint32_t Interpolation, Width, Path;
    std::vector<float> Times, Values;
  };
  std::vector<Sampler> Samplers;

  std::vector<uint8_t> Build() const {
    std::vector<float> floats;
    std::vector<dvAnimationSampler> samplers;
    std::vector<dvAnimationChannel> channels;
    dvAnimationClip clip = {uint32_t(Samplers.size()), uint32_t(Samplers.size()), 0, 1e30f, -1e30f, "walk"};
    for (const Sampler& s : Samplers) {
      dvAnimationSampler out = {s.Interpolation, uint32_t(s.Times.size()), uint32_t(floats.size()), 0, s.Width};
      floats.insert(floats.end(), s.Times.begin(), s.Times.end());
      out.Values = uint32_t(floats.size());
      floats.insert(floats.end(), s.Values.begin(), s.Values.end());
      clip.Start = std::min(clip.Start, s.Times.front());
      clip.End = std::max(clip.End, s.Times.back());
      channels.push_back({uint32_t(samplers.size()), s.Path, uint32_t(samplers.size())});
      samplers.push_back(out);
    }
    clip.NumFloats = uint32_t(floats.size());
    std::vector<uint8_t> block(dvAnimationClipSize(clip.NumSamplers, clip.NumChannels, clip.NumFloats));
    uint8_t* at = block.data();
    memcpy(at, &clip, sizeof(clip));
    at += sizeof(clip);
    memcpy(at, samplers.data(), samplers.size() * sizeof(dvAnimationSampler));
    at += samplers.size() * sizeof(dvAnimationSampler);
    memcpy(at, channels.data(), channels.size() * sizeof(dvAnimationChannel));
    at += channels.size() * sizeof(dvAnimationChannel);
    memcpy(at, floats.data(), floats.size() * sizeof(float));
    return block;
  }
};

const dvAnimationClip* AsClip(const std::vector<uint8_t>& block) {
  return reinterpret_cast<const dvAnimationClip*>(block.data());
}

}  // namespace

TEST(AnimationMath, ComposedTransformScalesThenRotatesThenTranslates) {
  // A quarter turn about +Y takes +X to -Z (right-handed, as glTF).
  dvCQuaternion q;
  q.Set(0, float(kHalfRoot2), 0, float(kHalfRoot2));
  dvCVector3 t, s;
  t.Set(10, 20, 30);
  s.Set(2, 3, 4);
  dvCMatrix m;
  dvComposeMatrix(t, q, s, &m);
  // (1, 1, 1) scaled is (2, 3, 4); turned, (4, 3, -2); moved, (14, 23, 28).
  const float p[3] = {1, 1, 1}, expected[3] = {14, 23, 28};
  for (int c = 0; c < 3; ++c) {
    const double v = p[0] * m.At(0, c) + p[1] * m.At(1, c) + p[2] * m.At(2, c) + m.At(3, c);
    EXPECT_NEAR(v, expected[c], 1e-5) << c;
  }
  EXPECT_EQ(m.At(3, 3), 1.0f);
}

TEST(AnimationMath, SlerpFollowsTheShorterArcAtConstantSpeed) {
  dvCQuaternion identity, quarter, out;
  identity.Identity();
  quarter.Set(0, float(kHalfRoot2), 0, float(kHalfRoot2));  // 90 degrees about Y
  out.Slerp(identity, quarter, 0.5f);                          // 45 degrees
  EXPECT_NEAR(out.y, sin(kPi / 8), 1e-6);
  EXPECT_NEAR(out.w, cos(kPi / 8), 1e-6);
  // The same rotation written as -q: still 45 degrees, not the long way.
  dvCQuaternion negated;
  negated.Set(0, -quarter.y, 0, -quarter.w);
  out.Slerp(identity, negated, 0.5f);
  EXPECT_NEAR(fabs(out.y), sin(kPi / 8), 1e-6);
  EXPECT_NEAR(fabs(out.w), cos(kPi / 8), 1e-6);
  // Nearly equal rotations blend without dividing by a vanishing sine.
  dvCQuaternion near;
  near.Set(0, 1e-5f, 0, 1);
  near.Normalize();
  out.Slerp(identity, near, 0.5f);
  EXPECT_NEAR(out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w, 1.0, 1e-6);
  out.Set(0, 0, 0, 0);
  out.Normalize();
  EXPECT_EQ(out.w, 1.0f);
}

TEST(AnimationClip, SamplersFollowTheirInterpolationAndClampToTheirKeys) {
  ClipBuilder builder;
  // 0: STEP translation, keys at 1 and 3.
  builder.Samplers.push_back({dvInterpolationStep, 3, dvPathTranslation, {1, 3}, {0, 0, 0, 10, 20, 30}});
  // 1: LINEAR translation, keys at 0, 2, 4.
  builder.Samplers.push_back({dvInterpolationLinear, 3, dvPathTranslation, {0, 2, 4}, {0, 0, 0, 2, 4, 6, 2, 4, 6}});
  // 2: LINEAR rotation from the identity to 90 degrees about Y over 0..2.
  builder.Samplers.push_back(
      {dvInterpolationLinear, 4, dvPathRotation, {0, 2}, {0, 0, 0, 1, 0, float(kHalfRoot2), 0, float(kHalfRoot2)}});
  // 3: CUBICSPLINE scale, keys at 0 (value 1, out-tangent 2) and 2 (value 3,
  // in-tangent -1), per key in-tangent, value, out-tangent.
  builder.Samplers.push_back({dvInterpolationCubic, 3, dvPathScale, {0, 2},
                              {0, 0, 0, 1, 1, 1, 2, 2, 2, -1, -1, -1, 3, 3, 3, 0, 0, 0}});
  const std::vector<uint8_t> block = builder.Build();
  const dvAnimationClip* clip = AsClip(block);
  ASSERT_TRUE(dvCheckAnimationClip(block.data(), block.size(), 4, nullptr));
  EXPECT_EQ(clip->Start, 0.0f);
  EXPECT_EQ(clip->End, 4.0f);
  const dvAnimationSampler* samplers = dvClipSamplers(clip);

  struct Case {
    uint32_t Sampler;
    float Time;
    std::vector<double> Expected;
  };
  // Cubic at u = 0.5 over an interval of 2: h00 = h01 = 0.5, h10 = 0.125,
  // h11 = -0.125: 0.5 + 0.125 * 2 * 2 + 1.5 - 0.125 * 2 * -1 = 2.75.
  const Case cases[] = {
      {0, 0.0f, {0, 0, 0}},          {0, 2.9f, {0, 0, 0}},     {0, 3.0f, {10, 20, 30}}, {0, 9.0f, {10, 20, 30}},
      {1, 1.0f, {1, 2, 3}},          {1, 3.0f, {2, 4, 6}},     {1, -5.0f, {0, 0, 0}},   {1, NAN, {0, 0, 0}},
      {2, 1.0f, {0, sin(kPi / 8), 0, cos(kPi / 8)}},        {2, 7.0f, {0, kHalfRoot2, 0, kHalfRoot2}},
      {3, 1.0f, {2.75, 2.75, 2.75}}, {3, 0.0f, {1, 1, 1}},     {3, 2.0f, {3, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sampler " << c.Sampler << " at " << c.Time);
    uint32_t cursor = 0;
    float out[4] = {};
    dvSampleAnimation(clip, samplers[c.Sampler], dvClipChannels(clip)[c.Sampler].Path, c.Time, &cursor, out);
    for (size_t i = 0; i < c.Expected.size(); ++i) EXPECT_NEAR(out[i], c.Expected[i], 1e-5) << i;
  }

  // One cursor played forward, then sent back: every time still found.
  uint32_t cursor = 0;
  float out[3];
  for (float time : {0.5f, 1.5f, 2.5f, 3.5f, 0.25f, 3.0f}) {
    dvSampleAnimation(clip, samplers[1], dvPathTranslation, time, &cursor, out);
    const double expected = time <= 2 ? time / 2 : 1;
    EXPECT_NEAR(out[0], expected * 2, 1e-5) << time;
  }
}

TEST(AnimationClip, BlocksThatDoNotHoldTogetherAreRefused) {
  ClipBuilder builder;
  builder.Samplers.push_back({dvInterpolationLinear, 3, dvPathTranslation, {0, 1}, {0, 0, 0, 1, 1, 1}});
  const std::vector<uint8_t> good = builder.Build();
  ASSERT_TRUE(dvCheckAnimationClip(good.data(), good.size(), 1, nullptr));

  const size_t samplerAt = sizeof(dvAnimationClip), channelAt = samplerAt + sizeof(dvAnimationSampler);
  const size_t floatsAt = channelAt + sizeof(dvAnimationChannel);
  struct Case {
    const char* What;
    size_t Offset;
    uint32_t Value;
  };
  auto bits = [](float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
  };
  const Case cases[] = {
      {"more samplers than the block holds", offsetof(dvAnimationClip, NumSamplers), 1000},
      {"keys reaching past the floats", samplerAt + offsetof(dvAnimationSampler, NumKeys), 100},
      {"values reaching past the floats", samplerAt + offsetof(dvAnimationSampler, Values), 0xFFFFFFF0u},
      {"an unknown interpolation", samplerAt + offsetof(dvAnimationSampler, Interpolation), 7},
      {"a node beyond the model's", channelAt + offsetof(dvAnimationChannel, Node), 1},
      {"a sampler beyond the clip's", channelAt + offsetof(dvAnimationChannel, Sampler), 1},
      {"a rotation of three floats", channelAt + offsetof(dvAnimationChannel, Path), dvPathRotation},
      {"times that do not rise", floatsAt + 4, bits(0.0f)},
      {"a value that is not finite", floatsAt + 8 + 4, bits(INFINITY)},
      {"a name without its end", offsetof(dvAnimationClip, Name) + 60, 0x41414141u},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    memcpy(bad.data() + c.Offset, &c.Value, 4);
    EXPECT_FALSE(dvCheckAnimationClip(bad.data(), bad.size(), 1, nullptr)) << c.What;
  }
  EXPECT_FALSE(dvCheckAnimationClip(good.data(), good.size() - 4, 1, nullptr)) << "a block cut short";
  // Weights: the sampler's width must be the node's target count.
  ClipBuilder weights;
  weights.Samplers.push_back({dvInterpolationLinear, 2, dvPathWeights, {0, 1}, {0, 0, 1, 1}});
  const std::vector<uint8_t> block = weights.Build();
  const uint32_t two = 2, three = 3;
  EXPECT_TRUE(dvCheckAnimationClip(block.data(), block.size(), 1, &two));
  EXPECT_FALSE(dvCheckAnimationClip(block.data(), block.size(), 1, &three));
}
