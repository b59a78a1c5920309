// Model loading: real glTF 2.0 and .x files nobody here wrote (Debian's
// assimp-testmodels) load with the counts an independent reading of their
// JSON gives (tools/gltf_counts.py wrote gltf_expected_counts.txt; the test
// gltf_expected_counts checks it is current), broken ones fail with one
// error line and leave nothing behind, models come out of archives with the
// files they name, and a loaded model draws through the device, also after
// a reset.
#include <gtest/gtest.h>

#include <direct.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ZipWriter.h"
#include "dvAnimationClip.h"
#include "dvCFileSystem.h"
#include "dvCRecordingDevice.h"
#include "dvDeviceFixture.h"
#include "dvModelFile.h"
#include "dvTestFiles.h"

namespace {

const std::string kModels = "Z:/usr/share/assimp/models/";

// Every .gltf and .glb in glTF2/ the independent reading counted, with its
// line: "MESHES VERTICES TRIANGLES MATERIALS TEXTURES BONES", "none" or
// "unreadable".
std::map<std::string, std::string> ExpectedCounts() {
  std::map<std::string, std::string> counts;
  std::istringstream lines(dvReadFile(DV_TESTS_DIR "/unit/gltf_expected_counts.txt"));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) counts[line.substr(0, space)] = line.substr(space + 1);
  }
  return counts;
}

// The files of a folder whose names end in suffix (any case), sorted.
std::vector<std::string> FilesIn(const std::string& folder, const char* suffix) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name.size() >= strlen(suffix) &&
        _stricmp(name.c_str() + name.size() - strlen(suffix), suffix) == 0)
      names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

std::string LoadLine(const std::string& file, const std::string& counts) {
  unsigned n[6] = {};
  sscanf(counts.c_str(), "%u %u %u %u %u %u", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]);
  char line[1024];
  snprintf(line, sizeof(line),
           " Loading model: %s (%u meshes, %u vertices, %u triangles, %u materials, %u textures, %u bones)\n",
           file.c_str(), n[0], n[1], n[2], n[3], n[4], n[5]);
  return line;
}

size_t LiveTextures(dvCTextureManager& textures) {
  size_t live = 0;
  textures.Textures.VisitLive<dvCTexture>([&](dvCTexture&) { live++; });
  return live;
}

class ModelLoading : public dvManagersFixture {
 protected:
  void SetUp() override {
    dvManagersFixture::SetUp();
    ASSERT_TRUE(CreateDevice());
    Models.OnResetDevice();
    Textures.SetPath("%s", "");  // names as given: the test files' own paths
  }

  // A load that must fail: null, exactly one error line naming the file and
  // the reason, and no model or texture left behind.
  void ExpectFailure(const std::string& file, const std::string& reason) {
    SCOPED_TRACE(file);
    ClearLogs();
    const size_t textures = LiveTextures(Textures);
    EXPECT_EQ(Models.Load(file.c_str()), nullptr);
    const std::string errors = ReadMessages("dvError.txt");
    const std::string start = "Failed to load model: " + file + ": ";
    EXPECT_EQ(errors.compare(0, start.size(), start), 0) << errors;
    EXPECT_NE(errors.find(reason, start.size()), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Failed to load model", 1), std::string::npos) << "one line only: " << errors;
    EXPECT_EQ(LiveTextures(Textures), textures);
    EXPECT_EQ(ReadLog("dvLog.txt").find("Creating model"), std::string::npos);
  }
};

}  // namespace

TEST_F(ModelLoading, GoodGltfFilesLoadWithTheCountsOfAnIndependentReading) {
  // Broken on purpose (their reasons are the next test's); every other file
  // the reading counted must load with exactly its counts.
  const char* broken[] = {"BoxTextured-glTF-techniqueWebGL/", "BoxWithInfinites-glTF-Binary/",
                          "IncorrectVertexArrays/", "IndexOutOfRange/", "MissingBin/", "RecursiveNodes/",
                          "draco/", "issue_3269/", "wrongTypes/"};
  const std::map<std::string, std::string> expected = ExpectedCounts();
  int loaded = 0;
  for (const auto& entry : expected) {
    bool isBroken = false;
    for (const char* folder : broken) isBroken |= entry.first.compare(0, strlen(folder), folder) == 0;
    if (isBroken || entry.second == "unreadable") continue;
    const std::string file = kModels + "glTF2/" + entry.first;
    if (entry.second == "none") {
      ExpectFailure(file, "it has nothing to draw");
      continue;
    }
    SCOPED_TRACE(file);
    ClearLogs();
    dvCModel* model = Models.Load(file.c_str());
    ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
    EXPECT_NE(ReadLog("dvLog.txt").find(LoadLine(file, entry.second)), std::string::npos)
        << ReadLog("dvLog.txt");
    EXPECT_EQ(Models.Load(file.c_str()), model) << "the live model is shared by name";
    EXPECT_LE(model->BoundsMin.x, model->BoundsMax.x);
    Models.Destroy(&model);
    EXPECT_EQ(LiveTextures(Textures), 0u);
    EXPECT_EQ(ReadMessages("dvError.txt"), "");
    loaded++;
  }
  EXPECT_GE(loaded, 20) << "the package holds more good models than that";
}

