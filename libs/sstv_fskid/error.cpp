/*
 * Turns a refused call sign's error into the text shown for it, adding the byte and offset where
 * the kind carries them.
 */
#include "sstv_fskid/error.hpp"

namespace tessaron::fskid {

std::string to_string(const FskIdError& error) {
    switch (error.kind) {
        case FskIdError::Kind::Empty:
            return "FSKID must not be empty";
        case FskIdError::Kind::TooLong:
            return "FSKID must not exceed 16 bytes";
        case FskIdError::Kind::InvalidByte: {
            constexpr char digits[] = "0123456789abcdef";
            const std::string hex = {digits[error.byte >> 4], digits[error.byte & 0x0F]};
            return "invalid FSKID byte 0x" + hex + " at offset " + std::to_string(error.offset);
        }
    }
    // Reached only by a kind outside the enumerators.
    return "unknown FSKID error";
}

}  // namespace tessaron::fskid
