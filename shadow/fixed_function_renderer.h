// The fixed-function renderer's matrices and clear, for a picture drawn outside RenderFrame with
// OpenGL 1.x (the tools' and the tests'); the renderer itself is fixedFunctionRenderer
// (shadow/renderer.h).
#pragma once

#include "shadow/scene.h"

// colour, depth and stencil, whatever the view
void ClearBuffers();
// modelview := the camera's view, made from its angles and distance
void SetUpCameraView(const SCENE& scene);
// modelview := the camera's view, as SetUpCameraView last made it, with the object placed on it
void SetUpObjectView(const SCENE& scene, const SCENE_OBJECT& object);
