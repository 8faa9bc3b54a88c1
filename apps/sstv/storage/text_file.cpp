#include "storage/text_file.hpp"

#include "base/utf8.hpp"
#include "sstv_template/regular_file.hpp"

namespace tessaron::app {

std::expected<std::optional<std::string>, std::string> read_text_file(const std::filesystem::path& path) {
    auto bytes = tmpl::read_regular_file(path);
    if (!bytes) {
        if (bytes.error().not_found) {
            return std::optional<std::string>{};
        }
        return std::unexpected(std::move(bytes.error().message));
    }
    std::string text(bytes->begin(), bytes->end());
    if (!base::is_valid_utf8(text)) {
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    }
    return std::optional<std::string>(std::move(text));
}

}  // namespace tessaron::app
