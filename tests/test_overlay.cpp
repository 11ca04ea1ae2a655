#include "tests/test_support.h"

#include "app/globals.h"
#include "tools/png_file.h"

#include <GL/gl.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

struct LitArea {
    int count = 0;
    int offColour = 0;  // lit pixels not of the expected colour
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;  // rows counted from the top
};

// The lit pixels of the colour buffer, against a black clear.
LitArea FindLitPixels(const unsigned char (&colour)[4]) {
    const int width = appWindow.width, height = appWindow.height;
    std::vector<unsigned char> pixels(size_t(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    LitArea area;
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &pixels[(size_t(row) * width + x) * 4];
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            int y = height - 1 - row;
            ++area.count;
            if (p[0] != colour[0] || p[1] != colour[1] || p[2] != colour[2] || p[3] != colour[3])
                ++area.offColour;
            area.left = std::min(area.left, x);
            area.right = std::max(area.right, x);
            area.top = std::min(area.top, y);
            area.bottom = std::max(area.bottom, y);
        }
    }
    return area;
}

void ClearToBlack() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

GLint Integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

GLfloat RasterX() {
    GLfloat raster[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    return raster[0];
}

// Everything the overlay changes and must give back, by name.
std::map<std::string, std::vector<float>> CaptureState() {
    std::map<std::string, std::vector<float>> state;
    std::vector<float> matrix(16);
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix.data());
    state["modelview matrix"] = matrix;
    glGetFloatv(GL_PROJECTION_MATRIX, matrix.data());
    state["projection matrix"] = matrix;
    for (auto [name, value] : std::map<std::string, GLenum>{
             {"matrix mode", GL_MATRIX_MODE},
             {"list base", GL_LIST_BASE},
             {"blend src", GL_BLEND_SRC},
             {"blend dst", GL_BLEND_DST},
             {"modelview depth", GL_MODELVIEW_STACK_DEPTH},
             {"projection depth", GL_PROJECTION_STACK_DEPTH},
             {"attrib depth", GL_ATTRIB_STACK_DEPTH}})
        state[name] = {float(Integer(value))};
    state["depth test"] = {float(glIsEnabled(GL_DEPTH_TEST))};
    state["texture 2d"] = {float(glIsEnabled(GL_TEXTURE_2D))};
    state["lighting"] = {float(glIsEnabled(GL_LIGHTING))};
    return state;
}

const unsigned char yellow[4] = {255, 255, 0, 255};

// ---- The stored picture of the text ----------------------------------------------------------

// Four lines in the overlay's four colours with every printable character among them, two at
// the demo's left edge and two at odd positions, over a grey that blending would show through.
struct REFERENCE_LINE {
    int x, y;
    GLfloat colour[3];
    const char* text;
};
const REFERENCE_LINE referenceLines[] = {
    {0, 28, {1, 1, 0}, "FPS: 153.27  !\"#$%&'()*+,-./01234567"},
    {0, 48, {1, 1, 1}, "\"zFail\" algorithm 89:;<=>?@ABCDEFGHIJKLMNO"},
    {7, 69, {0, 1, 0}, "Extruding PQRSTUVWXYZ[\\]^_`abcdefg"},
    {13, 90, {1, 0, 0}, "Using EXT_stencil_two_side hijklmnopqrstuvwxyz{|}~\x7f"},
};
const unsigned char referenceGrey = 64;
const std::string referencePicture = TEST_DATA_DIR "/overlay_text.png";
const int referenceLeft = 1, referenceTop = 15;  // where the stored picture lies in the frame

