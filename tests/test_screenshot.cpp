#include "tests/test_support.h"

#include "app/globals.h"

#include <GL/gl.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const size_t frameBytes = 640 * 480 * 4;

std::vector<unsigned char> ReadBytes(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<unsigned char> ReadFrame() {
    std::vector<unsigned char> pixels(frameBytes);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Four quadrants of different colour and alpha: any flip, swap or shift shows.
void PaintQuadrants() {
    struct Quadrant { int x, y; float r, g, b, a; };
    const Quadrant quadrants[] = {
        {0, 0, 1, 0, 0, 1},       // bottom left: red
        {320, 0, 0, 1, 0, 0.5f},  // bottom right: green
        {0, 240, 0, 0, 1, 0.25f}, // top left: blue
        {320, 240, 1, 1, 1, 1},   // top right: white
    };
    glEnable(GL_SCISSOR_TEST);
    for (const Quadrant& q : quadrants) {
        glScissor(q.x, q.y, 320, 240);
        glClearColor(q.r, q.g, q.b, q.a);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

std::vector<std::string> LinesSince(size_t count) {
    std::vector<std::string> lines = LogLines();
    return {lines.begin() + std::min(count, lines.size()), lines.end()};
}

std::vector<std::string> ScreenshotFiles() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator("."))
        if (entry.path().filename().string().rfind("screen", 0) == 0)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void MakeEmptyFile(const std::string& name) { std::ofstream(name, std::ios::binary); }

}  // namespace

using ScreenshotTest = OffscreenTest;

TEST_F(ScreenshotTest, TheFileDecodesToTheFrame) {
    PaintQuadrants();
    const std::vector<unsigned char> frame = ReadFrame();
    ASSERT_EQ(frame[0], 255);  // the bottom-left pixel is red
    ASSERT_EQ(frame[2], 0);
    const size_t logSize = LogLines().size();
    appWindow.WriteScreenshot();
    EXPECT_EQ(LinesSince(logSize), (std::vector<std::string>{
                                       "<-> Saving screen000.tga",
                                       "<-> Saved Screenshot: screen000.tga"}));

    const std::vector<unsigned char> file = ReadBytes("screen000.tga");
    ASSERT_EQ(file.size(), 18 + frameBytes);
    const std::vector<unsigned char> header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0x80, 0x02, 0xE0, 0x01, 32, 0};
    EXPECT_EQ(std::vector<unsigned char>(file.begin(), file.begin() + 18), header);
    // The first stored pixel is the bottom-left one, blue first.
    EXPECT_EQ(std::vector<unsigned char>(file.begin() + 18, file.begin() + 22),
              (std::vector<unsigned char>{frame[2], frame[1], frame[0], frame[3]}));

    // An independent decoder sees the frame. ImageMagick keeps the stored row order and names
    // the origin, bottom left, so its rows run upwards as glReadPixels' do.
    EXPECT_EQ(RunCommand("identify -format '%w %h %[orientation]' screen000.tga"),
              "640 480 BottomLeft");
    const std::string decoded =
        RunCommand("stream -map rgba -storage-type char screen000.tga - 2>/dev/null");
    ASSERT_EQ(decoded.size(), frameBytes);
    int wrongRows = 0;
    for (size_t row = 0; row < 480; ++row) {
        const size_t start = row * 640 * 4;
        wrongRows += decoded.compare(start, 640 * 4, reinterpret_cast<const char*>(&frame[start]),
                                     640 * 4) != 0;
    }
    EXPECT_EQ(wrongRows, 0);
}

TEST_F(ScreenshotTest, SuccessiveSavesTakeSuccessiveNames) {
    const size_t logSize = LogLines().size();
    appWindow.WriteScreenshot();
    appWindow.WriteScreenshot();
    EXPECT_EQ(LinesSince(logSize), (std::vector<std::string>{
                                       "<-> Saving screen000.tga",
                                       "<-> Saved Screenshot: screen000.tga",
                                       "<-> Saving screen001.tga",
                                       "<-> Saved Screenshot: screen001.tga"}));
    EXPECT_EQ(ScreenshotFiles(), (std::vector<std::string>{"screen000.tga", "screen001.tga"}));
    EXPECT_EQ(fs::file_size("screen001.tga"), 18 + frameBytes);
}

TEST_F(ScreenshotTest, TheFirstGapIsFilled) {
    struct Case {
        std::vector<std::string> present;
        std::string chosen;
    };
    const Case cases[] = {
        {{"screen000.tga", "screen002.tga"}, "screen001.tga"},
        {{"screen001.tga"}, "screen000.tga"},
        {{"screen000.tga", "screen001.tga", "screen002.tga", "screen004.tga"}, "screen003.tga"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        for (const std::string& name : ScreenshotFiles()) fs::remove(name);
        for (const std::string& name : c.present) MakeEmptyFile(name);
        appWindow.WriteScreenshot();
        EXPECT_EQ(LogLines().back(), "<-> Saved Screenshot: " + c.chosen);
        EXPECT_EQ(fs::file_size(c.chosen), 18 + frameBytes);
        for (const std::string& name : c.present) EXPECT_EQ(fs::file_size(name), 0u) << name;
        EXPECT_EQ(ScreenshotFiles().size(), c.present.size() + 1);
    }
}

// ---- Failures -----------------------------------------------------------------------------

TEST_F(ScreenshotTest, AFileThatCannotBeCreatedIsReportedAndNothingIsWritten) {
    // As root no permission stops a write: a link into a missing folder can be neither read
    // (so the name counts as free) nor created.
    ASSERT_EQ(symlink("missing folder/shot.tga", "screen000.tga"), 0);
    const size_t logSize = LogLines().size();
    appWindow.WriteScreenshot();
    EXPECT_EQ(LinesSince(logSize), (std::vector<std::string>{
                                       "<-> Saving screen000.tga",
                                       "<!> Unable to create screenshot file screen000.tga"}));
    EXPECT_FALSE(fs::exists("missing folder"));
    EXPECT_TRUE(fs::is_symlink("screen000.tga"));
    EXPECT_EQ(ScreenshotFiles(), std::vector<std::string>{"screen000.tga"});
}

TEST_F(ScreenshotTest, WithAllThousandNamesTakenNothingIsWritten) {
    char name[16];
    for (int number = 0; number < 999; ++number) {
        std::snprintf(name, sizeof name, "screen%03d.tga", number);
        MakeEmptyFile(name);
    }
    appWindow.WriteScreenshot();  // the last free name is still used
    EXPECT_EQ(LogLines().back(), "<-> Saved Screenshot: screen999.tga");
    const size_t logSize = LogLines().size();
    appWindow.WriteScreenshot();
    EXPECT_EQ(LinesSince(logSize),
              std::vector<std::string>{"<!> No space to save screenshot - 0-999 exist"});
    const std::vector<std::string> files = ScreenshotFiles();
    EXPECT_EQ(files.size(), 1000u);
    size_t written = 0;
    for (const std::string& file : files) written += fs::file_size(file);
    EXPECT_EQ(written, 18 + frameBytes);  // screen999.tga alone
}

TEST_F(ScreenshotTest, AFailedWriteLeavesNoCutOffImage) {
    // A file size limit stands in for a full disk: the writes past it fail with EFBIG.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const size_t logSize = LogLines().size();
    appWindow.WriteScreenshot();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(LinesSince(logSize), (std::vector<std::string>{
                                       "<-> Saving screen000.tga",
                                       "<!> Unable to write screenshot file screen000.tga"}));
    EXPECT_TRUE(ScreenshotFiles().empty());
}

TEST_F(ScreenshotTest, NoMemoryForThePixelsIsReported) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer aborts on an allocation of this size instead of failing it";
#endif
    const int width = appWindow.width, height = appWindow.height;
    appWindow.width = appWindow.height = 1 << 29;  // 2^60 bytes of pixels
    const size_t logSize = LogLines().size();
    appWindow.WriteScreenshot();
    appWindow.width = width;
    appWindow.height = height;
    EXPECT_EQ(LinesSince(logSize), (std::vector<std::string>{
                                       "<-> Saving screen000.tga",
                                       "<!> Unable to allocate memory for screen data"}));
    EXPECT_TRUE(ScreenshotFiles().empty());
}
