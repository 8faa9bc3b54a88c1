// The receive session's two waits on its monotonic clock: a picture that makes no progress for
// 20 s is restarted, and a finished picture waits at most 4 s for its FSK ID call sign.
#pragma once

#include "sstv_rx/session/receive_clock.hpp"
#include "sstv_rx/session/receive_snapshot.hpp"

#include <chrono>
#include <optional>

namespace tessaron::rx {

inline constexpr std::chrono::seconds STALL_LIMIT{20};
inline constexpr std::chrono::seconds FSK_ID_WAIT{4};

class PictureWaits {
  public:
    explicit PictureWaits(ReceiveClock::Instant now) : m_progress_at(now) {}

    // After a block, with the block's state: true when a picture still Acquiring, or Receiving
    // with the same rows and total, has shown no progress for 20 whole seconds; the caller then
    // restarts reception and calls restarted. Otherwise `state` becomes the previous one, and any
    // change of it restarts the count.
    bool note_block_state(const ReceiveState& state, ReceiveClock::Instant now);

    // For a finished picture not yet handed out: starts the 4 s wait on first call, and tells
    // whether it is due: a call sign was heard, or the wait is over.
    bool picture_due(bool call_sign_heard, ReceiveClock::Instant now);

    // Reception starts over (a reset, a hold, a hand-out): Waiting, counted from `now`, no wait.
    void start_over(ReceiveClock::Instant now);
    // Reception was restarted after a stall and now shows `state`, counted from `now`.
    void restarted(const ReceiveState& state, ReceiveClock::Instant now);
    void clear_fsk_wait() { m_fsk_deadline.reset(); }

  private:
    ReceiveState m_previous;
    ReceiveClock::Instant m_progress_at;
    std::optional<ReceiveClock::Instant> m_fsk_deadline;
};

}  // namespace tessaron::rx
