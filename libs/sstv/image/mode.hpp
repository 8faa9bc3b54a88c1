// The SSTV mode catalogue: every mode the program knows by name, timing, size and VIS code.
// Only the modes of RASTER_MODES have raster tables and can be sent or decoded; the others are
// listed, recognised by their VIS code, and refused with an SstvError.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaron::sstv {

// The value indexes MODE_CATALOGUE. Bytes 43 and 44 never name a mode: the receive options use
// them for the automatic selections.
enum class SstvMode : std::uint8_t {
    Robot36,
    Robot72,
    Avt90,
    Scottie1,
    Scottie2,
    ScottieDx,
    Martin1,
    Martin2,
    Sc2_180,
    Sc2_120,
    Sc2_60,
    Pd50,
    Pd90,
    Pd120,
    Pd160,
    Pd180,
    Pd240,
    Pd290,
    P3,
    P5,
    P7,
    Mr73,
    Mr90,
    Mr115,
    Mr140,
    Mr175,
    Mp73,
    Mp115,
    Mp140,
    Mp175,
    Ml180,
    Ml240,
    Ml280,
    Ml320,
    Robot24,
    Bw8,
    Bw12,
    Mp73N,
    Mp110N,
    Mp140N,
    Mc110N,
    Mc140N,
    Mc180N,
};

inline constexpr std::size_t MODE_COUNT = 43;

// Informational: no behaviour depends on the family.
enum class ModeFamily : std::uint8_t { Robot, Avt, Scottie, Martin, Sc2, Pd, P, Mr, Mp, Ml, MpN, McN };

// How the scans of one line group make up pixels.
enum class ColorLayout : std::uint8_t { AlternatingChroma, LineYcc, PairYcc, Gbr, Rgb, Mono };

// Standard: one byte, 7-bit code with even parity in bit 7. Extended: two bytes, the first 0x23.
// Narrow: the narrow-band header, neither sent nor decoded here.
enum class VisKind : std::uint8_t { Standard, Extended, Narrow };

struct ModeSpec {
    std::string_view name;         // user-facing, unique under ASCII case-insensitive comparison
    std::uint64_t line_period_ps;  // one line group: one line, or two when lines_per_group is 2
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t lines;           // picture lines sent; equals height
    std::uint8_t lines_per_group;  // 1 or 2
    ModeFamily family;
    ColorLayout layout;
    VisKind vis_kind;
    std::uint8_t vis_code;  // Standard: 7-bit code; Extended: 0x23; Narrow: narrow code
    std::uint8_t vis_byte;  // Standard: byte on air; Extended: second byte; Narrow: 0
    bool narrow;            // tones 2,044 to 2,300 Hz instead of 1,500 to 2,300 Hz
    bool tx_hidden;         // kept out of the transmit mode list
    bool rx_hidden;         // kept out of the receive mode list
};

