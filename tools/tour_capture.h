// The tour's frames: the demo's frame, placed by the tour's options and drawn through the
// frame's own passes, read back before it is presented so that what was drawn is what is kept.
#pragma once

#include "app/command_line.h"
#include "shadow/frame.h"
#include "tools/bench_schedule.h"
#include "tools/pass_timer.h"

#include <string>
#include <vector>

// Places the demo's scene where the options say, the animation held: a tour takes no keys, and
// what it draws is set by its options alone. Returns the technique named as the tour draws it:
// with the options' zPass-everywhere mode, the debug view off.
TECHNIQUE PlaceTourFrame(const COMMAND_LINE& options, const TECHNIQUE& technique);

// One turn of the demo's frame loop with every pass timed by *timer (queried for a FRAME_TIMED
// frame; without the stencil pass and darkening for a FRAME_FLOOR), finished with glFinish: the
// software renderer draws behind the program's back, and its time belongs to the frame. False,
// with the reason, when the window was closed or the frame raised a GL error.
bool RunFrame(const COMMAND_LINE& options, const TECHNIQUE& technique, FRAME_KIND kind, PASS_TIMER* timer,
              double* wallMs, std::string* error);

// The finished frame of the passes chosen by passes() once the technique is placed, with the
// debug view given and the overlay's frame rate held, read as RGB rows top first, then presented.
// With a light given (0 for light 1), that light's passes are lightPasses()' instead.
bool DrawPicture(const COMMAND_LINE& options, const TECHNIQUE& technique, DEBUG_VIEW view,
                 FRAME_PASSES (*passes)(const TECHNIQUE&), float framesPerSecond, std::vector<unsigned char>* rgb,
                 std::string* error, int light = -1, FRAME_PASSES (*lightPasses)(const TECHNIQUE&) = nullptr);

// The frame in the colour buffer as RGB rows, top row first, then presented (technique null
// for the benchmark's chart). False when a window does not show the whole frame, or the drawing
// raised a GL error.
bool ReadFrameAndPresent(const TECHNIQUE* technique, std::vector<unsigned char>* rgb, std::string* error);

// The pictures in rows of up to four, in the order drawn, with a thin grey gap between them.
bool WriteContactSheet(const std::string& path, const std::vector<std::vector<unsigned char>>& pictures,
                       std::string* error);

// From now on SIGINT and SIGTERM end the tour at its next frame, which fails naming the
// signal; called first thing in main, before the display's own handlers are put in.
void WatchTerminationSignals();

// "start-up: ... ms from process start to the end of the first frame (... ms of it after main began)"
void PrintStartUpTime();
