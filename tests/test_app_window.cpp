#include "tests/test_support.h"

#include "app/globals.h"
#include "platform/backend.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

const std::vector<std::string> createLog = ExpectedLogPart("window created");
const std::vector<std::string> destroyLog = ExpectedLogPart("window destroyed");

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

using AppWindowTest = OffscreenTest;

TEST_F(AppWindowTest, CreateAndDestroyLogEveryStepInOrder) {
    EXPECT_EQ(LogLines(), createLog);
    EXPECT_FALSE(appWindow.fullscreen);
    EXPECT_EQ(HeadlessRecord().questionsAsked, 0);
    EXPECT_FALSE(HeadlessRecord().displayModeChanged);
    appWindow.Destroy();
    EXPECT_EQ(LogLines(), Joined(createLog, destroyLog));
    EXPECT_EQ(appWindow.renderingContext, nullptr);
}

TEST_F(AppWindowTest, BufferSwapsAreAskedNotToWaitForTheDisplay) {
    EXPECT_EQ(HeadlessRecord().swapIntervalAsked, 0);
    EXPECT_EQ(PlatformGetSwapInterval(), 0);
}

// The display's own calls, not the script's: the interval asked for reaches SDL, and where the
// driver takes it, it is the one read back.
TEST_F(AppWindowTest, TheSwapIntervalAskedForIsTheDriversWhereItTakesOne) {
    for (int interval : {1, 0}) {
        if (!userInput.setSwapInterval(interval)) continue;
        EXPECT_EQ(userInput.getSwapInterval(), interval);
    }
}

TEST_F(AppWindowTest, TheContextIsCurrentWithTheRequestedBuffers) {
    GLint bits[4] = {};
    glGetIntegerv(GL_DEPTH_BITS, &bits[0]);
    glGetIntegerv(GL_STENCIL_BITS, &bits[1]);
    glGetIntegerv(GL_ALPHA_BITS, &bits[2]);
    EXPECT_EQ(bits[0], 24);
    EXPECT_EQ(bits[1], 8);
    EXPECT_EQ(bits[2], 8);
}

TEST_F(AppWindowTest, QuitInTheMiddleOfTheQueueStopsThePumpThere) {
    HeadlessPushKey("A", true);
    PostQuitMessage(7);
    HeadlessPushKey("B", true);
    EXPECT_FALSE(appWindow.PumpMessages());
    EXPECT_EQ(appWindow.message.message, WM_QUIT);
    EXPECT_EQ(appWindow.message.wParam, 7u);
    EXPECT_TRUE(appWindow.keys[unsigned('A')]);
    EXPECT_FALSE(appWindow.keys[unsigned('B')]);
    EXPECT_TRUE(appWindow.PumpMessages());  // the message behind the quit was kept
    EXPECT_TRUE(appWindow.keys[unsigned('B')]);
}

TEST_F(AppWindowTest, CloseRequestBecomesTheQuitMessageInTheSamePump) {
    HeadlessPushQuit();  // what the close box, SIGINT and SIGTERM raise
    EXPECT_FALSE(appWindow.PumpMessages());
    EXPECT_EQ(appWindow.message.message, WM_QUIT);
    EXPECT_EQ(appWindow.message.wParam, 0u);
}

TEST_F(AppWindowTest, KeysAreHeldStateFromDownToUp) {
    HeadlessPushKey("F1", true);
    HeadlessPushKey("F1", true, true);  // auto-repeat
    ASSERT_TRUE(appWindow.PumpMessages());
    EXPECT_TRUE(appWindow.keys[VK_F1]);
    HeadlessPushKey("Up", true);
    HeadlessPushKey("2", true);
    HeadlessPushKey("Escape", true);
    HeadlessPushKey("F1", false);
    ASSERT_TRUE(appWindow.PumpMessages());
    EXPECT_FALSE(appWindow.keys[VK_F1]);
    EXPECT_TRUE(appWindow.keys[VK_UP]);
    EXPECT_TRUE(appWindow.keys[0x32]);
    EXPECT_TRUE(appWindow.keys[VK_ESCAPE]);
    // Pressed and released between two frames: down for the one frame after, then up.
    HeadlessPushKey("P", true);
    HeadlessPushKey("P", false);
    ASSERT_TRUE(appWindow.PumpMessages());
    EXPECT_TRUE(appWindow.keys[unsigned('P')]);
    ASSERT_TRUE(appWindow.PumpMessages());
    EXPECT_FALSE(appWindow.keys[unsigned('P')]);
    // Pressed in one pump and released in the next: up at once, as a held key.
    HeadlessPushKey("P", true);
    ASSERT_TRUE(appWindow.PumpMessages());
    HeadlessPushKey("P", false);
    ASSERT_TRUE(appWindow.PumpMessages());
    EXPECT_FALSE(appWindow.keys[unsigned('P')]);
}

