/*
 * Checks Localizer against the real embedded catalogues: exact texts for chosen messages in both
 * languages, the fallbacks for missing ids and variables, then a sweep over every message. The
 * expected strings repeat catalogue wording, so rewording one of those messages needs the same
 * change here.
 */
#include "shell/i18n/localizer.hpp"

#include "shell/i18n/catalogue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaron::shell {
namespace {

TEST(Localizer, FormatsMessagesWithArgumentsInBothLanguages) {
    struct Case {
        Language language;
        std::string_view id;
        std::vector<TextArgument> arguments;
        std::string_view expected;
    };
    // Numbers and texts take different paths: 100.0 prints as "100", 7.5 keeps its fraction and
    // 1e15 prints all its digits with no exponent, while a text such as "1,750" or "-1.9" comes
    // out unchanged, comma and sign included.
    const Case cases[] = {
        {Language::English, "menu-zoom-reset", {{"percent", 100.0}}, "Reset Zoom (100%)"},
        {Language::Japanese, "menu-zoom-reset", {{"percent", 150.0}}, "等倍に戻す (150%)"},
        {Language::English,
         "tx-volume",
         {{"percent", 80.0}, {"decibels", "-1.9"}},
         "Transmit level 80% (-1.9 dB)"},
        {Language::Japanese,
         "tx-volume",
         {{"percent", 7.5}, {"decibels", "-22.5"}},
         "送信レベル 7.5% (-22.5 dB)"},
        {Language::English, "status-audio", {{"rate", 48000.0}}, "48000 Hz / mono"},
        {Language::Japanese, "status-audio", {{"rate", 44100.0}}, "44100 Hz / モノラル"},
        {Language::Japanese, "state-receiving", {{"percent", 42.0}}, "RECEIVING · 42%"},
        {Language::English, "state-transmitting", {{"row", 12.0}, {"total", 496.0}}, "TRANSMITTING · 12/496"},
        {Language::English,
         "geometry",
         {{"mode", "PD120"}, {"width", 640.0}, {"height", 496.0}},
         "PD120 · 640×496"},
        {Language::English,
         "device-lost-backend",
         {{"device", "USB Audio"}, {"detail", "broken pipe"}},
         "USB Audio stopped: broken pipe"},
        {Language::Japanese,
         "device-lost-backend",
         {{"device", "USB"}, {"detail", "x"}},
         "USB が停止しました: x"},
        {Language::Japanese,
         "rig-script-written",
         {{"path", "/tmp/a b.lua"}},
         "/tmp/a b.lua に書き出しました"},
        {Language::English,
         "error-rig-unavailable",
         {{"error", "Connecting…"}},
         "Rig control is not ready: Connecting…"},
        {Language::Japanese, "action-tone", {{"frequency", "1,750"}}, "1,750 Hz のトーンを送信"},
        {Language::English, "status-dropped", {{"samples", 1e15}}, "Dropped 1000000000000000 samples"},
        // The last argument of a name counts; unused arguments are ignored.
        {Language::English,
         "radio-frequency",
         {{"frequency", "1"}, {"unused", 3.0}, {"frequency", "14.230"}},
         "14.230 MHz"},
    };
    // A Localizer parses its catalogue when built, so one per language serves all the rows.
    const Localizer english(Language::English);
    const Localizer japanese(Language::Japanese);
    for (const Case& c : cases) {
        const Localizer& localizer = c.language == Language::English ? english : japanese;
        // The id is streamed into the failure message because the loop runs all rows from this one
        // line.
        EXPECT_EQ(localizer.text_with_args(c.id, c.arguments), c.expected) << c.id;
    }
}

TEST(Localizer, PlainTextsMissingIdsAndMissingVariables) {
    const Localizer english(Language::English);
    const Localizer japanese(Language::Japanese);
    EXPECT_EQ(english.language(), Language::English);
    EXPECT_EQ(japanese.language(), Language::Japanese);
    EXPECT_EQ(english.text("app-title"), "Tessaron SSTV");
    EXPECT_EQ(japanese.text("app-title"), "Tessaron SSTV");
    EXPECT_EQ(japanese.text("menu-quit"), "終了");
    // `${custom.name}` is literal text for the reader, not a variable: the dollar sign stands
    // before the brace, and the whole must come out untouched.
    EXPECT_EQ(english.text("custom-note"), "A template reads these as ${custom.name}.");
    EXPECT_EQ(japanese.text("custom-note"), "テンプレートからは ${custom.名前} で参照します。");
    EXPECT_EQ(english.text("no-such-message"), "no-such-message");
    // Arguments make no difference when the id is missing; the result is still the bare id.
    EXPECT_EQ(japanese.text_with_args("no-such-message", {{"x", 1.0}}), "no-such-message");
    EXPECT_EQ(english.text(""), "");
    // Here the message exists but gets no arguments, so the id fallback does not apply: each
    // variable stays visible in the form `{$device}`.
    EXPECT_EQ(english.text("device-lost-backend"), "{$device} stopped: {$detail}");
}

// Every message of both catalogues, given all its variables: every variable is replaced and no
// isolation mark (U+2068, U+2069) surrounds an argument.
TEST(Localizer, EveryMessageFormatsWithoutIsolationMarks) {
    for (const Language language : {Language::English, Language::Japanese}) {
        const Localizer localizer(language);
        // The catalogue is parsed again, apart from the Localizer, because the test needs the
        // patterns to learn which variables each message has.
        const auto messages = parse_fluent_resource(catalogue(language)).value();
        for (const FluentMessage& message : messages) {
            std::vector<TextArgument> arguments;
            // A variable that occurs twice in a pattern adds two arguments of one name, of which
            // the last counts.
            for (const PatternElement& element : message.pattern) {
                if (element.kind == PatternElement::Kind::Variable) {
                    // The size is read before the push, so the first and third variables get a
                    // text and the second and fourth the number 2.5. A message with a single
                    // variable is tried with a text only.
                    const bool as_text = arguments.size() % 2 == 0;
                    arguments.push_back(as_text ? TextArgument{element.value, "text"}
                                                : TextArgument{element.value, 2.5});
                }
            }
            const std::string text = localizer.text_with_args(message.id, arguments);
            EXPECT_FALSE(text.empty()) << message.id;
            // "{$" is what an unfilled variable leaves behind, as in "{$device} stopped:
            // {$detail}".
            EXPECT_EQ(text.find("{$"), std::string::npos) << message.id;
            EXPECT_EQ(text.find("\u2068"), std::string::npos) << message.id;
            EXPECT_EQ(text.find("\u2069"), std::string::npos) << message.id;
        }
    }
}

}  // namespace
}  // namespace tessaron::shell
