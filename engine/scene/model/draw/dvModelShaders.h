/// \file
/// The shaders models are drawn with where the device runs vs_2_0 and
/// ps_2_0: a vertex shader for meshes placed by one matrix, one that skins
/// by a palette of joint matrices, and one pixel shader for glTF's
/// metallic-roughness materials, which both feed. Written in assembly, as
/// text files in draw/shaders/ that the build turns into strings:
/// D3DX's HLSL compiler is not everywhere able to address constants
/// relatively or sample textures. Also a white texture that stands in for a
/// material's missing ones. Made on the current device by OnResetDevice,
/// released by OnLostDevice; the model manager owns one.
///
/// The material, as the pixel shader draws it, in linear light: the base
/// colour and emissive textures are read through the sampler's sRGB
/// decoding, factors and vertex colours are linear, and the pass writes
/// sRGB (SrgbWrite, dvModelRenderStates.h); a device that cannot leaves the
/// values as stored on both sides (the fallback, docs/models.md):
/// - base = base colour texture x vertex colour x factor; its alpha is the
///   surface's;
/// - the normal: the normal texture in tangent space, its x and y times the
///   material's scale; the back of a double-sided surface is lit from its
///   own side;
/// - metallic = factor x texture blue, roughness = factor x texture green;
///   diffuse colour = base x (1 - metallic), specular colour = 0.04 mixed
///   towards base by metallic;
/// - one directional light: (diffuse + specular x highlight) x N.L x its
///   colour, the highlight a normalised Blinn-Phong lobe of power
///   2 / roughness^4 - 2 (a fully rough surface has none);
/// - up to four point and spot lights (the object's, dvCLightConstants.h),
///   lit per vertex by the vertex shaders (dvModelLights.vsh):
///   diffuse x the sum of colour x range falloff x cone x N.L, each as
///   KHR_lights_punctual gives it; no highlight from them;
/// - ambient light x (diffuse + specular colour) x occlusion, occlusion =
///   1 + strength x (texture red - 1);
/// - plus emitted light = factor x emissive texture.
///
/// Every shader comes in one build per shading (dvEModelShading), chosen by
/// what a material uses when the model loads (dvChooseShading): a texture a
/// material lacks reads as white, so a shorter shader that leaves its reads
/// and their sums out draws the same picture for less.
#pragma once

#include <d3d9.h>
#include <stdint.h>

struct dvCMaterial;

/// What a material's shaders read, chosen at load (dvCMeshRange::Shading);
/// zero, what a range made by hand holds, draws everything.
enum dvEModelShading : uint32_t {
  dvShadingFull = 0,          ///< a normal, occlusion or emissive texture: every texture, the surface's frame
  dvShadingTextured = 1,      ///< base colour and metallic-roughness textures at most: those two reads
  dvShadingTexturedRough = 2, ///< a base colour texture alone on a fully rough surface: that read, no highlight
  dvShadingPlain = 3,         ///< no texture: vertex colour and factors, no texture read at all
  dvShadingPlainRough = 4,    ///< no texture on a fully rough surface: no texture read, no highlight
  dvNumModelShadings = 5,
};

/// The shading that draws the material as the full shaders would, with the fewest reads.
dvEModelShading dvChooseShading(const dvCMaterial& material);

