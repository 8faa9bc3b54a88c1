/*
 * Checks the font search against the families installed on the machine, the file reader against a
 * scratch folder, and the start-up loader against a configuration that lists no fonts. The
 * searches share the one fontconfig configuration of the process, which the first call loads, so
 * what a test finds depends on the environment at that moment.
 */
#include "ui/window/ui_fonts.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "testing/fifo.hpp"
#include "testing/scratch_folder.hpp"

namespace tessaron::app {
namespace {

// fonts-noto-cjk and fonts-dejavu-core are installed with the program's dependencies.
TEST(UiFonts, FindsInstalledFamiliesInOrderAndSkipsMissingOnes) {
    // fontconfig answers the made-up family with some other font; only an exact family counts.
    const std::string_view families[] = {"No Such Family Anywhere", "Noto Sans CJK JP", "DejaVu Sans"};
    const std::vector<UiFont> faces = find_ui_font_faces(families);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].family, "Noto Sans CJK JP");
    EXPECT_EQ(faces[1].family, "DejaVu Sans");
    for (const UiFont& face : faces) {
        EXPECT_GT(face.bytes.size(), 1000u);
    }
    // The Japanese face sits first in the CJK collection file, which begins with the "ttcf" tag.
    EXPECT_EQ(faces[0].index, 0u);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(faces[0].bytes.data()), 4), "ttcf");
    EXPECT_EQ(faces[1].index, 0u);
}

TEST(UiFonts, ASystemFaceFillsInWhatTheKnownFacesLack) {
    const std::string_view latin[] = {"DejaVu Sans"};
    const std::vector<UiFont> known = find_ui_font_faces(latin);
    ASSERT_EQ(known.size(), 1u);
    // The list holds references into `known`, which has to stay alive and unchanged while the list
    // is used.
    const FaceList borrowed(known.begin(), known.end());
    // Hangul, which only the CJK faces have; a private-use character, which no face has.
    const char32_t wanted[] = {U'\uD55C', U'\uE000'};
    // fontconfig offers a match for the private-use character too, but the search looks in the
    // match's own character set and drops it, so two wanted characters give one face.
    const std::vector<UiFont> found = find_faces_covering(wanted, borrowed);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].family, "DejaVu Sans");
    EXPECT_TRUE(found[0].east_asian);
    EXPECT_GT(found[0].bytes.size(), 1000u);
    // A known face is never found again.
    EXPECT_TRUE(find_faces_covering(std::span(wanted, 1), FaceList(found.begin(), found.end())).empty());
}

TEST(UiFonts, ReadsARegularFontFileOnlyAndNeverWaitsOnOne) {
    testing::ScratchFolder scratch;
    const auto font = scratch.path() / "font.ttf";
    testing::write_file(font, "ttcf and the rest of a face");
    // The reader hands back the bytes without parsing them, so any text of 27 characters can stand
    // for a font.
    EXPECT_EQ(read_ui_font_file(font)->size(), 27u);
    const struct {
        const char* label;
        void (*make)(const std::filesystem::path&);
    } refused[] = {
        {"nothing there", [](const std::filesystem::path&) {}},
        {"an empty file", [](const std::filesystem::path& path) { testing::write_file(path, ""); }},
        {"a folder", [](const std::filesystem::path& path) { std::filesystem::create_directory(path); }},
    };
    // Each label doubles as the file name, so the first case, which creates nothing, leaves its
    // path missing.
    for (const auto& c : refused) {
        const auto path = scratch.path() / c.label;
        c.make(path);
        EXPECT_FALSE(read_ui_font_file(path).has_value()) << c.label;
    }
    const testing::Fifo fifo(scratch.path() / "pipe.ttf");
    // Opening a FIFO to read normally blocks until a writer comes, so the read runs with a way to
    // release it. An empty outer result means that it waited; an empty inner one means that the
    // pipe was refused.
    const auto read = testing::returned_unblocked(
        [&] { fifo.release_readers(); }, [&] { return read_ui_font_file(scratch.path() / "pipe.ttf"); });
    ASSERT_TRUE(read.has_value()) << "the read waited in open for a writer";
    EXPECT_FALSE(read->has_value());
}

TEST(UiFonts, NoFamilyGivesNothing) {
    const std::string_view families[] = {"No Such Family Anywhere"};
    EXPECT_TRUE(find_ui_font_faces(families).empty());
}

TEST(UiFonts, ASystemWithoutThePreferredFamiliesLogsOnce) {
    testing::ScratchFolder scratch;
    const auto config = scratch.path() / "fonts.conf";
    testing::write_file(config, "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    // The variable has to be set before the first fontconfig call in the process: a configuration
    // loaded earlier stays in use, and the installed fonts would still be found.
    testing::ScopedVariable fontconfig_file("FONTCONFIG_FILE", config.string());
    ::testing::internal::CaptureStderr();
    const auto faces = load_ui_fonts();
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(faces.empty());
    const std::string line = "no system UI font matched; using the bundled fonts";
    const auto first = logged.find(line);
    ASSERT_NE(first, std::string::npos) << logged;
    EXPECT_EQ(logged.find(line, first + 1), std::string::npos);
}

}  // namespace
}  // namespace tessaron::app
