// What a history file says about its picture: the file name made from the reception time and the
// mode, and the XMP packet with the mode, the time and the FSK IDs that every format carries.
#pragma once

#include "sstv_rx/session/received_picture.hpp"
#include "storage/history_format.hpp"

#include <string>
#include <string_view>

namespace tessaron::app {

// The namespace bound to the "sstv" prefix in every packet.
inline constexpr std::string_view SSTV_XMP_NAMESPACE = "http://ns.tessaron.org/sstv/1.0/";
// The XMP basic schema; followed by one zero byte it is also the signature of XMP in JPEG.
inline constexpr std::string_view XMP_BASIC_NAMESPACE = "http://ns.adobe.com/xap/1.0/";

// XML escaping for attribute and element values: "&", then "<", ">", '"' and "'".
std::string escape_xmp_value(std::string_view text);

// "20250102-030405-Pd120.png": the first 14 digits of the reception time as YYYYMMDD-hhmmss, or
// "unknown-time" with fewer, then the mode's identifier and the format's extension.
std::string history_file_name(const rx::ReceivedPicture& picture, HistoryFormat format);

// The nine-line packet, lines joined by LF with none after the last: the creator tool, the
// reception time as CreateDate, the mode's catalogue name and a bag of the FSK IDs in order.
std::string history_xmp_packet(const rx::ReceivedPicture& picture);

}  // namespace tessaron::app
