/*
 * Runs both listing functions against real files in a scratch folder that the fixture creates
 * before a test and deletes after it. Tests fill the folder through write, often with a small JPEG
 * encoded in memory, and then compare the listed names, details and paths. Together they cover
 * filtering by extension and file type, names that are not UTF-8, and a folder that does not
 * exist.
 */
#include "sstv_template/library/folder_listing.hpp"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sstv_template/library/picture_size.hpp"

namespace tessaron::tmpl {
namespace {

class LibraryFolder : public testing::Test {
  protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The test name and process id keep tests running in parallel processes out of each
        // other's folder; a leftover from an earlier run with the same id is removed first.
        m_folder = std::filesystem::temp_directory_path() /
                   (std::string("tessaron-library-") + info->name() + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::filesystem::path path = m_folder / name;
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before the path is returned. An empty vector still creates an empty file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::filesystem::path m_folder;
};

std::vector<std::uint8_t> jpeg_picture(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 3), 128);
    std::vector<std::uint8_t> file;
    // The encoder hands over its output in pieces, so the callback appends to the vector passed as
    // context instead of assigning to it.
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data),
                          static_cast<std::uint8_t*>(data) + size);
        },
        &file, width, height, 3, pixels.data(), 90);
    return file;
}

std::vector<std::string> names_of(const LibraryListResult& result) {
    std::vector<std::string> names;
    // value() throws when the listing failed, so a test asserts has_value() before calling this.
    for (const LibraryEntry& entry : result.value()) {
        names.push_back(entry.name);
    }
    return names;
}

TEST_F(LibraryFolder, TemplatesAreKdlRegularFilesInNameOrder) {
    for (const char* name : {"b.kdl", "A.KDL", ".kdl", "notes.txt", "c.kdl.bak", "e.Kdl"}) {
        write(name, {});
    }
    // The names of these three all end in .kdl, so only the file type decides: the directory and
    // the link without a target drop out, and the link to b.kdl stays under its own name.
    std::filesystem::create_directory(m_folder / "d.kdl");
    std::filesystem::create_symlink(m_folder / "b.kdl", m_folder / "link.kdl");
    std::filesystem::create_symlink(m_folder / "gone", m_folder / "dangling.kdl");

    const LibraryListResult listed = list_templates(m_folder);
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(names_of(listed), (std::vector<std::string>{"A.KDL", "b.kdl", "e.Kdl", "link.kdl"}));
    EXPECT_EQ(listed->front().path, m_folder / "A.KDL");
    EXPECT_EQ(listed->front().detail, "");
}

TEST_F(LibraryFolder, StockPicturesAreProbedByExtensionAndHeader) {
    const std::vector<std::uint8_t> jpeg = jpeg_picture(640, 480);
    write("photo.JPG", jpeg);
    write("photo.png", jpeg);  // read as PNG, so its header does not parse
    write("notes.txt", jpeg);
    write("empty.bmp", {});
    // A FIFO has no writer here, so a plain blocking open for reading would hang the test instead
    // of failing it.
    ASSERT_EQ(::mkfifo((m_folder / "pipe.png").c_str(), 0600), 0) << std::strerror(errno);

    const LibraryListResult listed = list_stock_images(m_folder);
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front(), (LibraryEntry{"photo.JPG", "640\u00D7480", m_folder / "photo.JPG"}));
}

TEST_F(LibraryFolder, NameThatIsNotUtf8IsShownLossilyAndKeepsItsPath) {
    const std::vector<std::uint8_t> jpeg = jpeg_picture(16, 8);
    // The byte E9 starts a multi-byte UTF-8 sequence, but a dot follows it, so that one byte
    // becomes one U+FFFD in the name.
    const std::filesystem::path path = write("caf\xE9.jpeg", jpeg);

    const LibraryListResult listed = list_stock_images(m_folder);
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().name, "caf\uFFFD.jpeg");
    EXPECT_EQ(listed->front().path, path);
    // Opening the listed path shows that it kept the raw byte; a path rebuilt from the displayed
    // name would point to no file.
    std::ifstream opened(listed->front().path, std::ios::binary);
    EXPECT_TRUE(opened.is_open());
    EXPECT_EQ(read_picture_size(listed->front().path), (ImageDimensions{16, 8}));
}

TEST_F(LibraryFolder, MissingFolderGivesItsError) {
    const std::filesystem::path missing = m_folder / "missing";
    for (const LibraryListResult& listed : {list_templates(missing), list_stock_images(missing)}) {
        ASSERT_FALSE(listed.has_value());
        EXPECT_EQ(listed.error(), (LibraryFolderError{ENOENT, missing}));
        EXPECT_EQ(to_string(listed.error()), missing.string() + ": No such file or directory");
    }
}

}  // namespace
}  // namespace tessaron::tmpl
