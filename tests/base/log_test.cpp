/*
 * Checks how a message's tag decides its level, its printed prefix and whether it reaches the
 * console, the log file or neither. The logger keeps its levels and its file in global variables,
 * so the tests run on a fixture that puts these back to known values before and after each test.
 * Console output is captured from stdout, and file output is read back after exitLog has closed
 * the file.
 */
#include "base/log.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/testutil.h"

namespace
{

class Log : public testing::Test
{
  protected:
    void SetUp() override { reset(); }
    // Closes a file that a test left open. This has to come before reset, which overwrites the
    // only pointer to it.
    void TearDown() override
    {
        if (logFile)
            fclose(logFile);
        reset();
    }
    static void reset()
    {
        logFile = nullptr;
        maxloglevel = 1;
        screenloglevel = 1;
        fileloglevel = -1;
    }
    // The text goes in as an argument of "%s", so a percent sign in a test case would be printed
    // and not taken as a format.
    static std::string console(const std::string &text)
    {
        testing::internal::CaptureStdout();
        msg_internal("%s", text.c_str());
        return testing::internal::GetCapturedStdout();
    }
};

} // namespace

TEST_F(Log, ConsoleLines)
{
    struct Case {
        int level;
        std::string text, out;
    } cases[] = {
        {2, "<verbose> x", ""},
        {2, "<warning> x", "WARNING x\n"},
        {2, "plain text", "        plain text\n"},
        {2, "<error>   three blanks", "ERROR   three blanks\n"},
        {2, "line\r\n", "        line\n"},
        {2, "<error> a\r\n\r\n", "ERROR   a\n"},
        {0, "untagged shows at level 0", "        untagged shows at level 0\n"},
        {0, "<error> e", ""},
        {6, "<VERBOSE> up", "VERBOSE up\n"},
        {6, "<verbosex> y", "VERBOSE y\n"},
        {6, "<d> short tag", "        <d> short tag\n"},
        {6, "lead <notice> z", "NOTICE  z\n"},
        {6, "<unknown> z", "        <unknown> z\n"},
        {6, "a > b <fatal", "        a > b <fatal\n"},
        {6, "<trace> deep", "TRACE   deep\n"},
        {6, "<fatal>", "FATAL   \n"},
        {2, "<Verbose> capital", ""}, // not dropped early, still above the console
    };
    for (const Case &c : cases) {
        // setConsoleLogging can raise the maximum level but does not lower it, so without this
        // reset a case at level 6 would leave its maximum behind for the cases after it.
        reset();
        setConsoleLogging(c.level);
        EXPECT_EQ(console(c.text), c.out) << c.text;
    }
}

TEST_F(Log, FormattingIsCutAt1022Characters)
{
    setConsoleLogging(2);
    std::string big(2000, 'a');
    // The expected line is eight blanks for the missing tag, 1022 of the 2000 characters and the
    // newline.
    EXPECT_EQ(console(big), "        " + big.substr(0, 1022) + "\n");
    testing::internal::CaptureStdout();
    // msg_str takes a finished string and does no formatting, so the limit does not apply and all
    // 2000 characters appear.
    EXPECT_EQ(msg_str(big.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "        " + big + "\n");
}

TEST_F(Log, CallerFilterSkipsFormatting)
{
    setConsoleLogging(2);
    int evaluated = 0;
    testing::internal::CaptureStdout();
    // The level is tested before the arguments are evaluated, so this increment does not happen
    // and the warning below prints 1. Arguments with side effects must not be relied on in such
    // calls.
    msg("<verbose> %d", ++evaluated);
    msg("<warning> %d", ++evaluated);
    msg("no tag");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING 1\n        no tag\n");
    EXPECT_EQ(evaluated, 1);
}

TEST_F(Log, FileGetsCrLfAndItsOwnLevel)
{
    testutil::TempDir dir;
    std::string path = dir.file("run.log");
    setFileLogging(path.c_str(), 3, false);
    EXPECT_EQ(fileloglevel, 3);
    // The overall maximum follows the more talkative of the two outputs: 3 for the file against 1
    // for the screen. The notice (level 3) thus reaches the file alone, the error (level 1)
    // reaches both, and the verbose line (level 4) reaches neither.
    EXPECT_EQ(getLogLevel(), 3);
    EXPECT_EQ(getScreenLogLevel(), 1);
    testing::internal::CaptureStdout();
    msg_internal("<notice> hello\r\n");
    msg_internal("<error> both %d", 2);
    msg_internal("<verbose> neither");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR   both 2\n");
    exitLog();
    EXPECT_EQ(logFile, nullptr);
    EXPECT_EQ(fileloglevel, -1);
    EXPECT_EQ(getLogLevel(), 1);
    EXPECT_EQ(testutil::read_file(path), "NOTICE  hello\r\nERROR   both 2\r\n");

    // With true as the last argument the new line goes behind the two already in the file.
    setFileLogging(path.c_str(), 2, true);
    msg_internal("<warning> more");
    exitLog();
    EXPECT_EQ(testutil::read_file(path), "NOTICE  hello\r\nERROR   both 2\r\nWARNING more\r\n");

    setFileLogging(path.c_str(), 2, false); // truncates
    exitLog();
    EXPECT_EQ(testutil::read_file(path), "");
}

TEST_F(Log, SetupAndTeardown)
{
    initLog(nullptr, -1, nullptr, nullptr, 0, 4);
    EXPECT_EQ(logFile, nullptr);
    EXPECT_EQ(fileloglevel, 0);
    EXPECT_EQ(getScreenLogLevel(), 4);
    EXPECT_EQ(getLogLevel(), 4);
    setConsoleLogging(2); // lowers the console, never the maximum
    EXPECT_EQ(getScreenLogLevel(), 2);
    EXPECT_EQ(getLogLevel(), 4);
    exitLog(); // no log file: nothing changes
    EXPECT_EQ(getScreenLogLevel(), 2);
    EXPECT_EQ(getLogLevel(), 4);

    // A log file that cannot be opened only drops the file output.
    setFileLogging("/nonexistent-dir/x.log", 3, false);
    EXPECT_EQ(logFile, nullptr);
    // The maximum is still 4, so the notice passes that test and it is the console level of 2 that
    // holds it back.
    testing::internal::CaptureStdout();
    msg_internal("<notice> n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Log, LevelTables)
{
    // The letters stand in level order, fatal 0 to trace 6. Masking with 31 drops the bit that
    // separates small from capital letters: 'f' is 102 and 'F' is 70, and both give 6.
    const char *letters = "fewnvdt";
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(char2loglevel[letters[i] & 31], i);
        EXPECT_EQ(char2loglevel[(letters[i] - 32) & 31], i); // capitals index the same
        // The names lie one place above their level and are padded to seven characters, which with
        // the blank behind them matches the eight blanks of an untagged line.
        EXPECT_EQ(std::string(logimportance2[i + 1]).size(), 7u);
    }
    EXPECT_EQ(char2loglevel['x' & 31], -1);
}
