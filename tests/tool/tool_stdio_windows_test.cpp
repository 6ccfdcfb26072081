// oxm.exe's standard input and output carry bytes as they are: in the C
// run time's text mode a write of LF would gain a CR before it and a read
// would stop at the first 0x1A byte.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "clip_fixture.h"
#include "temp_dir.h"

namespace {

HANDLE inheritable(const std::string& path, bool forWriting) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, &inherit,
                       forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs oxm.exe with `arguments`, its standard input and output the files
// named ("" leaves the parent's); returns the exit code.
DWORD runTool(const std::string& arguments, const std::string& input, const std::string& output) {
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.empty() ? GetStdHandle(STD_INPUT_HANDLE) : inheritable(input, false);
    startup.hStdOutput = output.empty() ? GetStdHandle(STD_OUTPUT_HANDLE) : inheritable(output, true);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string line = "oxm.exe " + arguments;
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    PROCESS_INFORMATION process;
    DWORD code = 255;
    if (CreateProcessA(OXM_TOOL_BESIDE_TEST, text.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        ADD_FAILURE() << "oxm.exe did not start: " << GetLastError();
    }
    if (!input.empty()) CloseHandle(startup.hStdInput);
    if (!output.empty()) CloseHandle(startup.hStdOutput);
    return code;
}

TEST(ToolStandardStreams, BytesPassThroughAsTheyAre) {
    oxmtest::TempDir dir;
    oxmtest::ClipLayout layout;
    layout.descriptors = {oxmtest::videoField(288), oxmtest::videoField(288), oxmtest::audioStream(oxmtest::kAudio625)};
    oxmtest::writeClip(dir.file("a.oxm"), layout, 2, {1920});
    ASSERT_EQ(runTool("export \"" + dir.file("a.oxm") + "\" -o \"" + dir.file("named.y4m") + "\" --quiet", "", ""), 0u);
    const std::vector<uint8_t> named = oxmtest::readWholeFile(dir.file("named.y4m"));
    // The pictures hold every byte value, LF and 0x1A among them.
    ASSERT_NE(std::find(named.begin() + 64, named.end(), uint8_t{0x1A}), named.end());
    ASSERT_NE(std::find(named.begin() + 64, named.end(), uint8_t{0x0A}), named.end());

    ASSERT_EQ(runTool("export \"" + dir.file("a.oxm") + "\" -o - --quiet", "", dir.file("piped.y4m")), 0u);
    EXPECT_TRUE(oxmtest::readWholeFile(dir.file("piped.y4m")) == named) << "standard output changed the bytes";

    ASSERT_EQ(runTool("import - -o \"" + dir.file("b.oxm") + "\" --quiet", dir.file("named.y4m"), ""), 0u);
    ASSERT_EQ(runTool("export \"" + dir.file("b.oxm") + "\" -o \"" + dir.file("back.y4m") + "\" --quiet", "", ""), 0u);
    EXPECT_TRUE(oxmtest::readWholeFile(dir.file("back.y4m")) == named) << "standard input stopped or changed";
}

}  // namespace
