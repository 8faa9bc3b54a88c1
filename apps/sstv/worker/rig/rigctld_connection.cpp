/*
 * Opens a TCP connection to rigctld and runs commands over it one at a time, each within a time
 * limit. Opening splits the address, resolves it, connects without blocking so that the wait can
 * be bounded, and then makes the socket blocking with time-outs; open_rigctld also asks for the
 * VFO mode. A transaction writes one line and lets m_reader take the reply through a SocketSource,
 * which borrows the descriptor. Failures leave flags behind, in the connection and in its reader.
 * transact looks at them before it writes and replaces the whole connection if one is set, so the
 * order of check, write and read matters.
 */
#include "worker/rig/rigctld_connection.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessaron::app {
namespace {

// How long a status line may trail an answer that does not need one.
constexpr std::chrono::milliseconds TRAILING_STATUS_WAIT{250};

// Used when a single connect, read or write ran out of its own wait. Running out of the whole
// transaction's time has a different text, "rigctld took too long to answer".
constexpr std::string_view TIMED_OUT = "connection timed out";

constexpr std::string_view CHECK_VFO = "\\chk_vfo";

std::string system_text(int error) {
    return std::strerror(error);
}

// The whole text must be one decimal number: "+5" gives 5, while "-5", "++5", "14.0", an empty
// text and a value above 64 bits give nothing.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    // This check comes after one "+" has been removed, so a second sign is refused here.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first character that is no digit, so the end has to be
    // compared too; otherwise "2400Hz" would pass as 2400.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Takes the number after the last colon, or the whole line when it has none: "Frequency: 14074000"
// gives 14074000 and a bare "1" gives 1. A status line such as "RPRT 0" has no colon and is no
// number as a whole, so it gives nothing.
std::optional<std::uint64_t> line_number(std::string_view line) {
    const std::size_t colon = line.rfind(':');
    return parse_unsigned(trim_ascii(colon == std::string_view::npos ? line : line.substr(colon + 1)));
}

// The time for the next poll: what is left until the deadline, but at most `wait`. With a wait of
// 1500, 5000 ms left gives 1500 and 300 ms left gives 300. Once the deadline has passed it is 0,
// never negative, because poll takes a negative time-out as no limit.
int milliseconds_until(RigClock::time_point deadline, std::chrono::milliseconds wait) {
    // Rounded up, so that a remainder below one millisecond still waits 1 ms and does not turn
    // into a poll that returns at once.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - RigClock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, wait.count()));
}

constexpr std::string_view NOT_RESOLVED = "the host name could not be resolved in time";

// open reports the two differently: NotFound as a bad address, TimedOut as a failed connect.
enum class Resolution : std::uint8_t { NotFound, TimedOut };

// A copy of one look-up result that stays valid after the resolver's list is freed. The storage
// type has room for an IPv4 or an IPv6 address, and `length` tells connect how much of it counts.
struct ResolvedAddress {
    int family = AF_UNSPEC;
    sockaddr_storage address{};
    socklen_t length = 0;
};

// A name look-up of its own, for the resolver's thread to fill in. One that is still under way
// when it is given up on and cannot be cancelled is left to that thread, never freed: freeing it
// would pull its memory from under the look-up.
struct PendingLookup {
    // The request below points into these strings and at the hints, so they must live, unchanged,
    // as long as the look-up does.
    std::string host;
    std::string port;
    addrinfo hints{};
    gaicb request{};
};

// The first of `found`, which it frees; nothing when there is none.
std::optional<ResolvedAddress> take_first(addrinfo* found) {
    if (found == nullptr) {
        return std::nullopt;
    }
    ResolvedAddress resolved;
    resolved.family = found->ai_family;
    resolved.length = found->ai_addrlen;
    std::memcpy(&resolved.address, found->ai_addr,
                std::min<std::size_t>(found->ai_addrlen, sizeof resolved.address));
    ::freeaddrinfo(found);
    return resolved;
}

// The first address `host` resolves to. A literal address is taken as it is; a name is asked of
// the system resolver without waiting longer than `limit` for its answer.
[[nodiscard]] std::expected<ResolvedAddress, Resolution> resolve_first_address(
    const std::string& host, const std::string& port, std::chrono::milliseconds limit) {
    addrinfo literal{};
    literal.ai_family = AF_UNSPEC;
    literal.ai_socktype = SOCK_STREAM;
    // With AI_NUMERICHOST getaddrinfo only parses the text and asks no name server, so this first
    // call cannot hang. A host name fails here and goes on to the look-up with a time limit.
    literal.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &literal, &found) == 0) {
        if (auto resolved = take_first(found)) {
            return *resolved;
        }
        return std::unexpected(Resolution::NotFound);
    }
    // On the heap, so that the look-up can outlive this function when it cannot be cancelled.
    auto lookup = std::make_unique<PendingLookup>();
    lookup->host = host;
    lookup->port = port;
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->hints.ai_flags = AI_NUMERICSERV;
    // Set only after the strings have been stored in the lookup, because these are pointers into
    // them.
    lookup->request.ar_name = lookup->host.c_str();
    lookup->request.ar_service = lookup->port.c_str();
    lookup->request.ar_request = &lookup->hints;
    gaicb* requests[] = {&lookup->request};
    if (::getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr) != 0) {
        return std::unexpected(Resolution::NotFound);
    }
    const auto deadline = RigClock::now() + limit;
    // gai_suspend can return before the look-up is done, for example on a signal, so its result is
    // ignored and both the state and the clock are checked again.
    while (::gai_error(&lookup->request) == EAI_INPROGRESS && RigClock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - RigClock::now());
        // Whole seconds and the remaining nanoseconds: 1.5 s becomes 1 and 500000000.
        const timespec wait{static_cast<time_t>(left.count() / 1'000'000'000),
                            static_cast<long>(left.count() % 1'000'000'000)};
        (void)::gai_suspend(requests, 1, &wait);
    }
    // Only EAI_CANCELED means that the resolver will not touch the request any more. After any
    // other answer its memory must stay, so the pointer is given up without freeing.
    if (::gai_error(&lookup->request) == EAI_INPROGRESS && ::gai_cancel(&lookup->request) != EAI_CANCELED) {
        (void)lookup.release();
        return std::unexpected(Resolution::TimedOut);
    }
    const int outcome = ::gai_error(&lookup->request);
    // Reached when the cancel above succeeded: the request then reports EAI_CANCELED itself, and
    // the unique_ptr may free it.
    if (outcome == EAI_CANCELED) {
        return std::unexpected(Resolution::TimedOut);
    }
    // Taken before the outcome is looked at, so that a list which did arrive is freed on each path
    // from here.
    auto resolved = take_first(lookup->request.ar_result);
    if (outcome != 0 || !resolved) {
        return std::unexpected(Resolution::NotFound);
    }
    return *resolved;
}

// Holds its own copies, so open may move the address string away after splitting it.
struct HostAndPort {
    std::string host;
    std::string port;
};

// Splits at the last colon, because an IPv6 host has colons of its own: "[::1]:4532" gives host
// "::1" and port "4532". A missing colon, an empty host, or a port that is not a plain decimal up
// to 65535 gives nothing.
std::optional<HostAndPort> split_address(std::string_view address) {
    const std::size_t colon = address.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view host = address.substr(0, colon);
    const std::string_view port = address.substr(colon + 1);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || error != std::errc{} || end != port.data() + port.size() || value > 65535) {
        return std::nullopt;
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (host.empty()) {
        return std::nullopt;
    }
    // The port is written again from its value, so "04532" becomes "4532".
    return HostAndPort{std::string(host), std::to_string(value)};
}

// Waits up to `limit` for a non-blocking connect to finish; the error number, 0 on success.
int finish_connect(int descriptor, std::chrono::milliseconds limit) {
    pollfd wait{descriptor, POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&wait, 1, static_cast<int>(limit.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        return errno;
    }
    // Reported with the same number the kernel uses for a connect that timed out, so open handles
    // both in one branch.
    if (ready == 0) {
        return ETIMEDOUT;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // A socket turns writable when its connect ends, whether it succeeded or failed; SO_ERROR
    // tells which.
    if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return errno;
    }
    return error;
}

// The errno value of the first setting refused.
[[nodiscard]] std::expected<void, int> prepare_socket(int descriptor, std::chrono::milliseconds wait) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(errno);
    }
    timeval timeout{};
    // A wait of 1500 ms becomes 1 second and 500000 microseconds.
    timeout.tv_sec = wait.count() / 1000;
    timeout.tv_usec = (wait.count() % 1000) * 1000;
    // No-delay sends each short command line at once; it is not held back to be joined with later
    // data.
    const int on = 1;
    if (::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 ||
        ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0 ||
        ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        return std::unexpected(errno);
    }
    return {};
}

