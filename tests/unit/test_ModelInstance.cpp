// Model instances: two instances of one loaded model play independently,
// each posed exactly as the model manager poses the model at the same time
// (which the end-to-end pose test holds to an outside evaluator); time wraps
// when looping and stops at the end when not; and playing allocates nothing.
// Drawn, the device's skinning gives the processor's picture (the processor's
// posing being the one held to the outside evaluator), and a skin with more
// joints than one draw's palette is cut into pieces that keep every vertex's
// joints. The shorter shaders a material's shading picks draw what the full
// ones draw, and copies of one mesh drawn as one instanced call draw what
// one call each draws, lit by the same point and spot lights.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <new>
#include <string>
#include <vector>

#include "dvAnimationClip.h"
#include "dvCModelInstance.h"
#include "dvCPluginUVAnimation.h"
#include "dvInstanceGeometry.h"
#include "dvMaterialParameters.h"
#include "dvModelShaders.h"
#include "dvCRecordingDevice.h"
#include "dvDeviceFixture.h"
#include "dvModelData.h"

namespace {

// Allocations through operator new, counted while Counting is set.
bool g_Counting = false;
size_t g_Allocations = 0;

const std::string kModels = "Z:/usr/share/assimp/models/";

class ModelInstance : public dvManagersFixture {
 protected:
  void SetUp() override {
    dvManagersFixture::SetUp();
    ASSERT_TRUE(CreateDevice());
    Models.OnResetDevice();
    Textures.SetPath("%s", "");
  }
  std::vector<float> PoseOf(dvCModelInstance& instance) {
    std::vector<float> out(3 * instance.WritePose(nullptr, 0));
    instance.WritePose(out.data(), uint32_t(out.size() / 3));
    return out;
  }
  std::vector<float> ManagerPose(dvCModel* model, int clip, float seconds) {
    std::vector<float> out(3 * Models.Pose(model, clip, seconds, nullptr, 0));
    Models.Pose(model, clip, seconds, out.data(), uint32_t(out.size() / 3));
    return out;
  }
};

// A 64 x 64 picture of instances drawn through a camera at the origin looking along +z.
class InstanceDrawing : public ModelInstance {
 protected:
  void SetUp() override {
    ModelInstance::SetUp();
    ASSERT_TRUE(Eye.Make(&Core));
  }
  void TearDown() override {
    Eye.Shutdown(&Core);
    ModelInstance::TearDown();
  }
  std::vector<uint32_t> Picture(const dvCModelInstance& instance, const dvCMatrix& world) {
    IDirect3DDevice9* device = D3D.Device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    instance.Draw(world);
    device->EndScene();
    return dvReadPicture(device);
  }
  // The model as the model manager draws it, at rest.
  std::vector<uint32_t> Picture(const dvCModel* model, const dvCMatrix& world) {
    IDirect3DDevice9* device = D3D.Device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    Models.Draw(model, world);
    device->EndScene();
    return dvReadPicture(device);
  }
  // The textured box, the plain materials and a skinned instance playing
  // clip 0 at seconds: the mixed frame the queue tests draw.
  struct Mixed {
    dvCModel *Box = nullptr, *Plain = nullptr, *Skin = nullptr;
    dvCModelInstance Figure;
  };
  void LoadMixed(Mixed* m, float seconds) {
    m->Figure.Clear();
    m->Box = Models.Load((kModels + "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb").c_str());
    m->Plain = Models.Load(DV_GENERATED_DIR "/materials.glb");
    m->Skin = Models.Load(DV_GENERATED_DIR "/anim-skin.glb");
    ASSERT_TRUE(m->Box && m->Plain && m->Skin) << ReadMessages("dvError.txt");
    ASSERT_TRUE(m->Figure.Init(m->Skin)) << ReadMessages("dvError.txt");
    ASSERT_TRUE(m->Figure.Play(0, true));
    m->Figure.SetTime(seconds);
  }
  void DestroyMixed(Mixed* m) {
    m->Figure.Shutdown();
    Models.Destroy(&m->Skin);
    Models.Destroy(&m->Plain);
    Models.Destroy(&m->Box);
  }
  dvEyeCamera Eye;
};

// A linear value in 0..1 as sRGB encodes it (IEC 61966-2-1), of 255.
int Encoded(double linear) {
  const double c = linear <= 0.0031308 ? 12.92 * linear : 1.055 * pow(linear, 1.0 / 2.4) - 0.055;
  return int(c * 255.0 + 0.5);
}

size_t Covered(const std::vector<uint32_t>& picture) {
  size_t covered = 0;
  for (uint32_t pixel : picture) covered += pixel != 0;
  return covered;
}

// Pixels whose colour differs by more than `tolerance` in any channel.
size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance) {
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF);
      if (d > tolerance || d < -tolerance) {
        differing++;
        break;
      }
    }
  return differing;
}

}  // namespace

// The replacement below pairs malloc with free on purpose; GCC cannot see
// that once the standard containers' calls are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  if (g_Counting) g_Allocations++;
  if (void* p = malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }

TEST_F(ModelInstance, TwoInstancesOfOneModelPlayApartAndPoseAsTheModelManagerDoes) {
  dvCModel* model = Models.Load((kModels + "glTF2/simple_skin/simple_skin.gltf").c_str());
  ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
  dvCModelInstance a, b;
  ASSERT_TRUE(a.Init(model));
  ASSERT_TRUE(b.Init(model));
  EXPECT_EQ(PoseOf(a), ManagerPose(model, -1, 0)) << "at rest before playing";
  ASSERT_TRUE(a.Play(0, true));
  ASSERT_TRUE(b.Play(0, false));
  a.SetTime(1.5f);
  b.SetTime(3.0f);
  EXPECT_EQ(PoseOf(a), ManagerPose(model, 0, 1.5f));
  EXPECT_EQ(PoseOf(b), ManagerPose(model, 0, 3.0f));
  EXPECT_NE(PoseOf(a), PoseOf(b));
  EXPECT_FALSE(a.Play(1, true)) << "the file has one clip";
  EXPECT_EQ(a.Clip, 0);
  b.Shutdown();
  a.Shutdown();
  EXPECT_EQ(Models.Load((kModels + "glTF2/simple_skin/simple_skin.gltf").c_str()), model) << "loaded once";
  Models.Destroy(&model);
}