inline constexpr std::array<ModeSpec, MODE_COUNT> MODE_CATALOGUE{{
    {"Robot 36", 150000000000, 320, 240, 240, 1, ModeFamily::Robot, ColorLayout::AlternatingChroma,
     VisKind::Standard, 0x08, 0x88, false, false, false},
    {"Robot 72", 300000000000, 320, 240, 240, 1, ModeFamily::Robot, ColorLayout::LineYcc, VisKind::Standard,
     0x0C, 0x0C, false, false, false},
    {"AVT 90", 375000000000, 320, 240, 240, 1, ModeFamily::Avt, ColorLayout::Rgb, VisKind::Standard, 0x44,
     0x44, false, true, true},
    {"Scottie 1", 428220000000, 320, 256, 256, 1, ModeFamily::Scottie, ColorLayout::Gbr, VisKind::Standard,
     0x3C, 0x3C, false, false, false},
    {"Scottie 2", 277692000000, 320, 256, 256, 1, ModeFamily::Scottie, ColorLayout::Gbr, VisKind::Standard,
     0x38, 0xB8, false, false, false},
    {"ScottieDX", 1050300000000, 320, 256, 256, 1, ModeFamily::Scottie, ColorLayout::Gbr, VisKind::Standard,
     0x4C, 0xCC, false, false, false},
    {"Martin 1", 446446000000, 320, 256, 256, 1, ModeFamily::Martin, ColorLayout::Gbr, VisKind::Standard,
     0x2C, 0xAC, false, false, false},
    {"Martin 2", 226798000000, 320, 256, 256, 1, ModeFamily::Martin, ColorLayout::Gbr, VisKind::Standard,
     0x28, 0x28, false, false, false},
    {"SC2 180", 711043700000, 320, 256, 256, 1, ModeFamily::Sc2, ColorLayout::Rgb, VisKind::Standard, 0x37,
     0xB7, false, true, true},
    {"SC2 120", 475522480000, 320, 256, 256, 1, ModeFamily::Sc2, ColorLayout::Rgb, VisKind::Standard, 0x3F,
     0x3F, false, true, true},
    {"SC2 60", 240384600000, 320, 256, 256, 1, ModeFamily::Sc2, ColorLayout::Rgb, VisKind::Standard, 0x3B,
     0xBB, false, true, true},
    {"PD50", 388160000000, 320, 256, 256, 2, ModeFamily::Pd, ColorLayout::PairYcc, VisKind::Standard, 0x5D,
     0xDD, false, false, false},
    {"PD90", 703040000000, 320, 256, 256, 2, ModeFamily::Pd, ColorLayout::PairYcc, VisKind::Standard, 0x63,
     0x63, false, false, false},
    {"PD120", 508480000000, 640, 496, 496, 2, ModeFamily::Pd, ColorLayout::PairYcc, VisKind::Standard, 0x5F,
     0x5F, false, false, false},
    {"PD160", 804416000000, 512, 400, 400, 2, ModeFamily::Pd, ColorLayout::PairYcc, VisKind::Standard, 0x62,
     0xE2, false, false, false},
    {"PD180", 754240000000, 640, 496, 496, 2, ModeFamily::Pd, ColorLayout::PairYcc, VisKind::Standard, 0x60,
     0x60, false, false, false},
    {"PD240", 1000000000000, 640, 496, 496, 2, ModeFamily::Pd, ColorLayout::PairYcc, VisKind::Standard, 0x61,
     0xE1, false, false, false},
    {"PD290", 937280000000, 800, 616, 616, 2, ModeFamily::Pd, ColorLayout::PairYcc, VisKind::Standard, 0x5E,
     0xDE, false, false, false},
    {"P3", 409375000000, 640, 496, 496, 1, ModeFamily::P, ColorLayout::Rgb, VisKind::Standard, 0x71, 0x71,
     false, true, true},
    {"P5", 614062500000, 640, 496, 496, 1, ModeFamily::P, ColorLayout::Rgb, VisKind::Standard, 0x72, 0x72,
     false, true, true},
    {"P7", 818750000000, 640, 496, 496, 1, ModeFamily::P, ColorLayout::Rgb, VisKind::Standard, 0x73, 0xF3,
     false, true, true},
    {"MR73", 286300000000, 320, 256, 256, 1, ModeFamily::Mr, ColorLayout::LineYcc, VisKind::Extended, 0x23,
     0x45, false, true, true},
    {"MR90", 352300000000, 320, 256, 256, 1, ModeFamily::Mr, ColorLayout::LineYcc, VisKind::Extended, 0x23,
     0x46, false, true, true},
    {"MR115", 450300000000, 320, 256, 256, 1, ModeFamily::Mr, ColorLayout::LineYcc, VisKind::Extended, 0x23,
     0x49, false, true, true},
    {"MR140", 548300000000, 320, 256, 256, 1, ModeFamily::Mr, ColorLayout::LineYcc, VisKind::Extended, 0x23,
     0x4A, false, true, true},
    {"MR175", 684300000000, 320, 256, 256, 1, ModeFamily::Mr, ColorLayout::LineYcc, VisKind::Extended, 0x23,
     0x4C, false, true, true},
    {"MP73", 570000000000, 320, 256, 256, 2, ModeFamily::Mp, ColorLayout::PairYcc, VisKind::Extended, 0x23,
     0x25, false, true, true},
    {"MP115", 902000000000, 320, 256, 256, 2, ModeFamily::Mp, ColorLayout::PairYcc, VisKind::Extended, 0x23,
     0x29, false, true, true},
    {"MP140", 1090000000000, 320, 256, 256, 2, ModeFamily::Mp, ColorLayout::PairYcc, VisKind::Extended, 0x23,
     0x2A, false, true, true},
    {"MP175", 1370000000000, 320, 256, 256, 2, ModeFamily::Mp, ColorLayout::PairYcc, VisKind::Extended, 0x23,
     0x2C, false, true, true},
    {"ML180", 363300000000, 640, 496, 496, 1, ModeFamily::Ml, ColorLayout::LineYcc, VisKind::Extended, 0x23,
     0x85, false, true, true},
    {"ML240", 483300000000, 640, 496, 496, 1, ModeFamily::Ml, ColorLayout::LineYcc, VisKind::Extended, 0x23,
     0x86, false, true, true},
    {"ML280", 565300000000, 640, 496, 496, 1, ModeFamily::Ml, ColorLayout::LineYcc, VisKind::Extended, 0x23,
     0x89, false, true, true},
    {"ML320", 645300000000, 640, 496, 496, 1, ModeFamily::Ml, ColorLayout::LineYcc, VisKind::Extended, 0x23,
     0x8A, false, true, true},
    {"Robot 24", 200000000000, 320, 240, 240, 2, ModeFamily::Robot, ColorLayout::LineYcc, VisKind::Standard,
     0x04, 0x84, false, true, true},
    {"B/W 8", 66897090000, 320, 240, 240, 2, ModeFamily::Robot, ColorLayout::Mono, VisKind::Standard, 0x02,
     0x82, false, true, true},
    {"B/W 12", 100000000000, 320, 240, 240, 2, ModeFamily::Robot, ColorLayout::Mono, VisKind::Standard, 0x06,
     0x86, false, true, true},
    {"MP73-N", 570000000000, 320, 256, 256, 2, ModeFamily::MpN, ColorLayout::PairYcc, VisKind::Narrow, 0x02,
     0x00, true, true, true},
    {"MP110-N", 858000000000, 320, 256, 256, 2, ModeFamily::MpN, ColorLayout::PairYcc, VisKind::Narrow, 0x04,
     0x00, true, true, true},
    {"MP140-N", 1090000000000, 320, 256, 256, 2, ModeFamily::MpN, ColorLayout::PairYcc, VisKind::Narrow, 0x05,
     0x00, true, true, true},
    {"MC110-N", 428500000000, 320, 256, 256, 1, ModeFamily::McN, ColorLayout::Rgb, VisKind::Narrow, 0x14,
     0x00, true, true, true},
    {"MC140-N", 548500000000, 320, 256, 256, 1, ModeFamily::McN, ColorLayout::Rgb, VisKind::Narrow, 0x15,
     0x00, true, true, true},
    {"MC180-N", 704500000000, 320, 256, 256, 1, ModeFamily::McN, ColorLayout::Rgb, VisKind::Narrow, 0x16,
     0x00, true, true, true},
}};

