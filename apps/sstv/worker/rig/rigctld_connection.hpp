// One TCP connection to rigctld, used one command at a time in the extended response form ("+",
// the command, a line feed; the reply ends with "RPRT <code>"), and the frequency, mode and VFO
// queries built on it. Only the rig worker's thread uses a connection.
#pragma once

#include "values/rig_port_error.hpp"
#include "worker/rig/rigctld_reply.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::app {

// Longest wait of one connect, read or write.
inline constexpr std::chrono::milliseconds RIGCTLD_TIMEOUT{1500};
// Longest a whole transaction may take, so that a daemon trickling 512 lines cannot hold one for
// minutes.
inline constexpr std::chrono::seconds RIGCTLD_TRANSACTION_LIMIT{5};
// How long a connection the daemon dropped at once waits before it is made again.
inline constexpr std::chrono::milliseconds RIGCTLD_REOPEN_PAUSE{200};

// How long a connection waits: for one connect, read or write, and for a whole transaction.
// Tests shorten them.
struct RigctldTimeouts {
    std::chrono::milliseconds wait = RIGCTLD_TIMEOUT;
    std::chrono::milliseconds transaction = RIGCTLD_TRANSACTION_LIMIT;
    // How long a host name may take to resolve.
    std::chrono::milliseconds resolve = RIGCTLD_TIMEOUT;
};

// The socket as a byte source: each read waits at most `wait` and never past the deadline.
class SocketSource final : public ByteSource {
  public:
    SocketSource(int descriptor, std::chrono::milliseconds wait) : m_descriptor(descriptor), m_wait(wait) {}
    [[nodiscard]] std::expected<std::size_t, ReadFailure> read_some(std::span<char> buffer,
                                                                    RigClock::time_point deadline) override;

  private:
    int m_descriptor;
    std::chrono::milliseconds m_wait;
};

class RigctldConnection {
  public:
    // Resolves `address` ("host:port", "[v6]:port") within the resolve time-out, connects to its
    // first address within the wait and sets the socket's time-outs and no-delay. `Address` for
    // an address that does not resolve, `Connect` for one that cannot be reached or whose name
    // look-up does not answer in time.
    [[nodiscard]] static std::expected<RigctldConnection, RigPortError> open(std::string address,
                                                                             RigctldTimeouts timeouts = {});

    RigctldConnection(RigctldConnection&& other) noexcept;
    RigctldConnection& operator=(RigctldConnection&& other) noexcept;
    RigctldConnection(const RigctldConnection&) = delete;
    RigctldConnection& operator=(const RigctldConnection&) = delete;
    ~RigctldConnection();

    const std::string& address() const { return m_address; }
    bool vfo_mode() const { return m_vfo_mode; }
    void set_vfo_mode(bool on) { m_vfo_mode = on; }

    // Sends "+{command}\n" and reads the reply within the transaction time-out. After a failure
    // that may have left part of a reply to come (a broken limit, a time-out, a lost connection),
    // whose rest no later reply could be told from, the connection is closed and made again first
    // (`Connect` or `Address` when that fails; it is then tried again next time).
    [[nodiscard]] std::expected<std::vector<std::string>, RigPortError> transact(std::string_view command);

    // Whether the last failure lost the connection itself: the daemon closed it or the socket
    // failed, as opposed to a reply that came late or broke a limit.
    bool lost() const { return m_lost || m_reader.connection_lost(); }
    // Whether the next transaction makes the connection again first.
    bool needs_remaking() const { return m_out_of_step || lost() || m_reader.lost_step(); }

    // Sends "+{command}\n" for an answer that may come without a status line, as rigctld's
    // "\chk_vfo" does: the first line holding a number gives it, and a status line that follows
    // within a short wait is taken too. Nothing when the status line came first.
    [[nodiscard]] std::expected<std::optional<std::uint64_t>, RigPortError> ask_number(
        std::string_view command);

  private:
    RigctldConnection(std::string address, int descriptor, RigctldTimeouts timeouts);
    [[nodiscard]] std::expected<void, RigPortError> write_command(std::string_view command,
                                                                  RigClock::time_point deadline);
    // Closes the socket and opens a new one to the same address, when the last failure asks for it.
    [[nodiscard]] std::expected<void, RigPortError> remake_if_needed();

    std::string m_address;
    int m_descriptor = -1;
    RigctldTimeouts m_timeouts;
    RigctldReplyReader m_reader;
    bool m_vfo_mode = false;
    bool m_out_of_step = false;  // a write failed part-way or the socket was closed for remaking
    bool m_lost = false;         // a write found the connection gone
};

// `Connect` for `address` with the I/O error's text.
RigPortError connect_error(std::string address, std::string detail);

// The reply lines of `command`, sent unchanged.
[[nodiscard]] std::expected<std::vector<std::string>, RigPortError> rigctld_transact(
    RigctldConnection& connection, std::string_view command);
// As rigctld_transact, with " currVFO" appended in VFO mode.
[[nodiscard]] std::expected<std::vector<std::string>, RigPortError> rigctld_command(
    RigctldConnection& connection, std::string_view command);
// The rig's frequency in hertz.
[[nodiscard]] std::expected<std::uint64_t, RigPortError> rigctld_get_frequency(RigctldConnection& connection);
// The rig's mode, such as "USB".
[[nodiscard]] std::expected<std::string, RigPortError> rigctld_get_mode(RigctldConnection& connection);
// Whether the daemon expects a VFO argument: true only on a clear answer of 1.
bool rigctld_check_vfo(RigctldConnection& connection);

// Connects to the rigctld at `address` and sets the connection's VFO mode from its answer. A
// connection the daemon closes before that answer is made once more after RIGCTLD_REOPEN_PAUSE:
// Hamlib 4.5's rigctld can drop a client it has just accepted while another client's connection
// is ending, as the App's own one is on a reconnect, and the dropped client's ending can drop the
// next one accepted at once.
// A connection whose VFO answer does not come in time is made once more without the question, so
// that the late answer cannot be read as the first reply.
[[nodiscard]] std::expected<RigctldConnection, RigPortError> open_rigctld(std::string address,
                                                                          RigctldTimeouts timeouts = {});

// The first line whose part after its last colon, trimmed, is an unsigned decimal.
std::optional<std::uint64_t> first_number(const std::vector<std::string>& lines);

// The highest frequency read from rigctld: a script holds no larger integer, so a larger one is
// out of range and no frequency.
inline constexpr std::uint64_t RIGCTLD_MAX_FREQUENCY = 9'223'372'036'854'775'807u;

}  // namespace tessaron::app
