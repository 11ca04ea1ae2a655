// The program's one window and everything that hangs on it: the window class, the drawable,
// the pixel format, the OpenGL rendering context, the bitmap font, the message pump and the
// keyboard and mouse state that the rest of the program polls once per frame.
#pragma once

#include "platform/platform.h"

#include <string>

class APP_WINDOW {
public:
    // Makes the window, its context (current on return) and the font; every step is logged.
    // fullscreenChoice: 0 windowed, 1 fullscreen, 2 ask the user.
    bool Create(const char* title, int width, int height, int colorBits, int depthBits,
                int stencilBits, int fullscreenChoice);
    // Tears down, in order, the font's texture, the display mode, the context, the drawable, the
    // window and the class, logging each step.
    void Destroy();
    void SwapBuffers();
    // Empties the message queue, recording keys, button presses and files dropped, and keeps
    // the frame in the middle of a window forced to another size. A key pressed and released
    // within one call reads down until the next call, so that the frame between sees the
    // press. False when the quit message was taken; the messages behind it stay queued.
    bool PumpMessages();
    static intptr_t WindowProc(PLATFORM_WINDOW* window, unsigned int message, uintptr_t wParam,
                               intptr_t lParam);
    // The per-frame mouse snapshot: notices released buttons and reads the cursor.
    void UpdateInput();
    // Moves the viewport to the middle of the window when the window's size was forced away
    // from width x height: the frame is cut evenly where the window is smaller.
    void KeepFrameCentred();
    // Null when the window shows the whole frame; otherwise why not. Pixels the window does
    // not show are undefined, whatever was drawn.
    const char* FrameHidden();

    PLATFORM_CONTEXT* renderingContext = nullptr;
    PLATFORM_DC* deviceContext = nullptr;
    PLATFORM_WINDOW* windowHandle = nullptr;
    WINDOW_MESSAGE message;          // the last message taken from the queue
    const char* title = nullptr;
    int width = 0;
    int height = 0;
    // Where the width x height frame lies in a window forced to another size: its bottom-left
    // corner, from the window's, as the viewport has it.
    int frameLeft = 0, frameBottom = 0;
    int shownWidth = 0, shownHeight = 0;  // the client area the frame was last placed in
    int surroundClears = 0;          // pumps left that clear the window around the frame
    int colorBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    bool fullscreen = true;
    bool coreProfile = false;        // the next Create asks for OpenGL 3.3 core, which has no font
    BITMAP_FONT font;                // characters 32 to 127; no texture when it failed
    unsigned int contextsMade = 0;   // counts the contexts made: what was made in one is gone in the next
    bool keys[256] = {};             // held state per virtual-key code, and a tap for one frame
    bool releasedUnseen[256] = {};   // tapped since the last frame: released by the next pump
    int lastMouseX = 0, lastMouseY = 0;
    int mouseX = 0, mouseY = 0;      // screen pixels
    bool leftButtonDown = false;
    bool rightButtonDown = false;
    // The path of the file last dropped on the window (of several, the last), until the frame
    // takes it and empties this; empty: none.
    std::string droppedFile;
};

extern APP_WINDOW appWindow;

// The overlay's glyphs, bold Courier New 18 pixels high, in a texture of the current context.
FONT_RESULT CreateOverlayFont(FONT_TEXTURE format, BITMAP_FONT* font);
