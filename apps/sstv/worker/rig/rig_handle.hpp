// The application's hold on a running rig worker: the sending end of its command channel and its
// published status.
#pragma once

#include "base/channel.hpp"
#include "base/slot.hpp"
#include "worker/rig/rig_command.hpp"
#include "worker/rig/rig_status.hpp"

#include <memory>

namespace tessaron::app {

struct RigHandle {
    std::shared_ptr<base::Channel<RigCommand>> commands;  // absent once the worker was asked to stop
    std::shared_ptr<base::Slot<RigStatus>> status;
};

}  // namespace tessaron::app
