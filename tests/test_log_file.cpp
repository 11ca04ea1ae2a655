#include "tests/test_support.h"

#include "glservices/log_file.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using LogFileTest = ScratchTest;

namespace {

int fifoReader = -1;  // the reading end of a FIFO put in the log's place

std::string ReadAll(const char* name) {
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Standard output sent to another descriptor for the life of the object.
class StdoutTo {
public:
    explicit StdoutTo(int fd) : saved(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        dup2(fd, STDOUT_FILENO);
    }
    ~StdoutTo() {
        std::fflush(stdout);
        std::clearerr(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }

private:
    int saved;
};

}  // namespace

TEST_F(LogFileTest, EntriesAreMarkedAndOnlyErrorsEchoed) {
    ASSERT_TRUE(errorLog.Init("Error Log.txt"));
    testing::internal::CaptureStdout();
    errorLog.WriteSuccess("Demo Initiation Successful");
    errorLog.WriteError("OpenGL Error:");
    errorLog.WriteBlankLine();
    errorLog.WriteError("\tGL_INVALID_ENUM");
    errorLog.WriteError("Error String:\n%s", "line one\nline two");
    errorLog.WriteSuccess("Saving %s", "screen000.tga");
    std::string echoed = testing::internal::GetCapturedStdout();

    std::vector<std::string> expected = {
        "<-> Demo Initiation Successful", "<!> OpenGL Error:", "", "<!> \tGL_INVALID_ENUM",
        "<!> Error String:", "line one", "line two", "<-> Saving screen000.tga"};
    EXPECT_EQ(LogLines(), expected);
    EXPECT_EQ(echoed, "<!> OpenGL Error:\n<!> \tGL_INVALID_ENUM\n<!> Error String:\nline one\nline two\n");
}

TEST_F(LogFileTest, InitEmptiesThePreviousRunsLog) {
    ASSERT_TRUE(errorLog.Init("Error Log.txt"));
    errorLog.WriteSuccess("first run");
    ASSERT_TRUE(errorLog.Init("Error Log.txt"));
    errorLog.WriteSuccess("second run");
    EXPECT_EQ(LogLines(), std::vector<std::string>{"<-> second run"});
}

TEST_F(LogFileTest, EntriesGoToTheFileInitNamed) {
    std::ofstream("Error Log.txt") << "another run's log\n";
    ASSERT_TRUE(errorLog.Init("other.txt"));
    errorLog.WriteSuccess("kept");
    errorLog.WriteBlankLine();
    errorLog.WriteError("named");
    EXPECT_EQ(ReadAll("other.txt"), "<-> kept\n\n<!> named\n");
    EXPECT_EQ(ReadAll("Error Log.txt"), "another run's log\n");
    ASSERT_TRUE(errorLog.Init("Error Log.txt"));
}

// Only a regular file is the log: anything else in its place is a log that cannot be opened,
// is left as it was, and never blocks. The error entries still reach standard output.
TEST_F(LogFileTest, AnythingButAFileInTheLogsPlaceLosesTheEntriesButNotTheirEcho) {
    struct Case {
        const char* label;
        int (*make)();
    };
    const Case cases[] = {
        // A directory cannot be opened as a file, even by root.
        {"directory", [] { return mkdir("Error Log.txt", 0755); }},
        // Opening a FIFO for writing waits for a reader; for reading, for a writer.
        {"FIFO", [] { return mkfifo("Error Log.txt", 0644); }},
        // With a reader the open succeeds: only the check of what was opened refuses it.
        {"FIFO with a reader", [] {
             if (mkfifo("Error Log.txt", 0644) != 0) return -1;
             fifoReader = open("Error Log.txt", O_RDONLY | O_NONBLOCK);
             return fifoReader >= 0 ? 0 : -1;
         }},
        {"link to a file", [] { return symlink("someone's file", "Error Log.txt"); }},
        {"dangling link", [] { return symlink("missing/elsewhere", "Error Log.txt"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::ofstream("someone's file") << "their data\n";
        ASSERT_EQ(c.make(), 0);
        struct stat before;
        ASSERT_EQ(lstat("Error Log.txt", &before), 0);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(errorLog.Init("Error Log.txt"));
        const std::string reason = testing::internal::GetCapturedStderr();
        EXPECT_EQ(reason.rfind("Cannot create the run log \"Error Log.txt\": ", 0), 0u) << reason;
        testing::internal::CaptureStdout();
        errorLog.WriteError("kept on the console %d", 1);
        errorLog.WriteSuccess("lost");
        errorLog.WriteBlankLine();
        errorLog.WriteError("and %s", "this");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "<!> kept on the console 1\n<!> and this\n");
        struct stat after;
        ASSERT_EQ(lstat("Error Log.txt", &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(ReadAll("someone's file"), "their data\n");
        EXPECT_NE(access("missing", F_OK), 0);
        if (fifoReader >= 0) {
            char byte;
            EXPECT_LE(read(fifoReader, &byte, 1), 0);
            close(fifoReader);
            fifoReader = -1;
        }
        ASSERT_EQ(std::system("rm -rf 'Error Log.txt'"), 0);
    }
}

// A file size limit stands in for a full disk: a write past it comes up short, then fails.
TEST_F(LogFileTest, OnAFullDiskAnEntryIsWrittenWholeOrNotAtAll) {
    ASSERT_TRUE(errorLog.Init("Error Log.txt"));
    errorLog.WriteSuccess("first");  // 10 bytes
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 40;
    void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // The echo goes to a pipe, which no file size limit applies to.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    {
        StdoutTo console(ends[1]);
        errorLog.WriteError("Unable to write %s", "this entry, which does not fit in the room left");
        errorLog.WriteBlankLine();                  // byte 11
        errorLog.WriteSuccess("Exiting...");        // bytes 12 to 26
        errorLog.WriteSuccess("and one too many");  // would end at byte 47
        errorLog.WriteError("last");                // bytes 27 to 35
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    close(ends[1]);
    std::string echoed(4096, '\0');
    echoed.resize(static_cast<size_t>(std::max<ssize_t>(0, read(ends[0], &echoed[0], echoed.size()))));
    close(ends[0]);
    EXPECT_EQ(ReadAll("Error Log.txt"), "<-> first\n\n<-> Exiting...\n<!> last\n");
    // The echo does not depend on the file.
    EXPECT_EQ(echoed, "<!> Unable to write this entry, which does not fit in the room left\n<!> last\n");
}

// Standard output full: the echo fails, the entry is in the file, and the next echo is tried.
TEST_F(LogFileTest, AFailedEchoLosesNothing) {
    ASSERT_TRUE(errorLog.Init("Error Log.txt"));
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    {
        StdoutTo console(full);
        errorLog.WriteError("echo fails %d", 1);
        errorLog.WriteSuccess("after");
    }
    close(full);
    testing::internal::CaptureStdout();
    errorLog.WriteError("echo works");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<!> echo works\n");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"<!> echo fails 1", "<-> after", "<!> echo works"}));
}

// The echo comes after the entry is on disk: a process that SIGPIPE kills at the echo (standard
// output a pipe nobody reads, with the signal's default action) has still logged the entry.
TEST_F(LogFileTest, TheEntryIsOnDiskBeforeItIsEchoed) {
    ASSERT_TRUE(errorLog.Init("Error Log.txt"));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    std::fflush(stdout);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        dup2(ends[1], STDOUT_FILENO);
        errorLog.WriteError("ARB_vertex_program unsupported!");
        _exit(0);
    }
    close(ends[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
    EXPECT_EQ(LogLines(), std::vector<std::string>{"<!> ARB_vertex_program unsupported!"});
}
