// Shader manager: named D3DX effects shared by reference count. Owned by the
// core (Init/Shutdown); effects are told about device loss and reset through
// OnLostDevice / OnResetDevice, which the device wrapper calls.
#include "dvCShaderManager.h"

#include <string.h>

#include "dvLog.h"
#include "dvString.h"

// Forgets the table and HeldShader without releasing anything, so it must not run while shaders
// are still alive.
void dvCShaderManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCShaderManager::Init(uint32_t elementsPerArray) {
  DV_LOG("dvCShaderManager::Init", "Initializing dvCShaderManager\n");
  Clear();
  Shaders.Init(sizeof(dvCShader), elementsPerArray);
  return true;
}

void dvCShaderManager::Shutdown() {
  DV_LOG("dvCShaderManager::Shutdown", "Shutting down dvCShaderManager\n");
  // Goes before the sweep below, which would otherwise report the manager's own handle as a shader
  // someone forgot.
  if (HeldShader) Destroy(&HeldShader);

  Shaders.VisitLive<dvCShader>([this](dvCShader& shader) {
    DV_ERROR("dvCShaderManager::Shutdown",
             "Found not destroyed shader: %s, reference count: %d\n", shader.Name,
             (int)shader.ReferenceCount);
    // Destroy nulls only this local pointer. Handles other holders still have are not touched and
    // must not be used after Shutdown.
    dvCShader* handle = &shader;
    ForceDestroy(&handle);
  });
  Shaders.Destroy();
  Clear();
}

dvCShader* dvCShaderManager::Create(const char* name, ID3DXEffect* effect) {
  if (!name || !name[0]) {
    DV_ERROR("dvCShaderManager::Create", "Failed to create shader, no name specified\n");
    return nullptr;
  }
  dvCShader* shader = Shaders.FindByName<dvCShader>(name);
  if (shader) {
    shader->ReferenceCount++;
    return shader;
  }
  // Refused before TakeSlot, so a failed call uses up no slot. Name is 256 bytes with its
  // terminator: 255 characters fit, 256 do not.
  if (!effect || strlen(name) >= sizeof(shader->Name)) {
    DV_ERROR("dvCShaderManager::Create", "Failed to create shader: %s\n", name);
    return nullptr;
  }
  shader = Shaders.TakeSlot<dvCShader>();
  if (!shader) return nullptr;  // the container wrote the error line
  DV_LOG("dvCShaderManager::Create", " Creating shader: %s\n", name);
  // Taken only after the last failure exit, so a refused call leaves the caller's effect with the
  // count it had.
  effect->AddRef();
  shader->Effect = effect;
  CopyString(shader->Name, sizeof(shader->Name), name);
  shader->ReferenceCount = 1;
  return shader;
}

void dvCShaderManager::Destroy(dvCShader** handle) {
  if (!handle) return;
  dvCShader* shader = *handle;
  // A count of 0 must stop here: decrementing the unsigned count would wrap to 4294967295 and the
  // record would pass for a shared one.
  if (!shader || !shader->Name[0] || shader->ReferenceCount == 0) {
    *handle = nullptr;
    return;
  }
  // After two Create calls for one name the count is 2: the first Destroy leaves 1 and returns,
  // the second reaches 0 and goes on to release the effect.
  if (--shader->ReferenceCount > 0) {
    *handle = nullptr;
    return;
  }
  if (!Shaders.FindArrayOf(shader)) {
    DV_ERROR("dvCShaderManager::Destroy", "Failed to destroy shader: %s\n", shader->Name);
    CopyString(shader->Name, sizeof(shader->Name), "");
    *handle = nullptr;
    return;
  }
  DV_LOG("dvCShaderManager::Destroy", " Destroying shader: %s\n", shader->Name);
  if (shader->Effect) {
    shader->Effect->Release();
    shader->Effect = nullptr;
  }
  CopyString(shader->Name, sizeof(shader->Name), "");
  *handle = nullptr;
  Shaders.ReleaseSlot(shader);
}

void dvCShaderManager::ForceDestroy(dvCShader** handle) {
  if (!handle) return;
  dvCShader* shader = *handle;
  if (!shader || !shader->Name[0] || shader->ReferenceCount == 0) return;
  // Whatever the count was, Destroy now brings it from 1 to 0 and takes its releasing path.
  shader->ReferenceCount = 1;
  Destroy(handle);
}

// Must run before the device is reset: Direct3D 9 refuses a reset while default-pool resources,
// which effects may hold, are still alive.
void dvCShaderManager::OnLostDevice() {
  Shaders.VisitLive<dvCShader>([](dvCShader& shader) {
    if (shader.Effect) shader.Effect->OnLostDevice();
  });
}

void dvCShaderManager::OnResetDevice() {
  Shaders.VisitLive<dvCShader>([](dvCShader& shader) {
    if (shader.Effect) shader.Effect->OnResetDevice();
  });
}