// The frame as RGB rows, top row first.
std::vector<unsigned char> ReadFrame() {
    const int width = appWindow.width, height = appWindow.height;
    std::vector<unsigned char> bottomUp(size_t(width) * height * 3), rgb(bottomUp.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    const size_t row = size_t(width) * 3;
    for (int y = 0; y < height; ++y)
        std::copy_n(&bottomUp[size_t(height - 1 - y) * row], row, &rgb[size_t(y) * row]);
    return rgb;
}

// The reference lines printed through the overlay over the grey, read back.
std::vector<unsigned char> DrawReferenceLines() {
    const GLfloat grey = referenceGrey / 255.0f;
    glClearColor(grey, grey, grey, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    appWindow.BeginOverlay();
    for (const REFERENCE_LINE& line : referenceLines) {
        glColor3fv(line.colour);
        appWindow.PrintAt(line.x, line.y, "%s", line.text);
    }
    appWindow.EndOverlay();
    return ReadFrame();
}

struct BOX {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right and bottom inclusive
};

// The box around every pixel that is not the grey.
BOX TextBox(const std::vector<unsigned char>& rgb) {
    BOX box;
    const int width = appWindow.width;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        if (rgb[i] == referenceGrey && rgb[i + 1] == referenceGrey && rgb[i + 2] == referenceGrey) continue;
        const int x = int(i / 3) % width, y = int(i / 3) / width;
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
    }
    return box;
}

}  // namespace

using OverlayTest = OffscreenTest;

TEST_F(OverlayTest, TextStandsOnItsBaselineInTheColourSetBeforeIt) {
    // Scene state that must not reach the text: a depth test nothing passes, lighting, and a
    // black texture that would darken every glyph.
    ClearToBlack();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_NEVER);
    glEnable(GL_LIGHTING);
    GLuint texture = 0;
    const unsigned char black[4] = {0, 0, 0, 255};
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);

    appWindow.BeginOverlay();
    glColor4f(1, 1, 0, 1);
    appWindow.PrintAt(0, 28, "FPS: %.2f", 60.0);  // no descenders
    glColor4f(0, 0, 1, 1);  // the next line's colour
    appWindow.EndOverlay();
    glDeleteTextures(1, &texture);

    LitArea text = FindLitPixels(yellow);
    EXPECT_GT(text.count, 100);
    EXPECT_EQ(text.offColour, 0);
    // The baseline is 28 rows down: the letters rest on the row above it and stand no taller
    // than the 18-pixel font.
    EXPECT_EQ(text.bottom, 27);
    EXPECT_GE(text.top, 28 - 18);
    EXPECT_LE(text.left, 2);
    EXPECT_LT(text.right, 10 * 13);
}

TEST_F(OverlayTest, EndOverlayGivesBackWhatBeginOverlayChanged) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enables on" : "enables off");
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-1, 1, -0.75, 0.75, 1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(1, 2, -3);
        glRotatef(enabled ? 30 : -50, 0, 1, 0);
        glListBase(enabled ? 500 : 7);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        for (GLenum cap : {GL_DEPTH_TEST, GL_TEXTURE_2D, GL_LIGHTING}) {
            if (enabled)
                glEnable(cap);
            else
                glDisable(cap);
        }
        const auto before = CaptureState();

        appWindow.BeginOverlay();
        EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_PROJECTION);
        EXPECT_EQ(GLuint(Integer(GL_LIST_BASE)), appWindow.fontListBase - 32);
        EXPECT_EQ(Integer(GL_BLEND_SRC), GL_ONE);
        EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE);
        glColor4f(1, 1, 1, 1);
        appWindow.PrintAt(0, 28, "Standard CPU shadow volume calculations");
        appWindow.EndOverlay();

        EXPECT_EQ(CaptureState(), before);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(OverlayTest, TheSecondFrameReplaysTheFirstFramesList) {
    EXPECT_EQ(appWindow.overlayStateList, 0u);
    glMatrixMode(GL_MODELVIEW);
    appWindow.BeginOverlay();
    appWindow.EndOverlay();
    const GLuint list = appWindow.overlayStateList;
    ASSERT_NE(list, 0u);
    EXPECT_TRUE(glIsList(list));

    ClearToBlack();
    appWindow.BeginOverlay();
    glColor4f(1, 1, 0, 1);
    appWindow.PrintAt(0, 28, "FPS");
    appWindow.EndOverlay();
    EXPECT_EQ(appWindow.overlayStateList, list);
    EXPECT_EQ(glGenLists(1), list + 1);  // no id was taken after the first frame's
    EXPECT_GT(FindLitPixels(yellow).count, 30);  // the replayed state still shows the text
}

