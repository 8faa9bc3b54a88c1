/*
 * Checks in-place edits of TOML text by comparing whole documents byte for byte, and the shape
 * reported for each way of defining a table. An edit case is a text, a function that changes the
 * document made from it, and the text expected afterwards. Each result is also read by toml++, so
 * that an edit which matches its expectation but breaks the syntax still fails.
 */
#include "toml_edit/document.hpp"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <functional>
#include <string>
#include <vector>

namespace tessaron::toml_edit {
namespace {

using Path = std::vector<std::string>;

// The views point at string literals, so the cases can be copied into the vector freely. `name` is
// what a failure prints.
struct EditCase {
    std::string_view name;
    std::string_view before;
    std::function<void(Document&)> edit;
    std::string_view after;
};

TEST(Document, EditsOnlyTheStatementsConcerned) {
    const Path t{"t"};
    const Path root{};
    // The lambdas that capture do so by reference, so `t` and `root` have to outlive this table.
    // The expected texts spell out blank lines and terminators, because these are part of what an
    // edit must get right.
    const std::vector<EditCase> cases = {
        {"replaced value keeps its place, loses its trailing comment", "[t]\n# note\nk = 1 # old\nz = 2\n",
         [&](Document& d) { d.set(t, "k", "5"); }, "[t]\n# note\nk = 5\nz = 2\n"},
        {"new key after the table's last key", "[t]\nx = 1\n\n[b]\ny = 2\n",
         [&](Document& d) { d.set(t, "z", "3"); }, "[t]\nx = 1\nz = 3\n\n[b]\ny = 2\n"},
        {"first key of an empty document", "", [&](Document& d) { d.set(root, "language", "\"en\""); },
         "language = \"en\"\n"},
        {"first root key above the first header", "# c\n\n[a]\n", [&](Document& d) { d.set(root, "k", "1"); },
         "# c\n\nk = 1\n\n[a]\n"},
        {"new table after a last line without terminator", "a = 1", [&](Document& d) { d.ensure_table(t); },
         "a = 1\n\n[t]\n"},
        {"new sub-table after the parent's sub-tables",
         "[rig]\nx = 1\n[rig.ports.a]\naddress = \"x\"\n[other]\n",
         [](Document& d) {
             // `rig.ports` exists only through `[rig.ports.a]` and gets no header of its own. The
             // new header goes after that section, and a blank line is added on each side because
             // there was none before `[other]`.
             d.ensure_table(Path{"rig", "ports", "b"});
         },
         "[rig]\nx = 1\n[rig.ports.a]\naddress = \"x\"\n\n[rig.ports.b]\n\n[other]\n"},
        {"inline table becomes a standard one at the end", "receive = { mode = \"PD90\" }\n[a]\n",
         [](Document& d) { d.set(Path{"receive"}, "lms", "true"); }, "[a]\n\n[receive]\nlms = true\n"},
        {"array of tables becomes a standard table", "[[receive]]\na = 1\n[[receive]]\nb = 2\n[z]\n",
         [](Document& d) { d.ensure_table(Path{"receive"}); }, "[z]\n\n[receive]\n"},
        {"dotted table grows by a dotted key", "rig.enabled = true\n[a]\n",
         [](Document& d) { d.set(Path{"rig"}, "tail", "0.05"); },
         "rig.enabled = true\nrig.tail = 0.05\n[a]\n"},
        {"sub-table of a dotted table", "rig.enabled = true\n\n[audio]\n",
         [](Document& d) {
             // `rig` is made by a dotted root key, so the header goes below that key. The blank
             // line above `[audio]` is already there and serves as the one after the new header.
             d.ensure_table(Path{"rig", "ports"});
         },
         "rig.enabled = true\n\n[rig.ports]\n\n[audio]\n"},
        {"implicit table gets a header above its first sub-table",
         "[x]\n\n# ports\n[rig.ports.rig]\naddress = \"a\"\n",
         [](Document& d) { d.set(Path{"rig"}, "enabled", "false"); },
         "[x]\n\n[rig]\nenabled = false\n\n# ports\n[rig.ports.rig]\naddress = \"a\"\n"},
        {"removed key, the others stay in order", "[t]\na = 1\nb = [\n 2,\n]\nc = 3\n",
         [&](Document& d) { d.remove(t, "b"); }, "[t]\na = 1\nc = 3\n"},
        {"nothing is removed from an inline table", "t = {a = 1}\n", [&](Document& d) { d.remove(t, "a"); },
         "t = {a = 1}\n"},
        {"removed item takes its sub-tables, not comments between sections",
         "[variables]\na = \"1\"\n# c\n\n[variables.sub]\nb = 2\n[z]\n",
         [](Document& d) { d.remove_item(Path{"variables"}); }, "# c\n\n[z]\n"},
        {"retained entries keep their order",
         "[variables]\nop = \"a\"\n\"op.name\" = \"b\"\nop2.nick = \"c\"\n1x = \"d\"\n",
         [](Document& d) {
             // The names are given in another order than the document has them, and the result
             // must follow the document. `op.name` is one quoted key with a dot in it, not `name`
             // within `op`. `op2.nick` is an entry called `op2`, so it goes.
             const Path keep{"op.name", "op"};
             d.retain_entries(Path{"variables"}, keep);
         },
         "[variables]\nop = \"a\"\n\"op.name\" = \"b\"\n"},
        {"a table under a key's name makes way for its value", "[v]\n[v.op]\nx = 1\n",
         [](Document& d) { d.set(Path{"v"}, "op", "\"s\""); }, "[v]\nop = \"s\"\n"},
        {"CRLF lines stay CRLF", "[t]\r\na = 1\r\n", [&](Document& d) { d.set(t, "b", "2"); },
         "[t]\r\na = 1\r\nb = 2\r\n"},
        {"indentation of the table's keys is kept", "[t]\n  a = 1\n",
         [&](Document& d) { d.set(t, "b", "2"); }, "[t]\n  a = 1\n  b = 2\n"},
        {"quoted key", "",
         [](Document& d) {
             // Three levels are missing and each gets a header, outermost first. The blank in `my
             // rig` makes the quotes necessary. The key follows its header directly, without a
             // blank line.
             d.set(Path{"rig", "ports", "my rig"}, "address", "\"x\"");
         },
         "[rig]\n\n[rig.ports]\n\n[rig.ports.\"my rig\"]\naddress = \"x\"\n"},
    };
    for (const auto& c : cases) {
        auto document = Document::create(std::string(c.before));
        // Stops the whole test, because the edit below needs a document.
        ASSERT_TRUE(document.has_value()) << c.name;
        c.edit(*document);
        EXPECT_EQ(document->text(), c.after) << c.name;
        // toml::parse throws on text that is not valid TOML; its result is not needed.
        EXPECT_NO_THROW(static_cast<void>(toml::parse(document->text()))) << c.name;
    }
}

TEST(Document, ViewsEachWayOfMakingATable) {
    // One line for each way to define a table, plus a plain value. `im` is there only because
    // `[im.sub]` names it, and `d` is a dotted group inside a section rather than at the root.
    const auto document = Document::create("a.b = 1\nv = 2\ni = {}\n[h]\n[im.sub]\n[[arr]]\n[h2]\nd.e = 1\n");
    ASSERT_TRUE(document.has_value());
    struct Case {
        Path path;
        TableShape shape;
    };
    // `h.x` asks for a name missing under an existing table, `none` for one missing at the root;
    // both must be Absent.
    const std::vector<Case> cases = {
        {{"a"}, TableShape::Dotted},       {{"v"}, TableShape::Value},
        {{"i"}, TableShape::Inline},       {{"h"}, TableShape::Header},
        {{"im"}, TableShape::Implicit},    {{"arr"}, TableShape::ArrayOfTables},
        {{"h2", "d"}, TableShape::Dotted}, {{"none"}, TableShape::Absent},
        {{"h", "x"}, TableShape::Absent},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(document->table(c.path).shape, c.shape) << c.path.back();
    }
    // Names come in the order in which they first appear, each once. `im` is listed although it
    // has no header, and `sub` and `d` are not, as they lie a level deeper.
    EXPECT_EQ(document->entries(Path{}), (Path{"a", "v", "i", "h", "im", "arr", "h2"}));
}

}  // namespace
}  // namespace tessaron::toml_edit
