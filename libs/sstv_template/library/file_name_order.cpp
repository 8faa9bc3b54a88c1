#include "sstv_template/library/file_name_order.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>

#include <string>

namespace tessaron::tmpl {
namespace {

// The root-locale full lower-casing (so "İ" becomes "i̇", two code points). Ill-formed bytes are
// copied through; a name ICU cannot map at all keeps its own bytes.
std::string lower_case(std::string_view name) {
    std::string lowered;
    icu::StringByteSink<std::string> sink(&lowered, static_cast<int32_t>(name.size()));
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(name.data(), static_cast<int32_t>(name.size())), sink,
                              nullptr, status);
    if (U_FAILURE(status)) {
        return std::string(name);
    }
    return lowered;
}

}  // namespace

bool compare_file_names(std::string_view a, std::string_view b) {
    const std::string lower_a = lower_case(a);
    const std::string lower_b = lower_case(b);
    // std::string compares as unsigned bytes through char_traits<char>::compare (memcmp).
    if (const int order = lower_a.compare(lower_b); order != 0) {
        return order < 0;
    }
    return a.compare(b) < 0;
}

}  // namespace tessaron::tmpl
