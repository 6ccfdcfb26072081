// oxmrun: turns its command line into one job for Morvik and hands it over.
// It shows nothing, and ends with exit code 0 whatever happens.
#include <memory>
#include <new>
#include <string>

#include "job_block.h"
#include "launcher/code_page.h"
#include "launcher/module_load.h"
#include "launcher/os_version.h"
#include "launcher/process_command_line.h"
#include "morvik.h"
#include "system_check.h"
#include "token_table.h"

namespace {

using namespace oxm::launcher;
namespace platform = oxm::platform;

void runJob(int argc, char** argv) {
    const std::string line = platform::processCommandLine(argc, argv);
    TokenTable tokens;
    splitCommandLine(line.c_str(), platform::isSystemLeadByte, &tokens);
    if (!systemRunsJobs(platform::getVersionEx)) return;
    const JobMode mode = chooseMode(tokens);
    if (mode == JobMode::None || tokens.count < tokensNeeded(mode)) return;

    const std::size_t size = blockSize(mode);
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[size]);
    if (!block) return;
    // The load outlives the call and is released before the block is freed.
    platform::ModuleLoad morvik(platform::kMorvikLibraryName);
    if (!morvik.loaded()) return;
    if (!fillJobBlock(mode, tokens, morvik.id(), block.get(), size)) return;
    if (mode == JobMode::A) {
        aGoGo(block.get());
    } else {
        viGo(block.get());
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        runJob(argc, argv);
    } catch (const std::bad_alloc&) {
        // A command line too long to copy runs no job.
    }
    return 0;
}