// Only a number equal to 1 counts. An error, a status line without a number, and any other number
// all mean no VFO mode.
bool is_vfo_mode(const std::expected<std::optional<std::uint64_t>, RigPortError>& answer) {
    return answer && *answer == std::optional<std::uint64_t>(1);
}

}  // namespace

// Polls first, since the socket's own receive time-out knows nothing of the deadline. An
// interrupted call starts over with the time left worked out anew. A result of 0 bytes is passed
// on as it is; from recv on a stream it means that the other side has closed.
std::expected<std::size_t, ReadFailure> SocketSource::read_some(std::span<char> buffer,
                                                                RigClock::time_point deadline) {
    for (;;) {
        // Noted before the poll, to tell afterwards which limit ran out. With a wait of 1500 ms,
        // 300 ms left makes this the last wait and a time-out means the deadline; with 4000 ms
        // left only this one read timed out.
        const bool last_wait = deadline - RigClock::now() <= m_wait;
        pollfd wait{m_descriptor, POLLIN, 0};
        const int ready = ::poll(&wait, 1, milliseconds_until(deadline, m_wait));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return std::unexpected(ReadFailure{false, false, system_text(errno)});
        }
        if (ready == 0) {
            if (last_wait) {
                return std::unexpected(ReadFailure{true, false, "rigctld took too long to answer"});
            }
            return std::unexpected(ReadFailure{true, false, std::string(TIMED_OUT)});
        }
        const ssize_t got = ::recv(m_descriptor, buffer.data(), buffer.size(), 0);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return std::unexpected(ReadFailure{true, false, std::string(TIMED_OUT)});
        }
        // A reset after the daemon quit is its way of closing, as "q" shows.
        return std::unexpected(ReadFailure{false, errno == ECONNRESET, system_text(errno)});
    }
}

