/*
 * Raises real OpenGL errors in an offscreen context and compares the log lines ReportGLError adds
 * with those expected for the code. The tests note the log's length first, raise the error, report
 * it, and read back what was logged after that point. An error stays pending in the context until
 * it is read, so a provocation has to be followed by its report before the next one starts.
 */
#include "tests/test_support.h"

#include "app/globals.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Entries(const char* name, const char* explanation) {
    return {"<!> OpenGL Error:", std::string("<!> \t") + name, std::string("<!> \t") + explanation};
}

// With a limit of 16, 17 pushes are made: 16 fill the empty stack and the last raises
// GL_STACK_OVERFLOW without storing anything. The 16 pops then empty the stack again; a 17th would
// raise GL_STACK_UNDERFLOW.
void OverflowTheAttribStack() {
    GLint depth = 0;
    glGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &depth);
    for (GLint i = 0; i <= depth; ++i) glPushAttrib(GL_CURRENT_BIT);
    for (GLint i = 0; i < depth; ++i) glPopAttrib();
}

}  // namespace

using GLErrorTest = OffscreenTest;

TEST_F(GLErrorTest, NoPendingErrorWritesNothing) {
    const std::vector<std::string> before = LogLines();
    ReportGLError();
    EXPECT_EQ(LogLines(), before);
}

TEST_F(GLErrorTest, EachCodeGivesItsThreeEntries) {
    // GL_OUT_OF_MEMORY cannot be raised at will.
    struct Case {
        void (*provoke)();
        std::vector<std::string> entries;
    };
    // The order matters for the last two: the underflow case needs the empty attribute stack that
    // the overflow case leaves behind.
    const Case cases[] = {
        {[] { glEnable(0xFFFF); }, Entries("GL_INVALID_ENUM", "GLenum Argument out of range.")},
        {[] { glGenLists(-1); }, Entries("GL_INVALID_VALUE", "Numeric Argument out of range.")},
        {[] { glEnd(); },
         Entries("GL_INVALID_OPERATION", "Invalid Operation in current state.")},
        {OverflowTheAttribStack, Entries("GL_STACK_OVERFLOW", "Stack Overflow.")},
        {[] { glPopAttrib(); }, Entries("GL_STACK_UNDERFLOW", "Stack Underflow.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries[1]);
        const size_t logSize = LogLines().size();
        c.provoke();
        ReportGLError();
        EXPECT_EQ(LogLinesSince(logSize), c.entries);
    }
}

TEST_F(GLErrorTest, TwoErrorsAreReportedOverTwoCalls) {
    // Mesa keeps one error flag, not one per code, so the second error is raised after the
    // first report.
    const size_t logSize = LogLines().size();
    glEnable(0xFFFF);
    ReportGLError();
    // The modelview stack starts with a single matrix, which cannot be popped, so glPopMatrix
    // raises GL_STACK_UNDERFLOW.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    ReportGLError();
    ReportGLError();  // nothing left
    std::vector<std::string> expected = Entries("GL_INVALID_ENUM", "GLenum Argument out of range.");
    for (const std::string& line : Entries("GL_STACK_UNDERFLOW", "Stack Underflow."))
        expected.push_back(line);
    EXPECT_EQ(LogLinesSince(logSize), expected);
}

TEST_F(GLErrorTest, AnUnknownCodeGivesTheFirstEntryAlone) {
    auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(
        PlatformGetProcAddress("glGenFramebuffers"));
    auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(
        PlatformGetProcAddress("glBindFramebuffer"));
    auto deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(
        PlatformGetProcAddress("glDeleteFramebuffers"));
    if (!genFramebuffers || !bindFramebuffer || !deleteFramebuffers)
        GTEST_SKIP() << "no framebuffer objects: no way to raise a code outside the six";
    // Clearing a framebuffer object without attachments raises
    // GL_INVALID_FRAMEBUFFER_OPERATION, a code that OpenGL 1.1 does not know.
    auto clearIncompleteFramebuffer = [&] {
        GLuint framebuffer = 0;
        genFramebuffers(1, &framebuffer);
        bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glClear(GL_COLOR_BUFFER_BIT);
        bindFramebuffer(GL_FRAMEBUFFER, 0);
        deleteFramebuffers(1, &framebuffer);
    };
    clearIncompleteFramebuffer();
    // Confirms that the driver raises this very code. glGetError also clears it, so the lambda
    // runs a second time to give ReportGLError an error to find.
    ASSERT_EQ(glGetError(), GLenum(GL_INVALID_FRAMEBUFFER_OPERATION));

    const size_t logSize = LogLines().size();
    clearIncompleteFramebuffer();
    ReportGLError();
    EXPECT_EQ(LogLinesSince(logSize), std::vector<std::string>{"<!> OpenGL Error:"});
}
