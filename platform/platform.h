// The platform layer: everything the program needs from the operating system, as one small set
// of calls. Behind them a run is made of two parts (backend.h): the display, which is SDL 2 on
// a named video driver (platform_sdl.cpp), and an input source, which is the user at the
// machine or, for tests and tools, a script (headless.h, in a library of its own). The bitmap
// font is FreeType's and fontconfig's (font.cpp). Nothing outside platform/ sees a type of
// those libraries.
//
// The calls follow the services a Windows program of this kind uses (window class, window,
// device context, pixel format, rendering context, message queue, polled mouse, display mode,
// message boxes, bitmap font, millisecond timer, GL loader), so that the window code reads
// step by step as the window's set-up and teardown. Where SDL has no such step, the call
// says so in its contract and succeeds.
//
// A reason that only the platform knows (no display, SDL_GetError's text) goes to standard
// error; the run log keeps exactly the program's own lines.
#pragma once

#include <string>

#include <cstdint>

// ---- The process ----------------------------------------------------------------------------

// Readies the process for a hostile start, first thing in main: each of descriptors 0 to 2
// that is closed is opened on /dev/null, so that no file or connection opened later takes its
// number and receives what was meant for standard output or error; and a write to a pipe
// nobody reads (SIGPIPE) or past the file-size limit (SIGXFSZ) fails with an error that the
// writer handles instead of ending the process. Both belong to the whole process.
void PlatformPrepareProcess();

// Why the display's last call failed, in the words it wrote to standard error ("no display:
// neither DISPLAY nor WAYLAND_DISPLAY is set", "no GL context: ..."), and forgotten; empty when
// no call has failed since the last time it was asked.
std::string PlatformTakeFailure();

// ---- Handles ---------------------------------------------------------------------------------

struct PLATFORM_WINDOW;   // the window (an SDL window)
struct PLATFORM_DC;       // the window's drawable ("device context")
struct PLATFORM_CONTEXT;  // an OpenGL rendering context

// ---- Messages --------------------------------------------------------------------------------

enum MESSAGE_TYPE : unsigned int {
    WM_NULL = 0,
    WM_CLOSE,        // the user asked the window to close (close box, window manager, SIGINT/SIGTERM)
    WM_QUIT,         // posted by PostQuitMessage; wParam is the exit code
    WM_KEYDOWN,      // wParam: virtual-key code; repeated while a key is held
    WM_KEYUP,        // wParam: virtual-key code
    WM_SYSKEYDOWN,   // a key pressed with Alt held, or F10
    WM_SYSKEYUP,
    WM_LBUTTONDOWN,
    WM_LBUTTONUP,
    WM_RBUTTONDOWN,
    WM_RBUTTONUP,
    WM_SYSCOMMAND,   // wParam: SC_SCREENSAVE or SC_MONITORPOWER
    WM_DROPFILES,    // a file was dropped on the window, one message a file; wParam: its path, a
                     // const char* that lasts until the next PlatformPeekMessage
    WM_ENDSESSION    // sent, never queued: the display is gone (its X server died); nothing on
                     // it can be released any more and the process ends when the procedure returns
};

enum SYSTEM_COMMAND : unsigned int { SC_SCREENSAVE = 1, SC_MONITORPOWER = 2 };

