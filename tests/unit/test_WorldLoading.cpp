// Worlds from glTF files: a generated town (tools/level_gen.py: a floor, 80
// boxes on it and a box turned by an animation) loads into sections that
// between them hold every still triangle once, its moving box as a model
// placed in the world, another scene as a world of its own; rays meet the
// floor, the boxes and the placed model's bounds; destroying the world gives
// back everything; bad files and bad rays fail with their error line.
#include <gtest/gtest.h>

#include <math.h>

#include <set>
#include <string>

#include "ZipWriter.h"
#include "dvCFrustum.h"
#include "dvDeviceFixture.h"
#include "dvMaterialParameters.h"

namespace {

const std::string kTown = DV_GENERATED_DIR "/level-town.gltf";
const std::string kDegenerate = DV_GENERATED_DIR "/level-degenerate.gltf";
const std::string kTiny = DV_GENERATED_DIR "/level-tiny.glb";
const std::string kTinyFlat = DV_GENERATED_DIR "/level-tiny-flat.glb";
const uint32_t kTownTriangles = 2 + 80 * 12;  // the floor and the still boxes

size_t LiveTextures(dvCTextureManager& textures) {
  size_t live = 0;
  textures.Textures.VisitLive<dvCTexture>([&](dvCTexture&) { live++; });
  return live;
}

class WorldLoading : public dvManagersFixture {
 protected:
  void SetUp() override {
    dvManagersFixture::SetUp();
    ASSERT_TRUE(CreateDevice());
    Models.OnResetDevice();
    Textures.SetPath("%s", "");
  }

  size_t LiveModels() {
    size_t live = 0;
    Models.Models.VisitLive<dvCModel>([&](dvCModel&) { live++; });
    return live;
  }
};

}  // namespace

TEST_F(WorldLoading, ATownLoadsIntoSectionsThatHoldEveryStillTriangleOnce) {
  dvCWorld* world = Worlds.Load(kTown.c_str());
  ASSERT_NE(world, nullptr) << ReadMessages("dvError.txt");
  const dvCWorldLevel* level = world->Level;
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->NumTriangles, kTownTriangles);
  EXPECT_EQ(level->Tree.NumTriangles, kTownTriangles);
  EXPECT_GE(world->NumSections, 3u) << "a 64th of the level, at least 256 triangles a section";
  uint32_t counted = 0;
  std::set<int32_t> nodes;
  for (uint32_t s = 0; s < world->NumSections; ++s) {
    const dvCWorldSection& section = world->Sections[s];
    ASSERT_EQ(section.NumMeshes, 1u);
    uint32_t inSection = 0;
    for (uint32_t r = 0; r < section.Meshes[0].NumMaterials; ++r) inSection += section.Meshes[0].Ranges[r].NumPrimitives;
    EXPECT_EQ(inSection, level->SectionFirst[s + 1] - level->SectionFirst[s]);
    EXPECT_LE(inSection, 256u);
    EXPECT_LE(section.Meshes[0].NumMaterials, 2u) << "one range a material";
    // Each range's material draws with the file's factor: the grey floor's or the white boxes'.
    for (uint32_t r = 0; r < section.Meshes[0].NumMaterials; ++r) {
      const dvMaterialParameters* parameters =
          dvParametersOf(level->SectionModels[s].OwnedBlock, &section.Meshes[0].Materials[r]);
      ASSERT_NE(parameters, nullptr);
      EXPECT_TRUE(parameters->BaseColour[0] == 0.5f || parameters->BaseColour[0] == 1.0f) << parameters->BaseColour[0];
    }
    counted += inSection;
    for (uint32_t t = level->SectionFirst[s]; t < level->SectionFirst[s + 1]; ++t) nodes.insert(level->TriangleNodes[t]);
  }
  EXPECT_EQ(counted, kTownTriangles);
  EXPECT_EQ(nodes.size(), 81u) << "the floor and the 80 still boxes; not the spinner";
  // The moving box: one model placed in the world, with the file's clip.
  ASSERT_EQ(level->NumPlaces, 1u);
  EXPECT_TRUE(level->Places[0].Owned);
  ASSERT_NE(level->Places[0].Model, nullptr);
  EXPECT_EQ(level->Places[0].Model->NumMeshes, 1u);
  EXPECT_EQ(level->Places[0].Model->NumClips, 1u);
  EXPECT_NE(ReadLog("dvLog.txt").find(" Loading world: " + kTown + " (" + std::to_string(world->NumSections) +
                                      " sections, 962 triangles, "),
            std::string::npos)
      << ReadLog("dvLog.txt");
  EXPECT_EQ(Worlds.Load(kTown.c_str()), world) << "the live world is shared by name";

  // Scene 1: the floor and the first ten boxes, nothing moving.
  dvCWorld* part = Worlds.Load(kTown.c_str(), 1);
  ASSERT_NE(part, nullptr) << ReadMessages("dvError.txt");
  EXPECT_STREQ(part->Name, (kTown + ", scene 1").c_str());
  EXPECT_EQ(part->Level->NumTriangles, 2u + 10 * 12);
  EXPECT_EQ(part->Level->NumPlaces, 0u);

  // Culling: a frustum whose one plane faces away from the whole level culls
  // every section; one that holds it all culls none.
  dvCFrustum frustum;
  float planes[6][4] = {};
  for (int p = 0; p < 6; ++p) planes[p][1] = 1.0f, planes[p][3] = -1000.0f;  // y >= -1000: everything
  frustum.Set(planes);
  Worlds.Cull(world, frustum);
  EXPECT_EQ(level->SectionsDrawn, world->NumSections);
  planes[2][3] = 1000.0f;  // y >= 1000: nothing
  frustum.Set(planes);
  Worlds.Cull(world, frustum);
  EXPECT_EQ(level->SectionsDrawn, 0u);
  EXPECT_EQ(level->SectionsCulled, world->NumSections);

  EXPECT_EQ(ReadMessages("dvError.txt"), "");
  Worlds.Destroy(&part);
  Worlds.Destroy(&world);
  EXPECT_EQ(world, nullptr);
  EXPECT_EQ(LiveModels(), 0u) << "the world's moving model goes with it";
  EXPECT_EQ(LiveTextures(Textures), 0u);
  EXPECT_EQ(ReadMessages("dvError.txt"), "");
}

