// One frame of the shadowed scene, drawn in three passes: ambient light with depth, shadow
// volumes counted into the stencil buffer, full light where the count is 0 (additive lighting);
// or with useModulativeLighting, full light with depth, the same count, and the pixels whose
// count is not 0 darkened.
// DrawFrame runs the whole frame; the steps are public so that a test or a benchmark can run
// the frame up to any pass and look at the buffers.
#pragma once

#include "math/vectors.h"

class SCENE_OBJECT;
class TORUS_MESH;

void DrawFrame();

// The frame's steps, in the order DrawFrame runs them (ClearBuffers for a frame of another kind).
void SetUpCameraView();                                  // modelview := the camera's view
void ClearBuffersForTheView();  // depth and stencil; colour too where the room leaves a pixel bare
void ClearBuffers();            // colour, depth and stencil, whatever the view
void DrawShadowedScene(const PLANE_EQ nearPlaneVolume[6]);  // the three passes of the method in use
void DrawAmbientPass();
bool DrawStencilPass(const PLANE_EQ nearPlaneVolume[6]);  // false when it drew no volume
void DrawLitPass();
// Modulative lighting's first and last passes. The darkening multiplies the colour of every
// pixel whose count is not 0, or with everywhere of every pixel.
void DrawFullLightPass();
void DrawDarkeningPass(bool everywhere);
void DrawLightSphere();
void DrawOverlay();

// One object's shadow volume as the stencil pass draws it: PrepareVolume once (the CPU's
// silhouette for the object's light, or the shadow-volume program or shaders bound with that light), then
// DrawVolume with the object's placement on the modelview, as often as it is counted.
void PrepareVolume(const SCENE_OBJECT& object, TORUS_MESH& mesh);
void DrawVolume(const TORUS_MESH& mesh, bool drawCaps);
// After the last volume of a pass: the vertex program off, the GLSL program unbound.
void FinishVolumes();
