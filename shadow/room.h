// The closed room the scene stands in: the cube of roomHalfSize about the origin, seen from inside.
#pragma once

#include "math/vectors.h"

constexpr float roomHalfSize = 5;  // the room is the cube from -5 to 5 on every axis

// Hands the room's arrays to the driver's buffer objects, where it has them. Once at start-up,
// with the rendering context current; without it the room is drawn from memory.
void StoreRoom();

// Draws the six walls in world coordinates, each a 16 x 16 grid of squares, as the triangles of
// 16 strips a wall in one indexed draw of shared vertices; wound counter-clockwise seen from inside
// and with each normal pointing into the room. Expects the vertex and normal arrays enabled.
// Leaves the vertex and normal pointers changed and nothing else: colour, material and
// lighting are the caller's.
void DrawRoom();

// Whether every pixel's ray, from the near plane on, runs into the room and meets a wall's inner
// side: then the walls alone cover the picture. Given the eye and the near rectangle's corners
// in world space. The rays that meet the cube form a convex set, so the four corners' rays
// decide for every pixel between them.
// The room's mesh itself, for a renderer that draws it by attribute.
struct INDEXED_MESH;
const INDEXED_MESH& RoomMesh();

bool RoomMeetsEveryRay(const VEC3& eye, const VEC3 nearCorners[4]);