TEST_F(ModelLoading, BrokenGltfFilesFailWithTheirReasonAndLeaveNothing) {
  // A .glb cut in the middle of its binary chunk, and ones whose binary
  // chunk does not hold what its header and the JSON say.
  const std::string whole = dvReadFile("Z:/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
  ASSERT_GT(whole.size(), 1000u);
  ASSERT_TRUE(dvtest::SaveBytes("cut.glb", whole.substr(0, whole.size() / 2)));
  auto u32At = [&](size_t at) { uint32_t value; memcpy(&value, whole.data() + at, 4); return value; };
  auto withU32 = [](std::string bytes, size_t at, uint32_t value) {
    memcpy(&bytes[at], &value, 4);
    return bytes;
  };
  const size_t binAt = 20 + u32At(12);  // the BIN chunk's header
  ASSERT_TRUE(dvtest::SaveBytes("binpastend.glb", withU32(whole, binAt, u32At(binAt) + 8)));
  ASSERT_TRUE(dvtest::SaveBytes("binshort.glb", withU32(whole, binAt, 4)));
  ASSERT_TRUE(dvtest::SaveBytes("nobin.glb", withU32(whole.substr(0, binAt), 8, uint32_t(binAt))));

  // A triangle whose one part is wrong: what a file made by hand or by a
  // faulty exporter looks like.
  auto triangle = [](const std::string& asset, const std::string& node, const std::string& more) {
    return "{\"asset\":" + asset + "," + more + "\"nodes\":[" + node + "],\"meshes\":[{\"primitives\":"
           "[{\"attributes\":{\"POSITION\":0}}]}],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,"
           "\"count\":3,\"type\":\"VEC3\"}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],\"buffers\":"
           "[{\"byteLength\":36,\"uri\":\"data:application/octet-stream;base64,"
           "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA\"}]}";
  };
  const std::string v2 = "{\"version\":\"2.0\"}";
  ASSERT_TRUE(dvtest::SaveBytes("fine.gltf", triangle(v2, "{\"mesh\":0}", "")));
  ASSERT_TRUE(dvtest::SaveBytes("nested.gltf", triangle("{\"version\":\"2.0\",\"copyright\":" + std::string(5000, '[') +
                                                            std::string(5000, ']') + "}",
                                                        "{\"mesh\":0}", "")));
  ASSERT_TRUE(dvtest::SaveBytes("hugeindex.gltf", triangle(v2, "{\"mesh\":4294967296}", "")));
  ASSERT_TRUE(dvtest::SaveBytes("version3.gltf", triangle("{\"version\":\"3.0\"}", "{\"mesh\":0}", "")));
  ASSERT_TRUE(dvtest::SaveBytes("required.gltf", triangle(v2, "{\"mesh\":0}",
                                                          "\"extensionsUsed\":[\"EXT_unknown\"],"
                                                          "\"extensionsRequired\":[\"EXT_unknown\"],")));
  dvCModel* fine = Models.Load("fine.gltf");
  ASSERT_NE(fine, nullptr) << ReadMessages("dvError.txt");
  Models.Destroy(&fine);

  struct Case {
    std::string File, Reason;
  };
  std::vector<Case> cases = {
      {"nested.gltf", "nests values deeper than 64 levels"},
      {"hugeindex.gltf", "nodes[0].mesh is 4294967296, out of range"},
      {"version3.gltf", "glTF 3.0 is not supported"},
      {"required.gltf", "requires the extension EXT_unknown, which this reader does not apply"},
      {kModels + "glTF2/IndexOutOfRange/IndexOutOfRange.gltf", "index 0 is 255, beyond its 24 vertices"},
      {kModels + "glTF2/IndexOutOfRange/AllIndicesOutOfRange.gltf", "beyond its 24 vertices"},
      {kModels + "glTF2/RecursiveNodes/RecursiveNodes.gltf", "loop of nodes"},
      {kModels + "glTF2/draco/2CylinderEngine.gltf",
       "requires the extension KHR_draco_mesh_compression, which this reader does not apply"},
      {kModels + "glTF2/BoxTextured-glTF-techniqueWebGL/BoxTextured.gltf", "requires the extension KHR_technique_webgl"},
      {kModels + "glTF2/IncorrectVertexArrays/Cube.gltf", "buffer view 2 reaches past the end of its buffer"},
      {kModels + "glTF2/issue_3269/texcoord_crash.gltf", "has no TEXCOORD_0, which material 4 baseColorTexture is read with"},
      {kModels + "glTF/TwoBoxes/TwoBoxes.gltf", "glTF 1.0 is not supported"},
      {kModels + "glTF/BoxTextured-glTF-Binary/BoxTextured.glb", "glTF 1.0 is not supported"},
      {kModels + "glTF2/MissingBin/BoxTextured.gltf", "cannot find " + kModels + "glTF2/MissingBin/BoxTextured0.bin"},
      {kModels + "glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb", "is not a finite number"},
      {kModels + "glTF2/SchemaFailures/sceneWrongType.gltf", "scene is not an index"},
      {"cut.glb", "cut short"},
      {"binpastend.glb", "BIN chunk is not valid"},
      {"binshort.glb", "buffer 0 is longer than the BIN chunk"},
      {"nobin.glb", "buffer 0 lies in a BIN chunk, which the file does not have"},
      {"nowhere.glb", "cannot find it"},
      {"model.obj", "not a .gltf, .glb or .x file"},
  };
  for (const std::string& name : FilesIn(kModels + "glTF2/wrongTypes/", ".gltf"))
    cases.push_back({kModels + "glTF2/wrongTypes/" + name, " is "});  // "... is not an object" and kin
  ASSERT_GE(cases.size(), 17u);
  for (const Case& c : cases) ExpectFailure(c.File, c.Reason);
}

TEST_F(ModelLoading, EachAnimationOfAFileIsASharedClipThatTheModelGivesBack) {
  const std::string file = kModels + "glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf";
  dvCModel* model = Models.Load(file.c_str());
  ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
  ASSERT_EQ(model->NumClips, 1u);
  dvCAnimation* clip = model->Clips[0];
  EXPECT_STREQ(clip->Name, (file + "#0").c_str());
  EXPECT_EQ(clip->ReferenceCount, 1u);
  const dvAnimationClip* data = static_cast<const dvAnimationClip*>(clip->Data);
  EXPECT_STREQ(data->Name, "Square");
  EXPECT_EQ(data->NumChannels, 1u);
  EXPECT_EQ(dvClipChannels(data)[0].Path, uint32_t(dvPathWeights));
  EXPECT_NEAR(data->End, 4.2, 1e-5);
  // Another holder keeps it alive past the model; the model's own reference goes with the model.
  dvCAnimation* held = Animations.Create(clip->Name, nullptr, 0);
  ASSERT_EQ(held, clip);
  Models.Destroy(&model);
  EXPECT_EQ(held->ReferenceCount, 1u);
  Animations.Destroy(&held);
  size_t live = 0;
  Animations.Animations.VisitLive<dvCAnimation>([&](dvCAnimation&) { live++; });
  EXPECT_EQ(live, 0u);
  EXPECT_EQ(ReadMessages("dvError.txt"), "");
}

// A file's lights become the light manager's, named after the file, and go
// with the model; a name already taken refuses the file and leaves nothing.
TEST_F(ModelLoading, AFilesLightsAreTheLightManagersWhileTheModelLives) {
  const std::string file = "model_loading_lit_triangle.gltf";
  const std::string json =
      "{\"asset\":{\"version\":\"2.0\"},\"extensionsUsed\":[\"KHR_lights_punctual\"],"
      "\"extensions\":{\"KHR_lights_punctual\":{\"lights\":[{\"type\":\"point\",\"intensity\":5,\"range\":3},"
      "{\"type\":\"spot\",\"color\":[1,0,0],\"spot\":{\"outerConeAngle\":0.5}}]}},"
      "\"buffers\":[{\"byteLength\":36,\"uri\":\"data:application/octet-stream;base64,"
      "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA\"}],"
      "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],"
      "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
      "\"min\":[0,0,0],\"max\":[1,1,0]}],"
      "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],"
      "\"nodes\":[{\"mesh\":0,\"children\":[1,2]},{\"translation\":[0,2,0],"
      "\"extensions\":{\"KHR_lights_punctual\":{\"light\":0}}},{\"translation\":[4,0,0],"
      "\"rotation\":[0,0.7071068,0,0.7071068],\"extensions\":{\"KHR_lights_punctual\":{\"light\":1}}}]}";
  FILE* out = fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  fwrite(json.data(), 1, json.size(), out);
  fclose(out);
  dvCModel* model = Models.Load(file.c_str());
  ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
  ASSERT_EQ(model->NumLights, 2u);
  const dvCLight* lamp = Lights.Lights.FindByName<dvCLight>((file + "#light#0").c_str());
  const dvCLight* spot = Lights.Lights.FindByName<dvCLight>((file + "#light#1").c_str());
  ASSERT_EQ(lamp, model->Lights[0]);
  ASSERT_EQ(spot, model->Lights[1]);
  EXPECT_EQ(lamp->Type, uint32_t(dvLightPoint));
  EXPECT_EQ(lamp->Position.y, 2.0f);
  EXPECT_EQ(lamp->Range, 3.0f);
  EXPECT_EQ(lamp->Intensity, 5.0f);
  EXPECT_EQ(spot->Type, uint32_t(dvLightSpot));
  EXPECT_EQ(spot->Position.x, 4.0f);
  EXPECT_NEAR(spot->Direction.x, -1.0f, 1e-5);  // -Z turned 90 degrees about +Y
  EXPECT_NEAR(spot->OuterCone, 28.6479f, 1e-3);
  EXPECT_EQ(spot->Colour[1], 0.0f);
  Models.Destroy(&model);
  size_t live = 0;
  Lights.Lights.VisitLive<dvCLight>([&](dvCLight&) { live++; });
  EXPECT_EQ(live, 0u);
  EXPECT_EQ(ReadMessages("dvError.txt"), "");

  const float white[3] = {1, 1, 1};
  dvCLight* mine = Lights.CreatePoint((file + "#light#1").c_str(), dvCVector3{0, 0, 0}, white, 1, 0);
  ASSERT_NE(mine, nullptr);
  ClearLogs();
  EXPECT_EQ(Models.Load(file.c_str()), nullptr);
  EXPECT_EQ(ReadMessages("dvError.txt"),
            "Failed to load model: " + file + ": a light named " + file + "#light#1 already exists\n");
  live = 0;
  Lights.Lights.VisitLive<dvCLight>([&](dvCLight&) { live++; });
  EXPECT_EQ(live, 1u);  // the first light went with the refused model; the other is still the caller's
  Lights.Destroy(&mine);
}

TEST_F(ModelLoading, APoseIsWrittenOnlyForClipsTheModelHasAndOnlyAsFarAsThereIsRoomAndTheRestIsTheDrawnModels) {
  dvCModel* skin = Models.Load((kModels + "glTF2/simple_skin/simple_skin.gltf").c_str());
  ASSERT_NE(skin, nullptr) << ReadMessages("dvError.txt");
  ASSERT_EQ(Models.Pose(skin, -1, 0, nullptr, 0), 24u);  // 8 triangles, their corners
  std::vector<float> rest(3 * 24 + 1, -7.0f);
  EXPECT_EQ(Models.Pose(skin, -1, 0, rest.data(), 24), 24u);
  float low = 1e9f, high = -1e9f;
  for (uint32_t v = 0; v < 24; ++v) {
    low = std::min(low, rest[3 * v]);
    high = std::max(high, rest[3 * v]);
  }
  // Skinned as glTF says (joint world x inverse bind matrix, the skinned
  // node's own transform left out) the rest pose spans x from -0.5 to 0.5.
  EXPECT_NEAR(low, -0.5f, 1e-6);
  EXPECT_NEAR(high, 0.5f, 1e-6);
  EXPECT_NEAR(skin->BoundsMin.x, -0.5f, 1e-6) << "the drawn rest pose is skinned the same way";
  EXPECT_NEAR(skin->BoundsMax.x, 0.5f, 1e-6);
  EXPECT_EQ(rest.back(), -7.0f) << "nothing written past the room given";
  std::vector<float> two(3 * 2 + 1, -7.0f);
  EXPECT_EQ(Models.Pose(skin, 0, 1.5f, two.data(), 2), 24u);
  EXPECT_EQ(two.back(), -7.0f);
  EXPECT_EQ(Models.Pose(skin, 1, 0, rest.data(), 24), 0u) << "the file has one clip";
  EXPECT_EQ(Models.Pose(skin, -2, 0, rest.data(), 24), 0u);
  Models.Destroy(&skin);
  dvCModel* cube = Models.Load((kModels + "X/test_cube_text.x").c_str());
  ASSERT_NE(cube, nullptr) << ReadMessages("dvError.txt");
  EXPECT_EQ(Models.Pose(cube, -1, 0, rest.data(), 24), 0u) << ".x models are not posed";
  Models.Destroy(&cube);
  // Morph targets at rest: the drawn model, bounds included, takes the
  // default weights (the node's, else the mesh's) as the pose does: a file
  // without normals (each triangle flat) and one with normals and tangents,
  // its default weights set.
  const std::string morphCube = kModels + "glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube";
  std::string text = dvReadFile((morphCube + ".gltf").c_str());
  const size_t weights = text.find("\"weights\": [");  // the mesh's; the animation's "path" comes earlier
  ASSERT_NE(weights, std::string::npos);
  text.replace(weights, text.find(']', weights) + 1 - weights, "\"weights\": [1.0, 0.5]");
  ASSERT_TRUE(dvtest::SaveBytes("AnimatedMorphCube.gltf", text));
  ASSERT_TRUE(dvtest::SaveBytes("AnimatedMorphCube.bin", dvReadFile((morphCube + ".bin").c_str())));
  for (const char* file : {DV_GENERATED_DIR "/anim-morph.glb", "AnimatedMorphCube.gltf"}) {
    SCOPED_TRACE(file);
    dvCModel* morph = Models.Load(file);
    ASSERT_NE(morph, nullptr) << ReadMessages("dvError.txt");
    std::vector<float> posed(3 * Models.Pose(morph, -1, 0, nullptr, 0));
    ASSERT_FALSE(posed.empty());
    Models.Pose(morph, -1, 0, posed.data(), uint32_t(posed.size() / 3));
    float lowest[3] = {1e9f, 1e9f, 1e9f}, highest[3] = {-1e9f, -1e9f, -1e9f};
    for (size_t v = 0; v < posed.size(); v += 3)
      for (int c = 0; c < 3; ++c) {
        lowest[c] = std::min(lowest[c], posed[v + size_t(c)]);
        highest[c] = std::max(highest[c], posed[v + size_t(c)]);
      }
    const float drawnLow[3] = {morph->BoundsMin.x, morph->BoundsMin.y, morph->BoundsMin.z};
    const float drawnHigh[3] = {morph->BoundsMax.x, morph->BoundsMax.y, morph->BoundsMax.z};
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(drawnLow[c], lowest[c], 1e-5) << c;
      EXPECT_NEAR(drawnHigh[c], highest[c], 1e-5) << c;
    }
    Models.Destroy(&morph);
  }
}

