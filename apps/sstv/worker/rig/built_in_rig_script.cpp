#include "worker/rig/built_in_rig_script.hpp"

namespace tessaron::app {

// Written out as rigcontrol.lua, so it reads as a file of its own.
const std::string_view BUILT_IN_RIG_SCRIPT = R"lua(-- Rig control for Kelvaro.
--
-- This is the script the application runs while no rigcontrol.lua has been written beside
-- config.toml. Writing one out from the Rig Control menu hands control to that copy: from then on
-- your edited file is what runs.
--
-- Every function here is optional. A module without transmit keys nothing, which is what a
-- station running VOX wants.
--
-- Each function is called with a context table:
--   ctx.ports      the rigctld connections of [rig.ports], by name
--   ctx.band       the band the rig is on, or nil between bands
--   ctx.frequency  the last frequency read, in hertz, or nil
--   ctx.log(text)  writes a line to the application log
--
-- A rigctld port takes one command per call. Two commands on one line may be answered twice,
-- and the leftover answer is then read by the next command.

local function transmit(ctx)
  ctx.ports.rig:send("T 1")
end

local function receive(ctx)
  ctx.ports.rig:send("T 0")
end

local function poll_frequency(ctx)
  local frequency = ctx.ports.rig:frequency()
  local mode = ctx.ports.rig:mode()
  return frequency, mode
end

local function set_frequency(ctx, hz)
  ctx.ports.rig:send(string.format("F %d", hz))
end

-- rigctld reads one line as several commands when it holds more words than the first command
-- takes, so a text from bands.toml that goes into a command has to be one plain word.
local function one_word(band, key, value)
  local word = tostring(value):match("^%s*(.-)%s*$")
  if word == "" or word:find("[%s%c\\;|,+#]") then
    error(string.format("band %s: %s %q has to be one word", band.name, key, tostring(value)), 0)
  end
  return word
end

-- The band is the whole entry from bands.toml, so anything added there arrives beside these
-- keys; hyphens in its keys become underscores on the way (receive-mode is band.receive_mode).
local function change_band(ctx, band)
  local mode = band.receive_mode and one_word(band, "receive-mode", band.receive_mode)
  if band.target then
    set_frequency(ctx, band.target)
  end
  if mode then
    ctx.ports.rig:send(string.format("M %s %d", mode, band.bandwidth or 0))
  end
end

return {
  transmit = transmit,
  receive = receive,
  poll_frequency = poll_frequency,
  set_frequency = set_frequency,
  change_band = change_band,
}
)lua";

}  // namespace tessaron::app
