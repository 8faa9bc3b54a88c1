/*
 * Runs the desktop actions against a real process start, with a shell script named "xdg-open"
 * standing first on PATH. The script reports its streams and arguments through a FIFO, and
 * next_call reads that report, so a test waits exactly until the opener has run. Tests of failure
 * replace PATH with an empty folder instead. The fixture keeps the files in a scratch folder and
 * holds the notices that the actions change.
 */
#include "process/desktop_actions.hpp"

#include "testing/scratch_folder.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace tessaron::app {
namespace {

using testing::read_file;
using testing::ScopedVariable;
using testing::ScratchFolder;
using testing::write_file;

// What the fake opener saw: its arguments and where its standard streams led.
struct OpenerCall {
    std::vector<std::string> arguments;
    std::vector<std::string> streams;
};

// The fake "xdg-open" reports each call through a FIFO; the test reads one report per call it
// expects, so nothing waits on a clock.
constexpr const char* FAKE_OPENER = R"sh(#!/bin/sh
streams="$(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2)"
{ echo "$streams"; for argument in "$@"; do echo "$argument"; done; } > "$TESSARON_TEST_OPENER_FIFO"
)sh";

// The members build on one another in the order they are declared: the scratch folder gives the
// paths, the paths feed the two variables, and `context` refers to the four members just before
// it. The constructor body runs after them all and puts the files in place, so the script exists
// before a test calls an opener.
class DesktopActionsTest : public ::testing::Test {
  protected:
    DesktopActionsTest() {
        write_file(opener_folder / "xdg-open", FAKE_OPENER);
        // The script must be executable, or the search along PATH would not run it.
        std::filesystem::permissions(opener_folder / "xdg-open", std::filesystem::perms::owner_all);
        std::filesystem::create_directories(no_opener_folder);
        std::filesystem::create_directories(paths.config_file.parent_path());
        ::mkfifo(fifo.c_str(), 0600);
    }

    // Blocks until the fake opener has run once.
    OpenerCall next_call() const {
        // Opening a FIFO for reading waits for a writer, and reading ends when the script closes
        // its end. A call that never starts an opener would therefore leave the test waiting here.
        std::istringstream report(read_file(fifo));
        OpenerCall call;
        std::string streams;
        std::getline(report, streams);
        // Each read finishes before the next emplace_back runs, so a vector that moves its strings
        // as it grows cannot upset an earlier read.
        std::istringstream(streams) >> call.streams.emplace_back() >> call.streams.emplace_back() >>
            call.streams.emplace_back();
        // Each remaining line is one argument, so blanks inside an argument survive; an argument
        // with a line break would show up as two.
        for (std::string argument; std::getline(report, argument);) {
            call.arguments.push_back(argument);
        }
        return call;
    }

    ScratchFolder scratch;
    std::filesystem::path opener_folder = scratch.path() / "bin";
    std::filesystem::path no_opener_folder = scratch.path() / "empty-bin";
    std::filesystem::path fifo = scratch.path() / "opener.fifo";
    // The fake folder comes first so that its "xdg-open" is found before a real one. The old PATH
    // stays behind it because the script itself needs readlink.
    ScopedVariable search_path{"PATH", opener_folder.string() + ":" + std::getenv("PATH")};
    ScopedVariable fifo_variable{"TESSARON_TEST_OPENER_FIFO", fifo.string()};
    AppPaths paths{scratch.path() / "config/config.toml",
                   scratch.path() / "templates",
                   scratch.path() / "assets",
                   scratch.path() / "Pictures/Stocks",
                   scratch.path() / "Pictures/Sent",
                   scratch.path() / "Pictures/Received",
                   scratch.path() / "logs/tessaron-sstv.log"};
    SystemDesktop desktop;
    // Starts filled, so a test that expects no notice proves that the action cleared it.
    std::optional<Notice> notice = Notice::worded("an earlier notice");
    std::optional<Notice> info_notice;
    DesktopContext context{desktop, paths, notice, info_notice};
};

TEST_F(DesktopActionsTest, TheOpenerGetsTheOneArgumentWithItsStreamsOnDevNull) {
    ChildReaper reaper;
    // The blanks, quotes and "$HOME" would be split or replaced if a shell read the path on its
    // way; arriving unchanged shows that it travels as one plain argument.
    ASSERT_TRUE(open_with_desktop("/a folder/with \"quotes\" and $HOME", reaper).has_value());
    const OpenerCall call = next_call();
    EXPECT_THAT(call.arguments, ::testing::ElementsAre("/a folder/with \"quotes\" and $HOME"));
    EXPECT_THAT(call.streams, ::testing::ElementsAre("/dev/null", "/dev/null", "/dev/null"));
}

TEST_F(DesktopActionsTest, EachFolderKindOpensItsFolderAndClearsTheNotice) {
    const std::pair<FolderKind, std::filesystem::path> cases[] = {
        {FolderKind::Received, paths.received_dir}, {FolderKind::Sent, paths.sent_dir},
        {FolderKind::Stocks, paths.stocks_dir},     {FolderKind::Templates, paths.templates_dir},
        {FolderKind::Assets, paths.assets_dir},     {FolderKind::Settings, scratch.path() / "config"},
    };
    for (const auto& [kind, folder] : cases) {
        // Filled again on each turn, as the turn before has cleared it.
        notice = Notice::worded("an earlier notice");
        open_app_folder(context, kind);
        // Each opener needs its own read: the script cannot finish its report until someone reads
        // the FIFO.
        EXPECT_THAT(next_call().arguments, ::testing::ElementsAre(folder.string()));
        EXPECT_EQ(notice, std::nullopt);
    }
}

