// The closed room the scene stands in: the cube from (-5, -5, -5) to (5, 5, 5), seen from inside.
#pragma once

// Draws the six walls in world coordinates, each as 16 strips of a 16 x 16 grid, wound
// counter-clockwise seen from inside and with its normal pointing into the room. Issues only
// normals and vertices: colour, material and lighting are the caller's. Leaves the current
// normal changed and nothing else.
void DrawRoom();
