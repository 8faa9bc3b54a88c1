// Random edit sequences on hand-kept documents, checked against a model: the result always parses,
// every line the edits had no business with is still there byte for byte and in order, and every
// value set reads back. Deterministic: a fixed seed and a fixed count.
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "toml_edit/document.hpp"
#include "toml_edit/render.hpp"

namespace tessaron::toml_edit {
namespace {

using Path = std::vector<std::string>;
using Value = std::variant<std::string, bool, double>;

// Binary mode keeps carriage returns as they are on disk, which the line comparison in
// first_missing depends on.
std::string fixture(std::string_view name) {
    std::ifstream in(std::filesystem::path(TESSARON_SOURCE_DIR) / "libs/toml_edit/testdata" / name,
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The empty path is the root table. Some paths lie inside others, such as rig, rig.ports and
// rig.ports.rig, so that an edit to one can take away what an earlier edit wrote below it.
const std::vector<Path> TABLES = {
    {},
    {"receive"},
    {"transmit"},
    {"rig"},
    {"rig", "ports"},
    {"rig", "ports", "rig"},
    {"station"},
    {"variables"},
    {"logbook"},
    {"bands"},
    {"waterfall"},
    {"transmit", "extra"},
    {"new"},
    {"rig", "ports", "my rig"},
    {"logbook", "op"},
    {"waterfall", "station"},
};
// "op.name" is one segment that needs quotes, not two. "op" in logbook and "extra" in transmit
// make the same paths as tables in TABLES, so one path can be asked for both as a value and as a
// table.
const std::vector<std::string> KEYS = {"mode", "lms",     "volume",     "address", "op.name", "op",
                                       "name", "new-key", "with space", "tail",    "enabled", "extra"};
const std::vector<std::string> TEXTS = {"", "PD90", "say \"hi\"", "東京\t\\", "line\nbreak", "# no comment"};

// Gives the TOML text that Document::set receives. A double such as 3.0 comes out as "3.0", not
// "3", and so reads back as the float that holds() insists on.
std::string render(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return render_string(*text);
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return render_bool(*flag);
    }
    return render_float(std::get<double>(value));
}

// Splits at "\n" only, so a carriage return stays part of its line, and a final newline adds no
// empty line: "a\n\nb\n" gives "a", "" and "b". The views point into `text`, which must outlive
// them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        lines.push_back(text.substr(0, end));
        // A last line without newline has end equal to the size; stepping one past it would be
        // undefined, hence the min.
        text.remove_prefix(std::min(text.size(), end + 1));
    }
    return lines;
}

// A path is a prefix of itself, and the empty path is one of every path. The size test must come
// first, because std::equal reads as many elements of `path` as `prefix` has.
bool is_prefix(const Path& prefix, const Path& path) {
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Keeps two records of a sequence: the paths whose original text may be gone, and the values that
// must read back at the end. It asks the live document for table shapes, so its calls have to come
// before the edit they describe.
class Model {
  public:
    explicit Model(Document& document) : m_document(document) {}

    // Tables that an edit replaces because they were not standard ones.
    void note_replaced_ancestors(const Path& path) {
        // Goes from the outermost level inwards and stops at the first hit, since touching that
        // level covers whatever lies below. If rig is a standard table and rig.ports is not, a
        // path rig.ports.rig touches rig.ports alone.
        for (std::size_t depth = 1; depth <= path.size(); ++depth) {
            const Path level(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(depth));
            const TableShape shape = m_document.table(level).shape;
            if (!is_standard_table(shape) && shape != TableShape::Absent) {
                touch(level);
                return;
            }
        }
    }
    bool under_standard_tables(const Path& path) const {
        // Looks only at the levels above the last segment, so the shape of `path` itself does not
        // matter. A path of one segment has no such level and gives true.
        for (std::size_t depth = 1; depth < path.size(); ++depth) {
            const Path level(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(depth));
            if (!is_standard_table(m_document.table(level).shape)) {
                return false;
            }
        }
        return true;
    }
    void touch(const Path& path) {
        m_touched.push_back(path);
        // Values at or below the path are no longer expected: touching rig drops rig.mode, while
        // touching rig.mode leaves rig.volume. In a set, touch must therefore run before expect,
        // or it would erase the new value.
        std::erase_if(m_expected, [&](const auto& entry) { return is_prefix(path, entry.first); });
    }
    void expect(const Path& path, const Value& value) { m_expected[path] = value; }

    const std::vector<Path>& touched() const { return m_touched; }
    const std::map<Path, Value>& expected() const { return m_expected; }

  private:
    Document& m_document;
    std::vector<Path> m_touched;
    std::map<Path, Value> m_expected;
};

// Draws a table, a key and one of six cases, two of which set a value, and tells the model before
// each change. Plain modulo on mt19937, whose output the standard fixes, keeps the sequence the
// same with each standard library.
void random_edit(std::mt19937& random, Document& document, Model& model) {
    const auto pick = [&](const auto& pool) { return pool[random() % pool.size()]; };
    const Path table = pick(TABLES);
    const std::string key = pick(KEYS);
    Path target = table;
    target.push_back(key);
    switch (random() % 6) {
        case 0:
        case 1: {
            // A third each of booleans, floats and texts: one draw in three is a boolean, and the
            // rest split evenly. The floats run from 0.0 to 9.99 in hundredths.
            const Value value = random() % 3 == 0   ? Value(random() % 2 == 0)
                                : random() % 2 == 0 ? Value(static_cast<double>(random() % 1000) / 100.0)
                                                    : Value(pick(TEXTS));
            // The shapes have to be read here, because set may replace the very tables that are
            // asked about.
            model.note_replaced_ancestors(table);
            model.touch(target);
            document.set(table, key, render(value));
            model.expect(target, value);
            break;
        }
        case 2:
            // The target is one segment longer than the table, so this check takes in the table
            // itself as well as those above it.
            if (model.under_standard_tables(target)) {
                if (table.empty() || is_standard_table(document.table(table).shape)) {
                    model.touch(target);
                }
                document.remove(table, key);
            }
            break;
        case 3:
            if (!table.empty()) {
                // Only a replaced ancestor is recorded. The new table adds no expectation, so this
                // edit is judged by the parse, the kept lines and the values set earlier.
                model.note_replaced_ancestors(table);
                document.ensure_table(table);
            }
            break;
        case 4:
            // The item itself may have whatever shape; only the levels above it must be standard
            // tables. The root has no item to remove.
            if (!table.empty() && model.under_standard_tables(table)) {
                model.touch(table);
                document.remove_item(table);
            }
            break;
        default:
            if (table.empty() || is_standard_table(document.table(table).shape)) {
                // This is a list of entry names within the table, not a path. Each name left out
                // of it is touched, so its lines and values stop being expected before
                // retain_entries drops them.
                Path keep;
                for (const auto& name : document.entries(table)) {
                    if (random() % 2 == 0) {
                        keep.push_back(name);
                    } else {
                        Path removed = table;
                        removed.push_back(name);
                        model.touch(removed);
                    }
                }
                document.retain_entries(table, keep);
            }
            break;
    }
}

// The empty path gives the root. Null means that a segment is missing or that something above it
// is not a table. Segments are looked up literally, so "op.name" is one key.
const toml::node* node_at(const toml::table& root, const Path& path) {
    const toml::node* node = &root;
    for (const auto& segment : path) {
        const auto* table = node->as_table();
        node = table != nullptr ? table->get(segment) : nullptr;
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node;
}

// The type tests matter because value<double>() would also accept an integer, and 3.0 written as 3
// would pass unnoticed. Floats are compared exactly, as the rendered text must read back to the
// same double.
bool holds(const toml::node* node, const Value& value) {
    if (node == nullptr) {
        return false;
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return node->value<std::string>() == *text;
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return node->is_boolean() && node->value<bool>() == *flag;
    }
    return node->is_floating_point() && node->value<double>() == std::get<double>(value);
}

// The original lines of statements no edit touched, and of the trivia in their sections.
std::vector<std::string_view> untouched_lines(const std::string& text, const std::vector<Path>& touched) {
    const auto index = index_statements(text);
    // A touched path shields neither its parents nor its siblings from the check: after an edit to
    // rig.mode, the [rig] header must still be there.
    const auto protects = [&](const Path& path) {
        return std::ranges::none_of(touched, [&](const Path& t) { return is_prefix(t, path); });
    };
    std::vector<std::string_view> lines;
    std::size_t position = 0;
    bool section_kept = true;
    for (const Statement& statement : index->statements) {
        // Comments and blank lines before the statement belong to the section above it.
        if (section_kept) {
            for (const auto line :
                 lines_of(std::string_view(text).substr(position, statement.lines.begin - position))) {
                lines.push_back(line);
            }
        }
        // This comes after the gap before the statement has been judged, so a comment right above
        // a header counts with the previous section. A key never changes the flag: editing it
        // gives up its own lines but not the comments around it.
        if (statement.kind != StatementKind::KeyValue) {
            section_kept = protects(statement.path);
        }
        if (protects(statement.path)) {
            const auto own = std::string_view(text).substr(statement.lines.begin,
                                                           statement.lines.end - statement.lines.begin);
            for (const auto line : lines_of(own)) {
                lines.push_back(line);
            }
        }
        position = statement.lines.end;
    }
    // What follows the last statement belongs to the last section.
    if (section_kept) {
        for (const auto line : lines_of(std::string_view(text).substr(position))) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The first line of `part` that `whole` lacks in order, or none.
std::optional<std::string_view> first_missing(const std::vector<std::string_view>& part,
                                              const std::vector<std::string_view>& whole) {
    // A greedy walk finds out whether `part` is a subsequence of `whole`: "a", "c" is found in
    // "a", "b", "c", but in "c", "a" the line "c" is reported. Each line of `whole` is used once,
    // so repeated lines need as many copies.
    std::size_t next = 0;
    for (const auto line : whole) {
        // A last line without terminator gets one when lines are added after it.
        const bool same =
            next < part.size() && (part[next] == line || std::string(part[next]) + "\r" == line);
        if (same) {
            ++next;
        }
    }
    return next == part.size() ? std::nullopt : std::optional(part[next]);
}

// Each sequence makes 1 to 12 edits on a fresh document and is checked once, at its end. The
// generator runs on across sequences and files, so a failing sequence comes up again only when
// those before it run too.
TEST(EditProperty, RandomEditSequencesKeepTheRestAndReadBack) {
    std::mt19937 random(20261215);
    for (const std::string_view name : {"hand_kept.toml", "odd_layout.toml"}) {
        const std::string original = fixture(name);
        ASSERT_NO_THROW(static_cast<void>(toml::parse(original))) << name;
        for (int sequence = 0; sequence < 1500; ++sequence) {
            auto document = Document::create(original);
            ASSERT_TRUE(document.has_value()) << name;
            Model model(*document);
            const int edits = 1 + static_cast<int>(random() % 12);
            for (int edit = 0; edit < edits; ++edit) {
                random_edit(random, *document, model);
            }
            toml::table parsed;
            try {
                parsed = toml::parse(document->text());
            } catch (const toml::parse_error& error) {
                FAIL() << name << " sequence " << sequence << ": " << error.description() << "\n"
                       << document->text();
            }
            for (const auto& [path, value] : model.expected()) {
                ASSERT_TRUE(holds(node_at(parsed, path), value))
                    << name << " sequence " << sequence << " " << path.back() << "\n"
                    << document->text();
            }
            // The reported line is a view into `original`, so it stays valid for the message after
            // the temporary line lists are gone.
            const auto missing =
                first_missing(untouched_lines(original, model.touched()), lines_of(document->text()));
            ASSERT_FALSE(missing.has_value())
                << name << " sequence " << sequence << " lost \"" << *missing << "\"\n"
                << document->text();
        }
    }
}

}  // namespace
}  // namespace tessaron::toml_edit