TEST_F(ModelInstance, TimeWrapsWhenLoopingStopsAtTheEndOtherwiseAndPlayingDrawingAndQueueingAllocateNothing) {
  dvCModel* model = Models.Load((kModels + "glTF2/simple_skin/simple_skin.gltf").c_str());
  ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
  const dvAnimationClip* clip = static_cast<const dvAnimationClip*>(model->Clips[0]->Data);
  const float start = clip->Start, end = clip->End, length = end - start;
  ASSERT_GT(length, 1.0f);
  dvCModelInstance instance;
  ASSERT_TRUE(instance.Init(model));
  struct Case {
    bool Loop, Paused;
    float Speed, Step;
    float Expected;  // Time after the step from the start
  };
  const Case cases[] = {
      {true, false, 1, length + 0.5f, start + 0.5f},  // past the end: wrapped
      {true, false, -1, 0.25f, end - 0.25f},          // backwards past the start: wrapped
      {false, false, 1, length + 0.5f, end},          // once: stays at the end
      {false, false, 2, 0.5f, start + 1.0f},          // twice as fast
      {true, true, 1, 0.5f, start},                   // paused
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(instance.Play(0, c.Loop));
    instance.Speed = c.Speed;
    instance.Paused = c.Paused;
    instance.Advance(c.Step);
    EXPECT_NEAR(instance.Time, c.Expected, 1e-4) << c.Loop << c.Speed << c.Step;
  }
  instance.Paused = false;
  instance.Speed = 1;
  ASSERT_TRUE(instance.Play(0, true));
  std::vector<float> out(3 * instance.WritePose(nullptr, 0));
  dvCMatrix world;
  world.Identity();
  instance.Draw(world);  // the first draw may make what drawing needs
  g_Allocations = 0;
  g_Counting = true;
  for (int frame = 0; frame < 200; ++frame) {
    instance.Advance(1.0f / 60);
    instance.WritePose(out.data(), uint32_t(out.size() / 3));
    Models.SkinOnProcessor = frame % 2 == 0;  // both ways of skinning
    D3D.Device->BeginScene();
    instance.Draw(world);
    instance.Queue(world);  // and through the queue
    Models.Queue(model, world);
    Models.DrawQueued();
    D3D.Device->EndScene();
  }
  g_Counting = false;
  Models.SkinOnProcessor = false;
  EXPECT_EQ(g_Allocations, 0u);
  instance.Shutdown();
  Models.Destroy(&model);
}

TEST_F(ModelInstance, AModelWithNothingToPoseGivesNoInstance) {
  dvCModel* cube = Models.Load((kModels + "X/test_cube_text.x").c_str());
  ASSERT_NE(cube, nullptr) << ReadMessages("dvError.txt");
  ClearLogs();
  dvCModelInstance instance;
  EXPECT_FALSE(instance.Init(cube));
  EXPECT_NE(ReadMessages("dvError.txt").find("Failed to make an instance of model: " + kModels + "X/test_cube_text.x"),
            std::string::npos)
      << ReadMessages("dvError.txt");
  EXPECT_EQ(instance.State, nullptr);
  Models.Destroy(&cube);
}

// Each file's first clip at its start and two later times, drawn skinned by
// the device and by the processor: the same picture, and one that moves.
// Before and after a reset.
TEST_F(InstanceDrawing, TheDeviceDrawsEachPoseAsTheProcessorDoesAndThePoseShowsAlsoAfterAReset) {
  const std::string generated = DV_GENERATED_DIR "/";
  const std::string files[] = {
      kModels + "glTF2/simple_skin/simple_skin.gltf",                                   // a skin
      kModels + "glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf",  // morph targets
      generated + "anim-skin.glb",      // scaled rig, inverse bind matrices, the skinned node's own transform
      generated + "anim-node.glb",      // node translation, rotation and scale
      generated + "anim-morph.glb",     // weights from the clip and from a node
      generated + "anim-instance.glb",  // one mesh drawn by two nodes
  };
  ASSERT_TRUE(Models.Shaders->Ready()) << "this machine's device runs vs_2_0 and ps_2_0; " << ReadMessages("dvError.txt");
  for (const std::string& file : files) {
    dvCModel* model = Models.Load(file.c_str());
    ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
    ASSERT_GT(model->NumClips, 0u) << file;
    dvCModelInstance instance;
    ASSERT_TRUE(instance.Init(model)) << ReadMessages("dvError.txt");
    ASSERT_TRUE(instance.Play(0, true));
    // The rest pose's bounds centred and scaled to 1.6 units, turned so that
    // the camera sees glTF's front (+z) from above and to one side, 4 units ahead.
    const dvCVector3 low = model->BoundsMin, high = model->BoundsMax;
    float size = std::max(high.x - low.x, std::max(high.y - low.y, high.z - low.z));
    if (!(size > 0)) size = 1;
    const float scale = 1.6f / size;
    dvCMatrix centred, turned, world;
    centred.Identity();
    for (int axis = 0; axis < 3; ++axis) centred.At(axis, axis) = scale;
    centred.At(3, 0) = -scale * (low.x + high.x) / 2;
    centred.At(3, 1) = -scale * (low.y + high.y) / 2;
    centred.At(3, 2) = -scale * (low.z + high.z) / 2;
    const dvCVector3 angles = {25.0f, 145.0f, 0.0f}, ahead = {0.0f, 0.0f, 4.0f};
    turned.RotateTranslate(angles, ahead, dvMatrixSet);
    world.Multiply(centred, turned);
    const dvAnimationClip* clip = static_cast<const dvAnimationClip*>(model->Clips[0]->Data);
    const float length = clip->End - clip->Start;
    const float times[] = {clip->Start, clip->Start + 0.37f * length, clip->Start + 0.71f * length};
    for (int reset = 0; reset < 2; ++reset) {
      std::vector<uint32_t> first;
      size_t moved = 0;
      for (float time : times) {
        instance.SetTime(time);
        Models.SkinOnProcessor = false;
        const std::vector<uint32_t> device = Picture(instance, world);
        Models.SkinOnProcessor = true;
        const std::vector<uint32_t> processor = Picture(instance, world);
        EXPECT_GT(Covered(device), 40u) << file << " at " << time;
        // Edges may round apart by a pixel; shading by a step or two.
        EXPECT_LE(Differing(device, processor, 6), 20u) << file << " at " << time << " s, reset " << reset;
        if (first.empty())
          first = device;
        else
          moved = std::max(moved, Differing(first, device, 6));
      }
      EXPECT_GT(moved, 15u) << file << ": the clip's poses show";  // a still model moves none
      Models.SkinOnProcessor = false;
      Models.OnLostDevice();
      ASSERT_EQ(D3D.Device->Reset(&D3D.PresentParams), D3D_OK);
      Models.OnResetDevice();
    }
    instance.Shutdown();
    Models.Destroy(&model);
  }
}

