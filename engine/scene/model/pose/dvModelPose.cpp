// Posing on the processor, in four steps: the clip's channels over the rest
// transforms and weights, node world matrices from the roots down, each
// skin's palette (inverse bind matrix x joint world), then every triangle
// corner morphed and placed. Everything is in the engine's row-vector
// layout: a point p goes to p x M, a child's world is local x parent world.
// Only dvInitPoseState allocates.
#include "dvModelPose.h"

#include <math.h>
#include <string.h>

#include <new>

#include <algorithm>

#include "dvCQuaternion.h"
#include "dvCVector3.h"

namespace {

// Finite inputs can still overflow a float (huge morph offsets times huge
// weights): such a coordinate is written as 0, so that no infinity or NaN
// reaches a caller or the device.
void Settle(float* v) {
  for (int c = 0; c < 3; ++c)
    if (!isfinite(v[c])) v[c] = 0;
}

// Treats p as having a fourth coordinate of 1, so row 3 of the matrix adds the translation. The
// sum is held in double because products of two floats cannot overflow there: large terms that
// cancel still give a finite result, and the range is lost, if at all, in the final narrowing to
// float.
void Place(const float* p, const dvCMatrix& m, float* out) {
  for (int c = 0; c < 3; ++c)
    out[c] = float(double(p[0]) * m.At(0, c) + double(p[1]) * m.At(1, c) + double(p[2]) * m.At(2, c) + m.At(3, c));
}

// Adds to out instead of setting it, so that a vertex's joints can be summed; the caller must zero
// out first. Row 3 is left out, since a direction does not move with a translation.
void Turn(const float* n, const dvCMatrix& m, float weight, float* out) {
  for (int c = 0; c < 3; ++c) out[c] += weight * (n[0] * m.At(0, c) + n[1] * m.At(1, c) + n[2] * m.At(2, c));
}

// A zero vector stays zero instead of being divided by zero, and a NaN length fails the test too,
// leaving v as it was.
void Unit(float* v) {
  const float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0)
    for (int c = 0; c < 3; ++c) v[c] /= length;
}

// One primitive of a draw posed vertex by vertex: morphed by the node's
// weights, then skinned by the palette (dvSkinPalette done) or placed by the
// node's world.
struct Poser {
  // Holds pointers and references into the state and the primitive, so both must outlive it. For a
  // skinned draw the palette must already hold this draw's skin, because nothing here fills it.
  Poser(const dvPoseState* state, const dvModelPoseDraw& draw, const dvModelPosePrimitive& primitive)
      : State(state), Primitive(primitive), Node(state->Nodes[draw.Node]), World(state->Worlds[draw.Node]) {
    const dvModelPoseData& data = *state->Data;
    Weights = state->WeightPool.data() + Node.Weights;
    Count = primitive.Positions.size() / 3;
    // Targets lie one after another, each with three floats per vertex: 24 vertices and 144 floats
    // make 144 / 72 = 2 targets. Testing Count first avoids dividing by zero for an empty
    // primitive.
    Targets = Count ? primitive.Targets.size() / (3 * Count) : 0;
    // The sizes must be equal because Vertex reads both arrays with one index. A flat primitive
    // skips this work, as its normals come from the posed triangles.
    NormalTargets = primitive.NormalTargets.size() == primitive.Targets.size() && !primitive.Flat;
    Skin = draw.Skin >= 0 ? &data.Skins[size_t(draw.Skin)] : nullptr;
    // A primitive without joints is placed by the node's world even when its draw names a skin.
    Skinned = Skin && !primitive.Joints.empty();
  }

