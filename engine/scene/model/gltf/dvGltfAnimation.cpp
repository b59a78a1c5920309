// glTF animations turned into clip blocks (dvAnimationClip.h), one per
// animation, after the document has been validated: every sampler a channel
// uses, its key times and its values decoded to floats (normalised integers
// as glTF defines them), the channels that move a node (those whose target
// only an extension knows are left out), and the clip's first and last key.
// Each block is checked like any block handed to the animation manager.
#include <string.h>

#include <algorithm>
#include <vector>

#include "dvAnimationClip.h"
#include "dvGltfParts.h"

namespace dvGltf {
namespace {

uint32_t PathOf(const std::string& path) {
  if (path == "translation") return dvPathTranslation;
  if (path == "rotation") return dvPathRotation;
  if (path == "scale") return dvPathScale;
  return dvPathWeights;
}

uint32_t InterpolationOf(const std::string& interpolation) {
  if (interpolation == "STEP") return dvInterpolationStep;
  if (interpolation == "CUBICSPLINE") return dvInterpolationCubic;
  return dvInterpolationLinear;
}

uint32_t TargetsOf(const tinygltf::Model& model, int node) {
  const int mesh = model.nodes[size_t(node)].mesh;
  if (mesh < 0 || model.meshes[size_t(mesh)].primitives.empty()) return 0;
  return uint32_t(model.meshes[size_t(mesh)].primitives[0].targets.size());
}

struct ClipWriter {
  std::vector<dvAnimationSampler> Samplers;
  std::vector<dvAnimationChannel> Channels;
  std::vector<float> Floats;
  std::vector<int32_t> SamplerOf;  // glTF sampler -> clip sampler, or -1
  float Start = 0, End = 0;

  // Appends count x components of an accessor, decoded.
  void Append(const View& view, int components) {
    for (size_t e = 0; e < view.Count; ++e)
      for (int c = 0; c < components; ++c) Floats.push_back(ReadComponent(view, e, c));
  }
};

bool ReadClip(const tinygltf::Model& model, Accessors* accessors, size_t index, std::vector<uint8_t>* block,
              std::string* reason) {
  const tinygltf::Animation& animation = model.animations[index];
  const std::string name = "animation " + Num(index);
  ClipWriter clip;
  clip.SamplerOf.assign(animation.samplers.size(), -1);
  bool first = true;
  for (const tinygltf::AnimationChannel& channel : animation.channels) {
    if (channel.target_node < 0) continue;  // an extension's target
    const uint32_t path = PathOf(channel.target_path);
    int32_t& sampler = clip.SamplerOf[size_t(channel.sampler)];
    if (sampler < 0) {
      const tinygltf::AnimationSampler& source = animation.samplers[size_t(channel.sampler)];
      View input, output;
      if (!accessors->Get(source.input, name + " input", &input, reason) ||
          !accessors->Get(source.output, name + " output", &output, reason))
        return false;
      dvAnimationSampler out = {};
      out.Interpolation = InterpolationOf(source.interpolation);
      out.NumKeys = uint32_t(input.Count);
      out.Width = path == dvPathWeights ? TargetsOf(model, channel.target_node) : uint32_t(output.Components);
      out.Times = uint32_t(clip.Floats.size());
      clip.Append(input, 1);
      out.Values = uint32_t(clip.Floats.size());
      clip.Append(output, output.Components);  // weights: one scalar per target, as the layout has them
      const float start = clip.Floats[out.Times], end = clip.Floats[out.Times + out.NumKeys - 1];
      clip.Start = first ? start : std::min(clip.Start, start);
      clip.End = first ? end : std::max(clip.End, end);
      first = false;
      sampler = int32_t(clip.Samplers.size());
      clip.Samplers.push_back(out);
    }
    clip.Channels.push_back({uint32_t(channel.target_node), path, uint32_t(sampler)});
  }
  dvAnimationClip header = {};
  header.NumSamplers = uint32_t(clip.Samplers.size());
  header.NumChannels = uint32_t(clip.Channels.size());
  header.NumFloats = uint32_t(clip.Floats.size());
  header.Start = clip.Start;
  header.End = clip.End;
  // Shown whole and on one line wherever the clip's name is shown (a NUL
  // inside would end it there): control characters written \uXXXX, cut at
  // a whole character.
  const std::string shown = Escaped(animation.name, sizeof(header.Name) - 1);
  memcpy(header.Name, shown.data(), shown.size());
  block->resize(dvAnimationClipSize(header.NumSamplers, header.NumChannels, header.NumFloats));
  uint8_t* at = block->data();
  auto put = [&at](const void* data, size_t bytes) {
    if (bytes) memcpy(at, data, bytes);
    at += bytes;
  };
  put(&header, sizeof(header));
  put(clip.Samplers.data(), clip.Samplers.size() * sizeof(dvAnimationSampler));
  put(clip.Channels.data(), clip.Channels.size() * sizeof(dvAnimationChannel));
  put(clip.Floats.data(), clip.Floats.size() * sizeof(float));
  std::vector<uint32_t> targets(model.nodes.size());
  for (size_t n = 0; n < targets.size(); ++n) targets[n] = TargetsOf(model, int(n));
  if (!dvCheckAnimationClip(block->data(), block->size(), uint32_t(model.nodes.size()), targets.data()))
    return Fail(reason, name + " does not make a sound clip");
  return true;
}

}  // namespace

bool ReadClips(const Document& document, Accessors* accessors, std::vector<std::vector<uint8_t>>* clips,
               std::string* reason) {
  clips->resize(document.Model.animations.size());
  for (size_t a = 0; a < clips->size(); ++a)
    if (!ReadClip(document.Model, accessors, a, &(*clips)[a], reason)) return false;
  return true;
}

}  // namespace dvGltf