TEST_F(DesktopActionsTest, TheManualAddressIsTheVariableUnlessItIsBlankOrNotText) {
    const std::string built_in(BUILT_IN_MANUAL_ADDRESS);
    // Pins the length of the built-in address, so a change to the constant has to be made here as
    // well.
    EXPECT_EQ(built_in.size(), 35u);
    // In order: the variable unset; ASCII blanks only; a blank outside ASCII, which a test for
    // spaces and tabs alone would miss; a byte that can never occur in UTF-8; and a usable address
    // whose outer blanks must be kept.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, built_in},
        {" \t ", built_in},
        {"\xe3\x80\x80", built_in},  // an ideographic space
        {"https://example.org/\xff", built_in},
        {"  https://example.org/manual ", "  https://example.org/manual "},
    };
    for (const auto& [value, address] : cases) {
        const ScopedVariable manual("TESSARON_MANUAL_URL", value);
        open_manual(context);
        EXPECT_THAT(next_call().arguments, ::testing::ElementsAre(address));
        EXPECT_EQ(notice, std::nullopt);
    }
}

TEST_F(DesktopActionsTest, AMissingOpenerIsReportedAsWhatFailedThenTheSystemsText) {
    // Hides the fixture's PATH for this test. The only folder searched is empty, so the start
    // fails with the system's "No such file or directory".
    const ScopedVariable no_opener("PATH", no_opener_folder.string());
    // One notice is put into words in two languages: the sentence changes with the localizer,
    // while the system's text after the colon stays as it was.
    const shell::Localizer english(shell::Language::English);
    const shell::Localizer japanese(shell::Language::Japanese);
    const std::string folder = paths.received_dir.string();

    open_app_folder(context, FolderKind::Received);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice_text(*notice, english),
              "The folder " + folder + " could not be opened in the file manager: No such file or directory");
    EXPECT_EQ(
        notice_text(*notice, japanese),
        "フォルダー " + folder + " をファイルマネージャーで開けませんでした: No such file or directory");

    // Runs with the folder's failure still in `notice`, so the checks below also show that a new
    // failure replaces an older one.
    open_manual(context);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice_text(*notice, english),
              "The manual could not be opened in a browser: No such file or directory");
    EXPECT_EQ(notice_text(*notice, japanese),
              "マニュアルをブラウザーで開けませんでした: No such file or directory");
}

TEST_F(DesktopActionsTest, ADefaultFileNeverReplacesWhatStandsAtItsPlace) {
    const std::filesystem::path folder = paths.config_file.parent_path();
    write_file(folder / "mine.toml", "# the user's own\n");
    std::filesystem::create_directory(folder / "rigcontrol.lua");
    // The link's target is never created. An open that followed the link would make that file,
    // which the check on "link-target" below would catch.
    std::filesystem::create_symlink(scratch.path() / "link-target", folder / "dangling.lua");

    // Three names are taken, by a file, a folder and a dangling link, and the fourth is free. All
    // four calls must succeed and return the path; only the fourth may write.
    for (const char* name : {"mine.toml", "rigcontrol.lua", "dangling.lua", "fresh.toml"}) {
        SCOPED_TRACE(name);
        const auto written = write_default_file(paths, name, "default content\n");
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(*written, folder / name);
    }
    EXPECT_EQ(read_file(folder / "mine.toml"), "# the user's own\n");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "rigcontrol.lua"));
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "link-target"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "dangling.lua"));
    EXPECT_EQ(read_file(folder / "fresh.toml"), "default content\n");
}

// Follows the success path through both functions. The fixture's earlier notice must be gone, the
// confirmation must name the file, and the opener must get the folder and not the file.
TEST_F(DesktopActionsTest, AWrittenDefaultIsConfirmedAndItsFolderOpened) {
    const auto written = write_default_file(paths, "bands.toml", "[[bands]]\n");
    report_default_file_written(context, written);
    ASSERT_TRUE(info_notice);
    EXPECT_EQ(notice_text(*info_notice, shell::Localizer(shell::Language::English)),
              "Written to " + (scratch.path() / "config/bands.toml").string());
    EXPECT_EQ(notice, std::nullopt);
    EXPECT_THAT(next_call().arguments, ::testing::ElementsAre((scratch.path() / "config").string()));
}

TEST_F(DesktopActionsTest, AFailedDefaultIsReportedAndNoFolderOpens) {
    // Without an opener on the path, an attempt to open the folder would replace the notice.
    const ScopedVariable no_opener("PATH", no_opener_folder.string());
    // Works because the folder is still empty at this point; remove would fail on a folder with
    // something in it.
    std::filesystem::remove(paths.config_file.parent_path());
    // With a plain file where a folder is needed, the open fails with ENOTDIR. That is not the
    // EEXIST that write_default_file accepts, so it comes back as an error.
    write_file(paths.config_file.parent_path(), "a file where the settings folder should be");
    // Set beforehand so the last check can show that a failure removes an older confirmation.
    info_notice = Notice::worded("an earlier confirmation");

    const auto written = write_default_file(paths, "rigcontrol.lua", "return {}\n");
    ASSERT_FALSE(written.has_value());
    report_default_file_written(context, written);
    EXPECT_EQ(notice, Notice::worded("Not a directory"));
    EXPECT_EQ(info_notice, std::nullopt);
}

}  // namespace
}  // namespace tessaron::app
