// Models dropped on the window: each read by the loader while the frames go on, then put in
// the place of what was there, the tori or an earlier model.
#pragma once

// Once a frame, before the scene moves on: a file dropped since the last frame starts its load,
// ending one under way; a load that has ended puts its model in place, or shows its refusal at
// the overlay's foot for a few seconds with the scene left as it was. Meanwhile the overlay says
// "Loading NAME". Nothing is allocated while no file is dropped.
void TakeDroppedModel();
// Whether a dropped file is being read.
bool DroppedModelPending();
// Ends a load under way and reaps its loader: at shut-down.
void EndDroppedModelLoad();
