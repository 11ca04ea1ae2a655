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
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Four bytes per pixel, 1228800 in all; a saved file has an 18-byte header on top, 1228818.
const size_t frameBytes = 640 * 480 * 4;

// A file that cannot be opened reads as empty, so callers check the size before they index into
// the result.
std::vector<unsigned char> ReadBytes(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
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
    // glClear ignores the viewport but respects the scissor box, which confines each clear to its
    // quadrant. Left enabled, the test would clip later clears as well.
    glEnable(GL_SCISSOR_TEST);
    for (const Quadrant& q : quadrants) {
        glScissor(q.x, q.y, 320, 240);
        glClearColor(q.r, q.g, q.b, q.a);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

// rfind with position 0 can match only at the start, so this is a prefix test whatever the
// extension. Directory order is unspecified, hence the sort before lists are compared.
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

TEST_F(ScreenshotTest, TheFileDecodesToTheFrameAsTheWindowShowsIt) {
    PaintQuadrants();
    const std::vector<unsigned char> frame = ReadColour();
    ASSERT_EQ(frame[0], 255);  // the bottom-left pixel is red
    ASSERT_EQ(frame[2], 0);
    const size_t logSize = LogLines().size();
    WriteScreenshot();
    EXPECT_EQ(LogLinesSince(logSize), (std::vector<std::string>{
                                       "<-> Saving screen000.tga",
                                       "<-> Saved Screenshot: screen000.tga"}));

    const std::vector<unsigned char> file = ReadBytes("screen000.tga");
    ASSERT_EQ(file.size(), 18 + frameBytes);
    const std::vector<unsigned char> header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0x80, 0x02, 0xE0, 0x01, 32, 0};
    EXPECT_EQ(std::vector<unsigned char>(file.begin(), file.begin() + 18), header);
    // The first stored pixel is the bottom-left one, blue first. The window shows no alpha,
    // though the frame holds 1, 0.5 and 0.25 in three quadrants: every pixel is opaque.
    EXPECT_EQ(std::vector<unsigned char>(file.begin() + 18, file.begin() + 22),
              (std::vector<unsigned char>{frame[2], frame[1], frame[0], 255}));
    size_t seeThrough = 0;
    for (size_t i = 18 + 3; i < file.size(); i += 4) seeThrough += file[i] != 255;
    EXPECT_EQ(seeThrough, 0u);

    // An independent decoder sees the frame, opaque. ImageMagick keeps the stored row order and
    // names the origin, bottom left, so its rows run upwards as glReadPixels' do.
    EXPECT_EQ(RunCommand("identify -format '%w %h %[orientation]' screen000.tga"),
              "640 480 BottomLeft");
    const std::string decoded =
        RunCommand("stream -map rgba -storage-type char screen000.tga - 2>/dev/null");
    ASSERT_EQ(decoded.size(), frameBytes);
    std::vector<unsigned char> opaque = frame;
    for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    int wrongRows = 0;
    for (size_t row = 0; row < 480; ++row) {
        const size_t start = row * 640 * 4;
        wrongRows += decoded.compare(start, 640 * 4, reinterpret_cast<const char*>(&opaque[start]),
                                     640 * 4) != 0;
    }
    EXPECT_EQ(wrongRows, 0);
}

TEST_F(ScreenshotTest, SuccessiveSavesTakeSuccessiveNames) {
    const size_t logSize = LogLines().size();
    WriteScreenshot();
    WriteScreenshot();
    EXPECT_EQ(LogLinesSince(logSize), (std::vector<std::string>{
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
        WriteScreenshot();
        EXPECT_EQ(LogLines().back(), "<-> Saved Screenshot: " + c.chosen);
        EXPECT_EQ(fs::file_size(c.chosen), 18 + frameBytes);
        for (const std::string& name : c.present) EXPECT_EQ(fs::file_size(name), 0u) << name;
        EXPECT_EQ(ScreenshotFiles().size(), c.present.size() + 1);
    }
}

// The shot's name is given only to a file written in full: a kill in the middle of the write
// leaves at most a temporary file. Seen by the folder's own events, the name arrives by a
// rename, and no write, open or close ever happens under it.
TEST_F(ScreenshotTest, TheNameIsGivenOnlyToAFileWrittenInFull) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, ".", IN_CREATE | IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO), 0);
    WriteScreenshot();
    EXPECT_EQ(LogLines().back(), "<-> Saved Screenshot: screen000.tga");
    std::vector<uint32_t> underTheName;
    alignas(inotify_event) char events[64 * 1024];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + n;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len && std::string(event->name) == "screen000.tga") underTheName.push_back(event->mask);
            at += sizeof(inotify_event) + event->len;
        }
    close(watch);
    EXPECT_EQ(underTheName, std::vector<uint32_t>{IN_MOVED_TO});
    EXPECT_EQ(ScreenshotFiles(), std::vector<std::string>{"screen000.tga"});  // no temporary file left
    EXPECT_EQ(fs::file_size("screen000.tga"), 18 + frameBytes);
}

