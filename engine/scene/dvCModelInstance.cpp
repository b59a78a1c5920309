// Model instances: a clip's time advanced and the model posed there, with
// the pose state made once in Init (dvModelPose.h).
#include "dvCModelInstance.h"

#include <math.h>
#include <string.h>

#include <new>

#include "dvCModelManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvLog.h"
#include "dvModelPose.h"

// Zeroing the bytes works because every field is a plain value or pointer. State is dropped
// without being freed, so an instance that holds one goes through Shutdown, not here or Init.
void dvCModelInstance::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCModelInstance::Init(dvCModel* model) {
  Clear();
  dvPoseState* state = new (std::nothrow) dvPoseState;
  const bool ok = state != nullptr && dvPreparePose(model, state);
  if (!ok) {
    // Covers both failures, since deleting null does nothing. The instance stays cleared, and its
    // null State turns every later call into a no-op.
    delete state;
    DV_ERROR("dvCModelInstance::Init", "Failed to make an instance of model: %s\n", model ? model->Name : "");
    return false;
  }
  Model = model;
  State = state;
  Clip = -1;
  Speed = 1;
  if (g_pCore && g_pCore->ModelManager && g_pCore->D3D && g_pCore->D3D->Device)
    g_pCore->ModelManager->ReadyPosed(model);  // a failure says why; Draw tries again
  return true;
}

void dvCModelInstance::Shutdown() {
  delete State;
  Clear();
}

bool dvCModelInstance::Play(int32_t clip, bool loop) {
  if (!State || (clip != -1 && !dvModelClip(Model, clip))) return false;
  Clip = clip;
  Looping = loop;
  // For -1 this is null, so SetTime stores 0 and evaluates the rest pose.
  const dvAnimationClip* data = dvModelClip(Model, clip);
  SetTime(data ? data->Start : 0);
  return true;
}

void dvCModelInstance::Advance(float seconds) {
  const dvAnimationClip* clip = State ? dvModelClip(Model, Clip) : nullptr;
  if (!clip) return;
  float time = Paused ? Time : Time + seconds * Speed;
  const float length = clip->End - clip->Start;
  // For a looping clip from 1 to 3, time 3.5 gives 1 + fmod(2.5, 2) = 1.5. Running backwards to
  // 0.5, fmod keeps the minus sign, so the length is added: 1 - 0.5 + 2 = 2.5. A time that is not
  // finite, or a clip of no length, is left to SetTime's clamping.
  if (Looping && length > 0 && isfinite(time) && (time >= clip->End || time < clip->Start))
    time = clip->Start + float(fmod(double(time) - clip->Start, length) + (time < clip->Start ? length : 0));
  SetTime(time);
}

void dvCModelInstance::SetTime(float seconds) {
  if (!State) return;
  const dvAnimationClip* clip = dvModelClip(Model, Clip);
  if (clip) {
    if (!(seconds >= clip->Start)) seconds = clip->Start;  // NaN too
    if (seconds > clip->End) seconds = clip->End;
  }
  Time = clip ? seconds : 0;
  dvEvaluatePose(State, clip, Time);
}

const dvCMatrix* dvCModelInstance::NodeWorld(uint32_t n) const {
  // Points into State, so it is valid only until Shutdown, and SetTime changes what it shows.
  return State && n < State->Worlds.size() ? &State->Worlds[n] : nullptr;
}

uint32_t dvCModelInstance::WritePose(float* positions, uint32_t capacity) const {
  // Null positions force the capacity to 0, which makes the call a pure count.
  return State ? uint32_t(dvWritePose(State, positions, positions ? capacity : 0)) : 0;
}

void dvCModelInstance::Draw(const dvCMatrix& world) const {
  dvCModelManager* manager = g_pCore ? g_pCore->ModelManager : nullptr;
  if (!State || !manager) return;
  // Made by Init when the device was there; else the first draw makes it.
  if (!Model->InstanceGeometry && !manager->ReadyPosed(Model)) return;
  manager->DrawPosed(Model, State, world);
}

void dvCModelInstance::Queue(const dvCMatrix& world) const {
  dvCModelManager* manager = g_pCore ? g_pCore->ModelManager : nullptr;
  if (!State || !manager) return;
  // QueuePosed drops a model without instance geometry silently, so it is made first.
  if (!Model->InstanceGeometry && !manager->ReadyPosed(Model)) return;
  manager->QueuePosed(Model, State, world);
}
