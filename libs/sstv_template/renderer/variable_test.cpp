/*
 * Checks how the references in a template's text, `${name}` or `${name:format}`, are expanded,
 * listed and classified. The expansion cases run against one fixed map and compare a single
 * string, which is either the expanded text or the rendered error. The scan cases compare the
 * names found, also in texts that the expansion rejects. The last cases build template source,
 * parse it to a layer and ask whether that layer shows radio or timestamp values.
 */
#include "sstv_template/renderer/variable.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sstv_template/parser/template_parser.hpp"

namespace tessaron::tmpl {
namespace {

// 2025-01-01 18:04:05 UTC.
constexpr std::int64_t NEW_YEAR_EVENING = 1735754645;

// Holds a value of each alternative of TemplateValue. `seven` is a whole double, which must show
// as "7" and not "7.0". The name `nowhere` must stay out of the map, as the cases for a missing
// variable rely on it.
TemplateVariables sample_variables() {
    return {
        {"station.callsign", std::string("JA1ABC")},
        {"radio.frequency", 14.074},
        {"seven", 7.0},
        {"count", std::int64_t{-42}},
        {"flag", true},
        {"tx.timestamp.utc", base::to_utc(NEW_YEAR_EVENING)},
    };
}

// Folds success and failure into one string, so that one table can hold both; the "error: " prefix
// marks a failure.
std::string expanded(std::string_view text) {
    const auto result = expand_variables(text, sample_variables());
    return result.has_value() ? *result : "error: " + to_string(result.error());
}

// The table also pins which error wins. `${nowhere:}` reports the empty format although the name
// is missing too, so the format is checked for emptiness before the lookup. With two bad
// references, the one that comes first in the text is reported.
TEST(ExpandVariables, FollowsTheInterpolationRules) {
    struct Case {
        std::string_view text;
        std::string_view result;
    };
    // Dollars are read from the left: in `$$$` the first two give one dollar and the third stands
    // for itself, so the result is `$$`. A name runs to the first closing brace, so `${a${b}`
    // holds the invalid name `a${b`.
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"$$", "$"},
        {"$$$", "$$"},
        {"$a $ b$", "$a $ b$"},
        {"$${station.callsign}", "${station.callsign}"},
        {"${station.callsign}}", "JA1ABC}"},
        {"de ${station.callsign} on ${radio.frequency} MHz", "de JA1ABC on 14.074 MHz"},
        {"${seven} ${count} ${flag}", "7 -42 true"},
        {"日本 ${station.callsign}", "日本 JA1ABC"},
        {"${tx.timestamp.utc}", "2025-01-01 18:04"},
        {"${tx.timestamp.utc:%H:%M:%S%:z}", "18:04:05+00:00"},
        {"${}", "error: invalid template: invalid variable name ``"},
        {"${ station.callsign }", "error: invalid template: invalid variable name ` station.callsign `"},
        {"${a${b}", "error: invalid template: invalid variable name `a${b`"},
        {"${2x}", "error: invalid template: invalid variable name `2x`"},
        {"${:%H}", "error: invalid template: invalid variable name ``"},
        {"${station.callsign", "error: invalid template: unterminated variable interpolation"},
        {"ok ${", "error: invalid template: unterminated variable interpolation"},
        {"${nowhere:}", "error: cannot format template variable `nowhere`: the format is empty"},
        {"${station.callsign:%H}",
         "error: cannot format template variable `station.callsign`: only a timestamp takes a format"},
        {"${nowhere}", "error: template variable `nowhere` was not provided"},
        {"${tx.timestamp.utc:%Q}",
         "error: cannot format template variable `tx.timestamp.utc`: unknown format directive %Q"},
        {"${tx.timestamp.utc:%}",
         "error: cannot format template variable `tx.timestamp.utc`: the format ends inside a directive"},
        {"${nowhere} ${station.callsign:}", "error: template variable `nowhere` was not provided"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expanded(c.text), c.result) << c.text;
    }
}

// Gathers the scanned range into a vector that EXPECT_EQ can compare and print. The names are
// views that own no characters; the callers pass literals, which outlive them.
std::vector<std::string_view> references(std::string_view text) {
    std::vector<std::string_view> names;
    for (std::string_view name : variable_references(text)) {
        names.push_back(name);
    }
    return names;
}

