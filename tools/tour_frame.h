// The demo's frame as the tour draws it: the scene placed by the tour's options, and
// DrawFrame's own steps up to its overlay, so that the finished frame can be read back
// before it is presented.
#pragma once

#include "app/command_line.h"

#include <GL/gl.h>

#include <chrono>

enum FRAME_PASS { PASS_AMBIENT, PASS_STENCIL, PASS_LIT, PASS_COUNT };

// Sets the technique switches (the debug view off), the light's height and the animation
// time, runs the scene update, then places the camera (AdvanceScene leaves it alone with no
// button held).
void PlaceScene(const COMMAND_LINE& options, const TECHNIQUE& technique);

// The wall time of two of the frame's calls on the program's thread, in milliseconds: the
// CPU's part of them, since the driver may draw later.
struct FRAME_CALL_TIMES {
    double stencilPassMs = 0;
    double overlayMs = 0;
};

// DrawFrame's steps from the clear to the overlay. Without the stencil pass every count stays 0
// and the whole scene is lit: the floor that no shadow technique can beat (for modulative
// lighting a single pass over the scene). Pass times are kept under the additive passes' names:
// for modulative lighting PASS_AMBIENT is its full-light pass and PASS_LIT its darkening. With timePasses,
// each pass is bracketed by a GL timer query (PassTimersAvailable must have said yes).
FRAME_CALL_TIMES DrawFinishedFrame(bool stencilPass, bool timePasses);

double MillisecondsSince(std::chrono::steady_clock::time_point start);

// The same steps with the ambient pass alone (for modulative lighting, the full-light pass
// darkened everywhere): what every pixel looks like in shadow.
void DrawAmbientFrame();

// What DrawFrame does after the overlay, but for the keys that a tour never holds, and where
// DrawFrame logs a GL error, the error is returned for the tour to stop on: GL_NO_ERROR when
// the drawing raised none.
GLenum PresentFrame();

// Loads the timer-query entry points and makes one query per pass. False when the driver
// offers no GL_TIME_ELAPSED queries.
bool PassTimersAvailable();
// The pass times of the last frame drawn with timePasses, in milliseconds (waits for them).
void ReadPassTimes(double milliseconds[PASS_COUNT]);