TEST_F(AppWindowTest, SystemKeysAndOutOfRangeCodesChangeNoEntry) {
    HeadlessPushKey("G", true, false, true);  // with Alt held
    HeadlessPushKey("F10", true);
    // 256 is the first code past the table: written, it would land on the fields behind it.
    for (uintptr_t code : {uintptr_t(256), uintptr_t(256 + 'S'), ~uintptr_t(0)}) {
        WINDOW_MESSAGE wide;
        wide.message = WM_KEYDOWN;
        wide.wParam = code;
        PlatformPostMessage(wide);
    }
    const APP_WINDOW before = appWindow;
    ASSERT_TRUE(appWindow.PumpMessages());
    // Both tables, so that a write one past the first shows without a sanitizer.
    for (int key = 0; key < 256; ++key) EXPECT_FALSE(appWindow.keys[key] || appWindow.releasedUnseen[key]) << key;
    EXPECT_EQ(appWindow.lastMouseX, before.lastMouseX);
    EXPECT_EQ(appWindow.lastMouseY, before.lastMouseY);
    EXPECT_EQ(appWindow.mouseX, before.mouseX);
    EXPECT_EQ(appWindow.mouseY, before.mouseY);
    EXPECT_EQ(appWindow.leftButtonDown, before.leftButtonDown);
    EXPECT_EQ(appWindow.rightButtonDown, before.rightButtonDown);
}

// Each message names the window its event came from (the quit event has none), and a button
// message packs its position in the window as Windows does: x in the low word, y in the high
// word, 16 bits each, also when a drag ends above or left of the window.
TEST_F(AppWindowTest, MessagesCarryTheirWindowAndTheButtonPosition) {
    struct Case {
        int x, y;
        intptr_t lParam;
    };
    const Case cases[] = {
        {17, 300, 300 << 16 | 17},
        {-5, -3, 0xFFFDFFFB},
        {640, -1, 0xFFFF0280},
    };
    WINDOW_MESSAGE message;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lParam);
        HeadlessPushButton(VK_LBUTTON, false, c.x, c.y);
        ASSERT_TRUE(PlatformPeekMessage(&message));
        EXPECT_EQ(message.message, WM_LBUTTONUP);
        EXPECT_EQ(message.lParam, c.lParam);
        EXPECT_EQ(message.window, appWindow.windowHandle);
    }
    HeadlessPushKey("A", true);
    ASSERT_TRUE(PlatformPeekMessage(&message));
    EXPECT_EQ(message.message, WM_KEYDOWN);
    EXPECT_EQ(message.window, appWindow.windowHandle);
    HeadlessPushQuit();
    ASSERT_TRUE(PlatformPeekMessage(&message));
    EXPECT_EQ(message.message, WM_CLOSE);
    EXPECT_EQ(message.window, nullptr);
}

TEST_F(AppWindowTest, UpdateInputKeepsAPressForOneFrameThenClearsIt) {
    HeadlessPushButton(VK_LBUTTON, true);
    HeadlessPushButton(VK_LBUTTON, false);
    ASSERT_TRUE(appWindow.PumpMessages());
    EXPECT_TRUE(appWindow.leftButtonDown);
    EXPECT_FALSE(appWindow.rightButtonDown);
    appWindow.UpdateInput();  // pressed since the last query: still held this frame
    EXPECT_TRUE(appWindow.leftButtonDown);
    appWindow.UpdateInput();
    EXPECT_FALSE(appWindow.leftButtonDown);

    HeadlessSetButtons(false, true);
    HeadlessPushButton(VK_RBUTTON, true);
    ASSERT_TRUE(appWindow.PumpMessages());
    appWindow.UpdateInput();
    appWindow.UpdateInput();
    EXPECT_TRUE(appWindow.rightButtonDown);  // still down
    HeadlessSetButtons(false, false);
    appWindow.UpdateInput();
    EXPECT_FALSE(appWindow.rightButtonDown);
}