// ---- Failures -----------------------------------------------------------------------------

// Whatever has a name already keeps it untouched, and the shot takes the next number: a file we
// may not read (someone's data), links that point elsewhere or nowhere, a FIFO (which an open
// for reading would wait on for ever), a folder.
TEST_F(ScreenshotTest, ANameTakenInAnyFormIsLeftAlone) {
    struct Case {
        const char* label;
        int (*make)(const char* name);
    };
    const Case cases[] = {
        {"write-only file",
         [](const char* name) {
             std::ofstream(name) << "their data\n";
             return chmod(name, 0200);
         }},
        {"dangling link", [](const char* name) { return symlink("missing folder/shot.tga", name); }},
        {"link to someone's file", [](const char* name) { return symlink("someone's file", name); }},
        {"FIFO", [](const char* name) { return mkfifo(name, 0644); }},
        {"folder", [](const char* name) { return mkdir(name, 0755); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(std::system("rm -rf screen* \"someone's file\""), 0);
        std::ofstream("someone's file") << "their data\n";
        ASSERT_EQ(c.make("screen000.tga"), 0);
        struct stat before;
        ASSERT_EQ(lstat("screen000.tga", &before), 0);
        const size_t logSize = LogLines().size();
        WriteScreenshot();
        EXPECT_EQ(LogLinesSince(logSize), (std::vector<std::string>{
                                           "<-> Saving screen001.tga",
                                           "<-> Saved Screenshot: screen001.tga"}));
        EXPECT_EQ(fs::file_size("screen001.tga"), 18 + frameBytes);
        struct stat after;
        ASSERT_EQ(lstat("screen000.tga", &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtime, before.st_mtime);
        EXPECT_EQ(ReadBytes("someone's file").size(), 11u);
        EXPECT_FALSE(fs::exists("missing folder"));
        chmod("screen000.tga", 0600);
        if (S_ISREG(before.st_mode)) {
            EXPECT_EQ(ReadBytes("screen000.tga").size(), 11u);
        }
    }
}

TEST_F(ScreenshotTest, AFileThatCannotBeCreatedIsReportedAndNothingIsWritten) {
    // Not even root can open a file past the limit on open descriptors; the log's own file
    // then cannot be opened either, and the error reaches standard output alone.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    testing::internal::CaptureStdout();
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    testing::internal::CaptureStderr();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    WriteScreenshot();
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<!> Unable to create screenshot file screen000.tga\n");
    // The reason, which the log's line does not hold.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to create screenshot file screen000.tga: Too many open files\n");
    EXPECT_TRUE(ScreenshotFiles().empty());
}

TEST_F(ScreenshotTest, WithAllThousandNamesTakenNothingIsWritten) {
    char name[16];
    for (int number = 0; number < 999; ++number) {
        std::snprintf(name, sizeof name, "screen%03d.tga", number);
        MakeEmptyFile(name);
    }
    WriteScreenshot();  // the last free name is still used
    EXPECT_EQ(LogLines().back(), "<-> Saved Screenshot: screen999.tga");
    const size_t logSize = LogLines().size();
    WriteScreenshot();
    EXPECT_EQ(LogLinesSince(logSize),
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
    WriteScreenshot();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(LogLinesSince(logSize), (std::vector<std::string>{
                                       "<-> Saving screen000.tga",
                                       "<!> Unable to write screenshot file screen000.tga"}));
    EXPECT_TRUE(ScreenshotFiles().empty());
}

// What the window does not show is undefined, whatever was drawn: nothing is saved, and the
// log says why.
TEST_F(ScreenshotTest, AFrameTheWindowDoesNotShowInFullIsNotSaved) {
    const struct {
        bool shown;
        int width, height;
        const char* reason;
    } cases[] = {
        {false, 640, 480, "<!> Screenshot not saved: the window is minimised or hidden"},
        {true, 1, 1, "<!> Screenshot not saved: the window shows only part of the frame"},
        {true, 640, 479, "<!> Screenshot not saved: the window shows only part of the frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        HeadlessSetClientArea(c.shown, c.width, c.height);
        const size_t logSize = LogLines().size();
        WriteScreenshot();
        EXPECT_EQ(LogLinesSince(logSize), std::vector<std::string>{c.reason});
        EXPECT_TRUE(ScreenshotFiles().empty());
    }
}

TEST_F(ScreenshotTest, NoMemoryForThePixelsIsReported) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer aborts on an allocation of this size instead of failing it";
#endif
    const int width = appWindow.width, height = appWindow.height;
    appWindow.width = appWindow.height = 1 << 29;  // 2^60 bytes of pixels
    HeadlessSetClientArea(true, appWindow.width, appWindow.height);
    const size_t logSize = LogLines().size();
    WriteScreenshot();
    appWindow.width = width;
    appWindow.height = height;
    EXPECT_EQ(LogLinesSince(logSize), (std::vector<std::string>{
                                       "<-> Saving screen000.tga",
                                       "<!> Unable to allocate memory for screen data"}));
    EXPECT_TRUE(ScreenshotFiles().empty());
}