struct WINDOW_MESSAGE {
    PLATFORM_WINDOW* window = nullptr;
    unsigned int message = WM_NULL;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

typedef intptr_t (*WINDOW_PROCEDURE)(PLATFORM_WINDOW* window, unsigned int message,
                                     uintptr_t wParam, intptr_t lParam);

// Virtual-key codes: letters and digits are their upper-case ASCII codes.
enum VIRTUAL_KEY : unsigned int {
    VK_LBUTTON = 0x01, VK_RBUTTON = 0x02,
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D,
    VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
    VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
    VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
    VK_INSERT = 0x2D, VK_DELETE = 0x2E,
    VK_F1 = 0x70, VK_F10 = 0x79, VK_F12 = 0x7B
};

// ---- Pixel format ----------------------------------------------------------------------------

struct PIXEL_FORMAT {
    int colorBits = 0;
    int redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    bool doubleBuffer = false;
    bool coreProfile = false;  // an OpenGL 3.3 core context, without fixed function
};

// ---- Window class, display mode, questions ---------------------------------------------------

// Registers the window class: initialises the video subsystem and names the window class
// (the X11 class hint). The program never runs on SDL's offscreen or dummy drivers unless a
// headless run was selected first (headless.h): without a display this fails, with the reason
// on standard error. The procedure receives every message PlatformDispatchMessage hands on.
bool PlatformRegisterClass(const char* className, WINDOW_PROCEDURE procedure);

// Unregisters the class: shuts the video subsystem down. False when no class is registered.
bool PlatformUnregisterClass(const char* className);

// Changes the display to width x height at colorBits bits per pixel for a fullscreen window
// made afterwards. False when the display offers no such mode.
bool PlatformChangeDisplayMode(int width, int height, int colorBits);

// Puts the display mode back as it was before PlatformChangeDisplayMode.
void PlatformRestoreDisplayMode();

// Shows or hides the mouse cursor over the program's windows.
void PlatformShowCursor(bool show);

enum QUESTION_ICON { ICON_QUESTION, ICON_EXCLAMATION };

// Asks a yes/no question in a message box with no owner window. True for Yes.
bool PlatformAskYesNo(const char* caption, const char* text, QUESTION_ICON icon);

// ---- Window, drawable, pixel format, context ------------------------------------------------

// The steps of making a window that can fail, in the order they are taken: the display names
// the one it is taking, so that a headless run can refuse it on purpose (headless.h).
enum PLATFORM_STEP {
    STEP_NONE, STEP_REGISTER_CLASS, STEP_CREATE_WINDOW, STEP_GET_DC, STEP_CHOOSE_FORMAT,
    STEP_SET_FORMAT, STEP_CREATE_CONTEXT, STEP_MAKE_CURRENT
};

// Creates the window, hidden, with a client area of exactly width x height that cannot be
// resized: a title bar and close box when windowed, covering the display when fullscreen.
// The window manager is told so (minimum = maximum size, neither resizing nor maximising).
// The pixel format request is given here because SDL fixes the window's visual when it makes
// the window. Null on failure.
PLATFORM_WINDOW* PlatformCreateWindow(const char* title, int width, int height, bool fullscreen,
                                      const PIXEL_FORMAT& request);

// Destroys the window. True when it existed.
bool PlatformDestroyWindow(PLATFORM_WINDOW* window);

// The window's drawable. SDL draws to the window itself, so this is null only without one.
PLATFORM_DC* PlatformGetDC(PLATFORM_WINDOW* window);

// Releases the drawable. SDL has nothing to release; true when the drawable is the window's.
bool PlatformReleaseDC(PLATFORM_WINDOW* window, PLATFORM_DC* dc);

// Finds the pixel format that the window was made with; 0 when there is none. SDL chose it
// with the window, so the number is the window's own format (1).
int PlatformChoosePixelFormat(PLATFORM_DC* dc, const PIXEL_FORMAT& request);

// Sets the pixel format on the drawable. SDL set it when it made the window; true when the
// format is the one PlatformChoosePixelFormat named.
bool PlatformSetPixelFormat(PLATFORM_DC* dc, int format, const PIXEL_FORMAT& request);

// Creates a legacy OpenGL context for the drawable, of the highest version the driver gives
// (1.1 or later; no profile asked for); null on failure. The context that was current stays
// current: the new one becomes current by PlatformMakeCurrent.
PLATFORM_CONTEXT* PlatformCreateContext(PLATFORM_DC* dc);

// Makes the context current on the drawable; with a null context, releases the current one.
bool PlatformMakeCurrent(PLATFORM_DC* dc, PLATFORM_CONTEXT* context);

// Deletes the context. True when it existed.
bool PlatformDeleteContext(PLATFORM_CONTEXT* context);

// The context current on this thread, or null.
PLATFORM_CONTEXT* PlatformGetCurrentContext();

// Reads back the pixel format the current context really has.
PIXEL_FORMAT PlatformDescribePixelFormat(PLATFORM_DC* dc, int format);

// Asks for the number of display refreshes a buffer swap waits for (0: none) on the current
// context. The result says only whether the request was taken; read the interval back with
// PlatformGetSwapInterval (under Xvfb the request is refused while the interval already is 0).
bool PlatformSetSwapInterval(int interval);
// The current context's swap interval: 0 when swaps do not wait for the display.
int PlatformGetSwapInterval();

// Shows the window, brings it to the front and gives it the keyboard focus.
void PlatformShowWindow(PLATFORM_WINDOW* window);

// The size in pixels of what the window shows now, which a window manager or another program
// may have forced away from the size it was made with. False when the window is not on the
// screen (minimised or not mapped): nothing drawn in it is seen, and its pixels are undefined.
bool PlatformGetClientArea(PLATFORM_WINDOW* window, int* width, int* height);

// Presents the back buffer.
void PlatformSwapBuffers(PLATFORM_DC* dc);

// ---- Message queue ---------------------------------------------------------------------------

// Takes the next message for the thread, if there is one, translating the window system's
// events into messages in the order they arrived. Never blocks. Events that carry no message
// (exposure, focus, ...) are dropped on the way; mouse motion only moves the cursor.
bool PlatformPeekMessage(WINDOW_MESSAGE* message);

// Queues a message (for no particular window) behind everything already queued.
void PlatformPostMessage(const WINDOW_MESSAGE& message);

// Queues the quit message with the given exit code.
void PostQuitMessage(int exitCode);

// Hands the message to the registered window procedure and returns its result.
intptr_t PlatformDispatchMessage(const WINDOW_MESSAGE& message);

// What a window procedure does with a message it does not handle itself: nothing.
intptr_t PlatformDefWindowProc(PLATFORM_WINDOW* window, unsigned int message, uintptr_t wParam,
                               intptr_t lParam);

// ---- Polled input ----------------------------------------------------------------------------

// Non-zero when the mouse button (VK_LBUTTON or VK_RBUTTON) is down now or was pressed since
// the previous query for that button.
int PlatformGetAsyncKeyState(int virtualKey);

// The cursor position in screen pixels: the window's position plus the position of the latest
// mouse event in it, so that absolute pointers (tablets, remote desktops) count like a mouse.
void PlatformGetCursorPos(int* x, int* y);

// ---- Font, timer, GL loader ------------------------------------------------------------------

// The overlay's font: the one-bit glyphs of characters 32 to 127 in one GL texture. A glyph is
// drawn as a bitmap font draws it: its box of width x height pixels with the left edge `left`
// pixels right of the pen and the top row `top` pixels above the baseline, then the pen moves
// on by `advance`. A character without a glyph has an empty box and does not move the pen.
struct FONT_GLYPH {
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;  // the box in the texture: top-left and bottom-right corners
    int width = 0, height = 0;
    int left = 0, top = 0;
    float advance = 0;
};

struct BITMAP_FONT {
    unsigned int texture = 0;  // 1 where a glyph's pixel is set, in the format asked for; 0 without a font
    FONT_GLYPH glyphs[96];     // character c at glyphs[c - 32]
};

enum FONT_RESULT { FONT_CREATED, FONT_NOT_FOUND, FONT_FILE_UNREADABLE, FONT_NO_GL_OBJECTS };

// The texture's one channel: alpha for fixed function's modulation and alpha test; red for a
// shader in a core or GLES 3 context, which has no alpha textures.
enum FONT_TEXTURE { FONT_ALPHA_TEXTURE, FONT_RED_TEXTURE };

// Renders the face's glyphs pixelHeight pixels high into a texture of the current context (its
// texture binding and unpacking alignment are kept). The face is resolved with fontconfig (a metric-compatible face
// stands in for a missing one). On failure the font stays empty, and a detail that only the
// platform knows (the file's name) goes to standard error.
FONT_RESULT PlatformCreateFont(const char* faceName, int pixelHeight, bool bold, FONT_TEXTURE format,
                               BITMAP_FONT* font);

// Milliseconds since the start of the process, monotonic.
uint32_t PlatformMilliseconds();

// The address of an OpenGL entry point, or null.
void* PlatformGetProcAddress(const char* name);
