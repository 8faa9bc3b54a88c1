/*
 * Lists the server's sinks and sources and finds its defaults over one shared connection, replaced
 * when a call finds it no longer ready. A request runs under the loop's lock: query() issues it
 * and sleeps in finish(), while collect() gathers the answers on the loop's thread. The devices
 * made from them share the connection they were listed on, so after a reconnect older devices
 * still hold the old one.
 */
#include "audio/host/pulse/pulse_host.hpp"

#include "audio/host/pulse/pulse_connection.hpp"
#include "audio/host/pulse/pulse_device.hpp"
#include "base/worker_handle.hpp"

#include <pulse/introspect.h>

#include <optional>
#include <utility>

namespace tessaron::audio::host {
namespace {

// Gathers the answers of one introspection request; its callbacks run on the loop's thread.
struct InfoCollector {
    const PulseConnection* connection;
    std::vector<PulseDeviceInfo> found;
    bool failed = false;
};

// Nothing may unwind into libpulse: a failed copy (out of memory) fails the request instead.
template <class Info, PulseDeviceInfo (*convert)(const Info&)>
void collect(pa_context*, const Info* info, int end_of_list, void* userdata) {
    auto* collector = static_cast<InfoCollector*>(userdata);
    base::call_guarded(
        PULSE_LOOP_THREAD_NAME,
        [&] {
            // libpulse calls once per entry with 0, then a last time with a positive value and no
            // entry, or with a negative one on an error. Two sinks make three calls: 0, 0, 1.
            if (end_of_list < 0) {
                collector->failed = true;
            } else if (end_of_list == 0 && info != nullptr) {
                collector->found.push_back(convert(*info));
            }
            if (end_of_list != 0) {
                collector->connection->signal();
            }
        },
        [&] {
            // Entries after the lost one may still arrive and be added, but the flag stays set, so
            // query() never returns a list with a gap.
            collector->failed = true;
            collector->connection->signal();
        });
}

// The converter is a template argument, not a captured value, because libpulse takes a plain
// function pointer.
constexpr auto collect_sink = &collect<pa_sink_info, &sink_device_info>;
constexpr auto collect_source = &collect<pa_source_info, &source_device_info>;

// Under the lock: runs the request that `start` issues and waits for every answer.
template <class Start>
[[nodiscard]] std::expected<std::vector<PulseDeviceInfo>, HostError> query(const PulseConnection& connection,
                                                                           Start start) {
    // Checked again although live_connection() has just done so: the lock was free in between, and
    // it is released during each wait, so the server may have gone since.
    if (!connection.ready()) {
        return std::unexpected(connection.last_error());
    }
    // Lives on this stack frame while the loop's thread writes to it. That holds because finish()
    // returns only once the operation has ended or been cancelled, after which no callback can
    // reach it.
    InfoCollector collector{&connection, {}, false};
    if (auto finished = connection.finish(start(&collector)); !finished) {
        return std::unexpected(std::move(finished.error()));
    }
    // An operation counts as done even when the server answered it with an error, so finish()
    // succeeding is not enough.
    if (collector.failed) {
        return std::unexpected(connection.last_error());
    }
    return std::move(collector.found);
}

// Runs `answer` on the connection under its lock; a connection that could not be had gives its error.
template <class Answer>
auto under_lock(const std::expected<std::shared_ptr<PulseConnection>, HostError>& live, Answer answer)
    -> decltype(answer(*live)) {
    if (!live) {
        return std::unexpected(live.error());
    }
    // The lock is released on return, while the caller's `live` still holds a reference, so the
    // connection cannot be destroyed with its own lock held.
    PulseConnection::Lock lock(**live);
    return answer(*live);
}

}  // namespace

std::expected<std::unique_ptr<PulseHost>, HostError> PulseHost::connect(
    std::chrono::milliseconds probe_timeout, std::chrono::milliseconds answer_deadline) {
    auto connection = PulseConnection::connect(probe_timeout, answer_deadline);
    if (!connection) {
        return std::unexpected(connection.error());
    }
    return std::unique_ptr<PulseHost>(new PulseHost(std::move(*connection), probe_timeout));
}

std::expected<std::shared_ptr<PulseConnection>, HostError> PulseHost::live_connection() const {
    bool ready = false;
    {
        // The block ends the lock before the connection is replaced: dropping the last reference
        // stops the loop and waits for its thread, which must not happen with the lock held.
        PulseConnection::Lock lock(*m_connection);
        ready = m_connection->ready();
    }
    if (!ready) {
        // On failure the old connection stays in place, so the next call finds it not ready and
        // tries again.
        auto connection = PulseConnection::connect(m_probe_timeout, m_connection->answer_deadline());
        if (!connection) {
            return std::unexpected(std::move(connection.error()));
        }
        m_connection = std::move(*connection);
    }
    return m_connection;
}

std::expected<std::vector<std::unique_ptr<Device>>, HostError> PulseHost::devices() const {
    using Listing = std::expected<std::vector<std::unique_ptr<Device>>, HostError>;
    return under_lock(live_connection(), [](const std::shared_ptr<PulseConnection>& connection) -> Listing {
        pa_context* context = connection->context();
        auto sinks = query(*connection, [context](InfoCollector* collector) {
            return pa_context_get_sink_info_list(context, collect_sink, collector);
        });
        if (!sinks) {
            return std::unexpected(sinks.error());
        }
        auto sources = query(*connection, [context](InfoCollector* collector) {
            return pa_context_get_source_info_list(context, collect_source, collector);
        });
        if (!sources) {
            return std::unexpected(sources.error());
        }
        std::vector<std::unique_ptr<Device>> devices;
        // Sinks come before sources, which is also the order find_device() searches. Both requests
        // must have succeeded; one failing gives an error, not half a list.
        for (auto* list : {&*sinks, &*sources}) {
            for (PulseDeviceInfo& info : *list) {
                devices.push_back(std::make_unique<PulseDevice>(connection, std::move(info)));
            }
        }
        return devices;
    });
}

std::expected<std::unique_ptr<Device>, HostError> PulseHost::default_device(Direction direction) const {
    using Found = std::expected<std::unique_ptr<Device>, HostError>;
    return under_lock(
        live_connection(), [direction](const std::shared_ptr<PulseConnection>& connection) -> Found {
            pa_context* context = connection->context();
            auto found = query(*connection, [context, direction](InfoCollector* collector) {
                // The server resolves these special names itself, so one request finds the default
                // device without first asking for its name.
                return direction == Direction::Output
                           ? pa_context_get_sink_info_by_name(context, "@DEFAULT_SINK@", collect_sink,
                                                              collector)
                           : pa_context_get_source_info_by_name(context, "@DEFAULT_SOURCE@", collect_source,
                                                                collector);
            });
            if (!found) {
                return std::unexpected(found.error());
            }
            // A request can succeed without delivering an entry; front() below needs at least one.
            if (found->empty()) {
                return std::unexpected(HostError{StreamFaultKind::DeviceNotAvailable, std::nullopt});
            }
            return std::make_unique<PulseDevice>(connection, std::move(found->front()));
        });
}

}  // namespace tessaron::audio::host
