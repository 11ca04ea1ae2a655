#include "tests/test_support.h"

#include "app/globals.h"
#include "tools/png_file.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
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
    const int width = windowWidth, height = windowHeight;
    const std::vector<unsigned char> pixels = ReadColour();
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
             {"texture binding", GL_TEXTURE_BINDING_2D},
             {"blend src", GL_BLEND_SRC},
             {"blend dst", GL_BLEND_DST},
             {"modelview depth", GL_MODELVIEW_STACK_DEPTH},
             {"projection depth", GL_PROJECTION_STACK_DEPTH},
             {"attrib depth", GL_ATTRIB_STACK_DEPTH},
             {"client attrib depth", GL_CLIENT_ATTRIB_STACK_DEPTH}})
        state[name] = {float(Integer(value))};
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    state["texture env mode"] = {float(mode)};
    for (auto [name, cap] : std::map<std::string, GLenum>{{"depth test", GL_DEPTH_TEST},
                                                          {"texture 2d", GL_TEXTURE_2D},
                                                          {"lighting", GL_LIGHTING},
                                                          {"cull face", GL_CULL_FACE},
                                                          {"alpha test", GL_ALPHA_TEST},
                                                          {"vertex array", GL_VERTEX_ARRAY},
                                                          {"normal array", GL_NORMAL_ARRAY},
                                                          {"colour array", GL_COLOR_ARRAY},
                                                          {"texture coordinate array", GL_TEXTURE_COORD_ARRAY}})
        state[name] = {float(glIsEnabled(cap))};
    return state;
}

const unsigned char yellow[4] = {255, 255, 0, 255};
const unsigned char white[4] = {255, 255, 255, 255};

// ---- The stored picture of the text ----------------------------------------------------------

// Four lines in the overlay's four colours with every printable character among them, two at
// the demo's left edge and two at odd positions, over a grey that blending would show through.
// tests/data/overlay_text.png is these lines as the font's 96 glyph display lists drew them,
// cropped to the text: a picture of the bitmap path that the textured path must match, and so
// never to be remade from the textured path.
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

// The reference lines printed through the overlay over the grey, read back.
std::vector<unsigned char> DrawReferenceLines() {
    const GLfloat grey = referenceGrey / 255.0f;
    glClearColor(grey, grey, grey, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    overlay.Begin();
    for (const REFERENCE_LINE& line : referenceLines) {
        glColor3fv(line.colour);
        overlay.PrintAt(line.x, line.y, "%s", line.text);
    }
    overlay.End();
    return ReadRGBFromTheTop();
}

}  // namespace

using OverlayTest = OffscreenTest;

TEST_F(OverlayTest, TextStandsOnItsBaselineInTheColourSetBeforeIt) {
    // Scene state that must not reach the text: a depth test nothing passes, lighting, culling
    // of every polygon, and a black texture that would darken every glyph.
    ClearToBlack();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_NEVER);
    glEnable(GL_LIGHTING);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
    GLuint texture = 0;
    const unsigned char black[4] = {0, 0, 0, 255};
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);

    overlay.Begin();
    glColor4f(1, 1, 0, 1);
    overlay.PrintAt(0, 28, "FPS: %.2f", 60.0);  // no descenders
    glColor4f(0, 0, 1, 1);  // the next line's colour
    overlay.End();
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

TEST_F(OverlayTest, EndGivesBackWhatBeginChanged) {
    // The scene's own arrays, which the text's draw must neither use nor leave changed.
    const GLfloat scratch[4 * 1024] = {};
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enables on" : "enables off");
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-1, 1, -0.75, 0.75, 1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(1, 2, -3);
        glRotatef(enabled ? 30 : -50, 0, 1, 0);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, enabled ? GL_DECAL : GL_REPLACE);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        for (GLenum cap : {GL_DEPTH_TEST, GL_TEXTURE_2D, GL_LIGHTING, GL_CULL_FACE, GL_ALPHA_TEST}) {
            if (enabled)
                glEnable(cap);
            else
                glDisable(cap);
        }
        glNormalPointer(GL_FLOAT, 0, scratch);
        glColorPointer(4, GL_FLOAT, 0, scratch);
        for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY}) {
            if (enabled)
                glEnableClientState(array);
            else
                glDisableClientState(array);
        }
        const auto before = CaptureState();

        overlay.Begin();
        EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_PROJECTION);
        EXPECT_EQ(Integer(GL_BLEND_SRC), GL_ONE);
        EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE);
        glColor4f(1, 1, 1, 1);
        overlay.PrintAt(0, 28, "Standard CPU shadow volume calculations");
        overlay.End();

        EXPECT_EQ(CaptureState(), before);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glDeleteTextures(1, &texture);
    }
}

