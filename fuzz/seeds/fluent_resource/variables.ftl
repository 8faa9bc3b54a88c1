menu-zoom-reset = Reset Zoom ({ $percent }%)
status-audio = { $rate } Hz / mono