  // The file's vertex v posed: its position, and with a rest normal its normal.
  void Vertex(uint32_t v, const float* restNormal, float* placed, float* turned) const {
    float p[3], n[3] = {0, 0, 0};
    for (int a = 0; a < 3; ++a) {
      double position = Primitive.Positions[3 * v + size_t(a)];
      if (restNormal) n[a] = restNormal[a];
      // Bounded by both counts, since the node's weights are sized from the mesh's weight list and
      // the primitive may hold more or fewer targets than that.
      for (size_t m = 0; m < Targets && m < Node.NumWeights; ++m) {
        // With 24 vertices, target 1, vertex 5, axis 2 is at 72 + 15 + 2 = 89.
        const size_t at = m * 3 * Count + 3 * v + size_t(a);
        position += double(Weights[m]) * Primitive.Targets[at];
        if (restNormal && NormalTargets) n[a] += Weights[m] * Primitive.NormalTargets[at];
      }
      p[a] = float(position);
    }
    for (int a = 0; a < 3; ++a) placed[a] = 0;
    if (turned)
      for (int a = 0; a < 3; ++a) turned[a] = 0;
    if (Skinned) {
      for (int i = 0; i < 4; ++i) {
        const float w = Primitive.Weights[4 * v + size_t(i)];
        const uint16_t slot = Primitive.Joints[4 * v + size_t(i)];
        // The palette is as long as the model's largest skin, so a slot past this skin's joints
        // could still hold another skin's matrix; it is skipped. The remaining weights are not
        // rescaled, and a vertex left with no influence ends at the origin.
        if (w == 0 || slot >= Skin->Joints.size()) continue;
        float one[3];
        Place(p, State->Palette[slot], one);
        for (int a = 0; a < 3; ++a) placed[a] += w * one[a];
        if (turned) Turn(n, State->Palette[slot], w, turned);
      }
    } else {
      Place(p, World, placed);
      if (turned) Turn(n, World, 1.0f, turned);
    }
    Settle(placed);
    if (turned) {
      // Unit goes first: dividing an infinite component by an infinite length gives NaN, which
      // Settle then turns into 0.
      Unit(turned);
      Settle(turned);
    }
  }

  const dvPoseState* State;
  const dvModelPosePrimitive& Primitive;
  const dvPoseState::Node& Node;
  const dvCMatrix& World;
  const float* Weights;
  size_t Count, Targets;
  bool NormalTargets;
  const dvModelPoseSkin* Skin;
  bool Skinned;
};

// The rest pose: the file's transforms, and the node's own morph weights or
// else its mesh's.
void Rest(dvPoseState* state) {
  const dvModelPoseData& data = *state->Data;
  for (size_t n = 0; n < data.Nodes.size(); ++n) {
    const dvModelPoseNode& node = data.Nodes[n];
    dvPoseState::Node& out = state->Nodes[n];
    memcpy(out.Translation, node.Translation, sizeof(out.Translation));
    memcpy(out.Rotation, node.Rotation, sizeof(out.Rotation));
    memcpy(out.Scale, node.Scale, sizeof(out.Scale));
    // Cleared on each evaluation, so a node with a matrix returns to it once a clip no longer
    // moves it.
    out.Animated = false;
  }
  for (const dvModelPoseDraw& draw : data.Draws) {
    const dvPoseState::Node& node = state->Nodes[draw.Node];
    const std::vector<float>& own = data.Nodes[draw.Node].Weights;
    const std::vector<float>& weights = own.empty() ? data.Meshes[draw.Mesh].Weights : own;
    // A list shorter than the node's count is filled up with zeros: two weights for three targets
    // leave the third at 0. A node drawn twice just gets the same values again.
    for (uint32_t w = 0; w < node.NumWeights; ++w)
      state->WeightPool[node.Weights + w] = w < weights.size() ? weights[w] : 0.0f;
  }
}

}  // namespace

