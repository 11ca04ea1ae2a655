// One object's shadow volume as the stencil pass and the volumes view draw it, by whichever
// extrusion is in use: PrepareVolume once with the camera's view on the modelview (the CPU's
// silhouette for the object's light, or the shadow-volume program or shaders bound with that
// light), then DrawVolume with the object's placement on the modelview, as often as it is
// counted.
#pragma once

// Object n's caster is its torus, or the model in its place when one is loaded. On the CPU a
// model's volume is the robust one where RobustVolumeInUse, else the classic silhouette; the
// GPU extrusions take only a closed model.
void PrepareVolume(int object);
// With a model loaded: useRobustVolume holds and the model is not closed, or robustOnClosedModel.
bool RobustVolumeInUse();
void DrawVolume(int object, bool drawCaps);
// After the last volume of a pass: the vertex program off, the GLSL program unbound.
void FinishVolumes();
