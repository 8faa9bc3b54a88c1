/*
 * Saves pictures through save_history into scratch folders and inspects the resulting files byte
 * by byte, then forces failures and checks what is left behind. Small walkers split PNG and RIFF
 * files into chunks, so the layout tests can give positions relative to a payload. The lossless
 * formats are also decoded again with libpng and libwebp and compared with the input pixels. The
 * failure tests look at the returned error and at the folder, since a refused save must add no
 * file and leave earlier ones alone.
 */
#include "storage/history.hpp"

#include "storage/history_jpeg.hpp"
#include "storage/history_packet.hpp"
#include "storage/testing/history_test_support.hpp"

#include <png.h>
#include <webp/decode.h>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <expected>
#include <map>

namespace tessaron::app {
namespace {

using namespace history_testing;

constexpr HistoryFormat ALL_FORMATS[] = {HistoryFormat::WebP, HistoryFormat::Png, HistoryFormat::Jpeg};

struct Chunk {
    std::string tag;
    std::size_t payload;  // offset of the payload in the file
    std::size_t length;
};

std::vector<Chunk> png_chunks(const std::vector<std::uint8_t>& file) {
    std::vector<Chunk> chunks;
    // Starts after the 8-byte signature. Each chunk takes 12 bytes besides its payload, for
    // length, tag and checksum, so the 13-byte IHDR at offset 8 puts the next chunk at 33. A chunk
    // whose length runs past the end is still listed, which is why the caller also checks where
    // the last one ends.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = read_be32(file, at);
        chunks.push_back({text_at(file, at + 4, 4), at + 8, length});
        at += 12 + std::size_t{length};
    }
    return chunks;
}

std::vector<Chunk> riff_chunks(const std::vector<std::uint8_t>& file) {
    std::vector<Chunk> chunks;
    // Starts after "RIFF", the size and "WEBP". The stored length leaves out the pad byte that
    // follows an odd payload, so a chunk with 5 bytes is stepped over as 8 + 5 + 1 = 14.
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t length = read_le32(file, at + 4);
        chunks.push_back({text_at(file, at, 4), at + 8, length});
        at += 8 + std::size_t{length} + length % 2;
    }
    return chunks;
}

std::vector<std::string> tags(const std::vector<Chunk>& chunks) {
    std::vector<std::string> names;
    for (const Chunk& chunk : chunks) {
        names.push_back(chunk.tag);
    }
    return names;
}

TEST(History, WritesEachFormatUnderItsNameAndNothingElse) {
    const std::map<HistoryFormat, std::string> names = {{HistoryFormat::WebP, "20250102-030405-Pd120.webp"},
                                                        {HistoryFormat::Png, "20250102-030405-Pd120.png"},
                                                        {HistoryFormat::Jpeg, "20250102-030405-Pd120.jpg"}};
    for (const HistoryFormat format : ALL_FORMATS) {
        // A fresh folder for each format lets the entry list prove that the save left exactly one
        // file and nothing temporary beside it.
        ScratchFolder folder;
        const auto saved = save_history(folder.path(), test_picture(16, 8), format);
        ASSERT_TRUE(saved.has_value()) << to_string(saved.error());
        EXPECT_EQ(*saved, folder.path() / names.at(format));
        EXPECT_EQ(folder.entries(), std::vector<std::string>{names.at(format)});
    }
}