TEST_F(ModelInstance, ASkinWithMoreJointsThanAPaletteIsCutIntoPiecesThatKeepEveryVertexsJoints) {
  // A strip of 60 triangles over 62 vertices; vertex v leans on joints v
  // and v + 62 (124 joints), so no palette of 80 holds them all.
  dvModelPoseData data;
  data.Meshes.resize(1);
  dvModelPosePrimitive primitive;
  const uint32_t triangles = 60, vertices = triangles + 2;
  for (uint32_t v = 0; v < vertices; ++v) {
    dvCModelVertex vertex = {};
    vertex.Position[0] = float(v);  // which vertex of the file a drawn one is
    primitive.Vertices.push_back(vertex);
    primitive.Positions.insert(primitive.Positions.end(), {float(v), 0, 0});
    primitive.Joints.insert(primitive.Joints.end(), {uint16_t(v), uint16_t(v + vertices), 0, 0});
    primitive.Weights.insert(primitive.Weights.end(), {0.75f, 0.25f, 0, 0});
  }
  for (uint32_t t = 0; t < triangles; ++t) primitive.Corners.insert(primitive.Corners.end(), {t, t + 1, t + 2});
  data.Meshes[0].Primitives.push_back(primitive);
  dvInstanceGeometry posed;
  posed.Clear();
  ASSERT_TRUE(posed.Init(D3D.Device, data, "pieces"));
  ASSERT_EQ(posed.Primitives.size(), 1u);
  const dvInstanceGeometry::Primitive& record = posed.Primitives[0];
  ASSERT_GT(record.NumPieces, 1u);
  dvCModelVertex* drawn = nullptr;
  uint16_t* indices = nullptr;
  ASSERT_EQ(posed.Buffer->Lock(0, 0, reinterpret_cast<void**>(&drawn), D3DLOCK_READONLY), D3D_OK);
  ASSERT_EQ(posed.Indices->Lock(0, 0, reinterpret_cast<void**>(&indices), D3DLOCK_READONLY), D3D_OK);
  uint32_t triangle = 0;
  for (uint32_t k = 0; k < record.NumPieces; ++k) {
    const dvInstanceGeometry::Piece& piece = posed.Pieces[record.FirstPiece + k];
    EXPECT_LE(piece.NumJoints, dvInstanceGeometry::kPaletteJoints);
    for (uint32_t t = 0; t < piece.Draw.NumPrimitives; ++t, ++triangle) {
      // Triangle after triangle in the engine's winding, glTF's corners 0, 2, 1.
      const uint32_t expected[3] = {triangle, triangle + 2, triangle + 1};
      for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t index = indices[piece.Draw.FirstIndex + 3 * t + c];
        ASSERT_LT(index, piece.Draw.NumVertices);
        const dvCModelVertex& vertex = drawn[piece.Draw.FirstVertex + index];
        const uint32_t source = uint32_t(vertex.Position[0]);
        EXPECT_EQ(source, expected[c]) << "triangle " << triangle;
        for (int i = 0; i < 2; ++i) {
          ASSERT_LT(vertex.BlendIndices[i], piece.NumJoints);
          EXPECT_EQ(piece.Joints[vertex.BlendIndices[i]], primitive.Joints[4 * source + uint32_t(i)]);
          EXPECT_EQ(vertex.BlendWeights[i], primitive.Weights[4 * source + uint32_t(i)]);
        }
      }
    }
  }
  EXPECT_EQ(triangle, triangles) << "every triangle is in a piece";
  posed.Indices->Unlock();
  posed.Buffer->Unlock();
  posed.Shutdown();
}

// The glTF Asset Generator's points, lines, line loop and line strip (a unit
// square of them, no normals, no material): drawn unlit in white by the
// model manager at rest and by an instance alike, each where its vertices are.
TEST_F(InstanceDrawing, PointsAndLinesAreDrawnByTheModelAndByItsInstanceAlike) {
  const std::string folder = kModels + "glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/";
  const struct {
    const char* File;
    size_t Least;  // pixels the square's points or lines cover at the least
  } cases[] = {{"Mesh_PrimitiveMode_00.gltf", 50}, {"Mesh_PrimitiveMode_01.gltf", 30},
               {"Mesh_PrimitiveMode_02.gltf", 60}, {"Mesh_PrimitiveMode_03.gltf", 45}};
  dvCMatrix world;  // the square (z = 0) turned to face the camera, 2 units ahead
  world.Identity();
  world.At(0, 0) = -1.0f;
  world.At(2, 2) = -1.0f;
  world.At(3, 2) = 2.0f;
  for (const auto& c : cases) {
    dvCModel* model = Models.Load((folder + c.File).c_str());
    ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
    const std::vector<uint32_t> drawn = Picture(model, world);
    dvCModelInstance instance;
    ASSERT_TRUE(instance.Init(model)) << ReadMessages("dvError.txt");
    const std::vector<uint32_t> posed = Picture(instance, world);
    EXPECT_GT(Covered(drawn), c.Least) << c.File;
    EXPECT_LE(Differing(drawn, posed, 6), 4u) << c.File;
    size_t white = 0;
    for (uint32_t pixel : drawn) white += pixel == 0xFFFFFF;
    EXPECT_EQ(white, Covered(drawn)) << c.File << ": unlit, in the vertices' white";
    instance.Shutdown();
    Models.Destroy(&model);
  }
}

