/*
 * Builds the two texts that describe a saved picture, its file name and its XMP packet, from the
 * picture's fields alone and without touching the disk. The name takes only digits from the
 * timestamp, so path characters in it cannot get into the name. The packet sends the timestamp,
 * the mode name and each FSK ID through the XML escaping before they are placed in the markup.
 */
#include "storage/history_packet.hpp"

#include "sstv/image/mode.hpp"

#include <fmt/format.h>

namespace tessaron::app {
namespace {

constexpr std::string_view RDF_NAMESPACE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::size_t STAMP_DIGITS = 14;

// The search resumes after the inserted text, so a replacement that contains the pattern, as
// "&amp;" contains "&", is not found again and the loop ends. `from` must not be empty.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string file_stem(std::string_view timestamp) {
    std::string digits;
    for (const char c : timestamp) {
        if (c >= '0' && c <= '9') {
            digits += c;
            if (digits.size() == STAMP_DIGITS) {
                return digits.substr(0, 8) + "-" + digits.substr(8);
            }
        }
    }
    return "unknown-time";
}

}  // namespace

std::string escape_xmp_value(std::string_view text) {
    // One pass per character, "&" first, so the entities written later are not escaped again.
    std::string escaped(text);
    replace_all(escaped, "&", "&amp;");
    replace_all(escaped, "<", "&lt;");
    replace_all(escaped, ">", "&gt;");
    replace_all(escaped, "\"", "&quot;");
    replace_all(escaped, "'", "&apos;");
    return escaped;
}

std::string history_file_name(const rx::ReceivedPicture& picture, HistoryFormat format) {
    return fmt::format("{}-{}.{}", file_stem(picture.timestamp), sstv::mode_identifier(picture.mode),
                       history_extension(format));
}

std::string history_xmp_packet(const rx::ReceivedPicture& picture) {
    // Escaped per entry and then inserted as markup; escaping the finished list would turn its
    // tags into text.
    std::string items;
    for (const std::string& fsk_id : picture.fsk_ids) {
        items += "<rdf:li>" + escape_xmp_value(fsk_id) + "</rdf:li>";
    }
    return fmt::format(
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "<rdf:RDF xmlns:rdf=\"{}\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:xmp=\"{}\" xmlns:sstv=\"{}\" xmp:CreatorTool=\"Tessaron "
        "SSTV\" "
        "xmp:CreateDate=\"{}\" sstv:Mode=\"{}\">\n"
        "<sstv:FskId><rdf:Bag>{}</rdf:Bag></sstv:FskId>\n"
        "</rdf:Description>\n"
        "</rdf:RDF>\n"
        "</x:xmpmeta>\n"
        "<?xpacket end=\"w\"?>",
        RDF_NAMESPACE, XMP_BASIC_NAMESPACE, SSTV_XMP_NAMESPACE, escape_xmp_value(picture.timestamp),
        escape_xmp_value(sstv::mode_spec(picture.mode).name), items);
}

}  // namespace tessaron::app
