/*
 * Words each kind of template file error for display, with the path in front except for a parse
 * error, which tmpl::to_string words alone.
 */
#include "worker/compose/template_file_error.hpp"

#include <fmt/format.h>

namespace tessaron::app {

std::string to_string(const TemplateFileError& error) {
    switch (error.kind) {
        case TemplateFileErrorKind::TooLarge:
            return fmt::format("{}: the file is larger than the 1 MiB a template may hold", error.path);
        case TemplateFileErrorKind::Unreadable:
            break;
        case TemplateFileErrorKind::NotUtf8:
            return fmt::format("{}: the file is not valid UTF-8 text", error.path);
        case TemplateFileErrorKind::Invalid:
            return tmpl::to_string(error.parse);
    }
    // Unreadable leaves the switch to end here, as would a value outside the enum.
    return fmt::format("{}: {}", error.path, error.detail);
}

}  // namespace tessaron::app
