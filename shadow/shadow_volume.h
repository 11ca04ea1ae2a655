// One object's shadow volume as the stencil pass and the volumes view draw it, by whichever
// extrusion is in use: PrepareVolume once (the CPU's silhouette for the object's light, or the
// shadow-volume program or shaders bound with that light), then DrawVolume with the object's
// placement on the modelview, as often as it is counted.
#pragma once

class SCENE_OBJECT;
class TORUS_MESH;

void PrepareVolume(const SCENE_OBJECT& object, TORUS_MESH& mesh);
void DrawVolume(const TORUS_MESH& mesh, bool drawCaps);
// After the last volume of a pass: the vertex program off, the GLSL program unbound.
void FinishVolumes();