inline constexpr std::array<std::string_view, MODE_COUNT> MODE_IDENTIFIERS{{
    "Robot36", "Robot72", "Avt90",  "Scottie1", "Scottie2", "ScottieDx", "Martin1", "Martin2", "Sc2_180",
    "Sc2_120", "Sc2_60",  "Pd50",   "Pd90",     "Pd120",    "Pd160",     "Pd180",   "Pd240",   "Pd290",
    "P3",      "P5",      "P7",     "Mr73",     "Mr90",     "Mr115",     "Mr140",   "Mr175",   "Mp73",
    "Mp115",   "Mp140",   "Mp175",  "Ml180",    "Ml240",    "Ml280",     "Ml320",   "Robot24", "Bw8",
    "Bw12",    "Mp73N",   "Mp110N", "Mp140N",   "Mc110N",   "Mc140N",    "Mc180N",
}};

constexpr const ModeSpec& mode_spec(SstvMode mode) {
    return MODE_CATALOGUE[static_cast<std::size_t>(mode)];
}

// The mode of catalogue index `value`, or nothing for 43 and above.
constexpr std::optional<SstvMode> mode_from_index(std::size_t value) {
    if (value >= MODE_COUNT) {
        return std::nullopt;
    }
    return static_cast<SstvMode>(value);
}

// A set of modes: bit n set means mode n is a member.
struct ModeSet {
    std::uint64_t bits;
    constexpr bool contains(SstvMode mode) const { return ((bits >> static_cast<unsigned>(mode)) & 1U) != 0; }
};

// The 14 modes with raster tables: they can be transmitted and decoded.
inline constexpr ModeSet RASTER_MODES{0x3F8FB};
// The Standard modes, whose one-byte VIS header is sent and matched.
inline constexpr ModeSet VIS_MODES{0x1C001FFFFF};

// The identifier ("Robot36", "Sc2_180"): the text form inside messages and debug forms.
constexpr std::string_view mode_identifier(SstvMode mode) {
    return MODE_IDENTIFIERS[static_cast<std::size_t>(mode)];
}
std::string to_string(SstvMode mode);

// The first mode, in catalogue order, whose name equals `name` ignoring ASCII case.
std::optional<SstvMode> find_mode_by_name(std::string_view name);

}  // namespace tessaron::sstv
