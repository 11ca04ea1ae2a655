// The text overlay: lines of bitmap text in window pixels, top-left origin, drawn over the
// finished frame with the font lists that window creation makes.
#include "platform/app_window.h"

#include <GL/gl.h>

#include <cstdarg>
#include <cstdio>

void APP_WINDOW::BeginOverlay() {
    // Recorded once with the window size of the first frame, replayed every frame.
    if (overlayStateList == 0) {
        overlayStateList = glGenLists(1);
        glNewList(overlayStateList, GL_COMPILE);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glListBase(fontListBase - 32);  // a byte c calls the list of character c
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, width, height, 0, -1, 1);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        glBlendFunc(GL_ONE, GL_ONE);
        glEndList();
    }
    glCallList(overlayStateList);
}

void APP_WINDOW::PrintAt(int x, int y, const char* format, ...) {
    if (!format) return;
    char text[256];
    va_list args;
    va_start(args, format);
    int formatted = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (formatted < 0) return;
    // vsnprintf has cut a longer text at 255 characters.
    int length = formatted < int(sizeof text) ? formatted : int(sizeof text) - 1;
    // A byte without a glyph would call whatever list follows the font's 96, such as the
    // overlay's own state list: such bytes are dropped.
    int kept = 0;
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 32 && c <= 127) text[kept++] = text[i];
    }
    // The raster position takes the current colour: the line keeps the colour set before it.
    glRasterPos2i(x, y);
    glCallLists(kept, GL_UNSIGNED_BYTE, text);
}

void APP_WINDOW::EndOverlay() {
    glPopMatrix();  // the projection stack, current since BeginOverlay
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // Brings back the matrix mode, the list base and every enable flag.
    glPopAttrib();
}
