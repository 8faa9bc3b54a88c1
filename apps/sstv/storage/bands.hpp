// The band plan: the amateur bands by name with their edges in hertz and whatever else the rig
// script needs to tune to them, read from bands.toml beside config.toml or from the built-in plan.
// Loaded once at start and shared read-only with the rig worker.
#pragma once

#include "values/rig_status.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <toml++/toml.h>

namespace tessaron::app {

// One further key's value: text, integer, float or boolean.
using BandValue = std::variant<std::string, std::int64_t, double, bool>;

struct Band {
    std::string name;                         // trimmed, not empty
    std::uint64_t low = 0;                    // Hz
    std::uint64_t high = 0;                   // Hz, at least `low`
    std::map<std::string, BandValue> extras;  // every other key as written, `step` included

    friend bool operator==(const Band&, const Band&) = default;
};

using BandPlan = std::vector<Band>;

// The plan used without a bands.toml, and the text "Write the default band plan" writes.
extern const std::string_view BUILT_IN_BAND_PLAN;

// The plan of bands.toml beside `config_path` (the settings file), or the built-in plan with a
// notice "{path}: {problem}" when the file is there but unusable. A missing file is no problem.
std::pair<BandPlan, std::optional<std::string>> load_band_plan(const std::string& config_path);

enum class BandPlanErrorKind : std::uint8_t {
    Syntax = 0,   // `detail` describes what breaks the TOML rules at `line`, `column`
    NoBands = 1,  // the text has no [[bands]] sections
};

struct BandPlanError {
    BandPlanErrorKind kind = BandPlanErrorKind::NoBands;
    std::string detail;
    std::size_t line = 0;
    std::size_t column = 0;

    friend bool operator==(const BandPlanError&, const BandPlanError&) = default;
};

// The display text: "{detail} at line {line}, column {column}" or "no [[bands]] entries".
std::string to_string(const BandPlanError& error);

// The bands of a bands.toml text, or what makes it unusable.
[[nodiscard]] std::expected<BandPlan, BandPlanError> parse_band_plan(std::string_view text);

// One [[bands]] table; nothing when its name, low or high breaks the rules.
std::optional<Band> parse_band(const toml::table& table);

// The built-in plan, parsed once.
const BandPlan& built_in_band_plan();

// The first band holding `frequency` (low and high included).
const Band* band_at(const BandPlan& plan, std::uint64_t frequency);
// The first band named exactly `name`.
const Band* band_named(const BandPlan& plan, std::string_view name);

// The frequency `direction` times the band's `step` away from the reading's, when the reading
// names a band of `plan` and the result stays inside it; nothing otherwise. The radio section's
// step buttons call it with -1 and +1.
std::optional<std::uint64_t> band_step(const BandPlan& plan, const std::optional<RigReading>& reading,
                                       std::int64_t direction);

}  // namespace tessaron::app
