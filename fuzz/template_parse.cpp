// libFuzzer target: any byte string given to the template parser either becomes a layer model or
// one error, the same each time, without a crash, a leak or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sstv_template/parser/template_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A parsed template holds only finite numbers, so two parses compare equal.
    if (tessaron::tmpl::parse_template(text) != tessaron::tmpl::parse_template(text)) {
        std::abort();
    }
    return 0;
}