// A static file's pose copy is made by the load itself while
// PoseStaticFiles is set, so posing it never needs the file again; without
// it, posing reads the file a second time (here: gone from disk by then).
TEST_F(ModelLoading, AStaticFileLoadedForPosingIsPosedWithoutReadingItAgain) {
  const std::string glb = dvReadFile("Z:/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
  ASSERT_FALSE(glb.empty());
  for (bool poseStatic : {true, false}) {
    SCOPED_TRACE(poseStatic ? "PoseStaticFiles" : "drawn only");
    ASSERT_TRUE(dvWriteFile("static.glb", glb));
    Models.PoseStaticFiles = poseStatic;
    dvCModel* model = Models.Load("static.glb");
    Models.PoseStaticFiles = false;
    ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
    EXPECT_EQ(model->PoseData != nullptr, poseStatic);
    ASSERT_TRUE(DeleteFileA("static.glb"));
    ClearLogs();
    EXPECT_EQ(Models.Pose(model, -1, 0, nullptr, 0), poseStatic ? 36u : 0u);  // 12 triangles' corners
    EXPECT_EQ(ReadMessages("dvError.txt"),
              poseStatic ? "" : "Failed to pose model: static.glb: cannot find it any more\n");
    Models.Destroy(&model);
  }
}

TEST_F(ModelLoading, DirectXFilesLoadThroughD3DXAndBrokenOnesFail) {
  for (const char* cube : {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x"}) {
    const std::string file = kModels + "X/" + cube;
    SCOPED_TRACE(file);
    ClearLogs();
    dvCModel* model = Models.Load(file.c_str());
    ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
    const std::string line = ReadLog("dvLog.txt");
    EXPECT_NE(line.find(" Loading model: " + file + " (1 meshes, 24 vertices, 12 triangles, "), std::string::npos)
        << line;
    Models.Destroy(&model);
  }
  // Every other .x of the folder that D3DX reads loads too (textures beside it).
  for (const std::string& name : FilesIn(kModels + "X/", ".x")) {
    if (name == "test.x" || name == "anim_test.x") continue;
    const std::string file = kModels + "X/" + name;
    SCOPED_TRACE(file);
    ClearLogs();
    dvCModel* model = Models.Load(file.c_str());
    if (!model && name == "BCN_Epileptic.X") {
      // Wine's D3DX merges this file's frames into one mesh whose faces name
      // vertices it does not have; such a mesh is refused, never drawn.
      EXPECT_NE(ReadMessages("dvError.txt").find("names vertex"), std::string::npos);
      continue;
    }
    ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
    EXPECT_GT(model->NumMeshes, 0u);
    Models.Destroy(&model);
    EXPECT_EQ(LiveTextures(Textures), 0u);
  }
  ExpectFailure(kModels + "X/test.x", "D3DX cannot read it");
  ExpectFailure(kModels + "X/anim_test.x", "D3DX cannot read it");
  ExpectFailure(kModels + "invalid/empty.x", "the file is empty");
}

TEST_F(ModelLoading, ModelsComeOutOfArchivesWithTheFilesTheyName) {
  const std::string glb = dvReadFile("Z:/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
  const std::string folder = "Z:/usr/share/assimp/models/glTF2/BoxTextured-glTF/";
  const std::string gltf = dvReadFile((folder + "BoxTextured.gltf").c_str());
  const std::string bin = dvReadFile((folder + "BoxTextured0.bin").c_str());
  const std::string png = dvReadFile((folder + "CesiumLogoFlat.png").c_str());
  ASSERT_FALSE(glb.empty() || gltf.empty() || bin.empty() || png.empty());
  _mkdir("data");
  ASSERT_TRUE(dvtest::ZipWriter()
                  .Stored("models/box.glb", glb)
                  .Stored("models/box/BoxTextured.gltf", gltf)
                  .Stored("models/box/BoxTextured0.bin", bin)
                  .Stored("models/box/CesiumLogoFlat.png", png)
                  .Stored("models/lonely/BoxTextured.gltf", gltf)
                  .Finish()
                  .Save("data/models.zip"));
  dvCFileSystem files;
  files.Clear();
  ASSERT_TRUE(files.Init());
  Core.FileSystem = &files;
  Textures.SetPath("textures/;models/");
  ClearLogs();

  dvCModel* binary = Models.Load("box.glb");
  dvCModel* text = Models.Load("box/BoxTextured.gltf");
  ASSERT_NE(binary, nullptr) << ReadMessages("dvError.txt");
  ASSERT_NE(text, nullptr) << ReadMessages("dvError.txt");
  const std::string log = ReadLog("dvLog.txt");
  EXPECT_NE(log.find(" Creating texture: data/models/box.glb#image0\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Creating texture: data/models/box/CesiumLogoFlat.png\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Loading model: box/BoxTextured.gltf (1 meshes, 24 vertices, 12 triangles, 1 materials, "
                     "1 textures, 0 bones)\n"),
            std::string::npos)
      << log;
  // The buffer is looked for beside the model in its archive, nowhere else.
  ExpectFailure("lonely/BoxTextured.gltf", "cannot find data/models/lonely/BoxTextured0.bin");

  Models.Destroy(&binary);
  Models.Destroy(&text);
  EXPECT_EQ(LiveTextures(Textures), 0u);
  Core.FileSystem = nullptr;
  files.Shutdown();
}

// A model is looked for by the texture manager's own walk: every search
// folder on disk, then the folders in the catalogue, the working directory's
// archives before data/'s. Where each copy was found shows in the name of
// the texture made from its embedded image.
TEST_F(ModelLoading, ModelsAreFoundWhereTexturesAreInTheSameOrder) {
  const std::string glb = dvReadFile("Z:/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
  ASSERT_FALSE(glb.empty());
  _mkdir("second");
  _mkdir("data");
  ASSERT_TRUE(dvWriteFile("second/loose.glb", glb));
  ASSERT_TRUE(dvtest::ZipWriter()
                  .Stored("first/loose.glb", glb)
                  .Stored("second/folder.glb", glb)
                  .Stored("first/prefix.glb", glb)
                  .Finish()
                  .Save("pack.zip"));
  ASSERT_TRUE(dvtest::ZipWriter()
                  .Stored("first/folder.glb", glb)
                  .Stored("first/prefix.glb", glb)
                  .Finish()
                  .Save("data/more.zip"));
  dvCFileSystem files;
  files.Clear();
  ASSERT_TRUE(files.Init());
  Core.FileSystem = &files;
  Textures.SetPath("first/;second/");
  const struct {
    const char* Name;
    const char* FoundAt;
  } cases[] = {
      {"loose.glb", "second/loose.glb"},        // a file on disk before any archive
      {"folder.glb", "data/first/folder.glb"},  // the first folder in data/ before the second anywhere
      {"prefix.glb", "first/prefix.glb"},       // the working directory's archive before data/'s
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearLogs();
    dvCModel* model = Models.Load(c.Name);
    ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
    const std::string log = ReadLog("dvLog.txt");
    EXPECT_NE(log.find(std::string(" Creating texture: ") + c.FoundAt + "#image0\n"), std::string::npos) << log;
    Models.Destroy(&model);
  }
  Core.FileSystem = nullptr;
  files.Shutdown();
  DeleteFileA("second/loose.glb");
  DeleteFileA("pack.zip");
  DeleteFileA("data/more.zip");
}

namespace {

// Drawing: a camera manager with one camera at the origin looking along +z,
// whose pass the model is drawn in.
class ModelDrawing : public ModelLoading {
 protected:
  void SetUp() override {
    ModelLoading::SetUp();
    ASSERT_TRUE(Eye.Make(&Core));
  }
  void TearDown() override {
    Eye.Shutdown(&Core);
    ModelLoading::TearDown();
  }

  // Draws the model 4 units in front of the camera on a black target and
  // reads the pixel in the middle.
  uint32_t DrawAndReadCentre(IDirect3DDevice9* device, const dvCModel* model) {
    dvCMatrix world;
    world.Identity();
    world.At(3, 2) = 4.0f;
    IDirect3DDevice9* real = D3D.Device;
    real->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    real->BeginScene();
    D3D.Device = device;
    Models.Draw(model, world);
    D3D.Device = real;
    real->EndScene();
    return dvReadPicture(real)[32 * 64 + 32];
  }

  dvEyeCamera Eye;
};

}  // namespace

TEST_F(ModelDrawing, EachRangeIsDrawnWithItsBuffersAndTexturesAndStillAfterAReset) {
  // 5 meshes, four textured with one image. As the package has it, one
  // textured mesh has only TEXCOORD_1 and the file is refused; its set
  // renamed, the file is sound.
  std::string text = dvReadFile((kModels + "glTF2/issue_3269/texcoord_crash.gltf").c_str());
  const size_t set = text.find("\"TEXCOORD_1\"");
  ASSERT_NE(set, std::string::npos);
  text.replace(set, 12, "\"TEXCOORD_0\"");
  const std::string file = "texcoord_sound.gltf";
  ASSERT_TRUE(dvtest::SaveBytes(file.c_str(), text));
  dvCModel* model = Models.Load(file.c_str());
  ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
  ASSERT_EQ(model->NumMeshes, 5u);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "after loading" : "after a reset");
    dvCRecordingDevice recording(D3D.Device);
    DrawAndReadCentre(&recording, model);

    // Every range is drawn once (a double-sided one twice, front and back),
    // with its mesh's buffers and its material's texture bound on stage 0 at
    // that moment (the draws may come grouped by texture, not in the file's
    // order).
    std::vector<int> drawn(model->NumMeshes, 0);
    const void* boundBuffer = nullptr;
    const void* boundIndices = nullptr;
    const void* boundTexture = nullptr;
    size_t declarations = 0, textured = 0;
    for (const dvCRecordedCall& call : recording.Calls) {
      if (call.Name == "SetVertexDeclaration") {
        EXPECT_EQ(call.Object, Models.VertexDeclaration);
        declarations++;
      } else if (call.Name == "SetStreamSource") {
        EXPECT_EQ(call.C, sizeof(dvCModelVertex));
        boundBuffer = call.Object;
      } else if (call.Name == "SetIndices") {
        boundIndices = call.Object;
      } else if (call.Name == "SetTexture" && call.A == 0) {
        boundTexture = call.Object;
      } else if (call.Name == "DrawIndexedPrimitive") {
        uint32_t m = 0;
        while (m < model->NumMeshes && model->Meshes[m].VertexBuffer != boundBuffer) ++m;
        ASSERT_LT(m, model->NumMeshes) << "a draw from a buffer of no mesh";
        const dvCMesh& mesh = model->Meshes[m];
        ASSERT_EQ(mesh.NumMaterials, 1u);  // every mesh of this file is one quad
        EXPECT_EQ(boundIndices, mesh.IndexBuffer);
        EXPECT_EQ(call.A, mesh.Ranges[0].BaseVertex);
        EXPECT_EQ(call.B, mesh.Ranges[0].StartIndex);
        EXPECT_EQ(call.C, 2u);
        const dvCTexture* texture = mesh.Materials[0].Textures[dvSlotBaseColour];
        if (texture) {
          EXPECT_EQ(boundTexture, (const void*)texture->Texture) << "mesh " << m;
        }
        textured += texture != nullptr && drawn[m] == 0;
        drawn[m]++;
      }
    }
    EXPECT_EQ(declarations, 1u);
    std::vector<int> expected;
    for (uint32_t m = 0; m < model->NumMeshes; ++m) expected.push_back(model->Meshes[m].Materials[0].DoubleSided ? 2 : 1);
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(textured, 4u) << "four of the file's materials show its one image";

    // A reset: what does not survive it goes and comes back.
    Models.OnLostDevice();
    ASSERT_EQ(D3D.Device->Reset(&D3D.PresentParams), D3D_OK);
    Models.OnResetDevice();
    ASSERT_NE(Models.VertexDeclaration, nullptr);
  }
  Models.Destroy(&model);
  EXPECT_EQ(LiveTextures(Textures), 0u);
}

TEST_F(ModelDrawing, ATexturedBoxCoversTheMiddleOfThePictureAlsoAfterAReset) {
  dvCModel* model = Models.Load((kModels + "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb").c_str());
  ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
  EXPECT_NE(DrawAndReadCentre(D3D.Device, model), 0u) << "the box should cover the middle";
  Models.OnLostDevice();
  ASSERT_EQ(D3D.Device->Reset(&D3D.PresentParams), D3D_OK);
  Models.OnResetDevice();
  EXPECT_NE(DrawAndReadCentre(D3D.Device, model), 0u) << "the managed buffers outlive the reset";
  Models.Destroy(&model);
}

// The names a model gives are UTF-8 (glTF's URIs, decoded once): they are
// opened through the wide file functions, so that a name outside the ANSI
// code page works, and a "+" is a plus.
TEST(ModelFiles, NamesAreOpenedAsUtf8ThroughTheWideFileFunctions) {
  const struct {
    const wchar_t* Wide;
    const char* Utf8;
  } names[] = {{L"\u00fc.bin", "\xC3\xBC.bin"},
               {L"a+b.bin", "a+b.bin"},
               {L"\u65e5\u672c \u00e9.bin", "\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9.bin"}};
  for (const auto& name : names) {
    SCOPED_TRACE(name.Utf8);
    HANDLE file = CreateFileW(name.Wide, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "abcd", 4, &written, nullptr));
    CloseHandle(file);
    dvModelFile model;
    std::vector<uint8_t> bytes;
    std::string reason;
    EXPECT_TRUE(dvFetchBesideModel(&model, name.Utf8, &bytes, &reason)) << reason;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcd");
    DeleteFileW(name.Wide);
  }
  // A model in a folder named outside ASCII: the program gave the folder in
  // the ANSI code page (the model was opened so), the model its file in
  // UTF-8; each part is read in its own.
  char folder[32];
  BOOL lossy = FALSE;
  const UINT ansi = GetACP();
  ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, L"d\u00e9p\u00f4t", -1, folder, sizeof(folder), nullptr,
                                ansi == CP_UTF8 ? nullptr : &lossy),
            0);
  if (lossy) GTEST_SKIP() << "the ANSI code page " << ansi << " has no \u00e9 and \u00f4";
  ASSERT_TRUE(CreateDirectoryW(L"d\u00e9p\u00f4t", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  HANDLE file = CreateFileW(L"d\u00e9p\u00f4t\\\u00fc.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "efgh", 4, &written, nullptr));
  CloseHandle(file);
  dvModelFile model;
  model.Folder = std::string(folder) + "/";
  std::vector<uint8_t> bytes;
  std::string reason;
  EXPECT_TRUE(dvFetchBesideModel(&model, "\xC3\xBC.bin", &bytes, &reason)) << reason << " (code page " << ansi << ")";
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "efgh");
  DeleteFileW(L"d\u00e9p\u00f4t\\\u00fc.bin");
  RemoveDirectoryW(L"d\u00e9p\u00f4t");
}

namespace {

const dvCShapeMaterial kWhiteShape = {{1, 1, 1, 1}, 0, 1, {0, 0, 0}, false};

// The brightest red level of a picture's pixels in columns [from, to).
uint32_t BrightestRed(const std::vector<uint32_t>& picture, int from, int to) {
  uint32_t most = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = from; x < to; ++x) most = std::max(most, (picture[size_t(64 * y + x)] >> 16) & 0xFF);
  return most;
}

// A linear value in 0..1 as sRGB encodes it (IEC 61966-2-1), of 255: the
// models' pass writes sRGB.
double Encoded(double linear) {
  return 255.0 * (linear <= 0.0031308 ? 12.92 * linear : 1.055 * pow(linear, 1.0 / 2.4) - 0.055);
}

size_t Covered(const std::vector<uint32_t>& picture) {
  return size_t(std::count_if(picture.begin(), picture.end(), [](uint32_t p) { return p != 0; }));
}

}  // namespace