RigPortError connect_error(std::string address, std::string detail) {
    return RigPortError::connect(std::move(address), std::move(detail));
}

// Each failure comes back as an error that carries the address. The VFO mode is not asked here and
// stays off; open_rigctld does that.
std::expected<RigctldConnection, RigPortError> RigctldConnection::open(std::string address,
                                                                       RigctldTimeouts timeouts) {
    const auto parts = split_address(address);
    if (!parts) {
        return std::unexpected(RigPortError::bad_address(std::move(address)));
    }
    const auto target = resolve_first_address(parts->host, parts->port, timeouts.resolve);
    if (!target) {
        if (target.error() == Resolution::TimedOut) {
            return std::unexpected(connect_error(std::move(address), std::string(NOT_RESOLVED)));
        }
        return std::unexpected(RigPortError::bad_address(std::move(address)));
    }

    // Non-blocking from the start, so that connect returns at once and finish_connect can limit
    // the wait. Close-on-exec keeps the descriptor out of programs this process starts.
    const int descriptor = ::socket(target->family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        return std::unexpected(connect_error(std::move(address), system_text(errno)));
    }
    // The object owns the descriptor before connect is tried, so its destructor closes the socket
    // on each error return below. The address has moved into it, which is why later errors read
    // connection.m_address.
    RigctldConnection connection(std::move(address), descriptor, timeouts);
    int error = 0;
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&target->address), target->length) != 0) {
        error = errno == EINPROGRESS ? finish_connect(descriptor, timeouts.wait) : errno;
    }
    if (error == ETIMEDOUT) {
        return std::unexpected(connect_error(connection.m_address, std::string(TIMED_OUT)));
    }
    if (error != 0) {
        return std::unexpected(connect_error(connection.m_address, system_text(error)));
    }
    if (auto prepared = prepare_socket(descriptor, timeouts.wait); !prepared) {
        return std::unexpected(connect_error(connection.m_address, system_text(prepared.error())));
    }
    return connection;
}

RigctldConnection::RigctldConnection(std::string address, int descriptor, RigctldTimeouts timeouts)
    : m_address(std::move(address)), m_descriptor(descriptor), m_timeouts(timeouts) {}

// Leaves -1 behind in `other`, so that only one of the two objects closes the socket.
RigctldConnection::RigctldConnection(RigctldConnection&& other) noexcept
    : m_address(std::move(other.m_address)),
      m_descriptor(std::exchange(other.m_descriptor, -1)),
      m_timeouts(other.m_timeouts),
      m_reader(std::move(other.m_reader)),
      m_vfo_mode(other.m_vfo_mode),
      m_out_of_step(other.m_out_of_step),
      m_lost(other.m_lost) {}

