// The per-frame scene update: input snapshot, camera, keyboard controls and animation.
#pragma once

void AdvanceScene();