TEST_F(OverlayTest, ATextOver255CharactersIsCutAt255) {
    glMatrixMode(GL_MODELVIEW);
    appWindow.BeginOverlay();
    appWindow.PrintAt(0, 28, "W");
    const GLfloat advance = RasterX();  // the face is monospaced
    ASSERT_GT(advance, 0);
    appWindow.PrintAt(0, 28, "%s", std::string(300, 'W').c_str());
    EXPECT_EQ(RasterX(), 255 * advance);
    appWindow.PrintAt(0, 28, "%0300d", 7);  // made long by the formatting itself
    EXPECT_EQ(RasterX(), 255 * advance);
    appWindow.PrintAt(0, 28, "%s", std::string(255, 'W').c_str());
    EXPECT_EQ(RasterX(), 255 * advance);
    appWindow.EndOverlay();
}

TEST_F(OverlayTest, ANullFormatAndBytesWithoutGlyphsDrawNothing) {
    ClearToBlack();
    glMatrixMode(GL_MODELVIEW);
    appWindow.BeginOverlay();
    // The first id after the font's 96 lists is the overlay's own: byte 128 would call it.
    ASSERT_EQ(appWindow.overlayStateList, appWindow.fontListBase + 96);
    const GLint attribDepth = Integer(GL_ATTRIB_STACK_DEPTH);
    glColor4f(1, 1, 1, 1);
    glRasterPos2i(100, 100);
    const char* none = nullptr;
    appWindow.PrintAt(0, 28, none);
    EXPECT_EQ(RasterX(), 100);  // not even the raster position moved
    appWindow.PrintAt(0, 28, "\x01\x1F\x80\x81\xC8\xFF");
    EXPECT_EQ(RasterX(), 0);
    EXPECT_EQ(Integer(GL_ATTRIB_STACK_DEPTH), attribDepth);
    appWindow.EndOverlay();
    const unsigned char white[4] = {255, 255, 255, 255};
    EXPECT_EQ(FindLitPixels(white).count, 0);
    EXPECT_EQ(Integer(GL_ATTRIB_STACK_DEPTH), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OverlayTest, TheTextIsPixelForPixelTheStoredPicture) {
    int width = 0, height = 0;
    std::vector<unsigned char> stored;
    std::string error;
    ASSERT_TRUE(ReadPng(referencePicture, &width, &height, &stored, &error)) << error;
    const std::vector<unsigned char> frame = DrawReferenceLines();
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < appWindow.height; ++y) {
        for (int x = 0; x < appWindow.width; ++x) {
            const unsigned char* drawn = &frame[(size_t(y) * appWindow.width + x) * 3];
            const int u = x - referenceLeft, v = y - referenceTop;
            const bool inside = u >= 0 && u < width && v >= 0 && v < height;
            const unsigned char grey[3] = {referenceGrey, referenceGrey, referenceGrey};
            const unsigned char* expected = inside ? &stored[(size_t(v) * width + u) * 3] : grey;
            if (std::equal(drawn, drawn + 3, expected)) continue;
            if (differing++ == 0) firstX = x, firstY = y;
        }
    }
    EXPECT_EQ(differing, 0) << "the first at (" << firstX << ", " << firstY << ") from the top left";
}

// Made once, from the text as the 96 glyph display lists drew it; run by hand only, with
// --gtest_also_run_disabled_tests, to make tests/data/overlay_text.png.
TEST_F(OverlayTest, DISABLED_MakeTheStoredPictureOfTheText) {
    const std::vector<unsigned char> frame = DrawReferenceLines();
    const BOX box = TextBox(frame);
    ASSERT_LE(box.left, box.right);
    const int width = box.right - box.left + 1, height = box.bottom - box.top + 1;
    std::vector<unsigned char> crop(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        std::copy_n(&frame[(size_t(box.top + y) * appWindow.width + box.left) * 3], size_t(width) * 3,
                    &crop[size_t(y) * width * 3]);
    std::string error;
    ASSERT_TRUE(WritePng(referencePicture, width, height, crop.data(), &error)) << error;
    std::printf("%s: %dx%d from (%d, %d)\n", referencePicture.c_str(), width, height, box.left, box.top);
}
