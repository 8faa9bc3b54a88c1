/*
 * Checks the two embedded message texts against their source files, against each other and against
 * the layout rules they share. The ids and patterns come from parse_fluent_resource, while the
 * grouping tests scan the raw text, because the parser drops blank lines. Several expected values
 * are pinned counts or id lists, so adding, moving or regrouping messages means updating them here
 * as well as in both catalogues.
 */
#include "shell/i18n/catalogue.hpp"

#include "shell/i18n/fluent_resource.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tessaron::shell {
namespace {

std::vector<std::string> ids_of(std::string_view resource) {
    const auto messages = parse_fluent_resource(resource);
    // EXPECT rather than ASSERT, since ASSERT needs a function returning void. After a parse error
    // the loop below runs over an empty list and the caller gets no ids.
    EXPECT_TRUE(messages.has_value()) << (messages ? "" : to_string(messages.error()));
    std::vector<std::string> ids;
    for (const FluentMessage& message : messages.value_or(std::vector<FluentMessage>{})) {
        ids.push_back(message.id);
    }
    return ids;
}

// The id of the message on the line after each blank line.
std::vector<std::string> group_heads(std::string_view resource) {
    std::vector<std::string> heads;
    // In "a = x\n\nb = y\n" the pair is found at 5, the rest starts at 7 and its head is "b". The
    // first group has no blank line before it and so yields no head.
    for (std::size_t blank = resource.find("\n\n"); blank != std::string_view::npos;
         blank = resource.find("\n\n", blank + 1)) {
        const std::string_view rest = resource.substr(blank + 2);
        heads.emplace_back(rest.substr(0, rest.find(" = ")));
    }
    return heads;
}

std::string read_source_file(const std::string& relative) {
    // Binary mode keeps line endings untranslated, which a byte-for-byte comparison needs. A file
    // that can't be opened reads as an empty string.
    std::ifstream in(std::string(TESSARON_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Catalogue, EmbedsTheFtlFilesByteForByte) {
    EXPECT_EQ(EN_MESSAGES, read_source_file("libs/shell/i18n/catalogue/en.ftl"));
    EXPECT_EQ(JA_MESSAGES, read_source_file("libs/shell/i18n/catalogue/ja.ftl"));
    // Comparing addresses shows that catalogue() hands out the embedded object itself, not an
    // equal copy.
    EXPECT_EQ(&catalogue(Language::English), &EN_MESSAGES);
    EXPECT_EQ(&catalogue(Language::Japanese), &JA_MESSAGES);
}

TEST(Catalogue, BothHoldTheSameIdsInTheSameOrder) {
    const auto english = ids_of(EN_MESSAGES);
    // Without this count, both catalogues could lose the same message and still agree.
    EXPECT_EQ(english.size(), 126u);
    EXPECT_EQ(ids_of(JA_MESSAGES), english);
    EXPECT_EQ(english.front(), "app-title");
    EXPECT_EQ(english.back(), "device-lost-dismiss");

    // Abbreviations and the picture view's upper-case states read the same in both.
    const auto english_messages = parse_fluent_resource(EN_MESSAGES).value();
    const auto japanese_messages = parse_fluent_resource(JA_MESSAGES).value();
    std::size_t same = 0;
    for (std::size_t i = 0; i < english_messages.size() && i < japanese_messages.size(); ++i) {
        // Equality covers id and whole pattern; with the ids already matched pairwise, a
        // difference here is a difference in the pattern.
        same += english_messages[i] == japanese_messages[i] ? 1u : 0u;
    }
    // A message left untranslated raises this count, and translating a shared abbreviation lowers
    // it.
    EXPECT_EQ(same, 27u);
}

TEST(Catalogue, GroupsAreSeparatedByOneBlankLineAndTheTextEndsWithALineFeed) {
    // "app-title" is absent because it opens the text with no blank line in front of it.
    const std::vector<std::string> heads = {
        "menu-file",
        "tab-receive",
        "input-device",
        "tx-volume",
        "section-rx-state",
        "section-dsp",
        "section-qso",
        "qso-call",
        "action-auto-history",
        "rig-state-disconnected",
        "section-radio",
        "section-templates",
        "state-waiting",
        "status-no-audio",
        "error-no-transmit-frame",
        "geometry",
        "device-lost-title",
    };
    for (const std::string_view resource : {EN_MESSAGES, JA_MESSAGES}) {
        EXPECT_EQ(group_heads(resource), heads);
        EXPECT_TRUE(resource.starts_with("app-title = Tessaron SSTV\n"));
        EXPECT_TRUE(resource.ends_with(" = 閉じる\n") || resource.ends_with(" = Close\n"));
        EXPECT_FALSE(resource.ends_with("\n\n"));
        // Three line feeds in a row would be two blank lines; group_heads would then also report a
        // head starting with a line feed.
        EXPECT_EQ(resource.find("\n\n\n"), std::string_view::npos);
        EXPECT_EQ(resource.find('\r'), std::string_view::npos);
    }
}

TEST(Catalogue, OnlyThreeJapaneseMessagesUseFullWidthParentheses) {
    std::vector<std::string> full_width;
    const auto messages = parse_fluent_resource(JA_MESSAGES).value();
    for (const FluentMessage& message : messages) {
        // front() needs no check for emptiness, as the parser refuses a message without a value.
        const std::string& text = message.pattern.front().value;
        if (text.find("（") != std::string::npos) {
            EXPECT_NE(text.find("）"), std::string::npos) << message.id;
            full_width.push_back(message.id);
        }
    }
    // The ids are collected in catalogue order, so reordering these messages changes the expected
    // list too.
    EXPECT_EQ(full_width,
              (std::vector<std::string>{"history-format-webp", "action-contest-mode", "action-vis-strict"}));
    EXPECT_EQ(EN_MESSAGES.find("（"), std::string_view::npos);
}

}  // namespace
}  // namespace tessaron::shell