TEST_F(WorldLoading, RaysMeetTheFloorTheBoxesAndThePlacedModelsBounds) {
  dvCWorld* world = Worlds.Load(kTown.c_str());
  ASSERT_NE(world, nullptr) << ReadMessages("dvError.txt");
  const dvCVector3 down = {0, -2, 0};
  dvCWorldHit hit;
  // Straight down on the spinner: the top of its bounds, 8 + 1 high.
  ASSERT_TRUE(Worlds.CastRay(world, {0, 20, 0}, down, 100, &hit));
  EXPECT_NEAR(hit.Distance, 11.0f, 1e-4f);
  EXPECT_EQ(hit.Place, &world->Level->Places[0]);
  EXPECT_EQ(hit.Section, dvCWorldHit::kNone);
  EXPECT_NEAR(hit.Normal.y, 1.0f, 1e-6f);
  // Down everywhere on a line across the town: the floor (node 0) at 0, or a
  // box's roof (a node above 0), never below the floor; all the way up from
  // under the floor the floor, facing down.
  int onFloor = 0, onBoxes = 0;
  for (int i = 0; i < 64; ++i) {
    const dvCVector3 from = {-31.5f + i, 50, 3.25f};
    ASSERT_TRUE(Worlds.CastRay(world, from, down, 1000, &hit)) << i;
    EXPECT_NEAR(hit.Point.y, 50 - hit.Distance, 1e-4f);
    EXPECT_GE(hit.Point.y, -1e-4f);
    if (hit.Node == 0) {
      EXPECT_NEAR(hit.Distance, 50.0f, 1e-4f);
      onFloor++;
    } else {
      EXPECT_GT(hit.Node, 0);
      onBoxes++;
    }
    ASSERT_LT(hit.Section, world->NumSections);
    EXPECT_GE(hit.Primitive, world->Level->SectionFirst[hit.Section]);
    EXPECT_LT(hit.Primitive, world->Level->SectionFirst[hit.Section + 1]);
    const dvCVector3 below = {from.x, -1, from.z}, up = {0, 1, 0};
    ASSERT_TRUE(Worlds.CastRay(world, below, up, 1000, &hit));
    EXPECT_NEAR(hit.Distance, 1.0f, 1e-5f);
    EXPECT_NEAR(hit.Normal.y, -1.0f, 1e-6f);
  }
  EXPECT_GT(onFloor, 0);
  EXPECT_GT(onBoxes, 0);
  EXPECT_FALSE(Worlds.CastRay(world, {0, 50, 0}, {0, 1, 0}, 1000, &hit)) << "nothing above";
  EXPECT_EQ(ReadMessages("dvError.txt"), "");

  // Bad rays: an error line and false, never a hit.
  const float nan = NAN;
  const struct {
    const char* What;
    dvCVector3 Origin, Direction;
    float Length;
  } bad[] = {{"zero direction", {0, 5, 0}, {0, 0, 0}, 10},
             {"NaN direction", {0, 5, 0}, {nan, -1, 0}, 10},
             {"infinite direction", {0, 5, 0}, {0, -INFINITY, 0}, 10},
             {"NaN origin", {nan, 5, 0}, {0, -1, 0}, 10},
             {"negative length", {0, 5, 0}, {0, -1, 0}, -1},
             {"NaN length", {0, 5, 0}, {0, -1, 0}, nan}};
  for (const auto& ray : bad) {
    SCOPED_TRACE(ray.What);
    ClearLogs();
    EXPECT_FALSE(Worlds.CastRay(world, ray.Origin, ray.Direction, ray.Length, &hit));
    EXPECT_NE(ReadMessages("dvError.txt").find("Failed to cast a ray in world"), std::string::npos);
  }
  // A model of the caller's placed high above the town: met by its placed
  // bounds, then not once taken out again; a model destroyed while placed is
  // no longer met either.
  dvCModel* model = Models.Load(DV_GENERATED_DIR "/anim-node.glb");
  ASSERT_NE(model, nullptr) << ReadMessages("dvError.txt");
  dvCMatrix where;
  where.Identity();
  where.m[12] = 20, where.m[13] = 100, where.m[14] = 20;
  const dvCWorldPlace* place = Worlds.Place(world, model, where);
  ASSERT_NE(place, nullptr);
  const dvCVector3 above = {20 + (model->BoundsMin.x + model->BoundsMax.x) / 2, 500,
                            20 + (model->BoundsMin.z + model->BoundsMax.z) / 2};
  ASSERT_TRUE(Worlds.CastRay(world, above, down, 1000, &hit));
  EXPECT_EQ(hit.Place, place);
  EXPECT_NEAR(hit.Point.y, 100 + model->BoundsMax.y, 1e-3f);
  EXPECT_TRUE(Worlds.Unplace(world, model));
  EXPECT_FALSE(Worlds.Unplace(world, model));
  ASSERT_TRUE(Worlds.CastRay(world, above, down, 1000, &hit));
  EXPECT_EQ(hit.Place, nullptr) << "the town below";
  ASSERT_NE(Worlds.Place(world, model, where), nullptr);
  Models.Destroy(&model);
  ASSERT_TRUE(Worlds.CastRay(world, above, down, 1000, &hit));
  EXPECT_EQ(hit.Place, nullptr) << "a destroyed model is met no more";

  // A ray of length zero is a point: a hit only where it starts on a triangle.
  EXPECT_TRUE(Worlds.CastRay(world, {-31.5f, 0, 31.5f}, down, 0, &hit));
  EXPECT_FALSE(Worlds.CastRay(world, {-31.5f, 0.5f, 31.5f}, down, 0, &hit));
  Worlds.Destroy(&world);
}