// tools/model_gen.py's materials, one quad per feature, each its own colour:
// drawn by the model manager and by an instance alike, the masked quad below
// its cutoff and the one-sided quad seen from behind absent, the others
// there, the blended red over the white giving pink, the emitted green at
// full strength, and two blended quads drawn far to near though listed the
// other way.
TEST_F(InstanceDrawing, MaterialsAreDrawnByTheirAlphaModeSidesAndEmittedLight) {
  dvCModel* model = Models.Load(DV_GENERATED_DIR "/materials.glb");
  ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
  dvCMatrix world;  // the row (z = 0, fronts towards +z) turned to face the camera, 4 units ahead
  world.Identity();
  world.At(0, 0) = -1.0f;
  world.At(2, 2) = -1.0f;
  world.At(3, 1) = 0.4f;
  world.At(3, 2) = 4.0f;
  const std::vector<uint32_t> drawn = Picture(model, world);
  dvCModelInstance instance;
  ASSERT_TRUE(instance.Init(model)) << ReadMessages("dvError.txt");
  const std::vector<uint32_t> posed = Picture(instance, world);
  EXPECT_LE(Differing(drawn, posed, 6), 4u);
  struct Colour {
    const char* Name;
    bool Present;
    bool (*Is)(int r, int g, int b);
  };
  // Lit in linear light and encoded to sRGB: a channel the colour lacks
  // still gets the ambient share of the 0.04 specular colour (about 47).
  const Colour colours[] = {
      {"masked blue below its cutoff", false, [](int r, int g, int b) { return b > 100 && r < 70 && g < 70; }},
      {"masked yellow above it", true, [](int r, int g, int b) { return r > 100 && g > 100 && b < 70; }},
      // Half red over white, blended in linear light: green and blue half of white's, encoded.
      {"red blended over white", true,
       [](int r, int g, int b) { return r > 180 && g > 130 && g < 200 && b > 130 && b < 200 && r > g + 30; }},
      {"double-sided cyan from behind", true,
       [](int r, int g, int b) { return r < 70 && g > 100 && b > 100 && g - b < 20 && b - g < 20; }},
      {"one-sided magenta from behind", false,
       [](int r, int g, int b) { return r > 100 && b > 100 && g < 70 && r - b < 20 && b - r < 20; }},
      {"emitted green", true, [](int r, int g, int b) { return g > 240 && r < 70 && b < 70; }},
      // Half red over half blue over black, the red drawn last; the other way round blue would lead.
      {"near red blended over far blue", true, [](int r, int g, int b) { return r > b + 20 && b > 80 && g < 70; }},
      {"far blue blended over near red", false, [](int r, int g, int b) { return b > r + 20 && r > 80 && g < 70; }},
  };
  for (const Colour& colour : colours) {
    size_t seen = 0;
    for (uint32_t pixel : drawn) seen += colour.Is(int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF));
    if (colour.Present)
      EXPECT_GT(seen, 10u) << colour.Name;
    else
      EXPECT_EQ(seen, 0u) << colour.Name;
  }
  instance.Shutdown();
  Models.Destroy(&model);
}

// The metallic-roughness features of the generated surfaces file, one quad at
// a time in front of the camera, lit from the camera: each changes the picture
// as the shaders' approximation says, the instance draws what the model
// manager draws, and a device without the shaders still draws the plain quad.
TEST_F(InstanceDrawing, MetallicRoughnessSurfacesShowTheirTexturesAndFactors) {
  dvCModel* model = Models.Load(DV_GENERATED_DIR "/surfaces.glb");
  ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
  ASSERT_EQ(model->NumMeshes, 1u);
  ASSERT_EQ(model->Meshes[0].NumMaterials, 7u);
  ASSERT_TRUE(Models.Shaders->Ready());
  Models.Light = {{0.0f, 0.0f, 1.0f}, {0.6f, 0.6f, 0.6f}, {0.4f, 0.4f, 0.4f}};
  dvCModelInstance instance;
  ASSERT_TRUE(instance.Init(model)) << ReadMessages("dvError.txt");
  // Quad q (at x = q - 3, facing +y) turned to face the camera, 2 units ahead.
  auto place = [](int q) {
    dvCMatrix world;
    world.Identity();
    world.At(1, 1) = 0.0f;
    world.At(1, 2) = -1.0f;
    world.At(2, 1) = 1.0f;
    world.At(2, 2) = 0.0f;
    world.At(3, 0) = float(3 - q);
    world.At(3, 2) = 2.0f;
    return world;
  };
  // Mean red, green and blue of a 5 x 5 block centred on (x, 32): the
  // quad spans about x 21 to 43.
  struct Mean {
    int R, G, B;
  };
  auto mean = [](const std::vector<uint32_t>& picture, int x) {
    int sum[3] = {0, 0, 0};
    for (int y = 30; y <= 34; ++y)
      for (int dx = -2; dx <= 2; ++dx)
        for (int c = 0; c < 3; ++c) sum[c] += int(picture[size_t(64 * y + x + dx)] >> (16 - 8 * c) & 0xFF);
    return Mean{sum[0] / 25, sum[1] / 25, sum[2] / 25};
  };
  std::vector<std::vector<uint32_t>> pictures;
  for (int q = 0; q < 7; ++q) {
    SCOPED_TRACE(q);
    // Only quad q in view: the others are drawn too, but off to the sides.
    pictures.push_back(Picture(model, place(q)));
    EXPECT_LE(Differing(pictures.back(), Picture(instance, place(q)), 6), 4u);
  }
  const Mean plain = mean(pictures[0], 32);
  // Grey 0.5 in full light, linear: 0.6 x (0.5 + 0.04) + 0.4 x (0.5 + 0.04), encoded.
  EXPECT_NEAR(plain.G, Encoded(0.54), 6);
  EXPECT_NEAR(mean(pictures[1], 32).G, Encoded(0.6 * 0.54 * 0.5 + 0.4 * 0.54), 6)
      << "normals tilted 60 degrees from the light";
  EXPECT_NEAR(mean(pictures[2], 32).G, plain.G, 3) << "the same normal texture at scale 0";
  EXPECT_GT(mean(pictures[3], 32).G, 240) << "a smooth metal's highlight";
  EXPECT_NEAR(mean(pictures[4], 32).G, plain.G, 3) << "a texture's blue 0 and green 1 make the metal a rough dielectric";
  // The emissive texture is green on the left of its u, blue on the right;
  // the occlusion texture is black on the left of TEXCOORD_1's u, which
  // mirrors u: dark where the emitted light is blue.
  const Mean emittedA = mean(pictures[6], 26), emittedB = mean(pictures[6], 38);
  const bool greenAtA = emittedA.G > 240 && emittedA.B < 40;
  EXPECT_TRUE(greenAtA ? emittedB.B > 240 && emittedB.G < 40 : emittedA.B > 240 && emittedB.G > 240)
      << emittedA.G << " " << emittedA.B << " | " << emittedB.G << " " << emittedB.B;
  const Mean occludedA = mean(pictures[5], 26), occludedB = mean(pictures[5], 38);
  const Mean& dark = greenAtA ? occludedB : occludedA;
  const Mean& light = greenAtA ? occludedA : occludedB;
  EXPECT_NEAR(light.G, plain.G, 4);
  EXPECT_NEAR(dark.G, Encoded(0.6 * 0.54), 8) << "the ambient share (0.4 x 0.54) taken away";

  // A device without vs_2_0 and ps_2_0: the fixed-function pipeline, 0.5 x (0.6 + 0.4),
  // in stored values (the shaders gone, nothing says the device writes sRGB).
  Models.Shaders->OnLostDevice();
  EXPECT_NEAR(mean(Picture(model, place(0)), 32).G, 128, 6);
  EXPECT_NEAR(mean(Picture(instance, place(0)), 32).G, 128, 6);
  instance.Shutdown();
  Models.Destroy(&model);
}

