// Test support: a receive thread of its own on the test sink's monitor, as a second station
// listening to what the program sends. The test process must point at the private sound server.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/default_host.hpp"
#include "audio/device_list.hpp"
#include "audio/open_capture.hpp"
#include "audio/testing/pulse_test_server.hpp"
#include "sstv_rx/session/receive_snapshot.hpp"
#include "worker/receive/receive_handle.hpp"

namespace tessaron::app::testing {

inline const std::string TEST_SINK_MONITOR =
    std::string("Monitor of ") + audio::host::testing::PulseTestServer::SINK_DESCRIPTION;

class MonitorListener {
  public:
    MonitorListener() {
        auto host = audio::host::open_default_host();
        if (!host) {
            ADD_FAILURE() << audio::host::to_string(host.error());
            return;
        }
        m_host = std::move(*host);
        const auto inputs = audio::list_input_devices(*m_host);
        if (!inputs) {
            ADD_FAILURE() << "no input devices";
            return;
        }
        const auto monitor = std::ranges::find_if(
            *inputs, [](const auto& device) { return device.label == TEST_SINK_MONITOR; });
        if (monitor == inputs->end()) {
            ADD_FAILURE() << "no " << TEST_SINK_MONITOR;
            return;
        }
        auto opened = audio::open_capture(*m_host, *monitor);
        if (!opened) {
            ADD_FAILURE() << audio::to_string(opened.error());
            return;
        }
        m_receiver.emplace(ReceiveHandle::start(std::move(opened->reader), opened->stream.sample_rate,
                                                rx::ReceiveSettings{}, false, std::nullopt,
                                                receive_thread_main));
        m_capture.emplace(std::move(opened->stream));
    }

    // Takes what the thread published since the last look.
    void listen() {
        if (!m_receiver) {
            return;
        }
        auto taken = rx::take_receive_snapshot(m_receiver->slot());
        if (taken && *taken) {
            if ((*taken)->picture && !picture) {
                picture = std::move((*taken)->picture);
            }
            call_signs = (*taken)->call_signs;
            lost_samples = (*taken)->lost_samples;
        }
    }

    std::optional<rx::ReceivedPicture> picture;
    std::vector<std::string> call_signs;
    std::uint64_t lost_samples = 0;

  private:
    std::unique_ptr<audio::host::Host> m_host;
    std::optional<audio::CaptureStream> m_capture;
    std::optional<ReceiveHandle> m_receiver;  // after the stream, so that it is joined first
};

}  // namespace tessaron::app::testing
