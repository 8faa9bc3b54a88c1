/*
 * Reads a band plan from TOML and answers questions about it: which band holds a frequency, which
 * has a name, and where one tuning step leads. Text passes a check of its keys, then the parser,
 * then a per-band filter that drops unusable entries. Loading falls back to the built-in plan
 * whenever the user's file gives none, so callers receive a plan either way. Lookups return
 * pointers into the caller's plan, valid only while that plan is alive and unchanged.
 */
#include "storage/bands.hpp"

#include "base/invariant.hpp"
#include "base/white_space.hpp"
#include "storage/text_file.hpp"
#include "toml_edit/key_bounds.hpp"

#include <filesystem>
#include <limits>

namespace tessaron::app {
namespace {

// A missing key, a value of another type and a negative number all give nothing, and parse_band
// then drops the band.
std::optional<std::uint64_t> edge(const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    // value<int64_t>() would take a float too: only a real TOML integer is an edge.
    if (node == nullptr || !node->is_integer()) {
        return std::nullopt;
    }
    const std::int64_t value = node->as_integer()->get();
    if (value < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(value);
}

// Takes the four simple TOML types; dates, times, arrays and tables give nothing and are left out
// of the extras.
std::optional<BandValue> band_value(const toml::node& node) {
    if (const auto* text = node.as_string()) {
        return BandValue(text->get());
    }
    if (const auto* integer = node.as_integer()) {
        return BandValue(integer->get());
    }
    if (const auto* number = node.as_floating_point()) {
        return BandValue(number->get());
    }
    if (const auto* flag = node.as_boolean()) {
        return BandValue(flag->get());
    }
    return std::nullopt;
}

}  // namespace

std::optional<Band> parse_band(const toml::table& table) {
    const toml::node* name = table.get("name");
    if (name == nullptr || !name->is_string()) {
        return std::nullopt;
    }
    const auto low = edge(table, "low");
    const auto high = edge(table, "high");
    // Equal edges are allowed and make a band of a single frequency.
    if (!low || !high || *high < *low) {
        return std::nullopt;
    }
    Band band;
    band.name = std::string(base::trim_white_space(name->as_string()->get()));
    // Tested after trimming, so a name of nothing but white space drops the band too.
    if (band.name.empty()) {
        return std::nullopt;
    }
    band.low = *low;
    band.high = *high;
    // Other keys are kept under their own names; band_step later reads "step" from here.
    for (const auto& [key, node] : table) {
        if (key == "name" || key == "low" || key == "high") {
            continue;
        }
        if (auto value = band_value(node)) {
            band.extras.emplace(std::string(key.str()), std::move(*value));
        }
    }
    return band;
}

std::string to_string(const BandPlanError& error) {
    switch (error.kind) {
        case BandPlanErrorKind::Syntax:
            break;
        case BandPlanErrorKind::NoBands:
            return "no [[bands]] entries";
    }
    return error.detail + " at line " + std::to_string(error.line) + ", column " +
           std::to_string(error.column);
}

std::expected<BandPlan, BandPlanError> parse_band_plan(std::string_view text) {
    // Checked first: the parser would not come back from a key of thousands of parts.
    if (const auto violation = toml_edit::find_key_bounds_violation(text)) {
        return std::unexpected(BandPlanError{BandPlanErrorKind::Syntax, violation->description,
                                             violation->line, violation->column});
    }
    toml::table document;
    try {
        document = toml::parse(text);
    } catch (const toml::parse_error& error) {
        const auto& where = error.source().begin;
        return std::unexpected(BandPlanError{BandPlanErrorKind::Syntax, std::string(error.description()),
                                             where.line, where.column});
    }
    const toml::array* bands = document["bands"].as_array();
    // [[bands]] sections only: an inline array of inline tables is another form.
    bool sections = bands != nullptr && !bands->empty();
    if (sections) {
        // Also makes sure that each entry is a table, which the loop below relies on when it
        // dereferences as_table() without a test.
        for (const toml::node& entry : *bands) {
            const toml::table* table = entry.as_table();
            sections = sections && table != nullptr && !table->is_inline();
        }
    }
    if (!sections) {
        return std::unexpected(BandPlanError{BandPlanErrorKind::NoBands, {}, 0, 0});
    }
    BandPlan plan;
    // A faulty band is skipped without an error, so the plan can come out empty: a lone band with
    // low 200 and high 100 passes the section test and is then dropped.
    for (const toml::node& entry : *bands) {
        if (auto band = parse_band(*entry.as_table())) {
            plan.push_back(std::move(*band));
        }
    }
    return plan;
}

const BandPlan& built_in_band_plan() {
    // Parsed on the first call and kept until the program ends, so the reference may be held. A
    // malformed built-in text throws, as there is nothing left to fall back on.
    static const BandPlan plan = [] {
        auto parsed = parse_band_plan(BUILT_IN_BAND_PLAN);
        if (!parsed) {
            throw base::InvariantViolation("the built-in band plan is well formed");
        }
        return std::move(*parsed);
    }();
    return plan;
}

// The second value is a message to report, present only when the file could not be read or parsed.
std::pair<BandPlan, std::optional<std::string>> load_band_plan(const std::string& config_path) {
    const std::filesystem::path path = std::filesystem::path(config_path).parent_path() / "bands.toml";
    const auto text = read_text_file(path);
    if (!text) {
        return {built_in_band_plan(), path.string() + ": " + to_string(text.error())};
    }
    // Neither text nor an error: the built-in plan applies, with nothing to report.
    if (!*text) {
        return {built_in_band_plan(), std::nullopt};
    }
    auto plan = parse_band_plan(**text);
    if (!plan) {
        return {built_in_band_plan(), path.string() + ": " + to_string(plan.error())};
    }
    return {std::move(*plan), std::nullopt};
}

const Band* band_at(const BandPlan& plan, std::uint64_t frequency) {
    for (const Band& band : plan) {
        // Both edges belong to the band. Where bands overlap or share an edge, the earlier one in
        // the plan wins.
        if (band.low <= frequency && frequency <= band.high) {
            return &band;
        }
    }
    return nullptr;
}

const Band* band_named(const BandPlan& plan, std::string_view name) {
    for (const Band& band : plan) {
        // The match is exact, including case, and the first of several equal names wins.
        if (band.name == name) {
            return &band;
        }
    }
    return nullptr;
}

// Moves the frequency by direction times the band's step: 14,230,000 with step 1,000 and direction
// -1 gives 14,229,000. The band is found by the name in the reading, not by its frequency.
std::optional<std::uint64_t> band_step(const BandPlan& plan, const std::optional<RigReading>& reading,
                                       std::int64_t direction) {
    if (!reading || !reading->band) {
        return std::nullopt;
    }
    const Band* band = band_named(plan, *reading->band);
    // Above this limit the cast to a signed number further down would change the value.
    if (band == nullptr ||
        reading->frequency > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    const auto step = band->extras.find("step");
    // Only a positive TOML integer counts: 1000.0 is stored as a double and refused. The type test
    // must come first, because std::get throws on another type.
    if (step == band->extras.end() || !std::holds_alternative<std::int64_t>(step->second) ||
        std::get<std::int64_t>(step->second) <= 0) {
        return std::nullopt;
    }
    std::int64_t offset = 0;
    std::int64_t stepped = 0;
    // The built-ins return true on overflow, so a huge step or direction gives nothing instead of
    // a wrapped frequency.
    if (__builtin_mul_overflow(direction, std::get<std::int64_t>(step->second), &offset) ||
        __builtin_add_overflow(static_cast<std::int64_t>(reading->frequency), offset, &stepped) ||
        stepped < 0) {
        return std::nullopt;
    }
    const auto result = static_cast<std::uint64_t>(stepped);
    // A step past an edge is refused, not cut to the edge: from 14,349,500 with step 1,000 and
    // high 14,350,000, going up gives nothing.
    if (result < band->low || result > band->high) {
        return std::nullopt;
    }
    return result;
}

}  // namespace tessaron::app