// Each material draws with the shortest shaders that read what it uses
// (dvChooseShading), and those draw the picture the full shaders draw for
// it: the generated surfaces (one quad per texture kind), the plain
// materials, the base-colour-textured box and a skinned instance, each drawn
// with its ranges' chosen shading and then with every range told to use the
// full shaders. Between them every shading is drawn, placed and skinned.
TEST_F(InstanceDrawing, EachShadingDrawsWhatTheFullShadersDraw) {
  ASSERT_TRUE(Models.Shaders->Ready());
  dvCModel* surfaces = Models.Load(DV_GENERATED_DIR "/surfaces.glb");
  dvCModel* plain = Models.Load(DV_GENERATED_DIR "/materials.glb");
  dvCModel* box = Models.Load((kModels + "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb").c_str());
  dvCModel* skin = Models.Load(DV_GENERATED_DIR "/anim-skin.glb");
  ASSERT_TRUE(surfaces && plain && box && skin) << ReadMessages("dvError.txt");
  dvCModelInstance figure;
  ASSERT_TRUE(figure.Init(skin)) << ReadMessages("dvError.txt");
  ASSERT_TRUE(figure.Play(0, true));
  figure.SetTime(0.7f);
  Models.Light = {{0.2f, -0.3f, 1.0f}, {0.6f, 0.6f, 0.6f}, {0.4f, 0.4f, 0.4f}};
  auto at = [](float x, float y, float z, bool faceUp) {
    dvCMatrix world;
    world.Identity();
    if (faceUp) {  // a quad facing +y turned to face the camera
      world.At(1, 1) = 0.0f;
      world.At(1, 2) = -1.0f;
      world.At(2, 1) = 1.0f;
      world.At(2, 2) = 0.0f;
    } else {  // fronts towards +z turned to face the camera
      world.At(0, 0) = -1.0f;
      world.At(2, 2) = -1.0f;
    }
    world.At(3, 0) = x;
    world.At(3, 1) = y;
    world.At(3, 2) = z;
    return world;
  };
  struct Shot {
    const char* Name;
    dvCModel* Model;
    bool Posed;
    dvCMatrix World;
  };
  std::vector<Shot> shots;
  for (int q = 0; q < 7; ++q) shots.push_back({"surfaces", surfaces, false, at(float(3 - q), 0.0f, 2.0f, true)});
  shots.push_back({"materials", plain, false, at(0.0f, 0.4f, 4.0f, false)});
  shots.push_back({"box", box, false, at(0.0f, 0.0f, 3.0f, false)});
  shots.push_back({"skinned instance", skin, true, at(0.0f, -1.0f, 3.0f, false)});
  bool seen[dvNumModelShadings] = {};
  for (const dvCModel* model : {surfaces, plain, box, skin})
    for (uint32_t m = 0; m < model->NumMeshes; ++m)
      for (uint32_t r = 0; r < model->Meshes[m].NumMaterials; ++r) {
        ASSERT_LT(model->Meshes[m].Ranges[r].Shading, uint32_t(dvNumModelShadings));
        seen[model->Meshes[m].Ranges[r].Shading] = true;
      }
  for (uint32_t shading = 0; shading < dvNumModelShadings; ++shading) EXPECT_TRUE(seen[shading]) << "shading " << shading;
  EXPECT_EQ(box->Meshes[0].Ranges[0].Shading, uint32_t(dvShadingTexturedRough)) << "a base colour texture alone, fully rough";
  std::vector<std::vector<uint32_t>> chosen;
  for (const Shot& shot : shots)
    chosen.push_back(shot.Posed ? Picture(figure, shot.World) : Picture(shot.Model, shot.World));
  for (const dvCModel* model : {surfaces, plain, box, skin})  // as a range made by hand: everything read
    for (uint32_t m = 0; m < model->NumMeshes; ++m)
      for (uint32_t r = 0; r < model->Meshes[m].NumMaterials; ++r)
        const_cast<dvCMeshRange&>(model->Meshes[m].Ranges[r]).Shading = dvShadingFull;
  for (size_t k = 0; k < shots.size(); ++k) {
    const Shot& shot = shots[k];
    SCOPED_TRACE(std::string(shot.Name) + " " + std::to_string(k));
    const std::vector<uint32_t> full = shot.Posed ? Picture(figure, shot.World) : Picture(shot.Model, shot.World);
    EXPECT_GT(Covered(full), 100u) << "the object should be in view";
    EXPECT_EQ(Differing(chosen[k], full, 1), 0u);
  }
  figure.Shutdown();
  Models.Destroy(&skin);
  Models.Destroy(&box);
  Models.Destroy(&plain);
  Models.Destroy(&surfaces);
}

// Objects queued and drawn in one pass give the picture of each drawn by
// itself, with the base colour textures bound fewer times: three textured
// boxes between a model of plain materials and a skinned instance.
TEST_F(InstanceDrawing, AQueueDrawsWhatEachDrawDrawsWithFewerTextureChanges) {
  Mixed mixed;
  LoadMixed(&mixed, 0.7f);
  if (HasFatalFailure()) return;
  dvCModel *box = mixed.Box, *plain = mixed.Plain;
  dvCModelInstance& figure = mixed.Figure;
  auto at = [](float x, float y, float z, float scale) {
    dvCMatrix world;
    world.Identity();
    world.At(0, 0) = world.At(1, 1) = world.At(2, 2) = scale;
    world.At(3, 0) = x;
    world.At(3, 1) = y;
    world.At(3, 2) = z;
    return world;
  };
  const dvCMatrix boxes[3] = {at(-1.5f, 0.8f, 5.0f, 1), at(0.0f, 0.8f, 5.0f, 1), at(1.5f, 0.8f, 5.0f, 1)};
  const dvCMatrix row = at(0.0f, -0.8f, 6.0f, 1), figureAt = at(1.8f, -2.2f, 7.0f, 0.5f);
  auto stageZeroTextures = [](const dvCRecordingDevice& recording) {
    size_t count = 0;
    for (const dvCRecordedCall& call : recording.Calls) count += call.Name == "SetTexture" && call.A == 0;
    return count;
  };
  auto picture = [&](bool queued, size_t* textures) {
    dvCRecordingDevice recording(D3D.Device);
    IDirect3DDevice9* real = D3D.Device;
    D3D.Device = &recording;
    recording.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    recording.BeginScene();
    if (queued) {
      Models.Queue(box, boxes[0]);
      Models.Queue(plain, row);
      Models.Queue(box, boxes[1]);
      figure.Queue(figureAt);
      Models.Queue(box, boxes[2]);
      Models.DrawQueued();
    } else {
      Models.Draw(box, boxes[0]);
      Models.Draw(plain, row);
      Models.Draw(box, boxes[1]);
      figure.Draw(figureAt);
      Models.Draw(box, boxes[2]);
    }
    recording.EndScene();
    D3D.Device = real;
    *textures = stageZeroTextures(recording);
    return dvReadPicture(real);
  };
  size_t one = 0, queued = 0;
  const std::vector<uint32_t> each = picture(false, &one), together = picture(true, &queued);
  EXPECT_GT(Covered(each), 400u) << "the objects should be in view";
  EXPECT_LE(Differing(each, together, 6), 8u);
  EXPECT_LT(queued, one);
  DestroyMixed(&mixed);
}

