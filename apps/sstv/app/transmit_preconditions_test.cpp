/*
 * Checks which reason transmit_blocker reports, and in which words, by spoiling a view in which
 * all is ready. The cases follow the order of the checks: tone, call sign, frame, output device,
 * rig. The main table uses the English texts and also asks rig_blocker about the same view; a
 * shorter test repeats typical reasons in Japanese. No App is needed, as both queries read nothing
 * but the view and the localizer.
 */
#include "app/transmit_preconditions.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace tessaron::app {
namespace {

// At namespace scope because the views keep its address, which must stay good for as long as a
// case uses it.
const AppError RIG_ERROR = AppError::state_unavailable("rig control");

// Everything in place: a picture transmission may start.
TransmitView ready_view() {
    // Filled by position: tone running, call sign, frame, output device, rig. A field added or
    // moved in TransmitView changes what these values mean, here and in the cases that assign a
    // whole view.
    return TransmitView{false, "JA1ABC", true, true, RigView{true, RigState::Receiving, nullptr}};
}

// By default rig control is on and there is no error, so the message falls back to the name of the
// state.
RigView rig(RigState state, const AppError* error = nullptr, bool enabled = true) {
    return RigView{enabled, state, error};
}

// Several cases break later conditions too, so a check moved out of its order shows up as a
// different message.
TEST(TransmitPreconditions, TheFirstBlockerInOrderIsReported) {
    struct Case {
        std::string_view what;
        std::function<void(TransmitView&)> change;
        std::optional<std::string> english;
    };
    // The length limit is tried on both sides: "JA1ABC/JA1ABC/P12" is 6+1+6+1+3 = 17 bytes and too
    // long, while the same with "P1" is 16 and passes. The refused character is found by its
    // offset in the trimmed text: "  !JA1" fails at offset 0, where the untrimmed text has a
    // blank. It is shown as typed when it decodes and prints, even over several bytes; 0xFF is not
    // UTF-8 and appears as "0xFF", and the control character 0x01 as "U+0001".
    const Case cases[] = {
        {"ready", [](TransmitView&) {}, std::nullopt},
        {"a tone outranks everything",
         [](TransmitView& v) {
             // Call sign, frame, output and rig are all wrong as well, and still the tone is
             // named.
             v = {true, "", false, false, rig(RigState::Failed, &RIG_ERROR)};
         },
         "A tone is being sent"},
        {"no call sign", [](TransmitView& v) { v.station_callsign = ""; },
         "No call sign yet: enter yours under Settings → Station…"},
        {"blank call sign", [](TransmitView& v) { v.station_callsign = " \t "; },
         "No call sign yet: enter yours under Settings → Station…"},
        {"17 bytes", [](TransmitView& v) { v.station_callsign = "JA1ABC/JA1ABC/P12"; },
         "Invalid station callsign: it is too long for the ID sent after each picture, which holds at most "
         "16 "
         "capital letters, digits and signs such as /"},
        {"16 bytes", [](TransmitView& v) { v.station_callsign = "JA1ABC/JA1ABC/P1"; }, std::nullopt},
        {"trimmed, inner blank kept", [](TransmitView& v) { v.station_callsign = "\t JA1ABC PORTABLE \t"; },
         std::nullopt},
        {"lower case", [](TransmitView& v) { v.station_callsign = "JA1abc"; },
         "Invalid station callsign: “a” cannot go into the ID sent after each picture: use capital "
         "letters, digits and signs such as /"},
        {"offset in the trimmed text", [](TransmitView& v) { v.station_callsign = "  !JA1"; },
         "Invalid station callsign: “!” cannot go into the ID sent after each picture: use capital "
         "letters, digits and signs such as /"},
        {"non-ASCII", [](TransmitView& v) { v.station_callsign = "JA1\u00C9"; },
         "Invalid station callsign: “\u00C9” cannot go into the ID sent after each picture: use capital "
         "letters, digits and signs such as /"},
        {"a character of several bytes, shown whole", [](TransmitView& v) { v.station_callsign = "JA1局"; },
         "Invalid station callsign: “局” cannot go into the ID sent after each picture: use capital "
         "letters, digits and signs such as /"},
        {"a byte that is no character", [](TransmitView& v) { v.station_callsign = "JA1\xff"; },
         "Invalid station callsign: “0xFF” cannot go into the ID sent after each picture: use capital "
         "letters, digits and signs such as /"},
        {"control character", [](TransmitView& v) { v.station_callsign = "JA\x01"; },
         "Invalid station callsign: “U+0001” cannot go into the ID sent after each picture: use capital "
         "letters, digits and signs such as /"},
        {"call sign before frame",
         [](TransmitView& v) {
             // 'x' is refused for being lower case; the missing frame, missing output and failed
             // rig stay unmentioned.
             v = {false, "x", false, false, rig(RigState::Failed)};
         },
         "Invalid station callsign: “x” cannot go into the ID sent after each picture: use capital "
         "letters, digits and signs such as /"},
        {"no frame",
         [](TransmitView& v) {
             // With a valid call sign the frame comes next, ahead of the output device and the
             // rig.
             v = {false, "JA1ABC", false, false, rig(RigState::Failed)};
         },
         "No transmit image has been composed yet"},
        {"no output",
         [](TransmitView& v) {
             // The failed rig is asked about last, so the output device is named first.
             v = {false, "JA1ABC", true, false, rig(RigState::Failed)};
         },
         "Select an output device first"},
        {"rig control off", [](TransmitView& v) { v.rig = rig(RigState::Failed, &RIG_ERROR, false); },
         std::nullopt},
        {"disconnected", [](TransmitView& v) { v.rig = rig(RigState::Disconnected); },
         "Rig control is not ready: Not connected"},
        {"connecting", [](TransmitView& v) { v.rig = rig(RigState::Connecting); },
         "Rig control is not ready: Connecting…"},
        {"failed", [](TransmitView& v) { v.rig = rig(RigState::Failed); },
         "Rig control is not ready: Failed"},
        {"disconnected with error", [](TransmitView& v) { v.rig = rig(RigState::Disconnected, &RIG_ERROR); },
         "Rig control is not ready: rig control state is unavailable"},
        {"connecting with error", [](TransmitView& v) { v.rig = rig(RigState::Connecting, &RIG_ERROR); },
         "Rig control is not ready: rig control state is unavailable"},
        {"failed with error", [](TransmitView& v) { v.rig = rig(RigState::Failed, &RIG_ERROR); },
         "Rig control is not ready: rig control state is unavailable"},
        {"receiving with error", [](TransmitView& v) { v.rig = rig(RigState::Receiving, &RIG_ERROR); },
         std::nullopt},
        {"keyed", [](TransmitView& v) { v.rig = rig(RigState::Transmitting); }, std::nullopt},
        {"keyed with error", [](TransmitView& v) { v.rig = rig(RigState::Transmitting, &RIG_ERROR); },
         std::nullopt},
    };
    const shell::Localizer english(shell::Language::English);
    for (const Case& c : cases) {
        // A fresh view for each case, so that one change does not carry over into the next.
        TransmitView view = ready_view();
        c.change(view);
        EXPECT_EQ(transmit_blocker(view, english), c.english) << c.what;
        // The tone button asks the rig part alone.
        const std::optional<std::string> rig_only = rig_blocker(view.rig, english);
        // Compared for rig reasons alone, because the two may differ when an earlier check
        // answers: in "no output" transmit_blocker names the device while rig_blocker reports the
        // failed rig.
        if (c.english && c.english->starts_with("Rig control")) {
            EXPECT_EQ(rig_only, c.english) << c.what;
        }
    }
}

// Covers the three ways a call sign is refused, both sources of the rig text and the tone, to show
// that the inserted parts are localised along with the sentence around them.
TEST(TransmitPreconditions, ReasonsAreLocalised) {
    const shell::Localizer japanese(shell::Language::Japanese);
    TransmitView view = ready_view();
    view.station_callsign = "";
    EXPECT_EQ(transmit_blocker(view, japanese),
              "自局コールサインが未設定です。「設定」→「自局情報…」で入力してください");
    view.station_callsign = "JA1ABC/JA1ABC/P12";
    EXPECT_EQ(transmit_blocker(view, japanese),
              "自局コールが不正です: 長すぎます。画像の後に送る ID は英大文字・数字・/ などの記号で 16 "
              "文字までです");
    // The refused byte is at offset 3 of the trimmed "JA1abc", which is 'a'; the same offset in
    // the untrimmed text would name '1'.
    view.station_callsign = " JA1abc ";
    EXPECT_EQ(transmit_blocker(view, japanese),
              "自局コールが不正です: 「a」は画像の後に送る ID に使えません。英大文字・数字・/ "
              "などの記号を使ってください");
    EXPECT_EQ(rig_blocker(rig(RigState::Connecting), japanese), "リグコントロールが使用できません: 接続中…");
    // An error's own text comes from error_text, which is given no localizer, so it stays English
    // inside the Japanese sentence. The state name in the check before goes through the localizer.
    EXPECT_EQ(rig_blocker(rig(RigState::Disconnected, &RIG_ERROR), japanese),
              "リグコントロールが使用できません: rig control state is unavailable");
    view = ready_view();
    view.tone_running = true;
    EXPECT_EQ(transmit_blocker(view, japanese), "トーン送信中です");
}

}  // namespace
}  // namespace tessaron::app