TEST_F(WorldLoading, BadLevelsFailWithTheirReasonOrLoadWithWhatIsLeftOut) {
  ASSERT_TRUE(dvtest::SaveBytes("empty.gltf", "{\"asset\":{\"version\":\"2.0\"},\"scenes\":[{\"nodes\":[]}]}"));
  ASSERT_TRUE(dvtest::SaveBytes("broken.gltf", "{\"asset\":{\"version\":\"2.0\"},\"nodes\":[{\"mesh\":7}]}"));
  const struct {
    std::string File;
    int32_t Scene;
    const char* Reason;  // null: it loads
  } cases[] = {{"missing.gltf", -1, "cannot find it"},
               {kTown.substr(0, kTown.size() - 5) + ".obj", -1, "not a .gltf or .glb file"},
               {kTown, 5, "the scene 5 does not exist"},
               {"empty.gltf", -1, "it has nothing to draw"},
               {"broken.gltf", -1, "mesh"},
               // Without normals every corner is a vertex of its own: 3 million, beyond the budget.
               {kTinyFlat, -1, "beyond the limit of 2097152 a model may draw"},
               {kDegenerate, -1, nullptr},
               {kTiny, -1, nullptr}};
  for (const auto& level : cases) {
    SCOPED_TRACE(level.File);
    ClearLogs();
    dvCWorld* world = Worlds.Load(level.File.c_str(), level.Scene);
    const std::string errors = ReadMessages("dvError.txt");
    if (level.Reason) {
      EXPECT_EQ(world, nullptr);
      const std::string start = "Failed to load world: " + level.File + ": ";
      EXPECT_EQ(errors.compare(0, start.size(), start), 0) << errors;
      EXPECT_NE(errors.find(level.Reason), std::string::npos) << errors;
      EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
      EXPECT_EQ(ReadLog("dvLog.txt").find("Creating world"), std::string::npos);
      continue;
    }
    ASSERT_NE(world, nullptr) << errors;
    EXPECT_EQ(errors, "");
    if (level.File == kDegenerate) {
      // Drawn as they are, left out of the tree: the good triangle and the floor answer rays.
      EXPECT_EQ(world->Level->NumTriangles, 6u);
      EXPECT_EQ(world->Level->Tree.NumTriangles, 3u);
      EXPECT_EQ(world->Level->Tree.NumLeftOut, 3u);
      dvCWorldHit hit;
      ASSERT_TRUE(Worlds.CastRay(world, {0, 5, 0}, {0, -1, 0}, 100, &hit));
      EXPECT_NEAR(hit.Distance, 4.0f, 1e-5f);
      ASSERT_TRUE(Worlds.CastRay(world, {3, 5, 3}, {0, -1, 0}, 100, &hit));
      EXPECT_NEAR(hit.Distance, 5.0f, 1e-5f) << "the point triangle at (3, 0, 3) is no hit; the floor is";
    } else {
      EXPECT_GE(world->Level->NumTriangles, 1000000u);
      EXPECT_LE(world->Level->SectionFirst[1], 4096u) << "sections stay within 16-bit indices";
      dvCWorldHit hit;
      ASSERT_TRUE(Worlds.CastRay(world, {0.3f, 1, 0.3f}, {0, -1, 0}, 100, &hit));
      EXPECT_NEAR(hit.Distance, 1.0f, 1e-5f);
    }
    Worlds.Destroy(&world);
  }
  EXPECT_EQ(LiveTextures(Textures), 0u);
}

