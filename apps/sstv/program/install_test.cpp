// `cmake --install` of this build into a scratch prefix, as `make install` or a packager runs it,
// and the desktop entry it puts there checked by the desktop's own validator.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/scratch_folder.hpp"

namespace tessaron::app {
namespace {

namespace fs = std::filesystem;

struct CommandRun {
    int status = -1;
    std::string output;  // standard output and error together
};

CommandRun run_command(std::vector<std::string> arguments, const fs::path& output_file) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_file.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = -1;
    const int started = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    CommandRun run;
    if (started != 0) {
        run.output = "could not start " + arguments[0];
        return run;
    }
    int wait_status = 0;
    while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    run.output = testing::read_file(output_file);
    return run;
}

// The keys of the entry's main group.
std::map<std::string, std::string> desktop_keys(const std::string& entry) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(entry);
    std::string line;
    while (std::getline(lines, line)) {
        if (const auto equals = line.find('='); equals != std::string::npos && line.front() != '#') {
            keys.emplace(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    return keys;
}

// Width and height from a PNG's header chunk, or zeros when the bytes are no PNG.
std::pair<unsigned, unsigned> png_size(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        return {0, 0};
    }
    const auto word = [&](std::size_t at) {
        unsigned value = 0;
        for (std::size_t index = 0; index < 4; ++index) {
            value = value << 8 | static_cast<unsigned char>(bytes[at + index]);
        }
        return value;
    };
    return {word(16), word(20)};
}

TEST(Install, PutsTheProgramItsDesktopEntryAndItsIconWhereDesktopsLook) {
    testing::ScratchFolder scratch;
    const fs::path prefix = scratch.path() / "prefix";
    const CommandRun install =
        run_command({TESSARON_CMAKE_COMMAND, "--install", TESSARON_BINARY_DIR, "--prefix", prefix.string()},
                    scratch.path() / "install.log");
    ASSERT_EQ(install.status, 0) << install.output;

    const fs::path entry_path = prefix / "share/applications/tessaron-sstv.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry_path));
    const CommandRun validation =
        run_command({"desktop-file-validate", entry_path.string()}, scratch.path() / "validate.log");
    EXPECT_EQ(validation.status, 0) << validation.output;
    EXPECT_EQ(validation.output, "");

    const auto keys = desktop_keys(testing::read_file(entry_path));
    EXPECT_EQ(keys.at("Type"), "Application");
    EXPECT_EQ(keys.at("Name"), "Tessaron SSTV");
    EXPECT_EQ(keys.at("Categories"), "Network;HamRadio;");
    // The desktop matches the running window to the entry by its class, the application id.
    EXPECT_EQ(keys.at("StartupWMClass"), "tessaron-sstv");

    // Exec names the installed program, Icon the installed picture, both by their bare names.
    const fs::path program = prefix / "bin" / keys.at("Exec");
    EXPECT_TRUE(fs::is_regular_file(program)) << program;
    EXPECT_EQ(::access(program.c_str(), X_OK), 0);
    const fs::path icon = prefix / "share/icons/hicolor/512x512/apps" / (keys.at("Icon") + ".png");
    ASSERT_TRUE(fs::is_regular_file(icon)) << icon;
    EXPECT_EQ(png_size(testing::read_file(icon)), std::make_pair(512u, 512u));
}

}  // namespace
}  // namespace tessaron::app