// Shapes made in code face out and light as their normals say: the default
// light (0.6 white from (-0.35, 0.8, -0.5), ambient 0.4) on the face turned
// to the camera gives (diffuse 1 + specular colour 0.04, a fully rough
// surface's) x (0.4 + 0.6 x 0.4976) of white in linear light, 0.7265,
// written as sRGB: 221; the sphere covers the
// disc its angular radius asin(1 / 4) gives, about 14.3 pixels of 32 across
// tan 30 degrees; the plane below the eye shows only below the horizon.
TEST_F(ModelDrawing, APlaneABoxAndASphereMadeInCodeFaceOutAndAreLit) {
  dvCModel* sphere = Models.CreateSphere("sphere", 1.0f, 32, 16, kWhiteShape);
  dvCModel* box = Models.CreateBox("box", 1.0f, 1.0f, 1.0f, kWhiteShape);
  dvCModel* plane = Models.CreatePlane("plane", 8.0f, 8.0f, 4, 4, kWhiteShape);
  ASSERT_TRUE(sphere && box && plane) << ReadMessages("dvError.txt");
  EXPECT_EQ(Models.CreateBox("box", 2, 2, 2, kWhiteShape), box);  // a name in use: that model, unchanged
  EXPECT_EQ(box->BoundsMax.x, 0.5f);
  for (dvCModel* model : {sphere, box}) {
    SCOPED_TRACE(model->Name);
    const uint32_t centre = DrawAndReadCentre(D3D.Device, model);
    EXPECT_NEAR(double((centre >> 16) & 0xFF), Encoded(1.04 * (0.4 + 0.6 * 0.4976)), 2.0);
    EXPECT_EQ(centre & 0xFF, (centre >> 16) & 0xFF);  // white stays grey
  }
  DrawAndReadCentre(D3D.Device, sphere);
  const double disc = 3.14159265 * pow(tan(asin(0.25)) / tan(3.14159265 / 6) * 32, 2);
  EXPECT_NEAR(double(Covered(dvReadPicture(D3D.Device))), disc, 0.05 * disc);

  dvCMatrix world;
  world.Identity();
  world.At(3, 1) = -1.0f;
  world.At(3, 2) = 4.0f;
  D3D.Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  D3D.Device->BeginScene();
  Models.Draw(plane, world);
  D3D.Device->EndScene();
  const std::vector<uint32_t> floor = dvReadPicture(D3D.Device);
  EXPECT_NE(floor[64 * 48 + 32], 0u) << "the plane faces up, seen from above";
  EXPECT_EQ(floor[64 * 16 + 32], 0u) << "nothing above the horizon";

  ClearLogs();
  EXPECT_EQ(Models.CreateSphere("flat", 1.0f, 2, 16, kWhiteShape), nullptr);
  const dvCShapeMaterial bright = {{1, 2, 1, 1}, 0, 1, {0, 0, 0}, false};
  EXPECT_EQ(Models.CreatePlane("bright", 1, 1, 1, 1, bright), nullptr);
  EXPECT_EQ(Models.CreateBox("thin", 1, 0, 1, kWhiteShape), nullptr);
  EXPECT_EQ(ReadMessages("dvError.txt"),
            "Failed to create model: flat: its slices must be from 3 and its stacks from 2 to 1024\n"
            "Failed to create model: bright: its material's base colour, metallic and roughness must lie from 0 to 1\n"
            "Failed to create model: thin: its width, height and depth must be finite and above 0\n");
  Models.Destroy(&plane);
  Models.Destroy(&box);
  Models.Destroy(&sphere);
}

