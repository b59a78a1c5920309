// A stand-in for a D3DX effect that counts what the engine asks of it: its
// references and the device loss and reset notifications. Every other method
// answers "not implemented".
#pragma once

#include <d3dx9.h>

// The unused methods keep the interface's parameter names for reading.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class dvRecordingEffect : public ID3DXEffect {
 public:
  // Starts at one, as a COM object does for whoever created it. An AddRef takes it to 2 and the
  // matching Release back to 1, so a test can compare the value before and after a step to see
  // whether the code under test kept or dropped a reference.
  ULONG References = 1;
  // A count rather than a flag, so a notification sent twice shows as 2 and one never sent as 0.
  // The two counters are independent: they do not record whether the loss came before the reset.
  int LostCalls = 0;
  int ResetCalls = 0;

  // Refuses every interface, even IUnknown, and takes no reference. The out pointer is cleared
  // first, as COM requires on failure, so a caller that ignores the result finds null and not an
  // old value.
  STDMETHOD(QueryInterface)(REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  // Returns the count after the increment, as COM does. The increment is not atomic, so calls must
  // come from one thread at a time.
  STDMETHOD_(ULONG, AddRef)() override { return ++References; }
  // Nothing is deleted at zero. The object belongs to the code that declared it, may live on the
  // stack, and its counters stay readable after the last Release. The count is unsigned, so one
  // Release too many turns 0 into 4294967295 instead of -1.
  STDMETHOD_(ULONG, Release)() override { return --References; }
  // Reports success, so a caller that checks the result carries on as with a real effect. No
  // resources are held here, so there is nothing to let go before the device is reset.
  STDMETHOD(OnLostDevice)() override {
    ++LostCalls;
    return D3D_OK;
  }
  STDMETHOD(OnResetDevice)() override {
    ++ResetCalls;
    return D3D_OK;
  }

  // ---- the rest of the interface ----
  STDMETHOD(GetDesc)(D3DXEFFECT_DESC* desc) override { return E_NOTIMPL; }
  // These overrides have to exist although they do nothing: the interface declares them pure
  // virtual, and the class could not be instantiated if one were left out. E_NOTIMPL is a failure
  // code, so FAILED() is true, and the description structure is left unwritten.
  STDMETHOD(GetParameterDesc)(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) override { return E_NOTIMPL; }
  STDMETHOD(GetTechniqueDesc)(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) override { return E_NOTIMPL; }
  STDMETHOD(GetPassDesc)(D3DXHANDLE pass, D3DXPASS_DESC* desc) override { return E_NOTIMPL; }
  STDMETHOD(GetFunctionDesc)(D3DXHANDLE shader, D3DXFUNCTION_DESC* desc) override { return E_NOTIMPL; }
  // The empty braces give a null handle, which is how D3DX says that nothing was found. Code that
  // looks up parameters, techniques or passes therefore sees an effect that has none.
  STDMETHOD_(D3DXHANDLE, GetParameter)(D3DXHANDLE parameter, UINT index) override { return {}; }
  STDMETHOD_(D3DXHANDLE, GetParameterByName)(D3DXHANDLE parameter, const char *name) override { return {}; }
  STDMETHOD_(D3DXHANDLE, GetParameterBySemantic)(D3DXHANDLE parameter, const char *semantic) override { return {}; }
  STDMETHOD_(D3DXHANDLE, GetParameterElement)(D3DXHANDLE parameter, UINT index) override { return {}; }
  STDMETHOD_(D3DXHANDLE, GetTechnique)(UINT index) override { return {}; }
  STDMETHOD_(D3DXHANDLE, GetTechniqueByName)(const char *name) override { return {}; }
  STDMETHOD_(D3DXHANDLE, GetPass)(D3DXHANDLE technique, UINT index) override { return {}; }
  STDMETHOD_(D3DXHANDLE, GetPassByName)(D3DXHANDLE technique, const char *name) override { return {}; }
  STDMETHOD_(D3DXHANDLE, GetFunction)(UINT index) override { return {}; }
  STDMETHOD_(D3DXHANDLE, GetFunctionByName)(const char *name) override { return {}; }
  STDMETHOD_(D3DXHANDLE, GetAnnotation)(D3DXHANDLE object, UINT index) override { return {}; }
  STDMETHOD_(D3DXHANDLE, GetAnnotationByName)(D3DXHANDLE object, const char *name) override { return {}; }
  // Setters drop the value and report failure; a later getter cannot return it.
  STDMETHOD(SetValue)(D3DXHANDLE parameter, const void *data, UINT bytes) override { return E_NOTIMPL; }
  // Getters leave the caller's buffer as it was, so its contents mean something only if the caller
  // filled it beforehand.
  STDMETHOD(GetValue)(D3DXHANDLE parameter, void *data, UINT bytes) override { return E_NOTIMPL; }
  STDMETHOD(SetBool)(D3DXHANDLE parameter, WINBOOL b) override { return E_NOTIMPL; }
  STDMETHOD(GetBool)(D3DXHANDLE parameter, WINBOOL* b) override { return E_NOTIMPL; }
  STDMETHOD(SetBoolArray)(D3DXHANDLE parameter, const WINBOOL *b, UINT count) override { return E_NOTIMPL; }
  STDMETHOD(GetBoolArray)(D3DXHANDLE parameter, WINBOOL* b, UINT count) override { return E_NOTIMPL; }
  STDMETHOD(SetInt)(D3DXHANDLE parameter, INT n) override { return E_NOTIMPL; }
  STDMETHOD(GetInt)(D3DXHANDLE parameter, INT* n) override { return E_NOTIMPL; }
  STDMETHOD(SetIntArray)(D3DXHANDLE parameter, const INT *n, UINT count) override { return E_NOTIMPL; }
  STDMETHOD(GetIntArray)(D3DXHANDLE parameter, INT* n, UINT count) override { return E_NOTIMPL; }
  STDMETHOD(SetFloat)(D3DXHANDLE parameter, FLOAT f) override { return E_NOTIMPL; }
  STDMETHOD(GetFloat)(D3DXHANDLE parameter, FLOAT* f) override { return E_NOTIMPL; }
  STDMETHOD(SetFloatArray)(D3DXHANDLE parameter, const FLOAT *f, UINT count) override { return E_NOTIMPL; }
  STDMETHOD(GetFloatArray)(D3DXHANDLE parameter, FLOAT* f, UINT count) override { return E_NOTIMPL; }
  STDMETHOD(SetVector)(D3DXHANDLE parameter, const D3DXVECTOR4 *vector) override { return E_NOTIMPL; }
  STDMETHOD(GetVector)(D3DXHANDLE parameter, D3DXVECTOR4* vector) override { return E_NOTIMPL; }
  STDMETHOD(SetVectorArray)(D3DXHANDLE parameter, const D3DXVECTOR4 *vector, UINT count) override { return E_NOTIMPL; }
  STDMETHOD(GetVectorArray)(D3DXHANDLE parameter, D3DXVECTOR4* vector, UINT count) override { return E_NOTIMPL; }
  STDMETHOD(SetMatrix)(D3DXHANDLE parameter, const D3DXMATRIX *matrix) override { return E_NOTIMPL; }
  STDMETHOD(GetMatrix)(D3DXHANDLE parameter, D3DXMATRIX* matrix) override { return E_NOTIMPL; }
  STDMETHOD(SetMatrixArray)(D3DXHANDLE parameter, const D3DXMATRIX *matrix, UINT count) override { return E_NOTIMPL; }
  STDMETHOD(GetMatrixArray)(D3DXHANDLE parameter, D3DXMATRIX* matrix, UINT count) override { return E_NOTIMPL; }
  STDMETHOD(SetMatrixPointerArray)(D3DXHANDLE parameter, const D3DXMATRIX **matrix, UINT count) override { return E_NOTIMPL; }
  STDMETHOD(GetMatrixPointerArray)(D3DXHANDLE parameter, D3DXMATRIX** matrix, UINT count) override { return E_NOTIMPL; }
  STDMETHOD(SetMatrixTranspose)(D3DXHANDLE parameter, const D3DXMATRIX *matrix) override { return E_NOTIMPL; }
  STDMETHOD(GetMatrixTranspose)(D3DXHANDLE parameter, D3DXMATRIX* matrix) override { return E_NOTIMPL; }
  STDMETHOD(SetMatrixTransposeArray)(D3DXHANDLE parameter, const D3DXMATRIX *matrix, UINT count) override { return E_NOTIMPL; }
  STDMETHOD(GetMatrixTransposeArray)(D3DXHANDLE parameter, D3DXMATRIX* matrix, UINT count) override { return E_NOTIMPL; }
  STDMETHOD(SetMatrixTransposePointerArray)(D3DXHANDLE parameter, const D3DXMATRIX **matrix, UINT count) override { return E_NOTIMPL; }
  STDMETHOD(GetMatrixTransposePointerArray)(D3DXHANDLE parameter, D3DXMATRIX** matrix, UINT count) override { return E_NOTIMPL; }
  STDMETHOD(SetString)(D3DXHANDLE parameter, const char *string) override { return E_NOTIMPL; }
  STDMETHOD(GetString)(D3DXHANDLE parameter, const char **string) override { return E_NOTIMPL; }
  // The texture is neither stored nor given a reference, so its own count is unchanged by this
  // call.
  STDMETHOD(SetTexture)(D3DXHANDLE parameter, struct IDirect3DBaseTexture9 *texture) override { return E_NOTIMPL; }
  // The out pointer is not cleared, unlike in QueryInterface, and there is no reference for the
  // caller to release.
  STDMETHOD(GetTexture)(D3DXHANDLE parameter, struct IDirect3DBaseTexture9 **texture) override { return E_NOTIMPL; }
  STDMETHOD(GetPixelShader)(D3DXHANDLE parameter, struct IDirect3DPixelShader9 **shader) override { return E_NOTIMPL; }
  STDMETHOD(GetVertexShader)(D3DXHANDLE parameter, struct IDirect3DVertexShader9 **shader) override { return E_NOTIMPL; }
  STDMETHOD(SetArrayRange)(D3DXHANDLE parameter, UINT start, UINT end) override { return E_NOTIMPL; }
  STDMETHOD(GetPool)(ID3DXEffectPool **pool) override { return E_NOTIMPL; }
  STDMETHOD(SetTechnique)(D3DXHANDLE technique) override { return E_NOTIMPL; }
  // Stays null even after SetTechnique, which remembers nothing.
  STDMETHOD_(D3DXHANDLE, GetCurrentTechnique)() override { return {}; }
  STDMETHOD(ValidateTechnique)(D3DXHANDLE technique) override { return E_NOTIMPL; }
  STDMETHOD(FindNextValidTechnique)(D3DXHANDLE technique, D3DXHANDLE* next_technique) override { return E_NOTIMPL; }
  // The result is a WINBOOL, not an HRESULT, so the empty braces mean FALSE: every parameter
  // counts as unused by every technique.
  STDMETHOD_(WINBOOL, IsParameterUsed)(D3DXHANDLE parameter, D3DXHANDLE technique) override { return {}; }
  // The pass count is not written. A loop over the passes runs zero times only if the caller set
  // its variable to 0 first.
  STDMETHOD(Begin)(UINT *passes, DWORD flags) override { return E_NOTIMPL; }
  // Pass calls keep no state, so a BeginPass without Begin, or a missing EndPass, gives the same
  // answer as a correct sequence.
  STDMETHOD(BeginPass)(UINT pass) override { return E_NOTIMPL; }
  STDMETHOD(CommitChanges)() override { return E_NOTIMPL; }
  STDMETHOD(EndPass)() override { return E_NOTIMPL; }
  STDMETHOD(End)() override { return E_NOTIMPL; }
  // Hands out no device and adds no reference to one.
  STDMETHOD(GetDevice)(struct IDirect3DDevice9 **device) override { return E_NOTIMPL; }
  STDMETHOD(SetStateManager)(ID3DXEffectStateManager *manager) override { return E_NOTIMPL; }
  STDMETHOD(GetStateManager)(ID3DXEffectStateManager **manager) override { return E_NOTIMPL; }
  STDMETHOD(BeginParameterBlock)() override { return E_NOTIMPL; }
  // Returns a null handle, so there is no recorded block to apply or delete.
  STDMETHOD_(D3DXHANDLE, EndParameterBlock)() override { return {}; }
  STDMETHOD(ApplyParameterBlock)(D3DXHANDLE parameter_block) override { return E_NOTIMPL; }
  STDMETHOD(DeleteParameterBlock)(D3DXHANDLE parameter_block) override { return E_NOTIMPL; }
  // No second effect is made and the out pointer is left alone, so all counting stays on this one
  // object.
  STDMETHOD(CloneEffect)(struct IDirect3DDevice9 *device, struct ID3DXEffect **effect) override { return E_NOTIMPL; }
  STDMETHOD(SetRawValue)(D3DXHANDLE parameter, const void *data, UINT byte_offset, UINT bytes) override { return E_NOTIMPL; }
};

#pragma GCC diagnostic pop