TEST(VariableReferences, ScansLikeTheExpansionButNeverFails) {
    using Names = std::vector<std::string_view>;
    // A name comes out as written, so ` z ` keeps its blanks although the expansion would reject
    // it, and `y` comes without its format.
    EXPECT_EQ(references("a ${x} $$ ${y:%H:%M} $ ${ z }"), (Names{"x", "y", " z "}));
    // An escaped dollar takes the brace after it out of play, so `$${x}` is no reference.
    EXPECT_EQ(references("$${x} $$$"), Names{});
    // An unterminated reference yields no name, but the ones before it are kept.
    EXPECT_EQ(references("${a}${b"), Names{"a"});
    EXPECT_EQ(references("${}${2x:}"), (Names{"", "2x"}));
    // `a` has a value here, so the failure can come only from the unterminated `${b`. It is the
    // same text that the scan above accepts.
    EXPECT_FALSE(expand_variables("${a}${b", {{"a", std::string("1")}}).has_value());
}

// A failed parse is recorded together with its text, and an RxImageLayer is returned in place of
// the first layer, so the remaining cases still run.
Layer first_layer(const std::string& text) {
    auto parsed = parse_template(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.has_value() && !parsed->layers.empty() ? parsed->layers[0] : Layer{RxImageLayer{}};
}

// Both arguments are pasted between quotes without escaping, so they must hold no quote or
// backslash. `family` lets a case put a reference into a string that is not the layer's text.
std::string text_layer(std::string_view text, std::string_view family = "Sans") {
    return "text \"" + std::string(text) + "\" {\n font family=\"" + std::string(family) +
           "\" size=(fh)5 weight=400\n fill color=\"#ffffff\"\n position x=(fw)0 y=(fh)0\n}\n";
}

// Two groups rather than one, so that an answer which looks just one level down would not pass.
// `layer` must end with a line break, because the closing brace follows it directly.
std::string in_groups(const std::string& layer) {
    return "group {\n position x=(fw)1 y=(fh)1\n group {\n" + layer + "}\n}\n";
}

TEST(UsesVariables, AnswersForTextLayersAtAnyDepth) {
    // `clock` has no telling prefix, so a timestamp has to be recognised by the type of its value
    // in this map. The radio question gets no map and is answered from the names alone.
    const TemplateVariables variables = {
        {"tx.timestamp.utc", base::to_utc(NEW_YEAR_EVENING)},
        {"clock", base::to_utc(NEW_YEAR_EVENING)},
        {"station.callsign", std::string("JA1ABC")},
    };
    struct Case {
        std::string text;
        bool radio;
        bool timestamp;
    };
    // The near misses matter as much as the hits: `radios.x` and a bare `radio` lack the `radio.`
    // prefix, and `$${radio.band}` is escaped text. A reference with a format counts like one
    // without.
    const Case cases[] = {
        {text_layer("${radio.band}"), true, false},
        {text_layer("${radio.frequency:%.3f} MHz"), true, false},
        {in_groups(text_layer("on ${radio.frequency}")), true, false},
        {text_layer("${radios.x} ${radio} $${radio.band}"), false, false},
        {text_layer("no references"), false, false},
        {text_layer("${tx.timestamp.utc:%H:%M}"), false, true},
        {in_groups(text_layer("${clock}")), false, true},
        {text_layer("${tx.timestamp.local} ${station.callsign}"), false, false},  // not in the map; a string
        {in_groups(text_layer("${radio.band} ${clock}")), true, true},
        // Only a text layer's text is expanded: other strings never count.
        {text_layer("plain", "${radio.band}"), false, false},
        {"image \"${radio.band}${clock}.png\" {\n position x=(fw)0 y=(fh)0\n size width=(fw)1\n}\n", false,
         false},
        {"rect {\n fill color=\"#000000\"\n position x=(fw)0 y=(fh)0\n size width=(fw)1 height=(fh)1\n}\n",
         false, false},
    };
    for (const Case& c : cases) {
        const Layer layer = first_layer(c.text);
        EXPECT_EQ(uses_radio_variables(layer), c.radio) << c.text;
        EXPECT_EQ(uses_timestamp_variables(layer, variables), c.timestamp) << c.text;
    }
}

}  // namespace
}  // namespace tessaron::tmpl
