// The fonts a template may name: every family name of every face installed on the system,
// scanned once per compose thread, and the check that refuses a template naming any other.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "sstv_template/error.hpp"
#include "sstv_template/parser/layer.hpp"

namespace tessaron::tmpl {

class FontDatabase {
  public:
    // Every family name (all languages) of every face in fontconfig's current configuration, which
    // this loads when it is not yet. Slow: once per thread.
    static FontDatabase load_system();
    static FontDatabase from_families(std::span<const std::string> families);

    // True when some face carries `family`, comparing bytes with only "A" to "Z" folded to lower
    // case. Generic names such as sans-serif get no special treatment.
    bool has_family(std::string_view family) const;

  private:
    std::unordered_set<std::string> m_folded_families;
};

// Refuses a template whose text layers name a family the database lacks: the layers are asked in
// order, groups depth first, and the first missing family fails with FontUnavailable. Called
// before any SVG is written, on the compose thread.
[[nodiscard]] std::expected<void, TemplateError> check_template_fonts(std::span<const Layer> layers,
                                                                      const FontDatabase& database);

}  // namespace tessaron::tmpl
