/*
 * Builds the texts by switching on the error's kind, which also decides what may be read from it:
 * the payload accessors use std::get, which throws when the variant holds another type.
 */
#include "sstv_rx/session/receive_error.hpp"

namespace tessaron::rx {

std::string to_string(const ReceiveError& error) {
    switch (error.kind()) {
        case ReceiveErrorKind::Demodulator:
            return to_string(error.demodulator_error());
        case ReceiveErrorKind::Sstv:
            return to_string(error.decoder_error());
        case ReceiveErrorKind::Decode:
            // The sample number comes from the error itself, the rest from the decoder error it
            // wraps.
            return "receive decoding failed at sample " + std::to_string(error.sample()) + ": " +
                   to_string(error.decoder_error());
        case ReceiveErrorKind::StagingTail:
            return "staging the refinement tail failed: " + to_string(error.decoder_error());
        case ReceiveErrorKind::SlantRefinement:
            return "slant refinement failed: " + to_string(error.decoder_error());
        case ReceiveErrorKind::CaptureOverrun:
            return "reception could not be restarted after a capture overrun";
        case ReceiveErrorKind::Unavailable:
            return "reception state is unavailable";
    }
    // No enumerator gets here, as each returns above; only a value outside the enumeration would.
    return {};
}

std::string failure_log_line(const ReceiveError& error) {
    return "reception failed: " + to_string(error);
}

}  // namespace tessaron::rx
