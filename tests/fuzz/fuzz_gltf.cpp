// Fuzzes the glTF reading path: the input is a .gltf (JSON) or .glb file, and
// every file it names is served with the input's own bytes, so buffers reach
// the same checks. A file that loads must hand over only consistent data:
// every index inside its range's vertices, every range inside its mesh,
// finite positions, material, image and bone references that exist. Every
// name the reader asks for must already be clean (no absolute path, no "..").
// Every animation is a sound clip whose samples are numbers.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "dvAnimationClip.h"
#include "dvGltfReader.h"
#include "dvModelPose.h"

namespace {

struct Input {
  const uint8_t* Data;
  size_t Size;
};

bool Fetch(void* context, const char* name, std::vector<uint8_t>* bytes, std::string* reason) {
  std::string clean;
  if (!dvCleanRelativeName(name, &clean) || clean != name) abort();
  const Input* input = static_cast<const Input*>(context);
  if (strcmp(name, "missing.bin") == 0) {
    *reason = "not there";
    return false;
  }
  bytes->assign(input->Data, input->Data + input->Size);
  return true;
}

void Check(const dvModelData& data) {
  if (data.Meshes.empty()) abort();
  for (const dvModelMeshData& mesh : data.Meshes) {
    if (mesh.Ranges.empty()) abort();
    for (const dvModelRangeData& r : mesh.Ranges) {
      const dvCMeshRange& range = r.Range;
      if (r.Material >= data.Materials.size()) abort();
      if (range.Kind > dvDrawPoints) abort();
      // Three indices per triangle, two per line, one per point.
      const uint64_t indices = uint64_t(range.NumTriangles) * (range.Kind == dvDrawTriangles ? 3 : range.Kind == dvDrawLines ? 2 : 1);
      if (uint64_t(range.BaseVertex) + range.NumVertices > mesh.Vertices.size()) abort();
      if (uint64_t(range.StartIndex) + indices > mesh.Indices.size()) abort();
      for (uint64_t i = 0; i < indices; ++i)
        if (mesh.Indices[range.StartIndex + i] >= range.NumVertices) abort();
    }
    for (const dvCModelVertex& v : mesh.Vertices)
      for (float p : v.Position)
        if (!isfinite(p)) abort();
  }
  for (const dvModelMaterialData& material : data.Materials)
    for (int32_t image : material.Images)
      if (image < -1 || image >= (int32_t)data.Images.size()) abort();
  for (const dvModelImageData& image : data.Images) {
    if (image.Uri.empty() == image.Bytes.empty()) abort();
    std::string clean;
    if (!image.Uri.empty() && (!dvCleanRelativeName(image.Uri, &clean) || clean != image.Uri)) abort();
  }
  for (size_t b = 0; b < data.Bones.size(); ++b)
    if (data.Bones[b].Parent < -1 || data.Bones[b].Parent >= (int32_t)data.Bones.size()) abort();
  // Every clip is a sound block, and every channel samples at and between
  // its keys, and outside them.
  for (const std::vector<uint8_t>& block : data.Clips) {
    if (!dvCheckAnimationClip(block.data(), block.size(), UINT32_MAX, nullptr)) abort();
    const dvAnimationClip* clip = reinterpret_cast<const dvAnimationClip*>(block.data());
    const dvAnimationSampler* samplers = dvClipSamplers(clip);
    const dvAnimationChannel* channels = dvClipChannels(clip);
    for (uint32_t c = 0; c < clip->NumChannels; ++c) {
      const dvAnimationSampler& sampler = samplers[channels[c].Sampler];
      std::vector<float> out(sampler.Width);
      uint32_t cursor = 0;
      for (float t : {clip->Start - 1, clip->Start, (clip->Start + clip->End) / 2, clip->End, clip->End + 1}) {
        dvSampleAnimation(clip, sampler, channels[c].Path, t, &cursor, out.data());
        for (float v : out)
          if (isnan(v)) abort();  // finite keys can still overflow a float between them, never give NaN
      }
    }
  }
}


// The processor's pose, at rest and in every clip, writes exactly the
// vertices it counts, each a number.
void CheckPose(const dvModelData& data) {
  std::vector<const dvAnimationClip*> clips;
  for (const std::vector<uint8_t>& block : data.Clips) clips.push_back(reinterpret_cast<const dvAnimationClip*>(block.data()));
  uint32_t maxSamplers = 0, maxWidth = 0;
  dvClipNeeds(clips.data(), uint32_t(clips.size()), &maxSamplers, &maxWidth);
  dvPoseState state;
  dvInitPoseState(&state, data.Pose, maxSamplers, maxWidth);
  std::vector<float> out;
  for (int clip = -1; clip < int(clips.size()); ++clip) {
    const dvAnimationClip* c = clip < 0 ? nullptr : clips[size_t(clip)];
    dvEvaluatePose(&state, c, c ? (c->Start + c->End) / 2 : 0);
    const size_t count = dvWritePose(&state, nullptr, 0);
    if (count != data.Pose.NumVertices) abort();
    out.assign(3 * count + 1, 7.0f);
    dvEvaluatePose(&state, c, c ? c->End : 0);
    if (dvWritePose(&state, out.data(), count) != count || out.back() != 7.0f) abort();
    for (size_t i = 0; i < 3 * count; ++i)
      if (isnan(out[i])) abort();
    // The vertices an instance draws: every one, nothing past them.
    std::vector<dvCModelVertex> drawn;
    for (const dvModelPoseDraw& draw : data.Pose.Draws) {
      dvSkinPalette(&state, draw);
      for (const dvModelPosePrimitive& primitive : data.Pose.Meshes[draw.Mesh].Primitives) {
        const size_t vertices = dvPosedVertexCount(primitive);
        if (primitive.Vertices.size() != vertices) abort();
        drawn.assign(vertices + 1, dvCModelVertex());
        drawn.back().Position[0] = 7.0f;
        if (dvWritePosedPrimitive(&state, draw, primitive, drawn.data()) != vertices ||
            drawn.back().Position[0] != 7.0f)
          abort();
        for (size_t v = 0; v < vertices; ++v)
          for (float value : drawn[v].Position)
            if (isnan(value)) abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input = {data, size};
  dvModelData model;
  std::string reason;
  if (dvReadGltf(data, size, &Fetch, &input, &model, &reason, nullptr, true)) {
    Check(model);
    CheckPose(model);
  } else if (reason.empty()) {
    abort();  // every failure says why
  }
  return 0;
}