TEST_F(OverlayTest, TheSecondFrameReplaysTheFirstFramesList) {
    EXPECT_EQ(overlay.stateList, 0u);
    glMatrixMode(GL_MODELVIEW);
    overlay.Begin();
    overlay.End();
    const GLuint list = overlay.stateList;
    ASSERT_NE(list, 0u);
    EXPECT_TRUE(glIsList(list));

    ClearToBlack();
    overlay.Begin();
    glColor4f(1, 1, 0, 1);
    overlay.PrintAt(0, 28, "FPS");
    overlay.End();
    EXPECT_EQ(overlay.stateList, list);
    EXPECT_EQ(glGenLists(1), list + 1);  // no id was taken after the first frame's
    EXPECT_GT(FindLitPixels(yellow).count, 30);  // the replayed state still shows the text
}

TEST_F(OverlayTest, ATextOver255CharactersIsCutAt255) {
    // The face is monospaced: started this far left of the window, the 255th character is the
    // first one inside it, and a 256th would stand right of it.
    const FONT_GLYPH& w = appWindow.font.glyphs['W' - 32];
    ASSERT_GT(w.width, 0);
    ASSERT_EQ(w.advance, std::floor(w.advance));
    const int x = -static_cast<int>(254 * w.advance);
    const int lastColumn = w.left + w.width - 1;  // of a 'W' whose pen is at the left edge
    const std::string longText(300, 'W'), fullText(255, 'W'), shortText(254, 'W');
    auto print = [](auto&&... arguments) {
        ClearToBlack();
        glMatrixMode(GL_MODELVIEW);
        overlay.Begin();
        glColor4f(1, 1, 1, 1);
        overlay.PrintAt(arguments...);
        overlay.End();
        return FindLitPixels(white);
    };
    const struct {
        const char* what;
        LitArea lit;
    } cases[] = {
        {"300 characters", print(x, 28, "%s", longText.c_str())},
        {"made long by the formatting itself", print(x, 28, "%0300d", 7)},
        {"255 characters", print(x, 28, "%s", fullText.c_str())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_GT(c.lit.count, 20);
        EXPECT_GE(c.lit.left, 0);
        EXPECT_LE(c.lit.right, lastColumn);
    }
    EXPECT_EQ(print(x, 28, "%s", shortText.c_str()).count, 0);  // the 254th ends left of the window
}

TEST_F(OverlayTest, ANullFormatAndBytesWithoutGlyphsDrawNothing) {
    auto draw = [](const char* text) {
        ClearToBlack();
        glMatrixMode(GL_MODELVIEW);
        overlay.Begin();
        glColor4f(1, 1, 1, 1);
        overlay.PrintAt(0, 28, text ? "%s" : nullptr, text);
        overlay.End();
        return ReadRGBFromTheTop();
    };
    const std::vector<unsigned char> nothing = draw("");
    EXPECT_EQ(FindLitPixels(white).count, 0);
    EXPECT_EQ(draw(nullptr), nothing);
    EXPECT_EQ(draw("\x01\x1F\x80\x81\xC8\xFF"), nothing);
    // Dropped bytes take no room: the letters around them stand as if they were not there.
    const std::vector<unsigned char> ab = draw("AB");
    EXPECT_NE(ab, nothing);
    EXPECT_EQ(draw("A\x01\x80\xFF" "B\x1F"), ab);
    EXPECT_EQ(Integer(GL_ATTRIB_STACK_DEPTH), 0);
    EXPECT_EQ(Integer(GL_CLIENT_ATTRIB_STACK_DEPTH), 0);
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
