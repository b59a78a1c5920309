// Model instances: two instances of one loaded model play independently,
// each posed exactly as the model manager poses the model at the same time
// (which the end-to-end pose test holds to an outside evaluator); time wraps
// when looping and stops at the end when not; and playing allocates nothing.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <new>
#include <string>
#include <vector>

#include "dvAnimationClip.h"
#include "dvCModelInstance.h"
#include "dvDeviceFixture.h"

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

}  // namespace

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

TEST_F(ModelInstance, TimeWrapsWhenLoopingStopsAtTheEndOtherwiseAndPlayingAllocatesNothing) {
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
  g_Allocations = 0;
  g_Counting = true;
  for (int frame = 0; frame < 200; ++frame) {
    instance.Advance(1.0f / 60);
    instance.WritePose(out.data(), uint32_t(out.size() / 3));
  }
  g_Counting = false;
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