TEST_F(AppWindowTest, UpdateInputTakesTheCursorInScreenPixels) {
    HeadlessSetCursor(300, 200);
    appWindow.UpdateInput();
    EXPECT_EQ(appWindow.lastMouseX, 0);
    EXPECT_EQ(appWindow.lastMouseY, 0);
    EXPECT_EQ(appWindow.mouseX, 300);
    EXPECT_EQ(appWindow.mouseY, 200);
    HeadlessSetCursor(310, 190);
    appWindow.UpdateInput();
    EXPECT_EQ(appWindow.lastMouseX, 300);
    EXPECT_EQ(appWindow.mouseY, 190);
}

// ---- Failures and the fullscreen choice -------------------------------------------------------

using AppWindowFailureTest = ScratchTest;

TEST_F(AppWindowFailureTest, EachFailedStepTearsDownBeforeItsErrorEntry) {
    struct Case {
        PLATFORM_STEP step;
        size_t createLinesDone;  // success lines of Create before the failing step
        bool hadContext;
        const char* error;
    };
    const Case cases[] = {
        {STEP_CREATE_WINDOW, 1, false, "<!> Window Creation Error."},
        {STEP_GET_DC, 2, false, "<!> Can't Create a GL Device context."},
        {STEP_CHOOSE_FORMAT, 3, false, "<!> Can't Find a Suitable PixelFormat."},
        {STEP_SET_FORMAT, 4, false, "<!> Can't set the pixelformat."},
        {STEP_CREATE_CONTEXT, 5, false, "<!> Can't create a GL rendering context."},
        {STEP_MAKE_CURRENT, 6, true, "<!> Can't activate the GL rendering context."},
    };
    PlatformSelectHeadless();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        errorLog.Init("Error Log.txt");
        HeadlessFailStep(c.step);
        EXPECT_FALSE(appWindow.Create("Shadow Volumes", 640, 480, 32, 24, 8, 0));
        std::vector<std::string> expected(createLog.begin(), createLog.begin() + c.createLinesDone);
        expected.push_back("");
        if (c.hadContext) {
            expected.push_back("<-> DC and RC released.");
            expected.push_back("<-> Rendering Context Released.");
        }
        expected.insert(expected.end(), destroyLog.end() - 3, destroyLog.end());
        expected.push_back(c.error);
        EXPECT_EQ(LogLines(), expected);
        EXPECT_EQ(appWindow.windowHandle, nullptr);
    }
}

TEST_F(AppWindowFailureTest, SwapsThatStillWaitForTheDisplayAreLoggedAfterTheBufferSizes) {
    PlatformSelectHeadless();
    errorLog.Init("Error Log.txt");
    HeadlessKeepSwapInterval(1);
    ASSERT_TRUE(appWindow.Create("Shadow Volumes", 640, 480, 32, 24, 8, 0));
    EXPECT_EQ(HeadlessRecord().swapIntervalAsked, 0);
    std::vector<std::string> expected = createLog;
    auto stencil = std::find(expected.begin(), expected.end(), "<-> Stencil Buffer Bits: 8");
    expected.insert(stencil + 1, "<-> Buffer swaps wait for the display");
    EXPECT_EQ(LogLines(), expected);
    appWindow.Destroy();
}

// The font's texture belongs to the window's context. A teardown that runs while another
// context is current (as after a failed activation, which leaves the previous one current)
// must not delete that context's texture of the same number.
TEST_F(AppWindowFailureTest, TeardownLeavesAnotherCurrentContextsTextureAlone) {
    PlatformSelectHeadless();
    errorLog.Init("Error Log.txt");
    ASSERT_TRUE(appWindow.Create("Shadow Volumes", 640, 480, 32, 24, 8, 0));
    const GLuint fontTexture = appWindow.font.texture;
    ASSERT_NE(fontTexture, 0u);

    PIXEL_FORMAT format;
    format.redBits = format.greenBits = format.blueBits = 8;
    format.doubleBuffer = true;
    PLATFORM_WINDOW* window = PlatformCreateWindow("Other", 64, 64, false, format);
    PLATFORM_DC* dc = PlatformGetDC(window);
    PLATFORM_CONTEXT* other = PlatformCreateContext(dc);
    ASSERT_TRUE(PlatformMakeCurrent(dc, other));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    ASSERT_EQ(texture, fontTexture);  // a fresh context numbers its textures from 1 too
    glBindTexture(GL_TEXTURE_2D, texture);

    HeadlessHoldVideo();
    appWindow.Destroy();
    ASSERT_TRUE(PlatformMakeCurrent(dc, other));
    EXPECT_TRUE(glIsTexture(texture));
    PlatformMakeCurrent(dc, nullptr);
    PlatformDeleteContext(other);
    PlatformDestroyWindow(window);
}

