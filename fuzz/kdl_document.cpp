// libFuzzer target: any byte string given to the KDL reader either parses or fails cleanly, the
// same way each time. (Documents are not compared for equality: #nan never equals itself.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sstv_template/kdl/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto first = tessaron::tmpl::kdl::parse_document(text);
    const auto second = tessaron::tmpl::kdl::parse_document(text);
    if (first.has_value() != second.has_value()) {
        std::abort();
    }
    return 0;
}
