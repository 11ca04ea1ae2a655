// The text overlay: lines of text in window pixels, top-left origin, drawn over the finished
// frame with the font that window creation makes.
//
// The font is one texture holding every glyph (platform/font.cpp), and a line is one draw: a
// quad per glyph in a vertex array, textured with the glyph's box, texel for pixel. The
// texture's alpha is 1 where a glyph's pixel is set; with the texture modulating the current
// colour and the alpha test dropping the rest, the quads write exactly the pixels, and the
// colour, that a bitmap of the glyph drawn at the same raster position would. A glyph drawn as
// a bitmap of its own costs a software renderer a draw of its own, some 20 microseconds, and a
// frame's hundred characters a hundred draws; as quads the overlay costs a draw per line.
#include "glservices/overlay.h"

#include "platform/app_window.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

TEXT_OVERLAY overlay;  // the frame's lines of text; its state recorded by the first Begin of a window

void TEXT_OVERLAY::Begin() {
    const APP_WINDOW& window = appWindow;
    // Recorded once with the window size of the first frame, replayed every frame; a list of a
    // context that is gone went with it.
    if (stateList == 0 || recordedInContext != window.contextsMade) {
        stateList = glGenLists(1);
        recordedInContext = window.contextsMade;
        glNewList(stateList, GL_COMPILE);
        // The groups it changes, not every group: saving and restoring the whole state costs the
        // driver more than the text.
        glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_TRANSFORM_BIT);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, window.width, window.height, 0, -1, 1);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);  // y runs down, which turns the quads over
        glBlendFunc(GL_ONE, GL_ONE);
        glBindTexture(GL_TEXTURE_2D, window.font.texture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glAlphaFunc(GL_GREATER, 0);
        glEndList();
    }
    glCallList(stateList);
    // Client state is not recorded in lists.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

int GlyphCorners(const BITMAP_FONT& font, int x, int y, const char* text, int length, float* corners) {
    int count = 0;
    // The pen moves as a raster position does, in floats; a glyph's box starts on the pixel
    // where a bitmap drawn from the pen would.
    float pen = static_cast<float>(x);
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c > 127) continue;  // a byte without a glyph is dropped
        const FONT_GLYPH& g = font.glyphs[c - 32];
        if (g.width > 0) {
            const float left = std::floor(pen + static_cast<float>(g.left)), right = left + static_cast<float>(g.width);
            const float top = static_cast<float>(y - g.top), bottom = top + static_cast<float>(g.height);
            const float quad[16] = {left,  top,    g.s0, g.t0, left,  bottom, g.s0, g.t1,
                                    right, bottom, g.s1, g.t1, right, top,    g.s1, g.t0};
            std::copy(quad, quad + 16, &corners[count * 4]);
            count += 4;
        }
        pen += g.advance;
    }
    return count;
}

void TEXT_OVERLAY::PrintAt(int x, int y, const char* format, ...) {
    const BITMAP_FONT& font = appWindow.font;
    if (!format || font.texture == 0) return;
    char text[256];
    va_list args;
    va_start(args, format);
    int formatted = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (formatted < 0) return;
    // vsnprintf has cut a longer text at 255 characters.
    int length = formatted < int(sizeof text) ? formatted : int(sizeof text) - 1;

    GLfloat corners[255 * 4 * 4];
    const int count = GlyphCorners(font, x, y, text, length, corners);
    if (count == 0) return;
    // The texture takes its colour from the current colour: the line keeps the colour set
    // before it.
    glVertexPointer(2, GL_FLOAT, 4 * sizeof(GLfloat), corners);
    glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(GLfloat), corners + 2);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glDrawArrays(GL_QUADS, 0, count);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
}

void TEXT_OVERLAY::End() {
    glPopClientAttrib();
    glPopMatrix();  // the projection stack, current since Begin
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // Brings back the matrix mode, the texture binding and every enable flag.
    glPopAttrib();
}
