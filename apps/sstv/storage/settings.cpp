/*
 * Builds the rig defaults, adding the one port that RigConfig's own member defaults leave out.
 */
#include "storage/settings.hpp"

namespace tessaron::app {

RigConfig default_rig_config() {
    RigConfig config;
    config.ports.emplace("rig", DEFAULT_RIG_ADDRESS);
    return config;
}

}  // namespace tessaron::app