TEST_F(AppWindowFailureTest, AFailedRegistrationStopsAtOnce) {
    PlatformSelectHeadless();
    errorLog.Init("Error Log.txt");
    HeadlessFailStep(STEP_REGISTER_CLASS);
    EXPECT_FALSE(appWindow.Create("Shadow Volumes", 640, 480, 32, 24, 8, 0));
    EXPECT_EQ(LogLines(), std::vector<std::string>{"<!> Failed to register the window class"});
}

TEST_F(AppWindowFailureTest, FullscreenChoiceAndItsQuestions) {
    struct Case {
        int choice;
        bool modeChangeFails;
        std::vector<bool> answers;
        bool created, fullscreen;
        int questions;
    };
    const Case cases[] = {
        {0, false, {}, true, false, 0},
        {2, false, {false}, true, false, 1},      // "No": windowed, as choice 0
        {2, false, {true}, true, true, 1},        // "Yes": the display mode changes
        {1, true, {true}, true, false, 1},        // no such mode, go on windowed
        {1, true, {false}, false, false, 1},      // no such mode, give up
    };
    PlatformSelectHeadless();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice * 10 + c.modeChangeFails);
        errorLog.Init("Error Log.txt");
        int askedBefore = HeadlessRecord().questionsAsked;
        HeadlessSetDisplayModeChangeFails(c.modeChangeFails);
        for (bool answer : c.answers) HeadlessQueueAnswer(answer);
        EXPECT_EQ(appWindow.Create("Shadow Volumes", 640, 480, 32, 24, 8, c.choice), c.created);
        if (c.created) {
            EXPECT_EQ(appWindow.fullscreen, c.fullscreen);
        }
        EXPECT_EQ(HeadlessRecord().questionsAsked - askedBefore, c.questions);
        EXPECT_EQ(HeadlessRecord().displayModeChanged, c.fullscreen);
        EXPECT_EQ(HeadlessRecord().cursorHidden, c.fullscreen);
        if (c.fullscreen) {
            EXPECT_EQ(HeadlessRecord().modeWidth, 640);
            EXPECT_EQ(HeadlessRecord().modeHeight, 480);
            EXPECT_EQ(HeadlessRecord().modeBits, 32);
        }
        if (!c.created) {
            EXPECT_EQ(LogLines().back(), "<!> Program Closed, As Fullscreen Mode Not Supported.");
            EXPECT_EQ(appWindow.windowHandle, nullptr);
            PlatformUnregisterClass("OpenGL");  // the class stays registered after this failure
        }
        if (c.created) {
            appWindow.Destroy();
            EXPECT_FALSE(HeadlessRecord().displayModeChanged);
            EXPECT_FALSE(HeadlessRecord().cursorHidden);
        }
    }
}

// ---- The font ---------------------------------------------------------------------------------

namespace {

// fontconfig reads the configuration that FONTCONFIG_FILE names once, when the process first
// asks for a font; each test runs in a process of its own. The configuration offers only the
// fonts in the given folder (none when it is empty) and keeps its cache in the working folder.
void OfferOnlyTheFontsIn(const std::string& folder) {
    const std::string cwd = std::filesystem::current_path().string();
    std::ofstream("fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                << (folder.empty() ? "" : "  <dir>" + cwd + "/" + folder + "</dir>\n")
                                << "  <cachedir>" << cwd << "/font-cache</cachedir>\n</fontconfig>\n";
    setenv("FONTCONFIG_FILE", (cwd + "/fonts.conf").c_str(), 1);
}

// Without its font the window is still made, "Font created successfully." is not logged but
// what failed is, and the overlay draws nothing, with no GL error.
void ExpectAWindowWithoutText(const std::string& error) {
    errorLog.Init("Error Log.txt");
    ASSERT_TRUE(appWindow.Create("Shadow Volumes", 640, 480, 32, 24, 8, 0));
    std::vector<std::string> expected(createLog.begin(), createLog.end() - 1);
    expected.push_back(error);
    EXPECT_EQ(LogLines(), expected);
    EXPECT_EQ(appWindow.font.texture, 0u);

    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    overlay.Begin();
    glColor4f(1, 1, 1, 1);
    overlay.PrintAt(0, 28, "FPS: %.2f", 60.0);
    overlay.End();
    const std::vector<unsigned char> pixels = ReadRGBFromTheTop();
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), std::ptrdiff_t(pixels.size()));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    appWindow.Destroy();
}

}  // namespace

