// One frame of the shadowed scene.
#pragma once

void DrawFrame();
