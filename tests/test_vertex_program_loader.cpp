/*
 * Runs the vertex-program and shader loaders in a real GL context and judges them by their return
 * value, captured standard output, new log entries and what the driver reports back. The fixtures
 * mark the end of the log once set-up is done, so later checks see only the entries of the load
 * under test. LoadVertexProgram is given no object name, so a test has to bind the program object
 * it wants filled before it calls Load. Further tests draw with the loaded programs and compare
 * pixels or stencil counts. Files under relative names are made in the working folder, which must
 * be writable.
 */
#include "tests/test_support.h"

#include "app/globals.h"
#include "glservices/vertex_program_loader.h"

#include <GL/glu.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace glext;

namespace {

const std::string programDirectory = PROGRAM_DIR;

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so it is complete before a loader opens it. An existing file is replaced.
void WriteFile(const char* name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, not a failure. Binary mode leaves line ends
// as they are, which the byte-for-byte comparisons need.
std::string ReadFile(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A window, the vertex-program entry points and a bound program object for the text.
class VertexProgramTest : public OffscreenTest {
protected:
    void SetUp() override {
        OffscreenTest::SetUp();
        // The detection comes before the first ARB call, and a false result ends the set-up there,
        // so the test body does not run without the extension.
        ASSERT_TRUE(DetectArbVertexProgram());
        glGenProgramsARB(1, &program);
        glBindProgramARB(GL_VERTEX_PROGRAM_ARB, program);
        // Marked last, so that whatever the set-up itself logged is not counted against the test.
        firstLine = LogLines().size();
    }
    // Loads the text, capturing what the loader prints.
    bool Load(const std::string& fileName, std::string* printed) {
        // Nothing may return between the start of the capture and its end, or the output of the
        // rest of the run would be swallowed.
        testing::internal::CaptureStdout();
        bool loaded = LoadVertexProgram(GL_VERTEX_PROGRAM_ARB, fileName.c_str());
        *printed = testing::internal::GetCapturedStdout();
        return loaded;
    }
    // The text the driver holds for the bound program.
    std::string DriverText() {
        GLint length = 0;
        glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_LENGTH_ARB, &length);
        // The driver returns the program string without a terminating null, so the buffer is
        // exactly as long as the program. With nothing loaded the length stays 0 and the string is
        // not asked for.
        std::string text(length, '\0');
        if (length > 0) glGetProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_STRING_ARB, &text[0]);
        return text;
    }
    GLuint program = 0;
    // The log's length at the end of set-up; LogLinesSince(firstLine) gives the entries a test has
    // added.
    size_t firstLine = 0;
};

// The order matters: the name generator of the suite calls index 0 ShadowVolume and any other
// index Lighting, so a third entry would need a name of its own there, as test names must be
// unique.
const char* const ourPrograms[] = {"shadow volume VP.txt", "lighting VP.txt"};

class VertexProgramTextTest : public VertexProgramTest,
                              public ::testing::WithParamInterface<const char*> {};

struct FAILURE_CASE {
    const char* label;
    const char* bytes;     // the file's contents; null: no file, "/": a directory, "|": a FIFO
    const char* printed;   // on standard output, apart from the echo of log entries
    // Also decides how printed is used: when true, the entries built from the driver's error are
    // appended to it; when false, its folder tokens are replaced and the log must stay unchanged.
    bool logged;           // the driver's two entries are in the log
};
// GoogleTest finds this by argument-dependent lookup and shows the label in its messages in place
// of the struct's raw bytes.
void PrintTo(const FAILURE_CASE& c, std::ostream* os) { *os << c.label; }

// The first three cases end before the driver sees any text. The last two are regular files that
// can be read, so it is the driver that turns them down, an empty text included.
const FAILURE_CASE failureCases[] = {
    // {cwd}: the working folder; {bin}: the test program's; {data}: the data folder beside it.
    {"Missing", nullptr, "Unable to open vertex program \"test VP.txt\": it is not in {cwd}, {bin} or {data}\n", false},
    // Not a file to read, and no reason to look elsewhere: the folder that has one says so.
    {"Directory", "/", "Unable to open vertex program {cwd}/test VP.txt: not a regular file\n", false},
    // Opened for reading, a FIFO would wait for a writer for ever.
    {"Fifo", "|", "Unable to open vertex program {cwd}/test VP.txt: not a regular file\n", false},
    {"Empty", "", "", true},
    {"Rejected", "!!ARBvp1.0\nMOV result.position, nowhere;\nEND\n", "", true},
};

class VertexProgramFailureTest : public VertexProgramTest,
                                 public ::testing::WithParamInterface<FAILURE_CASE> {};

}  // namespace

