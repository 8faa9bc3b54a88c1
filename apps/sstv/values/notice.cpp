/*
 * Words a notice in the localizer's language when asked; message and detail are joined by ": "
 * only if both exist.
 */
#include "values/notice.hpp"

namespace tessaron::app {

std::string notice_text(const Notice& notice, const shell::Localizer& localizer) {
    if (notice.message_id.empty()) {
        return notice.detail;
    }
    std::string text = localizer.text_with_args(notice.message_id, notice.arguments);
    if (!notice.detail.empty()) {
        text += ": " + notice.detail;
    }
    return text;
}

}  // namespace tessaron::app
