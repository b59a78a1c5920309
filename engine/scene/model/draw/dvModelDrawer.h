// Drawing models: one pass draws ranges of models at rest and primitives
// of posed ones (an instance's pose state) in any order, keeping what is
// bound between them, with the states of dvModelRenderStates.h. Draw and
// DrawPosed draw one object by itself; Queue and QueuePosed gather entries
// into the manager's queue, and DrawQueued draws them all in one pass: the
// opaque and masked grouped by effect and texture, then the blended far to
// near. A skinned primitive is skinned by the device's palette shader where
// it can, on the processor into the manager's scratch buffer otherwise.
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include "dvCMatrix.h"

struct dvCModel;
struct dvCModelLight;
class dvCBounds;
class dvCLightConstants;
class dvCModelManager;
struct dvModelQueue;
struct dvPoseState;

/// The queue DrawQueued draws, fixed in size; null when memory runs out (free() it).
dvModelQueue* dvMakeModelQueue();
/// Empties the queue when it holds the model (which is about to go).
void dvForgetQueued(dvModelQueue* queue, const dvCModel* model);
/// Draws one object by itself: at rest (state null) or in the pose of state.
void dvDrawModelAlone(dvCModelManager* manager, IDirect3DDevice9* device, const dvCModel* model, dvPoseState* state,
                      const dvCMatrix& world);
/// Queues one object (a full queue is drawn first; an entry without room is drawn at once).
void dvQueueModel(dvCModelManager* manager, IDirect3DDevice9* device, dvModelQueue* queue, const dvCModel* model,
                  dvPoseState* state, const dvCMatrix& world);
/// Draws what the queue holds, then empties it.
void dvDrawModelQueue(dvCModelManager* manager, IDirect3DDevice9* device, dvModelQueue* queue);
/// Empties the queue without drawing.
void dvEmptyModelQueue(dvModelQueue* queue);
/// Makes the manager's scratch buffer for vertices posed on the processor;
/// false after an error line.
bool dvMakeScratch(dvCModelManager* manager, IDirect3DDevice9* device, uint32_t vertices);

// LIGHTS. Every object the model shaders draw is lit by the scene's
// directional light and by up to four point and spot lights of the light
// manager that reach its world bounds, chosen for it when it is drawn or
// queued (dvCLightConstants). Whoever draws with the model shaders outside
// the model manager (a world's sections) calls dvSetLightsFor before each
// object, after the pass has bound the shaders.

/// The directional light and ambient level models are drawn in: the model
/// manager's Light, its direction and colour taken from the light manager's
/// strongest directional light where it has one (colour x intensity / pi).
dvCModelLight dvSceneLight(const dvCModelManager& manager);
/// Chooses the point and spot lights that reach these world bounds and sets
/// them as the vertex shaders' light constants. Allocates nothing.
void dvSetLightsFor(IDirect3DDevice9* device, const dvCBounds& worldBounds);
/// Sets chosen lights as the vertex shaders' light constants.
void dvSetLightConstants(IDirect3DDevice9* device, const dvCLightConstants& lights);
