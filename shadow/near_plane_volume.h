// The choice between zPass and zFail for each object, from the region between the light and
// the near clipping rectangle.
#pragma once

#include "math/vectors.h"
#include "shadow/scene.h"
#include "shadow/technique.h"

// The six planes bounding the region between a light (0 for light 1) and the rectangle of the
// near clipping plane, from this frame's camera and that light, normals pointing into the region.
void BuildNearPlaneVolume(const SCENE& scene, PLANE_EQ nearPlaneVolume[6], int light = 0);

// The near clipping rectangle's corners in world space, from the camera's view and the
// projection: top right, top left, bottom left, bottom right.
void NearPlaneCorners(const SCENE& scene, VEC3 corners[4]);

// True when the sphere may meet the region, so that the object's volume may reach the near
// plane and zPass would count it wrongly; false when it lies wholly outside one plane.
bool NeedsZFail(const PLANE_EQ nearPlaneVolume[6], const VEC3& centre, float radius);

// How the stencil pass counts the object this frame: zFail where the technique asks for it or
// where zPass could count wrongly (the sphere of the object's caster may meet the region); zPass
// for every object in the Z key's mode that shows why.
bool CountsWithZFail(const TECHNIQUE& technique, const PLANE_EQ nearPlaneVolume[6], const SCENE_OBJECT& object);
