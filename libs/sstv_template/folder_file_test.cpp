/*
 * Checks resolve_inside and read_regular_file against real files and symbolic links in a temporary
 * folder. The fixture's constructor lays out two permitted folders and a file beside them; link
 * adds a symbolic link under the first, and read resolves a name there and then reads the path
 * that came back. The tests tell three outcomes apart: the bytes of a permitted file, a refusal
 * with the OUTSIDE message, and an error marked not_found.
 */
#include "sstv_template/folder_file.hpp"

#include <gtest/gtest.h>

#include "sstv_template/testing/picture_files.hpp"

namespace tessaron::tmpl {
namespace {

using testing::Bytes;

constexpr std::string_view OUTSIDE = "outside";

class FolderFile : public ::testing::Test {
  protected:
    // The files hold different single bytes, so the bytes read tell which file a link reached.
    FolderFile() {
        testing::write_file(m_root / "inside/real.txt", Bytes{'i'});
        testing::write_file(m_root / "other/shared.txt", Bytes{'o'});
        testing::write_file(m_root / "secret.txt", Bytes{'s'});
        std::filesystem::create_directories(m_root / "inside/sub");
    }

    // Reads the resolved path, not the requested one, and passes an error from resolving on
    // unchanged.
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, FileReadError> read(
        const std::filesystem::path& relative) {
        const std::filesystem::path folders[] = {m_root / "inside", m_root / "other"};
        const auto real = resolve_inside(m_root / "inside" / relative, folders, OUTSIDE);
        if (!real) {
            return std::unexpected(real.error());
        }
        return read_regular_file(*real);
    }

    void link(const std::filesystem::path& target, const std::filesystem::path& name) {
        std::filesystem::create_symlink(target, m_root / "inside" / name);
    }

    testing::TemporaryFolder m_root;
};

TEST_F(FolderFile, FollowsLinksThatStayInsideTheFolders) {
    link("real.txt", "relative.txt");
    link(m_root / "inside/real.txt", "absolute.txt");
    // A relative target counts from the link's own folder, so this one leads from inside/sub to
    // inside/real.txt.
    link("../real.txt", "sub/up.txt");
    link(m_root / "other/shared.txt", "shared.txt");
    link(m_root / "other", "other");
    for (const auto& [name, byte] : {std::pair{"real.txt", 'i'},
                                     {"relative.txt", 'i'},
                                     {"absolute.txt", 'i'},
                                     {"sub/up.txt", 'i'},
                                     {"shared.txt", 'o'},
                                     {"other/shared.txt", 'o'}}) {
        const auto bytes = read(name);
        ASSERT_TRUE(bytes.has_value()) << name << ": " << bytes.error().message;
        EXPECT_EQ(*bytes, Bytes{static_cast<std::uint8_t>(byte)}) << name;
    }
}

TEST_F(FolderFile, RefusesAFileALinkLeadsOutOfThem) {
    link(m_root / "secret.txt", "secret.txt");
    link("../secret.txt", "relative.txt");
    link(m_root.path(), "root");
    link("/etc/hostname", "hostname");
    testing::write_file(m_root / "inside-too/alike.txt", Bytes{'a'});  // its name begins as the folder's
    link("../inside-too/alike.txt", "alike.txt");
    for (const char* name : {"secret.txt", "relative.txt", "root/secret.txt", "hostname", "alike.txt"}) {
        const auto refused = read(name);
        ASSERT_FALSE(refused.has_value()) << name;
        EXPECT_EQ(refused.error().message, OUTSIDE) << name;
        EXPECT_FALSE(refused.error().not_found) << name;
    }
}

TEST_F(FolderFile, AFileThatIsNotThereIsMissingWhereverItsLinkPoints) {
    // The target lies outside both folders but does not exist, so not_found is expected rather
    // than OUTSIDE.
    link(m_root / "gone.txt", "dangling.txt");
    for (const char* name : {"absent.txt", "dangling.txt", "nowhere/absent.txt"}) {
        const auto missing = read(name);
        ASSERT_FALSE(missing.has_value()) << name;
        EXPECT_TRUE(missing.error().not_found) << name;
    }
    // Here the permitted folder itself is absent, which has to count as not_found too.
    const std::filesystem::path no_folders[] = {m_root / "gone"};
    EXPECT_EQ(resolve_inside(m_root / "gone/file", no_folders, OUTSIDE).error().not_found, true);
    // A NUL byte would let the system resolve a shorter path than the one asked for.
    const auto cut = read(std::string("real.txt\0.png", 13));
    // The explicit length 13 keeps the NUL and `.png` in the name; without it the string would end
    // at the NUL and name the existing real.txt.
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().message, "Invalid argument");
}

}  // namespace
}  // namespace tessaron::tmpl