using FontTest = ScratchTest;

TEST_F(FontTest, NoFontFoundIsLoggedAndTheWindowGoesOnWithoutText) {
    OfferOnlyTheFontsIn("");
    PlatformSelectHeadless();
    ExpectAWindowWithoutText("<!> Font creation failed: no font found for \"Courier New\"");
}

TEST_F(FontTest, AFontFileThatCannotBeReadIsLoggedAndTheWindowGoesOnWithoutText) {
    // fontconfig finds the face when the first window is made; the file is spoilt after that.
    const std::string liberationMono = "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf";
    if (!std::filesystem::exists(liberationMono)) GTEST_SKIP() << "no " << liberationMono;
    std::filesystem::create_directory("fonts");
    std::filesystem::copy_file(liberationMono, "fonts/mono.ttf");
    OfferOnlyTheFontsIn("fonts");
    PlatformSelectHeadless();
    ASSERT_TRUE(appWindow.Create("Shadow Volumes", 640, 480, 32, 24, 8, 0));
    EXPECT_EQ(LogLines().back(), "<-> Font created successfully.");
    EXPECT_NE(appWindow.font.texture, 0u);
    appWindow.Destroy();
    std::ofstream("fonts/mono.ttf", std::ios::trunc) << "not a font";
    ExpectAWindowWithoutText("<!> Font creation failed: the font file could not be read");
}

TEST_F(AppWindowTest, AFontNeedsAContextForItsTextureAndATextureTheDriverStores) {
    ASSERT_TRUE(PlatformMakeCurrent(appWindow.deviceContext, nullptr));
    BITMAP_FONT font;
    EXPECT_EQ(PlatformCreateFont("Courier New", 18, true, FONT_ALPHA_TEXTURE, &font), FONT_NO_GL_OBJECTS);
    EXPECT_EQ(font.texture, 0u);
    ASSERT_TRUE(PlatformMakeCurrent(appWindow.deviceContext, appWindow.renderingContext));
    // Glyphs 400 pixels high, a glyph or two to a shelf, make the texture taller than the
    // driver takes.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_LE(largest, 16384);
    EXPECT_EQ(PlatformCreateFont("Courier New", 400, true, FONT_ALPHA_TEXTURE, &font), FONT_NO_GL_OBJECTS);
    EXPECT_EQ(font.texture, 0u);
    while (glGetError() != GL_NO_ERROR) {
    }
    EXPECT_EQ(PlatformCreateFont("Courier New", 18, true, FONT_ALPHA_TEXTURE, &font), FONT_CREATED);
    EXPECT_TRUE(glIsTexture(font.texture));
    glDeleteTextures(1, &font.texture);
}

// ---- The demo's build ---------------------------------------------------------------------------

namespace {

// The names of the symbols `nm` lists as defined in the file; externOnly keeps the global ones.
std::set<std::string> DefinedSymbols(const std::string& file, bool externOnly) {
    const std::string output =
        RunCommand("nm --defined-only " + std::string(externOnly ? "--extern-only " : "") + "'" + file + "' 2>/dev/null");
    std::set<std::string> names;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) names.insert(name);
    }
    return names;
}

}  // namespace

// The headless runs' script is linked into the tests and the tools; the demo carries none of it.
TEST(DemoBuildTest, TheDemoCarriesNoScriptingSymbol) {
    const std::set<std::string> script = DefinedSymbols(HEADLESS_LIBRARY, true);
    ASSERT_TRUE(script.count("_Z22PlatformSelectHeadlessv")) << "no scripting symbol read from " << HEADLESS_LIBRARY;
    const std::set<std::string> tests = DefinedSymbols(std::filesystem::read_symlink("/proc/self/exe").string(), false);
    const std::set<std::string> demo = DefinedSymbols(DEMO_BINARY, false);
    ASSERT_GT(demo.count("main"), 0u) << "no symbols read from " << DEMO_BINARY;
    for (const std::string& name : script) {
        EXPECT_TRUE(tests.count(name)) << name;
        EXPECT_FALSE(demo.count(name)) << name;
    }
}
