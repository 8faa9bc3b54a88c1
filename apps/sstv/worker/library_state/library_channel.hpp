// The two ends of one library scan's channel. Either end closes the channel when dropped: a
// dropped receiver makes the scan's send fail, so a superseded listing is lost; a dropped sender
// tells the frame loop that no listing will come.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "base/channel.hpp"
#include "sstv_template/library/folder_listing.hpp"

namespace tessaron::app {

using LibraryChannel = base::Channel<tmpl::LibraryListing>;

class LibraryChannelEnd {
  public:
    explicit LibraryChannelEnd(std::shared_ptr<LibraryChannel> channel) : m_channel(std::move(channel)) {}
    LibraryChannelEnd(LibraryChannelEnd&&) = default;
    LibraryChannelEnd& operator=(LibraryChannelEnd&&) = default;
    ~LibraryChannelEnd() {
        if (m_channel) {
            m_channel->close();
        }
    }

    LibraryChannel& channel() const { return *m_channel; }

  private:
    std::shared_ptr<LibraryChannel> m_channel;
};

}  // namespace tessaron::app
