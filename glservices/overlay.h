// The text overlay: lines of text in window pixels, top-left origin, drawn over the finished
// frame with the font the window made.
#pragma once

#include "platform/platform.h"

// The quads of a line's glyphs, its pen starting at x and its baseline at y: per corner x, y
// in window pixels and s, t in the font's texture, four corners to a glyph going round
// counter-clockwise on the screen; bytes without a glyph dropped. corners holds 16 floats per
// character; the count of corners written is returned.
int GlyphCorners(const BITMAP_FONT& font, int x, int y, const char* text, int length, float* corners);

class TEXT_OVERLAY {
public:
    // Expects: the modelview stack current. Leaves: the projection stack current with one unit
    // per pixel, origin top left, y down; no depth test, lighting or culling; the glyphs' texture
    // bound but texturing off (PrintAt turns it on for its own draw); vertex and
    // texture-coordinate arrays the only client arrays enabled. Every state it changes is saved
    // for End.
    void Begin();
    // One line, in the current colour, its baseline at y; cut at 255 characters, bytes without a
    // glyph dropped. Between Begin and End.
    void PrintAt(int x, int y, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // Gives back what Begin changed.
    void End();

    // The state Begin sets, recorded once with the window's size, and the window's context it
    // was recorded in.
    unsigned int stateList = 0;
    unsigned int recordedInContext = 0;
};

extern TEXT_OVERLAY overlay;
