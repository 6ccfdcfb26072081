// oxmrun.exe under Windows: the command line is the process's raw one, cut
// after the program's name however it is spelled, and Morvik.dll is the one
// beside the program (here the recorder, which appends every block it gets to
// the file named by OXM_MORVIK_RECORD).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

struct LauncherRun {
    DWORD exitCode = 1;
    std::vector<uint8_t> record;  // 'V' or 'A', then the block
};

// Starts oxmrun.exe with `commandLine` exactly as given and waits for it.
LauncherRun runLauncher(const std::string& commandLine) {
    oxmtest::TempDir dir;
    const std::string recordFile = dir.file("record.bin");
    SetEnvironmentVariableA("OXM_MORVIK_RECORD", recordFile.c_str());
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    LauncherRun run;
    if (!CreateProcessA(OXMRUN_BESIDE_RECORDER, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "oxmrun did not start: " << GetLastError();
        return run;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (GetFileAttributesA(recordFile.c_str()) != INVALID_FILE_ATTRIBUTES) {
        run.record = oxmtest::readWholeFile(recordFile);
    }
    return run;
}

int32_t numberAt(const LauncherRun& run, size_t offset) {
    int32_t value = 0;
    std::memcpy(&value, run.record.data() + 1 + offset, sizeof value);
    return value;
}

std::string textAt(const LauncherRun& run, size_t offset) {
    return reinterpret_cast<const char*>(run.record.data() + 1 + offset);
}

TEST(Win32Launcher, TheRawCommandLineIsCutAfterAQuotedProgramName) {
    const LauncherRun run = runLauncher("\"C:\\any folder\\oxmrun.exe\"   V 3 my*clip 720 out*file 1");
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(run.record.size(), 1u + 3092u);
    EXPECT_EQ(run.record[0], 'V');
    EXPECT_NE(numberAt(run, 0), 0) << "the load's number";
    EXPECT_EQ(numberAt(run, 3084), 3);
    EXPECT_EQ(textAt(run, 4), "my clip");
    EXPECT_EQ(numberAt(run, 1028), 720);
    EXPECT_EQ(textAt(run, 1032), "out file");
    EXPECT_EQ(numberAt(run, 2056), 1);
    EXPECT_EQ(numberAt(run, 3088), 0);
}

TEST(Win32Launcher, BlanksAloneSeparateAndEveryOtherByteStaysInItsToken) {
    // Two blanks after the mode make an empty second token; a tab and a
    // double quote are ordinary bytes.
    const LauncherRun shifted = runLauncher("oxmrun A  2 x 10 20");
    EXPECT_EQ(shifted.exitCode, 0u);
    ASSERT_EQ(shifted.record.size(), 1u + 1044u);
    EXPECT_EQ(shifted.record[0], 'A');
    EXPECT_EQ(textAt(shifted, 0), "2");
    EXPECT_EQ(numberAt(shifted, 1024), 0) << "x holds no number";
    EXPECT_EQ(numberAt(shifted, 1028), 10);

    const LauncherRun tab = runLauncher("oxmrun A 2 in\tp\"ut 10 20");
    ASSERT_EQ(tab.record.size(), 1u + 1044u);
    EXPECT_EQ(textAt(tab, 0), "in\tp\"ut");
    EXPECT_EQ(numberAt(tab, 1032), 2);
    EXPECT_NE(numberAt(tab, 1036), 0) << "the load's number";
}

TEST(Win32Launcher, EveryBlankAfterTheProgramNameIsSkipped) {
    const LauncherRun run = runLauncher("oxmrun \t  K");
    ASSERT_EQ(run.record.size(), 1u + 3092u);
    EXPECT_EQ(numberAt(run, 1028), 27);
    EXPECT_EQ(numberAt(run, 2056), 27);
}

TEST(Win32Launcher, NoModeRunsNoJobAndStillEndsWithZero) {
    for (const char* line : {"oxmrun v 1 2 3 4 5", "oxmrun", "\"oxmrun\"", "oxmrun VA 1 a 2 b 3"}) {
        SCOPED_TRACE(line);
        const LauncherRun run = runLauncher(line);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_TRUE(run.record.empty());
    }
}

}  // namespace