// A mesh queued many times goes as one instanced draw per range, with the
// picture each object drawn by its own call gives: a grid of textured boxes,
// turned, scaled and one mirrored, three copies of the plain materials
// (masked, blended and double-sided ranges among them) and a skinned
// instance, which is drawn by itself; a model drawn after DrawQueued finds
// the streams as one draw each leaves them.
TEST_F(InstanceDrawing, CopiesOfOneMeshGoAsOneInstancedDrawWithThePictureOfOneDrawEach) {
  ASSERT_TRUE(Models.Shaders->Instancing()) << "this machine's device instances (vs_3_0)";
  Mixed mixed;
  LoadMixed(&mixed, 0.4f);
  if (HasFatalFailure()) return;
  dvCModel *box = mixed.Box, *plain = mixed.Plain;
  dvCModelInstance& figure = mixed.Figure;
  auto at = [](float x, float y, float z, float scale, float turn) {
    dvCMatrix world;
    world.Identity();
    world.At(0, 0) = scale * cosf(turn);
    world.At(0, 2) = -scale * sinf(turn);
    world.At(1, 1) = scale;
    world.At(2, 0) = scale * sinf(turn);
    world.At(2, 2) = scale * cosf(turn);
    world.At(3, 0) = x;
    world.At(3, 1) = y;
    world.At(3, 2) = z;
    return world;
  };
  std::vector<dvCMatrix> boxes;
  for (int k = 0; k < 12; ++k)
    boxes.push_back(at(-2.2f + 0.9f * float(k % 6), 0.6f + 0.9f * float(k / 6), 6.0f + 0.3f * float(k % 3),
                       k == 5 ? 0.4f : 0.6f, 0.5f * float(k)));
  boxes[7].At(0, 0) = -boxes[7].At(0, 0);  // mirrored
  boxes[7].At(0, 2) = -boxes[7].At(0, 2);
  const dvCMatrix rows[3] = {at(-1.5f, -1.0f, 7.0f, 0.5f, 3.14159f), at(1.5f, -1.0f, 7.0f, 0.5f, 3.0f),
                             at(0.0f, -1.8f, 6.5f, 0.5f, 3.3f)};
  const dvCMatrix figureAt = at(2.4f, -2.4f, 7.0f, 0.5f, 0.0f), lastBox = at(0.0f, 2.3f, 6.0f, 0.5f, 0.3f);
  struct Counts {
    size_t Draws = 0, Instanced = 0;
    DWORD LastFrequency[2] = {1, 1};
  };
  auto picture = [&](bool oneByOne, Counts* counts) {
    Models.DrawOneByOne = oneByOne;
    dvCRecordingDevice recording(D3D.Device);
    IDirect3DDevice9* real = D3D.Device;
    D3D.Device = &recording;
    recording.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    recording.BeginScene();
    for (size_t k = 0; k < boxes.size(); ++k) {
      Models.Queue(box, boxes[k]);
      if (k % 4 == 0) Models.Queue(plain, rows[k / 4]);
    }
    figure.Queue(figureAt);
    Models.DrawQueued();
    Models.Draw(box, lastBox);
    recording.EndScene();
    D3D.Device = real;
    for (const dvCRecordedCall& call : recording.Calls) {
      counts->Draws += call.Name == "DrawIndexedPrimitive";
      if (call.Name == "SetStreamSourceFreq" && call.Values.size() == 2 && call.Values[0] < 2) {
        counts->LastFrequency[call.Values[0]] = call.Values[1];
        counts->Instanced += call.Values[0] == 0 && (call.Values[1] & D3DSTREAMSOURCE_INDEXEDDATA);
      }
    }
    return dvReadPicture(real);
  };
  Counts each, together;
  const std::vector<uint32_t> one = picture(true, &each), instanced = picture(false, &together);
  Models.DrawOneByOne = false;
  EXPECT_GT(Covered(one), 600u) << "the objects should be in view";
  EXPECT_EQ(Differing(one, instanced, 0), 0u);
  EXPECT_EQ(each.Instanced, 0u);
  EXPECT_GT(together.Instanced, 1u) << "the boxes and the plain materials' opaque ranges";
  EXPECT_LT(together.Draws + 12, each.Draws) << each.Draws << " draws one by one";
  EXPECT_EQ(together.LastFrequency[0], 1u);
  EXPECT_EQ(together.LastFrequency[1], 1u);
  DestroyMixed(&mixed);
}

