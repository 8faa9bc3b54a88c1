// Test and tool support: the distinct pictures of a reception, told apart from the snapshots. The
// session hands a kept picture out once more when the next picture starts (or on a reset or hold),
// with the same timestamp and pixels, so each picture is counted once, with the rows it reached,
// every call sign heard for it and the extension texts heard before the next picture began.
#pragma once

#include "sstv/image/mode.hpp"
#include "sstv_rx/session/receive_snapshot.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::rx::testing {

struct TalliedPicture {
    ReceivedPicture picture;  // as first handed out, with the call signs of every hand-out
    std::uint64_t rows = 0;   // rows decoded
    std::uint64_t total_rows = 0;
    std::vector<std::string> extensions;
};

class PictureTally {
  public:
    // Every published snapshot in order, each with its picture if it has one.
    void observe(const ReceiveSnapshot& snapshot) {
        const ReceiveStateTag tag = snapshot.state.tag;
        const bool under_way = tag == ReceiveStateTag::Acquiring || tag == ReceiveStateTag::Receiving;
        // A picture arrives in an Acquiring or Receiving snapshot only when a new picture started in
        // that block and the one before it went out as the pending picture.
        const bool started =
            under_way &&
            (m_previous_tag == ReceiveStateTag::Waiting || m_previous_tag == ReceiveStateTag::Complete ||
             m_previous_tag == ReceiveStateTag::Stopped ||
             (tag == ReceiveStateTag::Acquiring && m_previous_tag == ReceiveStateTag::Receiving) ||
             snapshot.mode != m_previous_mode || snapshot.picture.has_value());
        m_extensions = snapshot.extensions;
        if (started) {
            m_receptions.push_back({0, std::nullopt, snapshot.extensions.size()});
        }
        // The state is the current reception's, and a picture finished in this block has its rows.
        if (!m_receptions.empty()) {
            Reception& current = m_receptions.back();
            if (tag == ReceiveStateTag::Receiving) {
                current.rows = snapshot.state.rows;
            } else if (tag == ReceiveStateTag::Complete) {
                if (const auto mode = sstv::mode_from_index(snapshot.mode)) {
                    current.rows = sstv::mode_spec(*mode).lines;
                }
            }
        }
        if (snapshot.picture) {
            // The pending picture belongs to the reception before the one that just started.
            const std::size_t owner =
                started && m_receptions.size() >= 2 ? m_receptions.size() - 2 : current_reception();
            hand_out(owner, *snapshot.picture);
        }
        m_previous_tag = tag;
        m_previous_mode = snapshot.mode;
    }

    // The distinct pictures so far, in the order first handed out.
    std::vector<TalliedPicture> pictures() const {
        std::vector<TalliedPicture> result;
        for (const Handed& handed : m_pictures) {
            const std::size_t first = m_receptions[handed.reception].first_extension;
            const std::size_t end = handed.reception + 1 < m_receptions.size()
                                        ? m_receptions[handed.reception + 1].first_extension
                                        : m_extensions.size();
            TalliedPicture picture{
                handed.picture, handed.rows, sstv::mode_spec(handed.picture.mode).lines, {}};
            for (std::size_t i = first; i < end && i < m_extensions.size(); ++i) {
                picture.extensions.push_back(m_extensions[i]);
            }
            result.push_back(std::move(picture));
        }
        return result;
    }

  private:
    struct Reception {
        std::uint64_t rows = 0;
        std::optional<std::size_t> picture;  // index into m_pictures once handed out
        std::size_t first_extension = 0;     // extensions heard before it started
    };

    struct Handed {
        ReceivedPicture picture;
        std::uint64_t rows = 0;
        std::size_t reception = 0;
    };

    // A picture handed out before any start was seen still gets a reception of its own.
    std::size_t current_reception() {
        if (m_receptions.empty()) {
            m_receptions.push_back({0, std::nullopt, 0});
        }
        return m_receptions.size() - 1;
    }

    void hand_out(std::size_t owner, const ReceivedPicture& picture) {
        Reception& reception = m_receptions[owner];
        if (!reception.picture) {
            reception.picture = m_pictures.size();
            const std::uint64_t rows = reception.rows;
            m_pictures.push_back({picture, rows, owner});
            return;
        }
        std::vector<std::string>& call_signs = m_pictures[*reception.picture].picture.fsk_ids;
        for (const std::string& call : picture.fsk_ids) {
            if (std::find(call_signs.begin(), call_signs.end(), call) == call_signs.end()) {
                call_signs.push_back(call);
            }
        }
    }

    std::vector<Reception> m_receptions;
    std::vector<Handed> m_pictures;
    std::vector<std::string> m_extensions;  // the thread's list as last seen
    ReceiveStateTag m_previous_tag = ReceiveStateTag::Waiting;
    std::uint8_t m_previous_mode = NO_RECEIVE_MODE;
};

}  // namespace tessaron::rx::testing
