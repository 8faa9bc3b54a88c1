/*
 * Judges each block by comparing its receive state with the one before and by measuring two time
 * limits from instants the caller passes in, so nothing here reads a clock itself.
 */
#include "sstv_rx/session/picture_waits.hpp"

namespace tessaron::rx {

bool PictureWaits::note_block_state(const ReceiveState& state, ReceiveClock::Instant now) {
    const bool progressed =
        state.tag != m_previous.tag || (state.tag == ReceiveStateTag::Receiving &&
                                        (state.rows != m_previous.rows || state.total != m_previous.total));
    if (progressed) {
        m_progress_at = now;
    } else {
        const bool under_way =
            state.tag == ReceiveStateTag::Acquiring || state.tag == ReceiveStateTag::Receiving;
        // The cast drops fractions: with progress at 1 s, 20.999 s counts as 19 seconds and 21 s
        // as 20. A stall leaves both members untouched, so it is reported again until restarted
        // runs.
        if (under_way &&
            std::chrono::duration_cast<std::chrono::seconds>(now - m_progress_at) >= STALL_LIMIT) {
            return true;
        }
    }
    m_previous = state;
    return false;
}

bool PictureWaits::picture_due(bool call_sign_heard, ReceiveClock::Instant now) {
    // Later calls keep the first deadline, so asking at each block does not push it back.
    if (!m_fsk_deadline) {
        m_fsk_deadline = now + FSK_ID_WAIT;
    }
    return call_sign_heard || now >= *m_fsk_deadline;
}

void PictureWaits::start_over(ReceiveClock::Instant now) {
    restarted(ReceiveState{}, now);
    m_fsk_deadline.reset();
}

void PictureWaits::restarted(const ReceiveState& state, ReceiveClock::Instant now) {
    m_previous = state;
    m_progress_at = now;
}

}  // namespace tessaron::rx