// The width starts at 4, room for a rotation's four floats, even when there are no clips. Null
// entries are skipped.
void dvClipNeeds(const dvAnimationClip* const* clips, uint32_t numClips, uint32_t* maxSamplers, uint32_t* maxWidth) {
  *maxSamplers = 0;
  *maxWidth = 4;
  for (uint32_t c = 0; c < numClips; ++c) {
    if (!clips[c]) continue;
    *maxSamplers = std::max(*maxSamplers, clips[c]->NumSamplers);
    const dvAnimationSampler* samplers = dvClipSamplers(clips[c]);
    for (uint32_t s = 0; s < clips[c]->NumSamplers; ++s) *maxWidth = std::max(*maxWidth, samplers[s].Width);
  }
}

static void SizePoseState(dvPoseState* state, const dvModelPoseData& data, uint32_t maxSamplers, uint32_t maxWidth) {
  const size_t numNodes = data.Nodes.size();
  state->Data = &data;
  // Value-initialised, so NumWeights starts at 0; the loop below takes a nonzero count to mean
  // that the node already has its place in the pool.
  state->Nodes.assign(numNodes, dvPoseState::Node());
  uint32_t pool = 0;
  for (const dvModelPoseDraw& draw : data.Draws) {
    dvPoseState::Node& node = state->Nodes[draw.Node];
    if (node.NumWeights) continue;  // a node draws one mesh, maybe under two scenes' roots
    node.Weights = pool;
    node.NumWeights = uint32_t(data.Meshes[draw.Mesh].Weights.size());
    pool += node.NumWeights;
  }
  state->WeightPool.assign(pool, 0.0f);
  state->Worlds.assign(numNodes, dvCMatrix());
  // Parents before children, found once.
  std::vector<std::vector<uint32_t>> children(numNodes);
  // Starts with the roots, which include nodes whose parent index is out of range; dvEvaluatePose
  // applies the same test.
  std::vector<uint32_t> stack;
  for (size_t n = 0; n < numNodes; ++n) {
    const int32_t parent = data.Nodes[n].Parent;
    if (parent >= 0 && size_t(parent) < numNodes)
      children[size_t(parent)].push_back(uint32_t(n));
    else
      stack.push_back(uint32_t(n));
  }
  state->Order.clear();
  // A child is pushed only once its parent is in Order, which gives the parent-first order.
  // Parents -1, 0, 0, 1 give 0, 2, 1, 3. Nodes whose parents form a loop are reached from no root,
  // so they stay out of Order and the walk still ends.
  while (!stack.empty()) {
    const uint32_t n = stack.back();
    stack.pop_back();
    state->Order.push_back(n);
    for (uint32_t child : children[n]) stack.push_back(child);
  }
  size_t joints = 0;
  for (const dvModelPoseSkin& skin : data.Skins) joints = std::max(joints, skin.Joints.size());
  // One palette serves all skins, sized for the largest; dvSkinPalette overwrites it draw by draw.
  state->Palette.assign(joints, dvCMatrix());
  state->Cursors.assign(maxSamplers, 0);
  state->Value.assign(std::max<uint32_t>(maxWidth, 4), 0.0f);
  // Comes last because it uses the buffers sized above; it leaves valid rest-pose worlds before
  // any clip is evaluated.
  dvEvaluatePose(state, nullptr, 0);
}

// The state's buffers are standard containers: memory running out for them
// is a failure the caller hears of, not an exception that leaves here.
bool dvInitPoseState(dvPoseState* state, const dvModelPoseData& data, uint32_t maxSamplers, uint32_t maxWidth) {
  try {
    SizePoseState(state, data, maxSamplers, maxWidth);
    return true;
  } catch (const std::bad_alloc&) {
    *state = dvPoseState();
    return false;
  }
}

