#include "app/transmit_preconditions.hpp"

#include "app/rig_state_message.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "sstv_fskid/id.hpp"

#include <fmt/format.h>

namespace tessaron::app {
namespace {

// The refused character at `offset` of the trimmed call sign as the user typed it; one that does
// not print is named by its code point.
std::string refused_character(std::string_view trimmed, std::size_t offset) {
    const std::optional<base::DecodedCodePoint> decoded = base::decode_utf8(trimmed.substr(offset));
    if (!decoded) {
        return fmt::format("0x{:02X}", static_cast<std::uint8_t>(trimmed[offset]));
    }
    const char32_t code_point = decoded->code_point;
    if (code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0)) {
        return fmt::format("U+{:04X}", static_cast<std::uint32_t>(code_point));
    }
    return std::string(trimmed.substr(offset, decoded->length));
}

// What is wrong with a call sign that is not empty, in words a newcomer knows: the ID that follows
// a picture, not the rule's byte ranges.
std::string call_sign_problem(const fskid::FskIdError& error, std::string_view call_sign,
                              const shell::Localizer& localizer) {
    if (error.kind == fskid::FskIdError::Kind::InvalidByte) {
        const std::string_view trimmed = base::trim_white_space(call_sign);
        return localizer.text_with_args("error-call-sign-refused-character",
                                        {{"character", refused_character(trimmed, error.offset)}});
    }
    return localizer.text("error-call-sign-too-long");
}

}  // namespace

std::optional<std::string> rig_blocker(const RigView& rig, const shell::Localizer& localizer) {
    if (!rig.enabled || rig.state == RigState::Receiving || rig.state == RigState::Transmitting) {
        return std::nullopt;
    }
    std::string error =
        rig.error != nullptr ? error_text(*rig.error) : localizer.text(rig_state_message(rig.state));
    return localizer.text_with_args("error-rig-unavailable", {{"error", std::move(error)}});
}

std::optional<std::string> transmit_blocker(const TransmitView& view, const shell::Localizer& localizer) {
    if (view.tone_running) {
        return localizer.text("error-tone-active");
    }
    if (auto callsign = fskid::FskIdValue::parse(view.station_callsign); !callsign) {
        // A newcomer has not entered one yet: say so, and where, rather than what the ID lacks.
        if (callsign.error().kind == fskid::FskIdError::Kind::Empty) {
            return localizer.text("error-no-station-call");
        }
        return localizer.text_with_args(
            "error-invalid-station-call",
            {{"error", call_sign_problem(callsign.error(), view.station_callsign, localizer)}});
    }
    if (!view.has_frame) {
        return localizer.text("error-no-transmit-frame");
    }
    if (!view.has_output) {
        return localizer.text("error-no-output-device");
    }
    return rig_blocker(view.rig, localizer);
}

}  // namespace tessaron::app