TEST_P(VertexProgramTextTest, OurTextIsAcceptedAsStored) {
    std::string path = programDirectory + "/" + GetParam();
    std::string printed;
    // The streamed message is evaluated only when the assertion fails, so the last log line is not
    // touched after a good load.
    ASSERT_TRUE(Load(path, &printed)) << LogLines().back();
    EXPECT_EQ(printed, "");
    EXPECT_EQ(LogLinesSince(firstLine), std::vector<std::string>{});
    EXPECT_EQ(DriverText(), ReadFile(path));
    GLint native = 0;
    // A driver may accept a program that exceeds its hardware limits and run it in a slower way;
    // this checks that the text stays within them.
    glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &native);
    EXPECT_TRUE(native);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(, VertexProgramTextTest, ::testing::ValuesIn(ourPrograms),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return info.index == 0 ? std::string("ShadowVolume") : std::string("Lighting");
                         });

TEST_P(VertexProgramFailureTest, FailsWithItsReport) {
    const FAILURE_CASE& c = GetParam();
    const char* name = "test VP.txt";
    // The two markers are tested before the general case because they are also valid strings, and
    // would otherwise be written out as file contents. A null matches no branch and leaves the
    // name absent.
    if (c.bytes && std::string(c.bytes) == "/")
        ASSERT_EQ(mkdir(name, 0755), 0);
    else if (c.bytes && std::string(c.bytes) == "|")
        ASSERT_EQ(mkfifo(name, 0644), 0);
    else if (c.bytes)
        WriteFile(name, c.bytes);
    std::string printed;
    EXPECT_FALSE(Load(name, &printed));

    std::vector<std::string> expectedLog;
    if (c.logged) {
        // GL reports -1 when the last program loaded without error, so -2 can only remain if the
        // query wrote nothing. Either value fails the check below.
        GLint position = -2;
        glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
        EXPECT_GE(position, 0);
        std::string driverText = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
        EXPECT_NE(driverText, "");
        std::string entries = "<!> Program error at position " + std::to_string(position) + " in " + name +
                              "\n<!> Error String:\n" + driverText + "\n";
        EXPECT_EQ(printed, std::string(c.printed) + entries);  // the log's echo
        // Splits the expected text into log lines: "a\nb\n" gives "a" from 0 to 1, then "b" from 2
        // to 3, and stops at 4, the size. The text ends in a newline, so find always succeeds. A
        // driver message of several lines becomes as many entries, and one that ends in a newline
        // of its own adds an empty one.
        for (size_t start = 0, end; start < entries.size(); start = end + 1) {
            end = entries.find('\n', start);
            expectedLog.push_back(entries.substr(start, end - start));
        }
    } else {
        // On Linux this link names the running executable, whichever folder the test was started
        // from. The data folder is reached from there by a relative path, normalised so that it
        // compares equal as text.
        const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        std::string expected = c.printed;
        for (const auto& [token, folder] :
             {std::make_pair(std::string("{cwd}"), std::filesystem::current_path()), std::make_pair(std::string("{bin}"), bin),
              std::make_pair(std::string("{data}"), (bin / DATA_FROM_BINARIES).lexically_normal())})
            if (expected.find(token) != std::string::npos)
                expected.replace(expected.find(token), token.size(), folder.string());
        EXPECT_EQ(printed, expected);
    }
    EXPECT_EQ(LogLinesSince(firstLine), expectedLog);
}

