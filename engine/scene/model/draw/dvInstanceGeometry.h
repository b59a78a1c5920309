/// \file
/// Posed meshes: a glTF model's geometry on the device as its instances draw
/// it, each mesh stored once in mesh space however many nodes draw it. Every
/// drawn primitive keeps its vertices (one per vertex of the file, or per
/// triangle corner where it has flat normals) and an indexed triangle list in
/// the engine's winding (or its line or point list), in one managed-pool
/// vertex buffer and one index buffer, so they survive a device reset. A skinned primitive is drawn in
/// pieces of consecutive triangles that use at most kPaletteJoints joints,
/// each vertex's blend indices naming entries of its piece's palette: the
/// skinning shader holds one piece's palette at a time. A primitive of one
/// piece is its own piece; a primitive of several has copies of the
/// vertices each piece uses. Made by the first instance of a model, owned by
/// the model (dvCModel::Posed).
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include <vector>

struct dvModelPoseData;

/// \copydoc dvInstanceGeometry.h
class dvInstanceGeometry {
 public:
  static constexpr uint32_t kPaletteJoints = 73;  ///< joints one draw of the skinning shader holds (c10 up to the texture constants, dvModelShaders.h)

  /// Vertices and triangles (or lines or points) drawn in one call: indices count from FirstVertex.
  struct Range {
    uint32_t FirstVertex;    ///< in Buffer
    uint32_t NumVertices;    ///< the indices reach these
    uint32_t FirstIndex;     ///< in Indices
    uint32_t NumPrimitives;  ///< triangles (three indices each), or lines or points by the primitive's Kind
  };
  /// Consecutive triangles of a skinned primitive and the skin joints its palette holds.
  struct Piece {
    Range Draw;                       ///< its vertices, their blend indices naming Joints entries
    uint32_t NumJoints;               ///< entries of Joints in use
    uint16_t Joints[kPaletteJoints];  ///< palette entry -> joint slot of the skin
  };
  /// One drawn primitive.
  struct Primitive {
    Range Draw;           ///< its own vertices, in dvWritePosedPrimitive's order
    uint32_t FirstPiece;  ///< in Pieces (skinned primitives only)
    uint32_t NumPieces;   ///< 0 without skin influences, and for lines and points (skinned on the processor)
    uint32_t Kind;        ///< dvEMeshDraw: triangles, lines or points
    float Centre[3];      ///< the middle of its rest vertices' bounds, mesh space (blended ones are drawn far to near)
    bool Morphed;         ///< has morph targets: posed on the processor
  };

  IDirect3DVertexBuffer9* Buffer;     ///< every primitive's and piece's vertices, mesh space; owned
  IDirect3DIndexBuffer9* Indices;     ///< their triangle lists; owned
  std::vector<Primitive> Primitives;  ///< mesh by mesh, primitive by primitive
  std::vector<uint32_t> MeshFirst;    ///< per mesh of the pose data: its first entry of Primitives
  std::vector<Piece> Pieces;          ///< the skinned primitives' pieces
  uint32_t MaxVertices;               ///< the most vertices one primitive has (the processor's scratch size)

  /// Sets everything empty.
  void Clear();
  /// Builds the buffers and tables for the pose data on the device; false
  /// after an error line when the device cannot make the buffers or memory
  /// runs out (nothing kept).
  bool Init(IDirect3DDevice9* device, const dvModelPoseData& data, const char* modelName);
  /// Releases the buffers and empties the tables.
  void Shutdown();

 private:
  bool Build(IDirect3DDevice9* device, const dvModelPoseData& data, const char* modelName);
};