RigctldConnection& RigctldConnection::operator=(RigctldConnection&& other) noexcept {
    // Without this check, moving an object onto itself would close the socket it is meant to keep.
    if (this != &other) {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        m_address = std::move(other.m_address);
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_timeouts = other.m_timeouts;
        m_reader = std::move(other.m_reader);
        m_vfo_mode = other.m_vfo_mode;
        m_out_of_step = other.m_out_of_step;
        m_lost = other.m_lost;
    }
    return *this;
}

RigctldConnection::~RigctldConnection() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

// Sends the command in extended form, so "\get_freq" goes out as "+\get_freq" and a line feed; the
// caller passes neither the "+" nor the line feed. A failure sets m_out_of_step, because part of
// the line may already have gone out and the next command would be joined to it.
std::expected<void, RigPortError> RigctldConnection::write_command(std::string_view command,
                                                                   RigClock::time_point deadline) {
    const std::string line = "+" + std::string(command) + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        if (RigClock::now() >= deadline) {
            m_out_of_step = true;
            return std::unexpected(RigPortError::transport("rigctld took too long to answer"));
        }
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; the default is a
        // SIGPIPE, which ends the process. send may take only part of the line, and the loop goes
        // on from there.
        const ssize_t wrote = ::send(m_descriptor, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (wrote >= 0) {
            sent += static_cast<std::size_t>(wrote);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        // Kept at once, because later calls may change errno.
        const int error = errno;
        m_out_of_step = true;
        // The send time-out from prepare_socket ran out. The connection may still be alive, so
        // m_lost stays as it was and only the step is lost.
        if (error == EAGAIN || error == EWOULDBLOCK) {
            return std::unexpected(RigPortError::transport(std::string(TIMED_OUT)));
        }
        m_lost = true;
        if (error == EPIPE || error == ECONNRESET) {
            return std::unexpected(RigPortError{RigPortErrorKind::Closed});
        }
        return std::unexpected(RigPortError::transport(system_text(error)));
    }
    return {};
}

std::expected<void, RigPortError> RigctldConnection::remake_if_needed() {
    if (!needs_remaking()) {
        return {};
    }
    // Closed first: a daemon that serves one client at a time answers the new one only then.
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    // Stays set if opening fails. The descriptor is -1 by then, so the next transaction must try
    // to open again and not write to it.
    m_out_of_step = true;
    // Gets a copy of the address, as m_address is needed for another try after a failure. On
    // success the assignment below replaces flags, reader and VFO mode along with the socket.
    auto fresh = open_rigctld(m_address, m_timeouts);
    if (!fresh) {
        return std::unexpected(std::move(fresh.error()));
    }
    *this = std::move(*fresh);
    return {};
}

std::expected<std::vector<std::string>, RigPortError> RigctldConnection::transact(std::string_view command) {
    if (auto remade = remake_if_needed(); !remade) {
        return std::unexpected(std::move(remade.error()));
    }
    // Started after any remaking, whose time does not count. The write and the whole reply share
    // this one deadline.
    const auto deadline = RigClock::now() + m_timeouts.transaction;
    if (auto written = write_command(command, deadline); !written) {
        return std::unexpected(std::move(written.error()));
    }
    SocketSource source(m_descriptor, m_timeouts.wait);
    return m_reader.read_reply(source, command, deadline);
}

// Does not remake the connection first, unlike transact: remaking goes through open_rigctld, which
// calls this function itself.
std::expected<std::optional<std::uint64_t>, RigPortError> RigctldConnection::ask_number(
    std::string_view command) {
    const auto deadline = RigClock::now() + m_timeouts.transaction;
    if (auto written = write_command(command, deadline); !written) {
        return std::unexpected(std::move(written.error()));
    }
    SocketSource source(m_descriptor, m_timeouts.wait);
    // Allows one line more than RIGCTLD_MAX_REPLY_LINES. Lines that hold neither a status nor a
    // number are passed over.
    for (std::size_t count = 0; count <= RIGCTLD_MAX_REPLY_LINES; ++count) {
        auto line = m_reader.read_line(source, command, deadline);
        if (!line) {
            return std::unexpected(std::move(line.error()));
        }
        if (!*line) {
            return std::unexpected(RigPortError{RigPortErrorKind::Closed});
        }
        // Tested before the number. Code 0 here means that the command succeeded without giving a
        // number, any other code that it was refused.
        if (is_status_line(**line)) {
            const auto code = parse_status_code(**line);
            if (!code) {
                return std::unexpected(RigPortError::unreadable(std::string(command)));
            }
            if (*code != 0) {
                return std::unexpected(RigPortError::refused(std::string(command), *code));
            }
            return std::optional<std::uint64_t>{};
        }
        if (const auto number = line_number(**line)) {
            // Takes a status line that may still follow, so that it is not left for the next
            // command's reply. The short wait keeps an answer without one from costing the full
            // read time-out.
            m_reader.skip_status_line(source, std::min(deadline, RigClock::now() + TRAILING_STATUS_WAIT));
            return number;
        }
    }
    return std::unexpected(RigPortError::unreadable(std::string(command)));
}

// Lines without a number are skipped: from "get_freq:" and "Frequency: 14074000" the second gives
// the result, since nothing follows the colon in the first.
std::optional<std::uint64_t> first_number(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (const auto number = line_number(line)) {
            return number;
        }
    }
    return std::nullopt;
}