TEST(History, PngHoldsIhdrItxtIdatIendAndThePixelsExactly) {
    ScratchFolder folder;
    // Width and height differ, so exchanging them would fail the IHDR checks.
    const rx::ReceivedPicture picture =
        test_picture(33, 7, sstv::SstvMode::Pd120, "2025-01-02T03:04:05+09:00", {"JA1ABC"});
    const std::string packet = history_xmp_packet(picture);
    const auto saved = save_history(folder.path(), picture, HistoryFormat::Png);
    ASSERT_TRUE(saved.has_value()) << to_string(saved.error());
    const std::vector<std::uint8_t> file = read_bytes(*saved);

    const std::vector<Chunk> chunks = png_chunks(file);
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].tag, "IHDR");
    EXPECT_EQ(read_be32(file, chunks[0].payload), 33u);
    EXPECT_EQ(read_be32(file, chunks[0].payload + 4), 7u);
    EXPECT_EQ(file[chunks[0].payload + 8], 8);   // bit depth
    EXPECT_EQ(file[chunks[0].payload + 9], 6);   // RGBA
    EXPECT_EQ(file[chunks[0].payload + 12], 0);  // not interlaced
    // The prefix expected below has an explicit length because its zeros would otherwise end the
    // literal: 17 characters of keyword and 5 zero bytes make 22.
    EXPECT_EQ(chunks[1].tag, "iTXt");
    // Keyword, NUL, compression flag and method 0, empty language tag and translated keyword.
    EXPECT_EQ(text_at(file, chunks[1].payload, chunks[1].length),
              std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + packet);
    // libpng may split the image data over several chunks, so everything between the text and the
    // last chunk is checked instead of a fixed count.
    for (std::size_t i = 2; i + 1 < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].tag, "IDAT");
    }
    EXPECT_EQ(chunks.back().tag, "IEND");
    // IEND has no payload, so only its 4-byte checksum may follow; this also rules out trailing
    // bytes.
    EXPECT_EQ(chunks.back().payload + 4, file.size());

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&image, file.data(), file.size()), 0);
    image.format = PNG_FORMAT_RGBA;
    // The size is known only now: the begin call filled in width and height, and the format set
    // above gives the bytes per pixel, so 33 × 7 × 4 = 924.
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
    EXPECT_EQ(pixels, picture.picture.pixels);
}

TEST(History, WebPIsTheExtendedLosslessLayoutWithAnXmpChunk) {
    // An odd packet length needs one padding byte after the XMP chunk, an even one none.
    for (const std::string fsk_id : {"JA1ABC", "JA1ABCD"}) {
        ScratchFolder folder;
        const rx::ReceivedPicture picture = test_picture(300, 2, sstv::SstvMode::Robot36, "now", {fsk_id});
        const std::string packet = history_xmp_packet(picture);
        const auto saved = save_history(folder.path(), picture, HistoryFormat::WebP);
        ASSERT_TRUE(saved.has_value()) << to_string(saved.error());
        const std::vector<std::uint8_t> file = read_bytes(*saved);

        ASSERT_GE(file.size(), 30u);
        EXPECT_EQ(text_at(file, 0, 4), "RIFF");
        // The RIFF size leaves out the tag and the size field itself, 8 bytes together.
        EXPECT_EQ(read_le32(file, 4), file.size() - 8);
        EXPECT_EQ(text_at(file, 8, 4), "WEBP");
        const std::vector<Chunk> chunks = riff_chunks(file);
        ASSERT_EQ(tags(chunks), (std::vector<std::string>{"VP8X", "VP8L", "XMP "}));
        EXPECT_EQ(chunks[0].length, 10u);
        EXPECT_EQ(file[chunks[0].payload], 0x14);
        EXPECT_EQ(text_at(file, chunks[0].payload + 1, 3), std::string(3, '\0'));
        // Both canvas fields are 3 bytes wide while read_le32 takes 4, so the mask drops the first
        // byte of the height that follows.
        EXPECT_EQ(read_le32(file, chunks[0].payload + 4) & 0xFFFFFF, 299u);  // width - 1
        // Reads from one byte early and shifts that width byte away, which keeps the access inside
        // the 10-byte payload.
        EXPECT_EQ(read_le32(file, chunks[0].payload + 6) >> 8, 1u);          // height - 1
        EXPECT_EQ(text_at(file, chunks[2].payload, chunks[2].length), packet);
        EXPECT_EQ(chunks[2].payload + packet.size() + packet.size() % 2, file.size());

        int width = 0;
        int height = 0;
        std::uint8_t* decoded = WebPDecodeRGBA(file.data(), file.size(), &width, &height);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(decoded, decoded + picture.picture.pixels.size()),
                  picture.picture.pixels);
        EXPECT_EQ(width, 300);
        EXPECT_EQ(height, 2);
        // libwebp allocated the buffer, so it goes back through WebPFree. The checks between the
        // null test and this line are EXPECTs, which do not leave the test, so a mismatch still
        // gets here.
        WebPFree(decoded);
    }
}

// The FSK ID that makes the packet exactly `length` bytes long.
rx::ReceivedPicture picture_with_packet_length(std::size_t length) {
    rx::ReceivedPicture picture = test_picture(8, 8, sstv::SstvMode::Martin1);
    // The packet's size with one empty list entry, as test_picture gives no FSK IDs by default.
    // The letter A needs no escaping, so each one adds exactly one byte. `length` must be at least
    // this size, or the subtraction below wraps around.
    const std::size_t bare =
        history_xmp_packet(picture).size() + std::string_view("<rdf:li></rdf:li>").size();
    picture.fsk_ids = {std::string(length - bare, 'A')};
    return picture;
}