// Copies drawn as one instanced call share one set of point and spot light
// constants, so only copies lit by the same lights go together. Five lights
// of unlimited range in front of five columns of two spheres: each sphere
// gets the four nearest, its column's set, which the other columns' differ
// from by the light left out (too far to miss by eye, 2.4 away at most). The
// pairs go as five instanced draws, and the picture is one draw each's.
TEST_F(InstanceDrawing, OnlyCopiesLitByTheSameLightsGoTogether) {
  ASSERT_TRUE(Models.Shaders->Instancing()) << "this machine's device instances (vs_3_0)";
  const dvCShapeMaterial white = {{1, 1, 1, 1}, 0, 1, {0, 0, 0}, false};
  dvCModel* sphere = Models.CreateSphere("sphere", 0.25f, 16, 8, white);
  ASSERT_NE(sphere, nullptr) << ReadMessages("dvError.txt");
  for (int c = 0; c < 3; ++c) Models.Light.Colour[c] = Models.Light.Ambient[c] = 0.0f;
  const float colour[3] = {1, 1, 1};
  dvCLight* lamps[5];
  for (int k = 0; k < 5; ++k) {
    char name[16];
    snprintf(name, sizeof(name), "lamp %d", k);
    lamps[k] = Lights.CreatePoint(name, dvCVector3{-1.2f + 0.6f * float(k), 0.0f, 3.0f}, colour, 2.0f, 0.0f);
    ASSERT_NE(lamps[k], nullptr);
  }
  struct Counts {
    size_t Draws = 0, Instanced = 0;
  };
  auto picture = [&](bool oneByOne, Counts* counts) {
    Models.DrawOneByOne = oneByOne;
    dvCRecordingDevice recording(D3D.Device);
    IDirect3DDevice9* real = D3D.Device;
    D3D.Device = &recording;
    recording.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    recording.BeginScene();
    for (int k = 0; k < 5; ++k)
      for (float y : {-0.4f, 0.4f}) {
        dvCMatrix world;
        world.Identity();
        world.At(3, 0) = -1.2f + 0.6f * float(k);
        world.At(3, 1) = y;
        world.At(3, 2) = 4.0f;
        Models.Queue(sphere, world);
      }
    Models.DrawQueued();
    recording.EndScene();
    D3D.Device = real;
    for (const dvCRecordedCall& call : recording.Calls) {
      counts->Draws += call.Name == "DrawIndexedPrimitive";
      counts->Instanced += call.Name == "SetStreamSourceFreq" && call.Values.size() == 2 && call.Values[0] == 0 &&
                           (call.Values[1] & D3DSTREAMSOURCE_INDEXEDDATA);
    }
    return dvReadPicture(real);
  };
  Counts each, together;
  const std::vector<uint32_t> one = picture(true, &each), instanced = picture(false, &together);
  Models.DrawOneByOne = false;
  EXPECT_GT(Covered(one), 300u) << "the spheres should be in view and lit";
  EXPECT_EQ(Differing(one, instanced, 0), 0u);
  EXPECT_EQ(each.Draws, 10u);
  EXPECT_EQ(together.Instanced, 5u) << "one instanced draw a column";
  EXPECT_EQ(together.Draws, 5u);
  for (dvCLight*& lamp : lamps) Lights.Destroy(&lamp);
  Models.Destroy(&sphere);
}

// Colours as glTF means them: the base colour texture decoded from sRGB,
// the factor linear, the picture encoded to sRGB. The generated file's red
// texel (255) and grey one (128, 0.216 decoded) under a factor of 0.5, unlit:
// 188 and 92 where stored values would give 128 and 64; lit by a light
// straight on, (0.6 + 0.4) x (base + 0.04). The pass gives the device back
// with sRGB reading and writing off, and a device that writes no sRGB
// draws the stored values.
TEST_F(InstanceDrawing, ColoursAreLinearAndThePictureIsWrittenAsSrgb) {
  dvCModel* model = Models.Load(DV_GENERATED_DIR "/colour-check.glb");
  ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
  ASSERT_TRUE(Models.Shaders->Ready());
  ASSERT_TRUE(Models.Shaders->SrgbWritable && Models.Shaders->ReadsSrgb(D3DFMT_X8R8G8B8))
      << "this device reads and writes sRGB";
  dvCMatrix world;  // the cube's front (z = 0.5) turned to face the camera
  world.Identity();
  world.At(0, 0) = -1.0f;
  world.At(2, 2) = -1.0f;
  world.At(3, 2) = 2.5f;
  Models.Light = {{0.0f, 0.0f, 1.0f}, {0.6f, 0.6f, 0.6f}, {0.4f, 0.4f, 0.4f}};
  // The mean colour of the red pixels and of the grey ones.
  struct Halves {
    int Red[3], Grey[3];
    size_t NumRed, NumGrey;
  };
  auto halves = [](const std::vector<uint32_t>& picture) {
    Halves h = {{0, 0, 0}, {0, 0, 0}, 0, 0};
    double red[3] = {0, 0, 0}, grey[3] = {0, 0, 0};
    for (uint32_t pixel : picture) {
      const int c[3] = {int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF)};
      if (c[0] > c[1] + 60) {
        for (int k = 0; k < 3; ++k) red[k] += c[k];
        h.NumRed++;
      } else if (c[0] > 20 && c[0] - c[1] < 3 && c[1] - c[0] < 3) {
        for (int k = 0; k < 3; ++k) grey[k] += c[k];
        h.NumGrey++;
      }
    }
    for (int k = 0; k < 3; ++k) {
      h.Red[k] = h.NumRed ? int(red[k] / double(h.NumRed) + 0.5) : -1;
      h.Grey[k] = h.NumGrey ? int(grey[k] / double(h.NumGrey) + 0.5) : -1;
    }
    return h;
  };
  const struct {
    const char* What;
    bool Unlit, Shaders;
    int Red, RedOthers, Grey;
  } cases[] = {
      {"unlit, linear", true, true, Encoded(0.5), 0, Encoded(0.5 * 0.2158605)},
      {"lit, linear", false, true, Encoded(0.5 + 0.04), Encoded(0.04), Encoded(0.5 * 0.2158605 + 0.04)},
      {"unlit, fixed-function pipeline in stored values", true, false, 128, 0, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    if (!c.Shaders) Models.Shaders->OnLostDevice();
    Models.Unlit = c.Unlit;
    const Halves h = halves(Picture(model, world));
    ASSERT_GT(h.NumRed, 100u);
    ASSERT_GT(h.NumGrey, 100u);
    EXPECT_NEAR(h.Red[0], c.Red, 3);
    EXPECT_NEAR(h.Red[1], c.RedOthers, 3);
    EXPECT_NEAR(h.Red[2], c.RedOthers, 3);
    EXPECT_NEAR(h.Grey[1], c.Grey, 3);
    DWORD state = 1;
    EXPECT_TRUE(SUCCEEDED(D3D.Device->GetRenderState(D3DRS_SRGBWRITEENABLE, &state)) && state == FALSE);
    for (DWORD stage : {0u, 4u}) {
      state = 1;
      EXPECT_TRUE(SUCCEEDED(D3D.Device->GetSamplerState(stage, D3DSAMP_SRGBTEXTURE, &state)) && state == FALSE)
          << "stage " << stage;
    }
    EXPECT_TRUE(SUCCEEDED(D3D.Device->GetTextureStageState(1, D3DTSS_COLOROP, &state)) && state == D3DTOP_DISABLE);
  }
  Models.Unlit = false;
  Models.Destroy(&model);
}

