/*
 * Pins the exact file names and packet text of the history functions by comparing them with
 * literals written out here. Both functions only return strings, so the tests need no folder, just
 * a picture from test_picture. The table tests stream their input into the expectation, which
 * names the failing row.
 */
#include "storage/history_packet.hpp"

#include "storage/testing/history_test_support.hpp"

#include <gtest/gtest.h>

namespace tessaron::app {
namespace {

using history_testing::test_picture;

TEST(HistoryPacket, FileNamesComeFromTheFirst14DigitsAndTheModeIdentifier) {
    struct Case {
        std::string timestamp;
        sstv::SstvMode mode;
        HistoryFormat format;
        std::string_view name;
    };
    // The rows include 17 digits, where the trailing 999 is dropped, and 13 digits, one too few
    // for a time. In the last row the slashes and dots vanish because only digits are kept.
    const Case cases[] = {
        {"2025-01-02T03:04:05+09:00", sstv::SstvMode::Pd120, HistoryFormat::Png, "20250102-030405-Pd120.png"},
        {"2025-01-02T03:04:05+09:00", sstv::SstvMode::Pd120, HistoryFormat::WebP,
         "20250102-030405-Pd120.webp"},
        {"2025-01-02T03:04:05-05:30", sstv::SstvMode::Sc2_180, HistoryFormat::Jpeg,
         "20250102-030405-Sc2_180.jpg"},
        {"20250102030405999", sstv::SstvMode::Mc180N, HistoryFormat::Png, "20250102-030405-Mc180N.png"},
        {"2025-01-02T03:04:0", sstv::SstvMode::Robot36, HistoryFormat::Png, "unknown-time-Robot36.png"},
        {"", sstv::SstvMode::Robot36, HistoryFormat::Png, "unknown-time-Robot36.png"},
        {"../../2025-01-02T03:04:05/", sstv::SstvMode::Martin1, HistoryFormat::WebP,
         "20250102-030405-Martin1.webp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(history_file_name(test_picture(1, 1, c.mode, c.timestamp), c.format), c.name)
            << c.timestamp;
    }
}

TEST(HistoryPacket, EscapesTheFiveXmlCharactersAmpersandFirst) {
    struct Case {
        std::string_view text;
        std::string_view escaped;
    };
    // The third row shows that text which already looks escaped is escaped once more, so a reader
    // that unescapes it gets the original back.
    const Case cases[] = {
        {"JA1ABC", "JA1ABC"},
        {"A&B<C>D\"E'F", "A&amp;B&lt;C&gt;D&quot;E&apos;F"},
        {"&amp;", "&amp;amp;"},
        {"&&", "&amp;&amp;"},
        {"", ""},
        {"日本", "日本"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escape_xmp_value(c.text), c.escaped) << c.text;
    }
}

TEST(HistoryPacket, HoldsNineLinesWithEveryValueEscaped) {
    // Together the IDs hold all five characters that need escaping, and the bag must list them in
    // this order.
    const auto picture = test_picture(1, 1, sstv::SstvMode::Robot36, "2025-01-02T03:04:05+09:00",
                                      {"JA1&<X>", "K\"1'Z", "DL0A"});
    EXPECT_EQ(history_xmp_packet(picture),
              "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
              "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
              "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
              "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
              "xmlns:sstv=\"http://ns.tessaron.org/sstv/1.0/\" xmp:CreatorTool=\"Tessaron SSTV\" "
              "xmp:CreateDate=\"2025-01-02T03:04:05+09:00\" sstv:Mode=\"Robot 36\">\n"
              "<sstv:FskId><rdf:Bag><rdf:li>JA1&amp;&lt;X&gt;</rdf:li><rdf:li>K&quot;1&apos;Z</rdf:li>"
              "<rdf:li>DL0A</rdf:li></rdf:Bag></sstv:FskId>\n"
              "</rdf:Description>\n"
              "</rdf:RDF>\n"
              "</x:xmpmeta>\n"
              "<?xpacket end=\"w\"?>");
}

TEST(HistoryPacket, WithoutFskIdsTheBagIsEmpty) {
    // The packet takes the timestamp as it stands apart from escaping, so a text without digits is
    // kept, while a file name would fall back to "unknown-time".
    const std::string packet = history_xmp_packet(test_picture(1, 1, sstv::SstvMode::Bw8, "x&y"));
    EXPECT_NE(packet.find("\n<sstv:FskId><rdf:Bag></rdf:Bag></sstv:FskId>\n"), std::string::npos);
    EXPECT_NE(packet.find("xmp:CreateDate=\"x&amp;y\" sstv:Mode=\"B/W 8\">"), std::string::npos);
    // Eight line feeds make nine lines, since none follows the last.
    EXPECT_EQ(std::count(packet.begin(), packet.end(), '\n'), 8);
    EXPECT_TRUE(packet.ends_with("<?xpacket end=\"w\"?>"));
}

}  // namespace
}  // namespace tessaron::app
