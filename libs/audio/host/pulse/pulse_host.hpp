// The PulseAudio host: its sinks (outputs) and sources (inputs, monitors included), named as the
// server describes them, over one connection to the user's server, made again by the first request
// after the server went away.
#pragma once

#include "audio/host/host.hpp"

#include <chrono>
#include <expected>
#include <memory>

namespace tessaron::audio::host {

class PulseConnection;

// How long the server may take to answer the first connection attempt.
inline constexpr std::chrono::milliseconds PULSE_PROBE_TIMEOUT{2'000};
// How long a request waits for the server's answer unless the host is given another limit: a server
// that accepted the connection and then hangs must not freeze the caller.
inline constexpr std::chrono::milliseconds PULSE_ANSWER_DEADLINE{2'000};

class PulseHost : public Host {
  public:
    // Connects to the user's server (never spawning one); fails when it does not answer within
    // `probe_timeout`. Each request, on this connection or a later one, waits at most `answer_deadline`.
    [[nodiscard]] static std::expected<std::unique_ptr<PulseHost>, HostError> connect(
        std::chrono::milliseconds probe_timeout = PULSE_PROBE_TIMEOUT,
        std::chrono::milliseconds answer_deadline = PULSE_ANSWER_DEADLINE);

    HostKind kind() const override { return HostKind::PulseAudio; }
    // Every sink, then every source, in the server's order.
    [[nodiscard]] std::expected<std::vector<std::unique_ptr<Device>>, HostError> devices() const override;
    // The server's default sink ("@DEFAULT_SINK@") or source ("@DEFAULT_SOURCE@").
    [[nodiscard]] std::expected<std::unique_ptr<Device>, HostError> default_device(
        Direction direction) const override;

  private:
    PulseHost(std::shared_ptr<PulseConnection> connection, std::chrono::milliseconds probe_timeout)
        : m_connection(std::move(connection)), m_probe_timeout(probe_timeout) {}

    // The connection for the next request. Once the server is gone it connects again (a
    // restarted server answers); devices and streams made before keep the old one, failed.
    [[nodiscard]] std::expected<std::shared_ptr<PulseConnection>, HostError> live_connection() const;

    // Replaced by live_connection only, on the UI thread like every call of the host.
    mutable std::shared_ptr<PulseConnection> m_connection;
    std::chrono::milliseconds m_probe_timeout;
};

}  // namespace tessaron::audio::host