TEST(History, JpegCarriesApp1RightAfterStartOfImage) {
    struct Case {
        std::size_t packet;
        std::uint32_t segment_length;
    };
    // Zero stands for an ordinary packet whose length is not fixed here. The other case is the
    // largest packet that fits: its segment length is 65535, the most that two bytes can hold.
    for (const Case c : {Case{0, 0}, Case{MAX_JPEG_XMP_PACKET, 65535}}) {
        ScratchFolder folder;
        const rx::ReceivedPicture picture =
            c.packet == 0 ? test_picture(20, 10) : picture_with_packet_length(c.packet);
        const std::string packet = history_xmp_packet(picture);
        const auto saved = save_history(folder.path(), picture, HistoryFormat::Jpeg);
        ASSERT_TRUE(saved.has_value()) << to_string(saved.error());
        const std::vector<std::uint8_t> file = read_bytes(*saved);

        // The segment length counts its own 2 bytes, the 29-byte signature and the packet, but not
        // the marker. It starts at offset 4, after two 2-byte markers, so the encoder's stream
        // continues at 4 + length.
        const std::size_t length = packet.size() + 31;
        ASSERT_GT(file.size(), 4 + length);
        EXPECT_EQ(text_at(file, 0, 4), "\xFF\xD8\xFF\xE1");
        EXPECT_EQ((std::size_t{file[4]} << 8) | file[5], length);
        if (c.segment_length != 0) {
            EXPECT_EQ(length, c.segment_length);
        }
        EXPECT_EQ(text_at(file, 6, 29), std::string("http://ns.adobe.com/xap/1.0/\0", 29));
        EXPECT_EQ(text_at(file, 35, packet.size()), packet);
        // The encoder's own stream follows whole, from its JFIF header on.
        EXPECT_EQ(text_at(file, 4 + length, 2), "\xFF\xE0");
        EXPECT_EQ(text_at(file, file.size() - 2, 2), "\xFF\xD9");
    }
}

TEST(History, AJpegPacketOverTheSegmentLimitIsRefusedWithoutAFile) {
    ScratchFolder folder;
    // One byte over the limit, so a check that is off by one would let it through.
    const auto saved =
        save_history(folder.path(), picture_with_packet_length(MAX_JPEG_XMP_PACKET + 1), HistoryFormat::Jpeg);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(to_string(saved.error()), "XMP packet is too large for a JPEG APP1 segment");
    EXPECT_TRUE(folder.entries().empty());
}

TEST(History, RecreatesAMissingReceivedFolderWithItsParents) {
    ScratchFolder folder;
    const std::filesystem::path received = folder.path() / "Tessaron SSTV" / "Received";
    ASSERT_TRUE(save_history(received, test_picture(4, 4), HistoryFormat::Png).has_value());
    // Removes only the lower folder. The first save had to create both levels, the next one has to
    // notice that the folder it used before is gone.
    std::filesystem::remove_all(received);
    const auto saved = save_history(received, test_picture(4, 4), HistoryFormat::Png);
    ASSERT_TRUE(saved.has_value()) << to_string(saved.error());
    EXPECT_TRUE(std::filesystem::is_regular_file(*saved));
}

// While it lives, files may grow only to `bytes`, as on a disk that is full: a write beyond fails
// with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Ignored before the limit is lowered, because the default action of SIGXFSZ ends the
        // process.
        m_old_handler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit changes. Keeping the hard limit lets the destructor raise the soft
        // one again without special rights.
        const rlimit limit{bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // A copy would restore the old limit and handler a second time, at the end of its own life.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Lifts the limit before the old handler returns, so there is no moment in which an oversized
    // write could raise the signal with its default action.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_old_handler);
    }

  private:
    rlimit m_old{};
    void (*m_old_handler)(int) = nullptr;
};

