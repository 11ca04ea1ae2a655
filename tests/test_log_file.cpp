#include "tests/test_support.h"

#include "glservices/log_file.h"

#include <sys/stat.h>

using LogFileTest = ScratchTest;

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
    EXPECT_EQ(errorLog.file, nullptr);
}

TEST_F(LogFileTest, InitEmptiesThePreviousRunsLog) {
    ASSERT_TRUE(errorLog.Init("Error Log.txt"));
    errorLog.WriteSuccess("first run");
    ASSERT_TRUE(errorLog.Init("Error Log.txt"));
    errorLog.WriteSuccess("second run");
    EXPECT_EQ(LogLines(), std::vector<std::string>{"<-> second run"});
}

TEST_F(LogFileTest, AnUnwritableLogLosesEntriesSilently) {
    // A directory in the log's place cannot be opened as a file, even by root.
    ASSERT_EQ(mkdir("Error Log.txt", 0755), 0);
    EXPECT_FALSE(errorLog.Init("Error Log.txt"));
    testing::internal::CaptureStdout();
    errorLog.WriteError("lost %d", 1);
    errorLog.WriteSuccess("lost");
    errorLog.WriteBlankLine();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(errorLog.file, nullptr);
}
