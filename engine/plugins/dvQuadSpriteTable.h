// The one implementation behind the quad and the sprite manager. The two
// managers behave identically and differ only in their class names and in
// the word their messages use for one object, so each keeps its own fields
// and texts and forwards to these functions.
#pragma once

#include <d3d9.h>
#include <stdint.h>
#include <string.h>

#include "dvCLinkedArrays.h"
#include "dvLog.h"

// One vertex of a quad or sprite as the shared declaration describes it.
struct dvSQuadVertex {
  float X, Y, Z;     // position
  D3DCOLOR Colour;   // packed ARGB
  float U, V;        // texture coordinate
};
static_assert(sizeof(dvSQuadVertex) == 24, "the vertex declaration describes 24 bytes");

struct dvSQuadSpriteTexts {
  const char* InitLocation;       // "dvCPluginQuadManager::Init"
  const char* DestroyLocation;
  const char* ShutdownLocation;
  const char* Initializing;       // "Initializing dvCPluginQuadManager\n"
  const char* ShuttingDown;
  const char* Destroying;         // " Destroying quad: %s\n"
  const char* FailedToDestroy;
  const char* FoundNotDestroyed;
};

// Element list of the declaration: stream 0, position, colour, one
// texture coordinate.
extern const D3DVERTEXELEMENT9 g_QuadVertexElements[4];

// Creates the declaration on the current device; a failure (or no device)
// leaves it null and goes unnoticed.
void dvQuadSpriteCreateDeclaration(IDirect3DVertexDeclaration9** declaration);
// Releases and nulls; harmless when already released.
void dvQuadSpriteReleaseDeclaration(IDirect3DVertexDeclaration9** declaration);

template <class T>
void dvQuadSpriteDestroy(const dvSQuadSpriteTexts& texts, dvCLinkedArrays* table, T** record) {
  if (!record) return;
  T* target = *record;
  *record = nullptr;
  if (!target || target->Name[0] == 0) return;
  if (!table->FindArrayOf(target)) {
    DV_ERROR(texts.DestroyLocation, texts.FailedToDestroy, target->Name);
    memset(target->Name, 0, sizeof(target->Name));
    return;
  }
  DV_LOG(texts.DestroyLocation, texts.Destroying, target->Name);
  memset(target->Name, 0, sizeof(target->Name));
  table->ReleaseSlot(target);
}

template <class T>
void dvQuadSpriteReportLeftovers(const dvSQuadSpriteTexts& texts, dvCLinkedArrays* table) {
  table->VisitLive<T>([&](T& record) {
    DV_ERROR(texts.ShutdownLocation, texts.FoundNotDestroyed, record.Name);
    T* pointer = &record;
    dvQuadSpriteDestroy(texts, table, &pointer);
  });
}