void dvEvaluatePose(dvPoseState* state, const dvAnimationClip* clip, float seconds) {
  const dvModelPoseData& data = *state->Data;
  const size_t numNodes = data.Nodes.size();
  // Starting from rest each time keeps values of an earlier clip or time from lingering in nodes
  // that this clip has no channel for.
  Rest(state);
  if (clip) {
    const dvAnimationSampler* samplers = dvClipSamplers(clip);
    const dvAnimationChannel* channels = dvClipChannels(clip);
    for (uint32_t c = 0; c < clip->NumChannels; ++c) {
      const dvAnimationChannel& channel = channels[c];
      const dvAnimationSampler& sampler = samplers[channel.Sampler];
      // A channel that would write past the nodes, cursors or value buffer is passed over, and its
      // target keeps the rest value.
      if (channel.Node >= numNodes || channel.Sampler >= state->Cursors.size() || sampler.Width > state->Value.size())
        continue;
      float* value = state->Value.data();
      dvSampleAnimation(clip, sampler, channel.Path, seconds, &state->Cursors[channel.Sampler], value);
      dvPoseState::Node& node = state->Nodes[channel.Node];
      switch (channel.Path) {
        case dvPathTranslation: memcpy(node.Translation, value, sizeof(node.Translation)); break;
        case dvPathRotation: memcpy(node.Rotation, value, sizeof(node.Rotation)); break;
        case dvPathScale: memcpy(node.Scale, value, sizeof(node.Scale)); break;
        default:
          for (uint32_t w = 0; w < node.NumWeights && w < sampler.Width; ++w) state->WeightPool[node.Weights + w] = value[w];
          // Continues the channel loop, skipping the Animated mark: morph weights alone must not
          // make a node give up its matrix.
          continue;
      }
      node.Animated = true;
    }
  }
  for (uint32_t n : state->Order) {
    const dvModelPoseNode& source = data.Nodes[n];
    const dvPoseState::Node& node = state->Nodes[n];
    dvCMatrix local;
    // Once a clip moves any of the three parts, the whole transform is composed from them, with
    // rest values for the parts it has no channel for.
    if (source.HasMatrix && !node.Animated) {
      local = source.Matrix;
    } else {
      dvCVector3 translation, scale;
      dvCQuaternion rotation;
      translation.Set(node.Translation[0], node.Translation[1], node.Translation[2]);
      scale.Set(node.Scale[0], node.Scale[1], node.Scale[2]);
      rotation.Set(node.Rotation[0], node.Rotation[1], node.Rotation[2], node.Rotation[3]);
      rotation.Normalize();
      dvComposeMatrix(translation, rotation, scale, &local);
    }
    // Order has already put the parent's world in place for this evaluation.
    if (source.Parent >= 0 && size_t(source.Parent) < numNodes)
      state->Worlds[n].Multiply(local, state->Worlds[size_t(source.Parent)]);
    else
      state->Worlds[n] = local;
  }
}

size_t dvWritePose(dvPoseState* state, float* out, size_t capacity) {
  size_t written = 0;
  for (const dvModelPoseDraw& draw : state->Data->Draws) {
    // Needed before each draw, since the palette may still hold the previous draw's skin. For a
    // draw without a skin it changes nothing.
    dvSkinPalette(state, draw);
    for (const dvModelPosePrimitive& primitive : state->Data->Meshes[draw.Mesh].Primitives) {
      const Poser poser(state, draw, primitive);
      for (uint32_t v : primitive.Corners) {
        float placed[3];
        poser.Vertex(v, nullptr, placed, nullptr);
        if (written < capacity) memcpy(out + 3 * written, placed, sizeof(placed));
        // Counts past capacity too: with room for 4 of 6 corners, four are written and 6 is
        // returned. A capacity of 0 therefore measures the pose without touching out.
        written++;
      }
    }
  }
  return written;
}

bool dvMirrors(const dvCMatrix& m) {
  // Scaling by (-1, 1, 1) gives -1 and mirrors; negating two axes gives +1 and does not. A
  // flattening matrix, with determinant 0, counts as not mirroring.
  const double determinant =
      double(m.At(0, 0)) * (double(m.At(1, 1)) * m.At(2, 2) - double(m.At(1, 2)) * m.At(2, 1)) -
      double(m.At(0, 1)) * (double(m.At(1, 0)) * m.At(2, 2) - double(m.At(1, 2)) * m.At(2, 0)) +
      double(m.At(0, 2)) * (double(m.At(1, 0)) * m.At(2, 1) - double(m.At(1, 1)) * m.At(2, 0));
  return determinant < 0;
}

