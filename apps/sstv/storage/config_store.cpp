#include "storage/config_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <toml++/toml.h>
#include <cerrno>
#include <expected>
#include <system_error>

namespace tessaron::app {
namespace {

// The whole file, or the errno of the failure.
std::expected<std::string, int> read_file(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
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

ConfigStore failed_store(std::filesystem::path path, std::string error) {
    return ConfigStore{toml_edit::Document(), std::move(path), std::move(error), true};
}

}  // namespace

ConfigStore ConfigStore::open(std::filesystem::path path) {
    auto text = read_file(path);
    if (!text) {
        if (text.error() == ENOENT) {
            return ConfigStore{toml_edit::Document(), std::move(path), std::nullopt, false};
        }
        return failed_store(std::move(path), std::generic_category().message(text.error()));
    }
    return from_text(std::move(path), std::move(*text));
}

ConfigStore ConfigStore::from_text(std::filesystem::path path, std::string text) {
    try {
        static_cast<void>(toml::parse(text, path.string()));
    } catch (const toml::parse_error& error) {
        const auto& begin = error.source().begin;
        return failed_store(std::move(path), fmt::format("{} (line {}, column {})", error.description(),
                                                         begin.line, begin.column));
    }
    auto document = toml_edit::Document::create(std::move(text));
    if (!document) {
        return failed_store(std::move(path), "the settings file is laid out in a way that cannot be edited");
    }
    return ConfigStore{std::move(*document), std::move(path), std::nullopt, false};
}

}  // namespace tessaron::app
