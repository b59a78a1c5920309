// Posing on the processor, in four steps: the clip's channels over the rest
// transforms and weights, node world matrices from the roots down, each
// skin's palette (inverse bind matrix x joint world), then every triangle
// corner morphed and placed. Everything is in the engine's row-vector
// layout: a point p goes to p x M, a child's world is local x parent world.
#include "dvModelPose.h"

#include <math.h>
#include <string.h>

#include <vector>

#include "dvCQuaternion.h"
#include "dvCVector3.h"

namespace {

// Working pose of one node: it starts as the rest values, and clip channels overwrite it. Weights
// is borrowed, pointing into the pose's node or into animatedWeights, so both must outlive the
// states. Null means the node has no weights of its own and the mesh's apply.
struct NodeState {
  float Translation[3], Rotation[4], Scale[3];
  bool Animated;  // a clip moved its translation, rotation or scale
  const float* Weights;
  size_t NumWeights;
};

// Takes p as a row vector with w = 1 and leaves the matrix's fourth column unread, so m must be
// affine. out must not overlap p, which is read again for each component.
void Place(const float* p, const dvCMatrix& m, float* out) {
  for (int c = 0; c < 3; ++c)
    out[c] = float(double(p[0]) * m.At(0, c) + double(p[1]) * m.At(1, c) + double(p[2]) * m.At(2, c) + m.At(3, c));
}

}  // namespace

