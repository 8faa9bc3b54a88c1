#include "storage/atomic_write.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/scratch_folder.hpp"

namespace tessaron::app {
namespace {

using testing::read_file;
using testing::ScratchFolder;
using testing::write_file;

TEST(AtomicWrite, ReplacesTheFileKeepingItsPermissionBits) {
    const ScratchFolder folder;
    const auto path = folder.path() / "config.toml";
    write_file(path, "old contents that are longer than the new ones\n");
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(write_file_atomically(path, "new\n").has_value());
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(AtomicWrite, ANewFileGetsWhatTheUmaskAllows) {
    const ScratchFolder folder;
    const auto path = folder.path() / "config.toml";
    const mode_t mask = ::umask(022);
    const auto written = write_file_atomically(path, "a = 1\n");
    ::umask(mask);
    ASSERT_TRUE(written.has_value());
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644U);
}

TEST(AtomicWrite, WritesThroughASymbolicLinkAndKeepsTheLink) {
    const ScratchFolder folder;
    std::filesystem::create_directory(folder.path() / "dotfiles");
    const auto target = folder.path() / "dotfiles" / "config.toml";
    const auto link = folder.path() / "config.toml";
    write_file(target, "old\n");
    std::filesystem::create_symlink(target, link);
    ASSERT_TRUE(write_file_atomically(link, "new\n").has_value());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_file(target), "new\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path() / "dotfiles"), {}), 1);
}

TEST(AtomicWrite, AFailureLeavesTheTargetAndNoTemporaryFile) {
    const ScratchFolder folder;
    const auto path = folder.path() / "missing" / "config.toml";
    const auto written = write_file_atomically(path, "a = 1\n");
    ASSERT_FALSE(written.has_value());
    EXPECT_FALSE(written.error().empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 0);
}

}  // namespace
}  // namespace tessaron::app