INSTANTIATE_TEST_SUITE_P(, VertexProgramFailureTest, ::testing::ValuesIn(failureCases),
                         [](const testing::TestParamInfo<FAILURE_CASE>& info) { return info.param.label; });

TEST_F(VertexProgramTest, WindowsLineEndsReachTheDriverByteForByte) {
    std::string text = ReadFile(programDirectory + "/lighting VP.txt");
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Without a newline in the stored text the conversion would change nothing and the test would
    // prove nothing.
    ASSERT_NE(crlf, text);
    WriteFile("crlf VP.txt", crlf);
    std::string printed;
    EXPECT_TRUE(Load("crlf VP.txt", &printed));
    EXPECT_EQ(DriverText(), crlf);
}

// A program text is refused unread above 4 MiB, with an entry naming the file and its size; at
// the limit it is read whole. 2.2 GB would not fit the driver's signed length at all.
TEST_F(VertexProgramTest, AFileOverTheLimitIsRefusedBeforeItIsRead) {
    // 4 * 1048576 = 4194304 bytes, the figure the expected entry quotes.
    const long limit = 4L << 20;
    const std::string head = "!!ARBvp1.0\n#", tail = "\nMOV result.position, vertex.position;\nEND\n";
    // The head ends in '#', which opens a comment that runs to the newline at the start of the
    // tail, so the filler is valid program text. Head and tail take 12 and 43 bytes, leaving
    // 4194249 for the filler and a total of exactly the limit.
    WriteFile("limit VP.txt", head + std::string(limit - head.size() - tail.size(), 'x') + tail);
    std::string printed;
    EXPECT_TRUE(Load("limit VP.txt", &printed)) << printed;
    EXPECT_EQ(DriverText().size(), static_cast<size_t>(limit));

    struct Case {
        const char* name;
        long long size;
    };
    const Case cases[] = {{"one byte over VP.txt", limit + 1}, {"huge VP.txt", 2200000000LL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // truncate works only on an existing file, so an empty one is made first and then
        // extended.
        WriteFile(c.name, "");
        ASSERT_EQ(truncate(c.name, c.size), 0);  // sparse: no disk space is used
        // Taken anew for each case, so that exactly one entry per refused file can be asserted.
        const size_t before = LogLines().size();
        EXPECT_FALSE(Load(c.name, &printed));
        const std::string entry = "<!> Vertex program " + std::string(c.name) + " is " + std::to_string(c.size) +
                                  " bytes long, more than the 4194304 bytes a program text may have";
        EXPECT_EQ(LogLines().size(), before + 1);
        EXPECT_EQ(LogLines().back(), entry);
        EXPECT_EQ(printed, entry + "\n");
        // The limit-sized program loaded above is still bound, so its length shows that the
        // refusal did not reach the driver's copy.
        EXPECT_EQ(DriverText().size(), static_cast<size_t>(limit));  // the last program stays
    }
}

namespace {

// The light-1 set-up of a pass: light diffuse and specular, and the material's specular.
struct PASS_CASE {
    const char* label;
    GLfloat lightDiffuse;
    GLfloat lightSpecular;
    GLfloat materialSpecular;
};
void PrintTo(const PASS_CASE& c, std::ostream* os) { *os << c.label; }

// A highlight needs both specular factors, as their product scales it. Only LitTorus has 1 * 1;
// LitRoom loses it through the material and Ambient through the light.
const PASS_CASE passCases[] = {
    {"LitTorus", 2.0f / 3, 1, 1},
    {"LitRoom", 2.0f / 3, 1, 0},
    {"Ambient", 2.0f / 15, 0, 1},
};

class VertexProgramLightingTest : public VertexProgramTest,
                                  public ::testing::WithParamInterface<PASS_CASE> {
protected:
    // Draws one picture from cleared buffers, so the second call is not affected by the first. The
    // quadric and the view must be set up beforehand; the transform is fixed, so two calls differ
    // only in the GL state around them.
    std::vector<GLubyte> DrawSphere() {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushMatrix();
        glTranslatef(0.5f, -0.3f, -6);
        glRotatef(40, 1, 1, 0);
        gluSphere(quadric, 2, 64, 64);
        glPopMatrix();
        return ReadColour();
    }
    // The quadric is still null when a failed load ended the test before it was made.
    void TearDown() override {
        if (quadric) gluDeleteQuadric(quadric);
        VertexProgramTest::TearDown();
    }
    GLUquadric* quadric = nullptr;
};

// Leaves the modelview matrix selected and set to identity. The drawing helpers push onto that
// stack, and a light position given right after this call is taken in eye space.
void SetUpView(double farDistance) {
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, 640.0 / 480.0, 1, farDistance);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// The shadow-volume program on a tilted square whose normals all face one way.
struct EXTRUSION_CASE {
    const char* label;
    GLfloat normalZ;  // of every vertex, in mesh space
    GLfloat lightZ;   // the light on the square's axis, in mesh space
    bool kept;
};
void PrintTo(const EXTRUSION_CASE& c, std::ostream* os) { *os << c.label; }

// The light's direction from a corner such as (1, 1, 0) is (-1, -1, 4) for a light at 4. Its dot
// product with the normal is 4 in the first case, -4 with the normal turned round, and -4 again
// with the light at -4. The sign is the same at all four corners, so the square stays or goes as a
// whole.
const EXTRUSION_CASE extrusionCases[] = {
    {"FacingTheLightStays", 1, 4, true},
    {"FacingAwayGoesToInfinity", -1, 4, false},
    {"LightBehindSendsItAway", 1, -4, false},
};

class VertexProgramExtrusionTest : public VertexProgramTest,
                                   public ::testing::WithParamInterface<EXTRUSION_CASE> {};

// The normal is set once before the first vertex and stays current for all four. The modelview
// transform is applied here, while normalZ remains in mesh space, as does the light the extrusion
// test passes.
void DrawSquare(GLfloat normalZ) {
    glPushMatrix();
    glTranslatef(0, 0, -6);
    glRotatef(35, 1, 0.3f, 0);
    glBegin(GL_QUADS);
    glNormal3f(0, 0, normalZ);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
    glPopMatrix();
}

}  // namespace

TEST_P(VertexProgramLightingTest, LightingProgramLooksLikeFixedFunction) {
    const PASS_CASE& c = GetParam();
    std::string printed;
    ASSERT_TRUE(Load(programDirectory + "/lighting VP.txt", &printed));
    quadric = gluNewQuadric();
    SetUpView(100);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 0);

    const GLfloat position[] = {-2, 3, 1, 1};
    const GLfloat ambient[] = {2.0f / 15, 2.0f / 15, 2.0f / 15, 2.0f / 15};
    const GLfloat diffuse[] = {c.lightDiffuse, c.lightDiffuse, c.lightDiffuse, c.lightDiffuse};
    const GLfloat lightSpecular[] = {c.lightSpecular, c.lightSpecular, c.lightSpecular, c.lightSpecular};
    const GLfloat materialSpecular[] = {c.materialSpecular, c.materialSpecular, c.materialSpecular,
                                        c.materialSpecular};
    // GL transforms the position by the modelview matrix current at this call, so it has to come
    // before DrawSphere's transform; the identity left by SetUpView keeps it in eye space.
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT1, GL_SPECULAR, lightSpecular);
    glMaterialfv(GL_FRONT, GL_SPECULAR, materialSpecular);
    glMaterialf(GL_FRONT, GL_SHININESS, 32);
    // Chosen before GL_COLOR_MATERIAL is enabled, since enabling it copies the current colour into
    // whichever parameters are being tracked. Specular is not among them and keeps the value set
    // above.
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHT1);
    glEnable(GL_LIGHTING);
    glColor4f(0.9f, 0.5f, 0.2f, 0.6f);

    // The program is loaded and bound already but not enabled, so this first picture comes from
    // the fixed-function pipeline with the same light and material state.
    std::vector<GLubyte> fixedFunction = DrawSphere();
    glEnable(GL_VERTEX_PROGRAM_ARB);
    std::vector<GLubyte> programmed = DrawSphere();
    glDisable(GL_VERTEX_PROGRAM_ARB);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    int covered = 0, offByMore = 0, largest = 0, brightest = 0;
    for (size_t p = 0; p < fixedFunction.size(); p += 4) {
        int difference = 0;
        bool drawn = false;
        for (int k = 0; k < 4; ++k) {
            difference = std::max(difference, std::abs(fixedFunction[p + k] - programmed[p + k]));
            // A pixel counts if either picture has drawn it, so an outline covered by only one of
            // them shows up as a difference and is not skipped as background.
            drawn |= fixedFunction[p + k] != 0 || programmed[p + k] != 0;
        }
        if (!drawn) continue;
        ++covered;
        largest = std::max(largest, difference);
        if (difference > 3) ++offByMore;
        // Blue is the colour's weakest channel at 0.2. The light's ambient and diffuse give it at
        // most 0.2 * (2/15 + 2/3) = 0.16, about 41 of 255, so only a highlight can bring it near
        // white.
        brightest = std::max(brightest, static_cast<int>(fixedFunction[p + 2]));
    }
    std::printf("%s: %d pixels, %d differ by more than 3, largest difference %d\n", c.label, covered,
                offByMore, largest);
    EXPECT_GT(covered, 20000);
    // Half a percent of the covered pixels may differ by more than 3 levels: with 30000 covered,
    // 150.
    EXPECT_LE(offByMore, covered / 200);
    // With a specular highlight the blue channel, 0.2 of the colour, goes up to white.
    if (c.lightSpecular * c.materialSpecular > 0) EXPECT_GT(brightest, 240);
    else EXPECT_LT(brightest, 100);
}

