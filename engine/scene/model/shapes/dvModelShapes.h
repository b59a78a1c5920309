// The shapes the model manager makes in code (CreatePlane, CreateBox,
// CreateSphere) as the file readers hand a model over: one mesh, one range,
// one material, vertices with unit normals, tangents along increasing u and
// binormals along increasing v, texture coordinates 0..1 across each face,
// the material's base colour in the vertex colour (as the glTF reader puts
// a factor there). Faces run as the glTF reader leaves them (front faces
// clockwise on the screen). No Windows headers, no device.
#pragma once

#include <stdint.h>

#include <string>

#include "dvModelData.h"

struct dvCShapeMaterial;

/// Most columns, rows, slices or stacks a shape takes.
const uint32_t kMaxShapeSegments = 1024;

/// A plane width (along X) by depth (along Z) at y = 0, centred on the
/// origin and facing +Y, of columns x rows squares (each two triangles);
/// false with *reason for sizes that are not finite and above 0 or counts
/// outside 1..kMaxShapeSegments, or a material that is not valid.
bool dvMakePlaneData(float width, float depth, uint32_t columns, uint32_t rows, const dvCShapeMaterial& material,
                     dvModelData* data, std::string* reason);
/// A box width x height x depth centred on the origin, each face its own
/// four vertices facing out; false with *reason as for the plane.
bool dvMakeBoxData(float width, float height, float depth, const dvCShapeMaterial& material, dvModelData* data,
                   std::string* reason);
/// A sphere of radius about the origin, slices around +Y (3 or more) and
/// stacks from pole to pole (2 or more); u runs once round from +X towards
/// -Z, v from the top (+Y) down. False with *reason as for the plane.
bool dvMakeSphereData(float radius, uint32_t slices, uint32_t stacks, const dvCShapeMaterial& material,
                      dvModelData* data, std::string* reason);