/// \copydoc dvModelShaders.h
class dvModelShaders {
 public:
  /// Vertex shader constants, both shaders.
  static const uint32_t kViewProjection = 0;  ///< c0-c3: columns of view x projection
  static const uint32_t kWorld = 4;           ///< c4-c6: columns of the world matrix (mesh or skin to world)
  static const uint32_t kEye = 7;             ///< c7: the camera's position, world space
  static const uint32_t kFactors = 8;         ///< c8: 0, 0, palette stride x 255, 1
  static const uint32_t kPalette = 10;        ///< c10...: three columns per joint of the skin's palette
  /// c231-c240: per texture slot, (m0, m1, m2, set) and (m3, m4, m5, 0): its
  /// set of coordinates (0 or 1) and its transform u' = m0 u + m1 v + m2,
  /// v' = m3 u + m4 v + m5; the palette ends below them.
  static const uint32_t kTextures = 231;
  static const uint32_t kLightFactors = 241;  ///< c241: 0, the least squared distance to a light, the face's side (1 or -1), 1
  static const uint32_t kLights = 242;        ///< c242-c253: the object's point and spot lights (dvCLightConstants.h)
  static const uint32_t kConstants = 254;     ///< vertex shader constants the shaders need
  /// Pixel shader constants.
  static const uint32_t kToLight = 0;         ///< c0: towards the light, world space, unit length
  static const uint32_t kLightColour = 1;     ///< c1: the light's colour
  static const uint32_t kAmbient = 2;         ///< c2: the ambient light
  static const uint32_t kEmissive = 3;        ///< c3: the material's emitted light
  static const uint32_t kMaterial = 4;        ///< c4: metallic, roughness, normal scale, occlusion strength
  static const uint32_t kFace = 5;            ///< c5: 1 for the front of a surface, -1 for the back of a double-sided one
  static const uint32_t kBaseColour = 6;      ///< c6: the material's base colour factor, linear RGBA
  /// The stream the instanced shaders read each instance's world matrix
  /// from: three float4 columns (texture coordinates 2 to 4), kInstanceBytes each.
  static const uint32_t kInstanceStream = 1;
  static const uint32_t kInstanceBytes = 48;
  /// Instances the model manager's instance data holds before it is discarded: the most one draw takes.
  static const uint32_t kInstanceRoom = 4096;
  /// Texture stages the pixel shader samples: one per dvEMaterialSlot.
  static const uint32_t kStages = 5;

  IDirect3DVertexShader9* Placed[dvNumModelShadings];   ///< meshes placed by one matrix, by shading
  IDirect3DVertexShader9* Skinned[dvNumModelShadings];  ///< meshes skinned by a palette of kPaletteJoints joints, by shading
  IDirect3DPixelShader9* Material[dvNumModelShadings];  ///< glTF's metallic-roughness material, by shading
  /// Meshes drawn many times in one call, each instance's world matrix
  /// from the second stream (kInstanceStream), by shading; made only where
  /// the device instances (vs_3_0 hardware), else null (each drawn alone).
  IDirect3DVertexShader9* Instanced[dvNumModelShadings];
  IDirect3DPixelShader9* Unlit;     ///< base colour alone: texture x vertex colour (dvCModelManager::Unlit)
  IDirect3DTexture9* White;         ///< 1x1 white, for a material's missing textures
  /// Texture formats (kSrgbFormats) the device reads through sRGB decoding,
  /// and render target formats it writes sRGB-encoded: one bit each, found
  /// by OnResetDevice whether or not the shaders can be made.
  uint32_t SrgbReadable, SrgbWritable;

  /// Sets every field to zero.
  void Clear();
  /// True when the device reads a texture of this format as sRGB.
  bool ReadsSrgb(D3DFORMAT format) const { return (SrgbReadable & FormatBit(format)) != 0; }
  /// True when the device writes sRGB into a render target of this format.
  bool WritesSrgb(D3DFORMAT format) const { return (SrgbWritable & FormatBit(format)) != 0; }
  /// The formats whose sRGB reading and writing are looked up.
  static const D3DFORMAT kSrgbFormats[];
  static uint32_t FormatBit(D3DFORMAT format);
  /// True while every shader and the white texture live.
  bool Ready() const;
  /// True where meshes can be drawn instanced (Ready, and the instanced shaders made).
  bool Instancing() const;
  /// Makes the shaders and the white texture on device (old ones released
  /// first) where it runs vs_2_0 with kConstants constants and ps_2_0, for a
  /// palette of paletteJoints joints (at most the 73 below the texture
  /// constants); else makes nothing after a log line (models are then drawn
  /// by the fixed-function pipeline and skinned on the processor).
  void OnResetDevice(IDirect3DDevice9* device, uint32_t paletteJoints);
  /// Releases everything; harmless when there is nothing.
  void OnLostDevice();
};