size_t dvPoseModel(const dvModelPoseData& pose, const dvAnimationClip* clip, float seconds, float* out,
                   size_t capacity) {
  const size_t numNodes = pose.Nodes.size();
  std::vector<NodeState> states(numNodes);
  for (size_t n = 0; n < numNodes; ++n) {
    const dvModelPoseNode& node = pose.Nodes[n];
    NodeState& state = states[n];
    memcpy(state.Translation, node.Translation, sizeof(state.Translation));
    memcpy(state.Rotation, node.Rotation, sizeof(state.Rotation));
    memcpy(state.Scale, node.Scale, sizeof(state.Scale));
    state.Animated = false;
    state.Weights = node.Weights.empty() ? nullptr : node.Weights.data();
    state.NumWeights = node.Weights.size();
  }

  // 1. The clip over the rest pose: every channel's value at the time.
  std::vector<std::vector<float>> animatedWeights(numNodes);
  if (clip) {
    const dvAnimationSampler* samplers = dvClipSamplers(clip);
    const dvAnimationChannel* channels = dvClipChannels(clip);
    for (uint32_t c = 0; c < clip->NumChannels; ++c) {
      const dvAnimationChannel& channel = channels[c];
      if (channel.Node >= numNodes) continue;
      const dvAnimationSampler& sampler = samplers[channel.Sampler];
      NodeState& state = states[channel.Node];
      // The fixed-size copies below read three or four floats from this buffer, so a sampler's
      // Width must be at least that for its path.
      std::vector<float> value(sampler.Width);
      uint32_t cursor = 0;
      dvSampleAnimation(clip, sampler, channel.Path, seconds, &cursor, value.data());
      switch (channel.Path) {
        case dvPathTranslation: memcpy(state.Translation, value.data(), sizeof(state.Translation)); break;
        case dvPathRotation: memcpy(state.Rotation, value.data(), sizeof(state.Rotation)); break;
        case dvPathScale: memcpy(state.Scale, value.data(), sizeof(state.Scale)); break;
        // Every other path counts as morph weights. The outer vector never grows after its sizing,
        // so the pointer into it holds until the function returns. The continue skips the Animated
        // flag: weights alone must not make a matrix node drop its matrix.
        default:
          animatedWeights[channel.Node] = value;
          state.Weights = animatedWeights[channel.Node].data();
          state.NumWeights = value.size();
          continue;
      }
      state.Animated = true;
    }
  }

  // 2. World matrices, parents before children.
  std::vector<dvCMatrix> worlds(numNodes);
  std::vector<std::vector<uint32_t>> children(numNodes);
  std::vector<uint32_t> stack;
  // A parent index outside the node list makes the node a root, just as a negative one does.
  for (size_t n = 0; n < numNodes; ++n) {
    if (pose.Nodes[n].Parent >= 0 && size_t(pose.Nodes[n].Parent) < numNodes)
      children[size_t(pose.Nodes[n].Parent)].push_back(uint32_t(n));
    else
      stack.push_back(uint32_t(n));
  }
  // A child is pushed only once its parent's world is stored, so the file may list nodes in any
  // order.
  while (!stack.empty()) {
    const uint32_t n = stack.back();
    stack.pop_back();
    const dvModelPoseNode& node = pose.Nodes[n];
    const NodeState& state = states[n];
    dvCMatrix local;
    // Once a clip has moved such a node its matrix is ignored as a whole; parts without a channel
    // come from the node's rest translation, rotation and scale.
    if (node.HasMatrix && !state.Animated) {
      local = node.Matrix;
    } else {
      dvCVector3 translation, scale;
      dvCQuaternion rotation;
      translation.Set(state.Translation[0], state.Translation[1], state.Translation[2]);
      scale.Set(state.Scale[0], state.Scale[1], state.Scale[2]);
      rotation.Set(state.Rotation[0], state.Rotation[1], state.Rotation[2], state.Rotation[3]);
      rotation.Normalize();
      dvComposeMatrix(translation, rotation, scale, &local);
    }
    if (node.Parent >= 0 && size_t(node.Parent) < numNodes)
      worlds[n].Multiply(local, worlds[size_t(node.Parent)]);
    else
      worlds[n] = local;
    for (uint32_t child : children[n]) stack.push_back(child);
  }

  // 3 and 4. Each draw's corners, morphed, then skinned or placed.
  size_t written = 0;
  std::vector<dvCMatrix> palette;
  for (const dvModelPoseDraw& draw : pose.Draws) {
    const dvModelPoseMesh& mesh = pose.Meshes[draw.Mesh];
    const NodeState& state = states[draw.Node];
    const float* weights = state.Weights ? state.Weights : mesh.Weights.data();
    const size_t numWeights = state.Weights ? state.NumWeights : mesh.Weights.size();
    const dvModelPoseSkin* skin = draw.Skin >= 0 ? &pose.Skins[size_t(draw.Skin)] : nullptr;
    if (skin) {
      palette.resize(skin->Joints.size());
      // Inverse bind goes first, taking a vertex into the joint's space, and the joint's world
      // then carries it to the pose. A joint index outside the nodes falls back to node 0.
      for (size_t j = 0; j < skin->Joints.size(); ++j)
        palette[j].Multiply(skin->InverseBind[j], worlds[skin->Joints[j] < numNodes ? skin->Joints[j] : 0]);
    }
    for (const dvModelPosePrimitive& primitive : mesh.Primitives) {
      const size_t count = primitive.Positions.size() / 3;
      // Targets lie one after another, 3 * count floats each. With 4 vertices, 24 floats make 2
      // targets, and y of vertex 2 in target 1 is at 12 + 6 + 1 = 19.
      const size_t targets = count ? primitive.Targets.size() / (3 * count) : 0;
      // A primitive without joints is placed by its node's world even when its draw has a skin.
      const bool skinned = skin && !primitive.Joints.empty();
      for (uint32_t v : primitive.Corners) {
        float p[3];
        for (int c = 0; c < 3; ++c) {
          double value = primitive.Positions[3 * v + size_t(c)];
          // Stops at the shorter of targets and weights, so a surplus of either has no effect.
          for (size_t t = 0; t < targets && t < numWeights; ++t)
            value += double(weights[t]) * primitive.Targets[t * 3 * count + 3 * v + size_t(c)];
          p[c] = float(value);
        }
        float placed[3] = {0, 0, 0};
        if (skinned) {
          for (int i = 0; i < 4; ++i) {
            const float w = primitive.Weights[4 * v + size_t(i)];
            const uint16_t slot = primitive.Joints[4 * v + size_t(i)];
            // Skipped influences add nothing and the remaining weights are not rescaled, so the
            // result relies on the weights as the file gives them.
            if (w == 0 || slot >= palette.size()) continue;
            float one[3];
            Place(p, palette[slot], one);
            for (int c = 0; c < 3; ++c) placed[c] += w * one[c];
          }
        } else {
          Place(p, worlds[draw.Node], placed);
        }
        // Counting continues past capacity, so a call with capacity 0 writes nothing and returns
        // the size needed.
        if (written < capacity) memcpy(out + 3 * written, placed, sizeof(placed));
        written++;
      }
    }
  }
  return written;
}