// Every texture reads its own set through its own transform, on the
// shaders and on the fixed-function pipeline alike: the texture-transform
// test file (offsets, rotations, scales, a texCoord override) unlit, where
// a factor of 1 on a white vertex colour leaves each texel as it is in both
// colour spaces (the fixed-function pipeline here without sRGB); without
// the transforms the picture changes.
TEST_F(InstanceDrawing, TextureTransformsAreAppliedByTheShadersAndTheFixedFunctionPipelineAlike) {
  dvCModel* model = Models.Load((kModels + "glTF2/textureTransform/TextureTransformTest.gltf").c_str());
  ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
  ASSERT_TRUE(Models.Shaders->Ready());
  dvCMatrix world;  // the grid of squares (z = 0, facing +z) turned to face the camera
  world.Identity();
  world.At(0, 0) = -1.0f;
  world.At(2, 2) = -1.0f;
  world.At(3, 0) = 0.0137f;  // off the ties of edges on pixel centres
  world.At(3, 1) = 0.0071f;
  world.At(3, 2) = 3.2f;
  Models.Unlit = true;
  const std::vector<uint32_t> shaded = Picture(model, world);
  Models.Shaders->OnLostDevice();
  const std::vector<uint32_t> fixed = Picture(model, world);
  Models.OnResetDevice();
  ASSERT_GT(Covered(shaded), 1000u);
  // Measured: 49 of 1813 pixels more than 24 apart, the fine dark lines and
  // dots of the minified textures, which the shaders filter in linear light
  // and the fixed-function pipeline in stored values.
  EXPECT_LE(Differing(shaded, fixed, 24), Covered(shaded) / 25);
  // The same file with every transform dropped must not pass for it.
  for (uint32_t m = 0; m < model->NumMeshes; ++m)
    for (uint32_t r = 0; r < model->Meshes[m].NumMaterials; ++r) {
      dvMaterialParameters* p = const_cast<dvMaterialParameters*>(
          dvParametersOf(model->OwnedBlock, &model->Meshes[m].Materials[r]));
      ASSERT_NE(p, nullptr);
      const float identity[6] = {1, 0, 0, 0, 1, 0};
      memcpy(p->Textures[dvSlotBaseColour].Transform, identity, sizeof(identity));
    }
  EXPECT_GT(Differing(shaded, Picture(model, world), 24), Covered(shaded) / 10);
  Models.Unlit = false;
  Models.Destroy(&model);
}

// A UV animation on a model's material: the generated colour-check cube's
// front shows u 0.01 to 0.49 of a texture whose first quarter (u < 0.25) is
// red, the rest grey, repeated. Scrolling 0.25 a second, u becomes u +
// 0.25 t: at 0 s the face's left half is red, at 1 s none of it, at 2.5 s
// (u from 0.635 to 1.115, red past 1) about the right quarter; stopped, the
// left half again. A bad mesh or a model of no file is refused.
TEST_F(InstanceDrawing, AUVAnimationMovesAModelsBaseColourTextureAsItsDefinitionSays) {
  dvCModel* model = Models.Load(DV_GENERATED_DIR "/colour-check.glb");
  ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
  dvCPluginUVAnimation animations;
  animations.Clear();
  ASSERT_TRUE(animations.Init());
  dvSUVAnimationDesc desc;
  memset(&desc, 0, sizeof(desc));
  desc.ScrollU = 0.25f;
  dvCUVAnimation* scroll = animations.Create("belt", desc);
  ASSERT_NE(scroll, nullptr);
  ASSERT_TRUE(Models.SetUVAnimation(model, -1, 0, scroll));
  dvCMatrix world;  // the cube's front (z = 0.5) facing the camera, not mirrored
  world.Identity();
  world.At(0, 0) = -1.0f;
  world.At(2, 2) = -1.0f;
  world.At(3, 2) = 2.5f;
  Models.Unlit = true;
  // The share of the face's pixels that are red, and the mean column of them
  // as a share of the face's width (0 left, 1 right, as the camera sees it).
  struct Red {
    double Share, Where;
  };
  auto red = [](const std::vector<uint32_t>& picture) {
    size_t face = 0, red = 0;
    double sum = 0;
    int left = 64, right = -1;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if (picture[size_t(64 * y + x)] & 0xFFFFFF) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const uint32_t p = picture[size_t(64 * y + x)];
        if (!(p & 0xFFFFFF)) continue;
        face++;
        if (int(p >> 16 & 0xFF) > int(p >> 8 & 0xFF) + 60) {
          red++;
          sum += double(x - left) / double(std::max(1, right - left));
        }
      }
    return Red{face ? double(red) / double(face) : 0.0, red ? sum / double(red) : -1.0};
  };
  const Red atStart = red(Picture(model, world));
  animations.Update(1.0);
  const Red atOne = red(Picture(model, world));
  animations.Update(1.5);
  const Red atTwoAndAHalf = red(Picture(model, world));
  ASSERT_TRUE(Models.SetUVAnimation(model, -1, 0, nullptr));
  const Red stopped = red(Picture(model, world));
  EXPECT_NEAR(atStart.Share, 0.5, 0.06);
  EXPECT_LT(atOne.Share, 0.02);
  EXPECT_NEAR(atTwoAndAHalf.Share, 0.115 / 0.48, 0.06);
  EXPECT_NEAR(stopped.Share, atStart.Share, 0.01);
  // The red half and the red quarter lie on opposite sides of the face.
  EXPECT_TRUE((atStart.Where < 0.4 && atTwoAndAHalf.Where > 0.7) || (atStart.Where > 0.6 && atTwoAndAHalf.Where < 0.3))
      << atStart.Where << " " << atTwoAndAHalf.Where;

  EXPECT_FALSE(Models.SetUVAnimation(model, 1, 0, scroll));
  EXPECT_FALSE(Models.SetUVAnimation(model, 0, 5, scroll));
  EXPECT_FALSE(Models.SetUVAnimation(nullptr, -1, 0, scroll));
  EXPECT_NE(ReadMessages("dvError.txt").find("Failed to set a UV animation"), std::string::npos);
  Models.Unlit = false;
  animations.Destroy(&scroll);
  animations.Shutdown();
  Models.Destroy(&model);
}

// A .x material's diffuse colour is drawn (times the vertex colour), as
// Direct3D lights a material: the generated signpost's white post, red arm
// and blue foot, whose boxes share no vertex.
TEST_F(InstanceDrawing, DirectXMaterialColoursAreDrawn) {
  dvCModel* model = Models.Load(DV_GENERATED_DIR "/signpost.x");
  ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
  dvCMatrix world;
  world.Identity();
  world.At(3, 1) = 0.3f;
  world.At(3, 2) = 3.5f;
  const std::vector<uint32_t> picture = Picture(model, world);
  size_t red = 0, blue = 0, grey = 0;
  for (uint32_t pixel : picture) {
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    // Linear light: the ambient share of the 0.04 specular colour lifts the missing channels a little.
    red += r > 60 && g < 60 && b < 60 && r > 2 * g;
    blue += b > 60 && r < 60 && g < 60 && b > 2 * r;
    grey += r > 60 && r == g && g == b;
  }
  EXPECT_GT(red, 10u);
  EXPECT_GT(blue, 3u);
  EXPECT_GT(grey, 20u);
  Models.Destroy(&model);
}