// Each object gets the point lights that reach it, drawn alone or queued
// with others: a light of intensity pi 1 in front of the left of two white
// spheres, range 2.5, gives its nearest point (1 away, facing it)
// (1 - (1 / 2.5)^4) / 1^2 = 0.9744 of white, 248, and the other sphere
// (2.6 away) nothing (point and spot lights light the diffuse colour
// alone); with the light manager's directional light the model light's own
// is replaced.
TEST_F(ModelDrawing, EachObjectIsLitByThePointLightsThatReachIt) {
  dvCModel* sphere = Models.CreateSphere("sphere", 1.0f, 32, 16, kWhiteShape);
  ASSERT_NE(sphere, nullptr) << ReadMessages("dvError.txt");
  dvCMatrix left, right;
  left.Identity();
  left.At(3, 0) = -1.5f;
  left.At(3, 2) = 4.0f;
  right = left;
  right.At(3, 0) = 1.5f;
  // Which half of the picture the left sphere lies in.
  D3D.Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  D3D.Device->BeginScene();
  Models.Draw(sphere, left);
  D3D.Device->EndScene();
  const bool leftOnLeft = BrightestRed(dvReadPicture(D3D.Device), 0, 32) > 0;
  const int near0 = leftOnLeft ? 0 : 32, far0 = leftOnLeft ? 32 : 0;

  for (int c = 0; c < 3; ++c) Models.Light.Colour[c] = Models.Light.Ambient[c] = 0.0f;
  const float white[3] = {1, 1, 1};
  dvCLight* lamp = Lights.CreatePoint("lamp", dvCVector3{-1.5f, 0.0f, 2.0f}, white, 3.14159265f, 2.5f);
  ASSERT_NE(lamp, nullptr);
  for (bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "queued" : "drawn alone");
    D3D.Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    D3D.Device->BeginScene();
    if (queued) {
      Models.Queue(sphere, right);
      Models.Queue(sphere, left);
      Models.DrawQueued();
    } else {
      Models.Draw(sphere, right);
      Models.Draw(sphere, left);
    }
    D3D.Device->EndScene();
    const std::vector<uint32_t> picture = dvReadPicture(D3D.Device);
    EXPECT_NEAR(double(BrightestRed(picture, near0, near0 + 32)), 248.0, 4.0);
    EXPECT_EQ(BrightestRed(picture, far0, far0 + 32), 0u);
  }
  // A directional light of the light manager: 2 lux from straight ahead of
  // the spheres' faces gives (1 + 0.04) x 2 / pi of white, linear, written
  // as sRGB: 212.
  dvCLight* sun = Lights.CreateDirectional("sun", dvCVector3{0, 0, 1}, white, 2.0f);
  ASSERT_NE(sun, nullptr);
  D3D.Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  D3D.Device->BeginScene();
  Models.Draw(sphere, right);
  D3D.Device->EndScene();
  EXPECT_NEAR(double(BrightestRed(dvReadPicture(D3D.Device), far0, far0 + 32)), Encoded(1.04 * 2.0 / 3.14159265), 2.0);
  Lights.Destroy(&sun);
  Lights.Destroy(&lamp);
  Models.Destroy(&sphere);
}
