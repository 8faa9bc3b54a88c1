/*
 * Runs the atomic write against real files in scratch folders and checks what lies on disk
 * afterwards. Besides the contents, the tests look at permission bits, ownership and symbolic
 * links, which replacing a file by rename would lose unless they are carried over. Several also
 * count the folder's entries, so a temporary file left behind fails them.
 */
#include "storage/atomic_write.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "testing/scratch_folder.hpp"

namespace tessaron::app {
namespace {

using testing::read_file;
using testing::ScratchFolder;
using testing::write_file;

TEST(AtomicWrite, ReplacesTheFileKeepingItsPermissionBits) {
    const ScratchFolder folder;
    const auto path = folder.path() / "config.toml";
    // Longer than the new text, so old bytes left at the end would show.
    write_file(path, "old contents that are longer than the new ones\n");
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(write_file_atomically(path, "new\n").has_value());
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// Root may give the new file any owner; a user may give it any group of their own.
TEST(AtomicWrite, KeepsTheOwnerAndGroupWhereTheProcessMay) {
    uid_t owner = ::geteuid();
    gid_t group = ::getegid();
    // Root takes ids unlike its own, which need not belong to an account. Another user can change
    // only the group, so a supplementary group is sought; with none, the test goes on with the
    // current group.
    if (owner == 0) {
        owner = 12345;
        group = 23456;
    } else {
        // Asked with size 0, getgroups returns only the count. A result of -1 becomes an empty
        // list.
        std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
        groups.resize(static_cast<std::size_t>(
            std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
        const auto other = std::ranges::find_if(groups, [&](gid_t g) { return g != group; });
        group = other != groups.end() ? *other : group;
    }
    const ScratchFolder folder;
    const auto path = folder.path() / "config.toml";
    write_file(path, "old\n");
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    ASSERT_TRUE(write_file_atomically(path, "new\n").has_value());
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, owner);
    EXPECT_EQ(status.st_gid, group);
    EXPECT_EQ(read_file(path), "new\n");
}

TEST(AtomicWrite, ANewFileGetsWhatTheUmaskAllows) {
    const ScratchFolder folder;
    const auto path = folder.path() / "config.toml";
    // The umask belongs to the whole process, so it is put back before an assertion can leave the
    // test. 0666 without the bits of 022 gives 0644.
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
    // The temporary file is made beside the link's target, so this is the folder to search for
    // leftovers.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path() / "dotfiles"), {}), 1);
}

TEST(AtomicWrite, AFailureLeavesTheTargetAndNoTemporaryFile) {
    const ScratchFolder folder;
    // The parent folder is missing. The check beforehand lets ENOENT pass, as for any new file,
    // and creating the temporary file then fails with it.
    const auto path = folder.path() / "missing" / "config.toml";
    const auto written = write_file_atomically(path, "a = 1\n");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(to_string(written.error()), "No such file or directory");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 0);
}

}  // namespace
}  // namespace tessaron::app