TEST_F(WorldLoading, TheScenesLightsAreTheWorldsAndGoWithIt) {
  // A floor and a point light 2 above it, then a node that carries a box and an animation on it.
  const std::string level = std::string("{\"asset\":{\"version\":\"2.0\"},\"extensionsUsed\":[\"KHR_lights_punctual\"],"
      "\"extensions\":{\"KHR_lights_punctual\":{\"lights\":[{\"type\":\"point\",\"intensity\":10,\"range\":5}]}},"
      "\"scenes\":[{\"nodes\":[0,1]}],\"nodes\":[{\"mesh\":0},"
      "{\"translation\":[0,2,0],\"extensions\":{\"KHR_lights_punctual\":{\"light\":0}}}],"
      "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],\"accessors\":[{\"bufferView\":0,"
      "\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1,0,1]}],"
      "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],\"buffers\":[{\"byteLength\":36,\"uri\":"
      "\"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAAAAAAAAAAAAAIA/AACAPwAAAAAAAAAA\"}]}");
  ASSERT_TRUE(dvtest::SaveBytes("lit.gltf", level));
  dvCWorld* world = Worlds.Load("lit.gltf");
  ASSERT_NE(world, nullptr) << ReadMessages("dvError.txt");
  ASSERT_EQ(world->Level->NumLights, 1u);
  dvCLight* light = Lights.Lights.FindByName<dvCLight>("lit.gltf#light#0");
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(world->Level->Lights[0], light);
  EXPECT_EQ(light->Type, uint32_t(dvLightPoint));
  EXPECT_FLOAT_EQ(light->Position.y, 2.0f);
  Worlds.Destroy(&world);
  EXPECT_EQ(Lights.Lights.FindByName<dvCLight>("lit.gltf#light#0"), nullptr);
  EXPECT_EQ(ReadMessages("dvError.txt"), "");
}
