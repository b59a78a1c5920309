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