INSTANTIATE_TEST_SUITE_P(, VertexProgramLightingTest, ::testing::ValuesIn(passCases),
                         [](const testing::TestParamInfo<PASS_CASE>& info) { return info.param.label; });

TEST_P(VertexProgramExtrusionTest, AVertexStaysOnlyWhenItFacesTheLight) {
    const EXTRUSION_CASE& c = GetParam();
    std::string printed;
    ASSERT_TRUE(Load(programDirectory + "/shadow volume VP.txt", &printed));
    // Load fills the bound object, so the second text needs an object of its own; otherwise it
    // would replace the shadow-volume program held in the fixture's.
    GLuint lighting = 0;
    glGenProgramsARB(1, &lighting);
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, lighting);
    ASSERT_TRUE(Load(programDirectory + "/lighting VP.txt", &printed));

    // A finite far plane clips whatever went to infinity.
    SetUpView(100);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    // Only a fragment that passes the depth test adds 1. The first draw brings a visible pixel to
    // 1 and the second, if its depth is identical, to 2.
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_VERTEX_PROGRAM_ARB);

    const GLfloat light[] = {0, 0, c.lightZ, 1};
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, program);
    // Environment parameters belong to the target and not to one program object, so the light is
    // not lost when another program is bound.
    glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 0, light);
    DrawSquare(c.normalZ);
    // The lighting program passes an equal-depth test only where it puts the square exactly
    // where the shadow-volume program did.
    glDepthFunc(GL_EQUAL);
    // The first draw's depths stay untouched as the reference for the equality test.
    glDepthMask(GL_FALSE);
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, lighting);
    DrawSquare(c.normalZ);
    glDisable(GL_VERTEX_PROGRAM_ARB);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const std::vector<GLubyte> stencil = ReadStencil();
    long drawn = std::count_if(stencil.begin(), stencil.end(), [](GLubyte s) { return s >= 1; });
    long matched = std::count(stencil.begin(), stencil.end(), 2);
    if (c.kept) {
        EXPECT_GT(drawn, 10000);
        EXPECT_EQ(matched, drawn);
    } else {
        // Zero covers both draws: the first was clipped and left the depth buffer at its clear
        // value, and the second, with its centre at a depth of about 0.84, is not equal to the
        // default clear value of 1.
        EXPECT_EQ(drawn, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(, VertexProgramExtrusionTest, ::testing::ValuesIn(extrusionCases),
                         [](const testing::TestParamInfo<EXTRUSION_CASE>& info) { return info.param.label; });

// ---- The geometry shader's program ---------------------------------------------------------------

namespace {

// A window with geometry shaders, and the two shader texts in the working folder.
class ShaderProgramTest : public OffscreenTest {
protected:
    void SetUp() override {
        OffscreenTest::SetUp();
        ASSERT_TRUE(DetectGeometryShader());
        // The tests work on copies, so a case can spoil or remove a text without touching the
        // stored one.
        for (const char* name : {vertexText, geometryText})
            WriteFile(name, ReadFile(programDirectory + "/" + name));
        firstLine = LogLines().size();
    }
    // Returns the program's name, or 0 on failure, with the loader's output in printed. The texts
    // are looked up by bare name, so changes to the copies in the working folder take effect.
    GLuint Load(std::string* printed) {
        testing::internal::CaptureStdout();
        const GLuint loaded = LoadShaderProgram(vertexText, geometryText);
        *printed = testing::internal::GetCapturedStdout();
        return loaded;
    }
    const char* const vertexText = "shadow volume VS.txt";
    const char* const geometryText = "shadow volume GS.txt";
    size_t firstLine = 0;
};

}  // namespace

TEST_F(ShaderProgramTest, OurTextsCompileAndLinkWithNoFragmentShader) {
    std::string printed;
    const GLuint program = Load(&printed);
    ASSERT_NE(program, 0u) << printed;
    EXPECT_EQ(printed, "");
    EXPECT_EQ(LogLinesSince(firstLine), std::vector<std::string>{});
    GLint shaders = 0;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &shaders);
    EXPECT_EQ(shaders, 2);
    // A location of -1 would mean that the linked program has no active uniform of that name, as
    // happens when no shader makes use of it.
    EXPECT_GE(glGetUniformLocation(program, "light"), 0);
    EXPECT_GE(glGetUniformLocation(program, "drawCaps"), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A text the driver rejects, or a pair it cannot link, gives no program and an entry with the
// driver's own message on the lines after it; a missing text is said on standard output.
TEST_F(ShaderProgramTest, AFailureGivesNoProgramAndTheDriversMessage) {
    const struct {
        const char* label;
        const char* file;
        const char* bytes;  // null: the file removed
        const char* entry;  // the entry's first line; null: none
    } cases[] = {
        {"rejected", "shadow volume GS.txt", "#version 150 compatibility\nvoid main() { nonsense; }\n",
         "<!> Shader error in shadow volume GS.txt:"},
        // Compiles, but its output is not what the geometry shader takes.
        {"unlinkable", "shadow volume VS.txt",
         "#version 150 compatibility\nout float corner;\nvoid main() { corner = 1.0; gl_Position = gl_Vertex; }\n",
         "<!> Unable to link shadow volume VS.txt with shadow volume GS.txt:"},
        {"missing", "shadow volume VS.txt", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case changes one text and puts it back at the end of its turn, so the next starts
        // from a working pair.
        const std::string kept = ReadFile(c.file);
        if (c.bytes)
            WriteFile(c.file, c.bytes);
        else
            std::filesystem::remove(c.file);
        // Moves the mark past the entries of the previous case.
        firstLine = LogLines().size();
        std::string printed;
        EXPECT_EQ(Load(&printed), 0u);
        const std::vector<std::string> log = LogLinesSince(firstLine);
        if (c.entry) {
            ASSERT_GE(log.size(), 2u);
            EXPECT_EQ(log[0], c.entry);
            EXPECT_NE(log[1], "");  // the driver's message
        } else {
            EXPECT_EQ(log, std::vector<std::string>{});
            // rfind with position 0 can match only at the start, so this tests the beginning of
            // the message and leaves the folder names after it open.
            EXPECT_EQ(printed.rfind("Unable to open shader \"shadow volume VS.txt\": it is not in ", 0), 0u) << printed;
        }
        WriteFile(c.file, kept);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}