std::expected<std::vector<std::string>, RigPortError> rigctld_transact(RigctldConnection& connection,
                                                                       std::string_view command) {
    return connection.transact(command);
}

std::expected<std::vector<std::string>, RigPortError> rigctld_command(RigctldConnection& connection,
                                                                      std::string_view command) {
    if (connection.vfo_mode()) {
        return connection.transact(std::string(command) + " currVFO");
    }
    return connection.transact(command);
}

// A reply without a number, or with a first number above RIGCTLD_MAX_FREQUENCY, is unreadable;
// later lines are not tried in place of one that is too large.
std::expected<std::uint64_t, RigPortError> rigctld_get_frequency(RigctldConnection& connection) {
    constexpr std::string_view command = "\\get_freq";
    auto lines = rigctld_command(connection, command);
    if (!lines) {
        return std::unexpected(std::move(lines.error()));
    }
    if (const auto frequency = first_number(*lines); frequency && *frequency <= RIGCTLD_MAX_FREQUENCY) {
        return *frequency;
    }
    return std::unexpected(RigPortError::unreadable(std::string(command)));
}

// Looks for the line whose key, the part before the first colon, is "mode" in any letter case.
// "Mode: USB" gives "USB", while "get_mode:" and "Passband: 2400" have other keys. A mode line
// with no value is passed over.
std::expected<std::string, RigPortError> rigctld_get_mode(RigctldConnection& connection) {
    constexpr std::string_view command = "\\get_mode";
    auto lines = rigctld_command(connection, command);
    if (!lines) {
        return std::unexpected(std::move(lines.error()));
    }
    for (const std::string& line : *lines) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string key(trim_ascii(std::string_view(line).substr(0, colon)));
        for (char& c : key) {
            // Lowers only A to Z, so the result does not depend on the locale.
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        const std::string_view value = trim_ascii(std::string_view(line).substr(colon + 1));
        if (key == "mode" && !value.empty()) {
            return std::string(value);
        }
    }
    return std::unexpected(RigPortError::unreadable(std::string(command)));
}

// Asks afresh and leaves the connection's stored mode alone; a caller that wants commands to
// follow the answer has to call set_vfo_mode. A failed question also reads as false.
bool rigctld_check_vfo(RigctldConnection& connection) {
    return is_vfo_mode(connection.ask_number(CHECK_VFO));
}

std::expected<RigctldConnection, RigPortError> open_rigctld(std::string address, RigctldTimeouts timeouts) {
    auto connection = RigctldConnection::open(address, timeouts);
    if (!connection) {
        return connection;
    }
    auto answer = connection->ask_number(CHECK_VFO);
    // Only a closed connection is worth the pause and a second try; a refusal is already an
    // answer.
    if (!answer && answer.error().kind == RigPortErrorKind::Closed) {
        std::this_thread::sleep_for(RIGCTLD_REOPEN_PAUSE);
        connection = RigctldConnection::open(std::move(address), timeouts);
        if (!connection) {
            return connection;
        }
        answer = connection->ask_number(CHECK_VFO);
    }
    if (!answer && connection->needs_remaking()) {
        connection = std::unexpected(RigPortError{RigPortErrorKind::Closed});  // closes the socket first
        return RigctldConnection::open(std::move(address), timeouts);
    }
    // A refused question also ends here, with VFO mode off, and rigctld_command then sends
    // commands without "currVFO".
    connection->set_vfo_mode(is_vfo_mode(answer));
    return connection;
}

}  // namespace tessaron::app
