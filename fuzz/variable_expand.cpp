// libFuzzer target: any text expanded against a fixed set of variables either expands or fails with
// one error, the same each time; an expansion that succeeds names only variables that exist, and
// listing the references never fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sstv_template/renderer/variable.hpp"

namespace {

const tessaron::tmpl::TemplateVariables& fixed_variables() {
    static const tessaron::tmpl::TemplateVariables variables = {
        {"station.callsign", std::string("JA1ABC")},
        {"contact.callsign", std::string("${station.callsign}$$")},
        {"radio.frequency", 14.074},
        {"radio.band", std::string("20m")},
        {"count", std::int64_t{-7}},
        {"flag", false},
        {"tx.timestamp.utc", tessaron::base::to_utc(1735754645)},
        {"tx.timestamp.local", tessaron::base::to_utc(-62135596800)},
    };
    return variables;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto& variables = fixed_variables();
    const auto first = tessaron::tmpl::expand_variables(text, variables);
    if (first != tessaron::tmpl::expand_variables(text, variables)) {
        std::abort();
    }
    for (const std::string_view name : tessaron::tmpl::variable_references(text)) {
        if (first.has_value() && !variables.contains(name)) {
            std::abort();
        }
    }
    return 0;
}
