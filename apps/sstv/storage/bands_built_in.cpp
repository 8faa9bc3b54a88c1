#include "storage/bands.hpp"

namespace tessaron::app {

// Written out as bands.toml by the Rig Control menu, so it reads as a file of its own.
const std::string_view BUILT_IN_BAND_PLAN =
    R"toml(# The band plan of Tessaron SSTV. This built-in plan runs while no bands.toml has been written
# beside config.toml; a copy written there (Rig Control menu) is yours to change. Band plans are
# regional and the frequencies below are conventions, not allocations: what you may transmit where
# is for your licence to say.
#
# The application reads name, low and high to tell which band a frequency is on, and step to move
# by. Every other key goes to rigcontrol.lua untouched, with hyphens becoming underscores
# (receive-mode arrives as band.receive_mode).

[[bands]]
name = "80m"
low = 3_500_000
high = 4_000_000
target = 3_845_000
transmit-mode = "PKTLSB"
receive-mode = "LSB"
bandwidth = 3_000
step = 3_000

[[bands]]
name = "40m"
low = 7_000_000
high = 7_300_000
target = 7_178_000
transmit-mode = "PKTLSB"
receive-mode = "LSB"
bandwidth = 3_000
step = 3_000

[[bands]]
name = "30m"
low = 10_100_000
high = 10_150_000
target = 10_130_000
transmit-mode = "PKTUSB"
receive-mode = "USB"
bandwidth = 3_000
step = 3_000

[[bands]]
name = "20m"
low = 14_000_000
high = 14_350_000
target = 14_230_000
transmit-mode = "PKTUSB"
receive-mode = "USB"
bandwidth = 3_000
step = 3_000

[[bands]]
name = "17m"
low = 18_068_000
high = 18_168_000
target = 18_160_000
transmit-mode = "PKTUSB"
receive-mode = "USB"
bandwidth = 3_000
step = 3_000

[[bands]]
name = "15m"
low = 21_000_000
high = 21_450_000
target = 21_340_000
transmit-mode = "PKTUSB"
receive-mode = "USB"
bandwidth = 3_000
step = 3_000

[[bands]]
name = "12m"
low = 24_890_000
high = 24_990_000
target = 24_975_000
transmit-mode = "PKTUSB"
receive-mode = "USB"
bandwidth = 3_000
step = 3_000

[[bands]]
name = "10m"
low = 28_000_000
high = 29_700_000
target = 28_680_000
transmit-mode = "PKTUSB"
receive-mode = "USB"
bandwidth = 3_000
step = 3_000

[[bands]]
name = "6m"
low = 50_000_000
high = 54_000_000
target = 50_680_000
transmit-mode = "PKTUSB"
receive-mode = "USB"
bandwidth = 3_000
step = 3_000

[[bands]]
name = "2m"
low = 144_000_000
high = 148_000_000
target = 144_500_000
transmit-mode = "PKTFM"
receive-mode = "FM"
bandwidth = 20_000
step = 20_000

[[bands]]
name = "70cm"
low = 420_000_000
high = 450_000_000
target = 430_500_000
transmit-mode = "PKTFM"
receive-mode = "FM"
bandwidth = 20_000
step = 20_000
)toml";

}  // namespace tessaron::app