bool dvSkinPalette(dvPoseState* state, const dvModelPoseDraw& draw) {
  const dvModelPoseData& data = *state->Data;
  if (draw.Skin < 0) return false;
  const dvModelPoseSkin& skin = data.Skins[size_t(draw.Skin)];
  const size_t numNodes = data.Nodes.size();
  // Reads Worlds, so dvEvaluatePose must have run for the wanted pose. A joint index outside the
  // nodes falls back to node 0, and InverseBind needs an entry for each joint.
  for (size_t j = 0; j < skin.Joints.size(); ++j)
    state->Palette[j].Multiply(skin.InverseBind[j], state->Worlds[skin.Joints[j] < numNodes ? skin.Joints[j] : 0]);
  return true;
}

const dvCMatrix& dvDrawPlacement(const dvPoseState* state, const dvModelPoseDraw& draw, bool skinned) {
  // The empty test covers a model whose skins have no joints, where there is no first matrix to
  // return.
  return skinned && !state->Palette.empty() ? state->Palette[0] : state->Worlds[draw.Node];
}

size_t dvWritePosedPrimitive(const dvPoseState* state, const dvModelPoseDraw& draw,
                             const dvModelPosePrimitive& primitive, dvCModelVertex* out) {
  const Poser poser(state, draw, primitive);
  const size_t numOut = dvPosedVertexCount(primitive);
  for (size_t k = 0; k < numOut; ++k) {
    dvCModelVertex& o = out[k];
    // Copies the whole vertex first, so that fields not posed here, such as texture coordinates
    // and colour, carry over.
    o = primitive.Vertices[k];
    float placed[3], turned[3];
    // A flat primitive's vertex k is triangle corner k and must be looked up in Corners; otherwise
    // k is the file's own vertex. The rest normal is read from o, which is why the results go to
    // temporaries first.
    poser.Vertex(primitive.Flat ? primitive.Corners[k] : uint32_t(k), o.Normal, placed, turned);
    memcpy(o.Position, placed, sizeof(placed));
    memcpy(o.Normal, turned, sizeof(turned));
    memset(o.BlendWeights, 0, sizeof(o.BlendWeights));
    memset(o.BlendIndices, 0, sizeof(o.BlendIndices));
  }
  if (primitive.Flat) {
    // Each posed triangle's own normal. Its corners are vertices 3t to 3t + 2
    // in glTF's order, whose edges' cross product faces glTF's front unless
    // the placement mirrors it.
    const bool mirrors = dvMirrors(dvDrawPlacement(state, draw, poser.Skinned));
    for (size_t t = 0; t + 2 < numOut; t += 3) {
      dvCModelVertex* tri = out + t;
      float e1[3], e2[3], n[3];
      for (int a = 0; a < 3; ++a) {
        e1[a] = tri[1].Position[a] - tri[0].Position[a];
        e2[a] = tri[2].Position[a] - tri[0].Position[a];
      }
      // Corners (0,0,0), (1,0,0), (0,1,0) give edges along +X and +Y and the normal (0,0,1). A
      // triangle collapsed to a line or point gives a zero normal, which Unit leaves alone.
      n[0] = e1[1] * e2[2] - e1[2] * e2[1];
      n[1] = e1[2] * e2[0] - e1[0] * e2[2];
      n[2] = e1[0] * e2[1] - e1[1] * e2[0];
      Unit(n);
      Settle(n);
      if (mirrors)
        for (float& value : n) value = -value;
      for (int c = 0; c < 3; ++c) memcpy(tri[c].Normal, n, sizeof(n));
    }
  }
  return numOut;
}
