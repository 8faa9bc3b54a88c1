#include "storage/config_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <toml++/toml.h>
#include <cerrno>
#include <system_error>

#include "storage/settings_reader.hpp"
#include "toml_edit/key_bounds.hpp"

namespace tessaron::app {
namespace {

// The whole file, none when there is no file, or the errno of the failure.
std::expected<std::optional<std::string>, int> read_file(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        return std::unexpected(errno);
    }
    std::string text;
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            const int error = count < 0 ? errno : 0;
            ::close(descriptor);
            if (error != 0) {
                return std::unexpected(error);
            }
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

std::string os_error(int error) {
    return std::generic_category().message(error);
}

ConfigStore empty_store(std::filesystem::path path) {
    ConfigStore store;
    store.path = std::move(path);
    return store;
}

ConfigStore failed_store(std::filesystem::path path, std::string error) {
    ConfigStore store = empty_store(std::move(path));
    store.error = std::move(error);
    store.no_save = true;
    return store;
}

}  // namespace

std::expected<toml_edit::Document, std::string> parse_config_text(std::string text) {
    // Checked first: the parser would not come back from a key of thousands of parts.
    if (const auto violation = toml_edit::find_key_bounds_violation(text)) {
        return std::unexpected(fmt::format("{} (line {}, column {})", violation->description, violation->line,
                                           violation->column));
    }
    try {
        static_cast<void>(toml::parse(text));
    } catch (const toml::parse_error& error) {
        const auto& begin = error.source().begin;
        return std::unexpected(
            fmt::format("{} (line {}, column {})", error.description(), begin.line, begin.column));
    }
    auto document = toml_edit::Document::create(std::move(text));
    if (!document) {
        return std::unexpected(std::string("the settings file is laid out in a way that cannot be edited"));
    }
    return std::move(*document);
}

ConfigStore ConfigStore::open(std::filesystem::path path) {
    auto text = read_file(path);
    if (!text) {
        return failed_store(std::move(path), os_error(text.error()));
    }
    if (!*text) {
        return empty_store(std::move(path));
    }
    return from_text(std::move(path), std::move(**text));
}

ConfigStore ConfigStore::from_text(std::filesystem::path path, std::string text) {
    auto document = parse_config_text(text);
    if (!document) {
        return failed_store(std::move(path), std::move(document.error()));
    }
    ConfigStore store = empty_store(std::move(path));
    store.document = std::move(*document);
    store.disk_text = std::move(text);
    store.saved = load_settings(store);
    return store;
}

std::expected<void, std::string> ConfigStore::take_outside_edits() {
    auto text = read_file(path);
    if (!text) {
        return std::unexpected(os_error(text.error()));
    }
    if (*text == disk_text) {
        return {};
    }
    auto edited = parse_config_text(text->value_or(""));
    if (!edited) {
        return std::unexpected(std::move(edited.error()));
    }
    document = std::move(*edited);
    disk_text = std::move(*text);
    merging = true;
    return {};
}

}  // namespace tessaron::app