TEST(History, AFailedSaveLeavesNoFileBehindAndAnEarlierFileIntact) {
    for (const HistoryFormat format : ALL_FORMATS) {
        // A disk that fills up while the picture is written.
        {
            ScratchFolder folder;
            // Lives outside the block below, so that the limit is gone before the checks run and
            // print or read anything.
            std::expected<std::filesystem::path, HistoryError> saved;
            {
                // The packet alone is longer than 64 bytes, so the write is cut short in each
                // format.
                const FileSizeLimit full(64);
                saved = save_history(folder.path(), test_picture(64, 64), format);
            }
            ASSERT_FALSE(saved.has_value());
            EXPECT_EQ(to_string(saved.error()), "File too large");
            EXPECT_TRUE(folder.entries().empty());
        }
        // An earlier file of the same name, and pictures the codecs or the size check refuse.
        for (const rx::ReceivedPicture& broken : {test_picture(0, 0), test_picture(70000, 0)}) {
            ScratchFolder folder;
            const std::filesystem::path target = folder.path() / history_file_name(broken, format);
            // Both pictures tried below use the default time and mode, so this file already holds
            // the name that either would get.
            std::ofstream(target) << "earlier picture";
            rx::ReceivedPicture mismatched = test_picture(4, 4);
            // Leaves 63 bytes where 4 × 4 × 4 = 64 are needed. The encoders go by width and
            // height, so the save has to refuse this buffer.
            mismatched.picture.pixels.pop_back();
            for (const rx::ReceivedPicture& picture : {broken, mismatched}) {
                const auto saved = save_history(folder.path(), picture, format);
                ASSERT_FALSE(saved.has_value()) << history_extension(format);
                // Only asks for some text, as the wording depends on the format and on the cause.
                EXPECT_FALSE(to_string(saved.error()).empty());
            }
            // The single entry also shows that no counted name was created for the failed saves.
            EXPECT_EQ(folder.entries(), std::vector<std::string>{target.filename().string()});
            const std::vector<std::uint8_t> earlier = read_bytes(target);
            EXPECT_EQ(std::string(earlier.begin(), earlier.end()), "earlier picture");
        }
    }
}

// Two pictures of one mode in one second: the second gets a counter, and whatever holds a name
// already (an earlier file, a folder) stays as it is.
TEST(History, NeverReplacesWhatHoldsItsNameAndCountsOn) {
    ScratchFolder folder;
    const rx::ReceivedPicture picture = test_picture(5, 5);
    const std::filesystem::path first = folder.path() / history_file_name(picture, HistoryFormat::Png);
    ASSERT_EQ(first.filename(), "20250102-030405-Pd120.png");
    std::ofstream(first) << "earlier picture";
    // A folder holds the second name, so a search that looks only for regular files would wrongly
    // take it as free.
    std::filesystem::create_directory(folder.path() / "20250102-030405-Pd120-2.png");

    std::vector<std::string> saved_names;
    // The first save skips the two names in use and gets -3; the second must also skip that one
    // and gets -4.
    for (int save = 0; save < 2; ++save) {
        const auto saved = save_history(folder.path(), picture, HistoryFormat::Png);
        ASSERT_TRUE(saved.has_value()) << to_string(saved.error());
        // Bytes 1 to 3 of the PNG signature are the letters "PNG", which tells the new file from
        // the text written above.
        EXPECT_EQ(text_at(read_bytes(*saved), 1, 3), "PNG");
        saved_names.push_back(saved->filename().string());
    }
    EXPECT_EQ(saved_names,
              (std::vector<std::string>{"20250102-030405-Pd120-3.png", "20250102-030405-Pd120-4.png"}));
    // The plain name comes last because "-" sorts before ".".
    EXPECT_EQ(folder.entries(),
              (std::vector<std::string>{"20250102-030405-Pd120-2.png", "20250102-030405-Pd120-3.png",
                                        "20250102-030405-Pd120-4.png", "20250102-030405-Pd120.png"}));
    const std::vector<std::uint8_t> earlier = read_bytes(first);
    EXPECT_EQ(std::string(earlier.begin(), earlier.end()), "earlier picture");
    EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "20250102-030405-Pd120-2.png"));
}

TEST(History, ADirectoryThatCannotBeCreatedIsTheSystemsErrorText) {
    ScratchFolder folder;
    // A regular file in place of a parent folder makes the creation fail even for a privileged
    // user, whom missing write permission would not stop.
    std::ofstream(folder.path() / "file") << "x";
    const auto saved =
        save_history(folder.path() / "file" / "Received", test_picture(2, 2), HistoryFormat::WebP);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(to_string(saved.error()), "Not a directory");
}

}  // namespace
}  // namespace tessaron::app
