/*
 * Tests OpenGL extension detection in two parts: finding one name in a space-separated extension
 * string, and the detect functions, which return a result, set a global flag and log one line. The
 * first part is a plain table of strings and expected answers. The second uses a fixture that
 * notes the log's length at the start, so a test compares only the lines its own calls added. A
 * missing entry point is simulated by pointing the global extensionLoader at a wrapper that
 * returns null for one chosen name, and the fixture puts the platform's loader back afterwards.
 */
#include "tests/test_support.h"

#include "app/globals.h"

#include <cstring>

namespace {

struct LISTING_CASE {
    const char* extensions;
    const char* name;
    bool listed;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LISTING_CASE. The null test matters because one row has a null string, which must not be
// streamed.
void PrintTo(const LISTING_CASE& c, std::ostream* os) {
    *os << '"' << (c.extensions ? c.extensions : "(null)") << "\" / " << c.name;
}

const LISTING_CASE listingCases[] = {
    {"GL_EXT_stencil_two_side GL_EXT_stencil_wrap", "GL_EXT_stencil_wrap", true},  // last, no space after
    {"GL_EXT_stencil_two_side GL_EXT_stencil_wrap", "GL_EXT_stencil_two_side", true},
    {"GL_EXT_stencil_wrap ", "GL_EXT_stencil_wrap", true},
    {"GL_ARB_multitexture  GL_EXT_stencil_wrap", "GL_EXT_stencil_wrap", true},     // two spaces
    {"  GL_EXT_stencil_wrap", "GL_EXT_stencil_wrap", true},
    {"GL_EXT_stencil_wrapper GL_ARB_multitexture", "GL_EXT_stencil_wrap", false},  // longer token
    {"GL_EXT_stencil GL_EXT_stencil_wrapper", "GL_EXT_stencil_wrap", false},       // part of the name
    {"GL_EXT_stencil_wrap_", "GL_EXT_stencil_wrap", false},
    {"gl_ext_stencil_wrap", "GL_EXT_stencil_wrap", false},                         // case matters
    {"GL_EXT_stencil_wrap\tGL_ARB_multitexture", "GL_EXT_stencil_wrap", false},    // only spaces separate
    {"", "GL_EXT_stencil_wrap", false},
    {"   ", "GL_EXT_stencil_wrap", false},
    {nullptr, "GL_EXT_stencil_wrap", false},
};

class ExtensionListingTest : public ::testing::TestWithParam<LISTING_CASE> {};

// The driver's loader, except for one entry point that comes back null.
const char* missingEntryPoint = nullptr;
// The name to withhold comes from missingEntryPoint, which must be set before the first call:
// strcmp may not be given null.
void* LoaderWithoutOne(const char* name) {
    if (std::strcmp(name, missingEntryPoint) == 0) return nullptr;
    return PlatformGetProcAddress(name);
}

class ExtensionSetupTest : public OffscreenTest {
protected:
    void SetUp() override {
        OffscreenTest::SetUp();
        // These flags are globals that outlive a test, so a value left by an earlier one could
        // pass for a result of this one.
        hasArbVertexProgram = hasExtStencilTwoSide = hasExtStencilWrap = false;
        // Read last, so that lines logged by the base set-up stay out of the comparisons.
        firstLine = LogLines().size();
    }
    void TearDown() override {
        // Runs after a failed expectation too, so the wrapper never stays installed for the next
        // test.
        extensionLoader = PlatformGetProcAddress;
        OffscreenTest::TearDown();
    }
    size_t firstLine = 0;  // the log's length at SetUp
};

struct MISSING_ENTRY_CASE {
    const char* entryPoint;
    bool (*detect)();
    bool* flag;
    // Expected both as the return value of detect and as the value of *flag afterwards.
    bool usable;
    const char* logLine;
};
void PrintTo(const MISSING_ENTRY_CASE& c, std::ostream* os) { *os << c.entryPoint; }

const MISSING_ENTRY_CASE missingEntryCases[] = {
    {"glGenProgramsARB", DetectArbVertexProgram, &hasArbVertexProgram, false, "<!> ARB_vertex_program unsupported!"},
    {"glBindProgramARB", DetectArbVertexProgram, &hasArbVertexProgram, false, "<!> ARB_vertex_program unsupported!"},
    {"glProgramStringARB", DetectArbVertexProgram, &hasArbVertexProgram, false, "<!> ARB_vertex_program unsupported!"},
    {"glProgramEnvParameter4fvARB", DetectArbVertexProgram, &hasArbVertexProgram, false,
     "<!> ARB_vertex_program unsupported!"},
    {"glBindBufferARB", DetectArbVertexBufferObject, &hasArbVertexBufferObject, false,
     "<!> ARB_vertex_buffer_object unsupported!"},
    {"glActiveStencilFaceEXT", DetectExtStencilTwoSide, &hasExtStencilTwoSide, false,
     "<!> EXT_stencil_two_side unsupported!"},
    // An entry point that the program never calls does not matter.
    {"glIsProgramARB", DetectArbVertexProgram, &hasArbVertexProgram, true, "<-> ARB_vertex_program supported!"},
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base.
class ExtensionMissingEntryPointTest : public ExtensionSetupTest,
                                       public ::testing::WithParamInterface<MISSING_ENTRY_CASE> {};

}  // namespace

TEST_P(ExtensionListingTest, OnlyWholeSpaceSeparatedTokensMatch) {
    const LISTING_CASE& c = GetParam();
    EXPECT_EQ(IsExtensionListed(c.extensions, c.name), c.listed);
}

INSTANTIATE_TEST_SUITE_P(, ExtensionListingTest, ::testing::ValuesIn(listingCases));

TEST_F(ExtensionSetupTest, TheDriversFourExtensionsAreFoundAndLoggedInOrder) {
    EXPECT_TRUE(DetectExtStencilTwoSide());
    EXPECT_TRUE(DetectExtStencilWrap());
    EXPECT_TRUE(DetectArbVertexProgram());
    EXPECT_TRUE(DetectArbVertexBufferObject());
    // The whole vector is compared, so a missing, extra or reordered line fails; the order is that
    // of the four calls above.
    EXPECT_EQ(LogLinesSince(firstLine), (std::vector<std::string>{"<-> EXT_stencil_two_side supported!",
                                                       "<-> EXT_stencil_wrap supported!",
                                                       "<-> ARB_vertex_program supported!",
                                                       "<-> ARB_vertex_buffer_object supported!"}));
    EXPECT_TRUE(hasExtStencilTwoSide);
    EXPECT_TRUE(hasExtStencilWrap);
    EXPECT_TRUE(hasArbVertexProgram);
    EXPECT_TRUE(hasArbVertexBufferObject);

    // Every entry point is fetched under its own name.
    using namespace glext;
// #name gives the pointer's own spelling as the string to look up, so a pointer loaded under
// another entry point's name fails. Two nulls would also compare equal, hence the separate checks
// for null below.
#define EXPECT_FETCHED(type, name) EXPECT_EQ(reinterpret_cast<void*>(name), PlatformGetProcAddress(#name)) << #name;
    ARB_VERTEX_PROGRAM_ENTRY_POINTS(EXPECT_FETCHED)
#undef EXPECT_FETCHED
    EXPECT_NE(glBindProgramARB, nullptr);
    EXPECT_NE(glActiveStencilFaceEXT, nullptr);

    // The pointers work: a program object made through them exists.
    GLuint program = 0;
    glGenProgramsARB(1, &program);
    // Generating only reserves a name; the program object comes into being at its first bind,
    // without which glIsProgramARB would return false.
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, program);
    EXPECT_TRUE(glIsProgramARB(program));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(ExtensionMissingEntryPointTest, ANullEntryPointThatIsCalledMeansMissing) {
    const MISSING_ENTRY_CASE& c = GetParam();
    missingEntryPoint = c.entryPoint;
    extensionLoader = LoaderWithoutOne;
    // The capture encloses the detect call alone, so echoed holds nothing but what detection
    // printed.
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.detect(), c.usable);
    std::string echoed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(*c.flag, c.usable);
    EXPECT_EQ(LogLinesSince(firstLine), std::vector<std::string>{c.logLine});
    // Only a failure is echoed to standard output: withholding glBindBufferARB must print its log
    // line plus a newline, while withholding glIsProgramARB must print nothing, though both are
    // logged.
    EXPECT_EQ(echoed, c.usable ? "" : std::string(c.logLine) + "\n");
}

INSTANTIATE_TEST_SUITE_P(, ExtensionMissingEntryPointTest, ::testing::ValuesIn(missingEntryCases),
                         [](const testing::TestParamInfo<MISSING_ENTRY_CASE>& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores, so a second row for the same entry point would need
                             // another naming scheme.
                             return std::string(info.param.entryPoint);
                         });
