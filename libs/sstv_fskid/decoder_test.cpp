/*
 * Drives the decoder with ideal envelope levels instead of audio, so timing and framing are tested
 * apart from any filter. A frame comes from the encoder or from hand-written symbols; frame_script
 * lays its tones out as stretches, and listen feeds them to the decoder sample by sample and sorts
 * what comes back. send joins these steps with a new decoder and also expects it to be idle
 * afterwards. Tests that change the script itself, or reuse a decoder, call listen directly.
 */
#include "sstv_fskid/decoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sstv_fskid/encoder.hpp"

namespace tessaron::fskid {
namespace {

constexpr double RATE = 48000.0;

// An ideal envelope stretch: 1,900 Hz, 2,100 Hz, both alike, or nothing, for a time.
enum class Sound : std::uint8_t { Mark, Space, Both, Quiet };

struct Stretch {
    Sound sound;
    double seconds;
};

struct Heard {
    std::vector<std::string> call_signs;
    std::vector<std::string> extensions;
    std::vector<double> times;  // seconds from the start of the script, one per result
};

// The end of each stretch is rounded from the running total, so rounding errors do not add up over
// a frame. The decoder belongs to the caller and keeps its state from one call to the next.
Heard listen(FskIdDecoder& decoder, const std::vector<Stretch>& script) {
    Heard heard;
    double end = 0.0;
    std::size_t n = 0;
    for (const Stretch& stretch : script) {
        end += stretch.seconds;
        const double mark = stretch.sound == Sound::Mark || stretch.sound == Sound::Both ? 0.6 : 0.0;
        // Both gives 0.6 on each side, a difference of zero, which decide_tone turns into None
        // just as it does silence.
        const double space = stretch.sound == Sound::Space || stretch.sound == Sound::Both ? 0.6 : 0.0;
        for (; static_cast<double>(n) < std::round(end * RATE); ++n) {
            if (const auto result = decoder.step(mark, space)) {
                if (const auto* call = std::get_if<FskIdValue>(&*result)) {
                    heard.call_signs.emplace_back(call->text());
                } else {
                    heard.extensions.emplace_back(std::get<FskIdExtension>(*result).text());
                }
                heard.times.push_back(static_cast<double>(n) / RATE);
            }
        }
    }
    return heard;
}

// The frame's tones as ideal envelopes, with silence around them.
std::vector<Stretch> frame_script(const FskIdFrame& frame) {
    std::vector<Stretch> script{{Sound::Quiet, 0.2}};
    for (std::uint16_t step = 0; step < frame.tone_count(); ++step) {
        const FskTone tone = frame.tone_at(step);
        script.push_back({tone.frequency_hz == FSKID_MARK_HZ ? Sound::Mark : Sound::Space,
                          static_cast<double>(tone.duration_ps) * 1e-12});
    }
    script.push_back({Sound::Quiet, 0.2});
    return script;
}

// The symbols of `text` after the start symbol, then the end symbol and the check.
std::vector<std::uint8_t> text_symbols(std::string_view text) {
    std::vector<std::uint8_t> symbols;
    std::uint8_t check = 0;
    for (const char c : text) {
        symbols.push_back(static_cast<std::uint8_t>(c - 0x20));
        check ^= symbols.back();
    }
    symbols.push_back(0x01);
    symbols.push_back(check);
    return symbols;
}

// Goes round the encoder, so symbols it would not produce can be sent; the caller must keep within
// the room in frame.symbols.
FskIdFrame frame_of(const std::vector<std::uint8_t>& symbols) {
    FskIdFrame frame;
    for (const std::uint8_t symbol : symbols) {
        frame.symbols[frame.count++] = symbol;
    }
    return frame;
}

Heard send(const FskIdFrame& frame) {
    FskIdDecoder decoder(RATE);
    Heard heard = listen(decoder, frame_script(frame));
    EXPECT_TRUE(decoder.idle());
    return heard;
}

TEST(DecideTone, NeedsAnEighthOfDifference) {
    EXPECT_EQ(decide_tone(0.3, 0.1), ToneDecision::Mark);
    EXPECT_EQ(decide_tone(0.1, 0.3), ToneDecision::Space);
    EXPECT_EQ(decide_tone(0.125, 0.0), ToneDecision::Mark);
    EXPECT_EQ(decide_tone(0.2, 0.0751), ToneDecision::None);
    EXPECT_EQ(decide_tone(0.0, 0.0), ToneDecision::None);
}

TEST(FskIdDecoder, ACallSignArrivesWithItsCheckSymbol) {
    const FskIdFrame frame = encode_fskid_frame(*FskIdValue::parse("JA1ABC"), std::nullopt);
    const Heard heard = send(frame);
    ASSERT_EQ(heard.call_signs, std::vector<std::string>{"JA1ABC"});
    EXPECT_TRUE(heard.extensions.empty());
    // The check is the ninth symbol: its last bit is read in the middle of that bit.
    const double check_read = 0.2 + 0.1 + 0.011 + 9 * 6 * 0.022;
    // Silence, lead, half the start element and 54 bits of 22 ms make 1.499 s. The tolerance of 1
    // ms is far below half a bit, so a result held back to the end of the bit would fail.
    EXPECT_NEAR(heard.times[0], check_read, 0.001);
}

TEST(FskIdDecoder, RoundTripsCallSignsAndExtensions) {
    struct Case {
        std::string call;
        std::optional<std::string> extension;
    };
    // These cover a call sign of sixteen bytes, the number form with and without leading zeros and
    // at its largest value, a text extension of nine bytes, and a blank inside a call sign, which
    // is kept.
    const Case cases[] = {
        {"DL0ABC/MM-123456", std::nullopt},
        {"W1AW", "007"},
        {"W1AW", "1234"},
        {"JA1ABC", "QTH123456"},
        {"K1 AB", "4095"},
    };
    for (const Case& c : cases) {
        const auto extension =
            c.extension ? FskIdExtension::from_text(*c.extension) : std::optional<FskIdExtension>();
        const Heard heard = send(encode_fskid_frame(*FskIdValue::parse(c.call), extension));
        EXPECT_EQ(heard.call_signs, std::vector<std::string>{c.call});
        EXPECT_EQ(heard.extensions,
                  c.extension ? std::vector<std::string>{*c.extension} : std::vector<std::string>{})
            << c.call;
    }
}

TEST(FskIdDecoder, NumericExtensionsFromTheirSymbols) {
    std::vector<std::uint8_t> symbols{0x2A};
    const auto call = text_symbols("AB");
    symbols.insert(symbols.end(), call.begin(), call.end());
    // The values split as high * 64 + low: 999 is 15 * 64 + 39 and 1000 is 15 * 64 + 40.
    for (const auto& [number, text] :
         {std::pair{std::vector<std::uint8_t>{0x02, 0x00, 0x07, 0x05}, "007"},
          std::pair{std::vector<std::uint8_t>{0x02, 0x13, 0x12, 0x03}, "1234"},
          // The edges of the number's digits and its largest value from two six-bit symbols.
          std::pair{std::vector<std::uint8_t>{0x02, 0x0F, 0x27, 0x02 ^ 0x0F ^ 0x27}, "999"},
          std::pair{std::vector<std::uint8_t>{0x02, 0x0F, 0x28, 0x02 ^ 0x0F ^ 0x28}, "1000"},
          std::pair{std::vector<std::uint8_t>{0x02, 0x3F, 0x3F, 0x02}, "4095"}}) {
        std::vector<std::uint8_t> frame = symbols;
        frame.insert(frame.end(), number.begin(), number.end());
        EXPECT_EQ(send(frame_of(frame)).extensions, std::vector<std::string>{text});
    }
}

TEST(FskIdDecoder, BadFramesGiveNothing) {
    std::vector<std::uint8_t> wrong_check{0x2A};
    for (const std::uint8_t s : text_symbols("JA1ABC")) {
        wrong_check.push_back(s);
    }
    // One flipped bit in the last symbol leaves the text itself intact, so only the check can
    // refuse it.
    wrong_check.back() ^= 0x04;

    std::vector<std::uint8_t> seventeen{0x2A};
    for (const std::uint8_t s : text_symbols("ABCDEFGHIJKLMNOPQ")) {
        seventeen.push_back(s);
    }

    std::vector<std::uint8_t> wrong_start{0x2B};
    for (const std::uint8_t s : text_symbols("JA1ABC")) {
        wrong_start.push_back(s);
    }

    // Each frame plays to its end after the decoder has given up, so its later tones must not pass
    // for a new frame either.
    for (const auto& symbols : {wrong_check, seventeen, wrong_start}) {
        const Heard heard = send(frame_of(symbols));
        EXPECT_TRUE(heard.call_signs.empty());
        EXPECT_TRUE(heard.extensions.empty());
    }
}

TEST(FskIdDecoder, ExtensionRefusals) {
    std::vector<std::uint8_t> head{0x2A};
    for (const std::uint8_t s : text_symbols("AB")) {
        head.push_back(s);
    }
    const auto with = [&](const std::vector<std::uint8_t>& tail) {
        std::vector<std::uint8_t> symbols = head;
        symbols.insert(symbols.end(), tail.begin(), tail.end());
        return send(frame_of(symbols));
    };
    // A tenth text character, a wrong text check, a wrong number check, an empty text extension
    // and a symbol below 0x10: the call sign stands, the extension does not.
    std::vector<std::uint8_t> ten = text_symbols("ABCDEFGHIJ");
    std::vector<std::uint8_t> bad_text_check = text_symbols("ABC");
    bad_text_check.back() ^= 0x01;
    // The last tail carries a check that matches its text, so it is the low symbol that is
    // refused. The number 7 would need the check 0x05, not 0x06.
    for (const auto& tail :
         {ten, bad_text_check, std::vector<std::uint8_t>{0x02, 0x00, 0x07, 0x06},
          std::vector<std::uint8_t>{0x01, 0x00}, std::vector<std::uint8_t>{0x0F, 0x01, 0x0F}}) {
        const Heard heard = with(tail);
        EXPECT_EQ(heard.call_signs, std::vector<std::string>{"AB"});
        EXPECT_TRUE(heard.extensions.empty());
    }
    EXPECT_EQ(with(text_symbols("ABCDEFGHI")).extensions, std::vector<std::string>{"ABCDEFGHI"});
    EXPECT_EQ(with(text_symbols("0_")).extensions, std::vector<std::string>{"0_"});  // 0x10 and 0x3F
}

// The first 0x01 counts as text and enters the check, which is 0x02; the second one ends the call
// sign.
TEST(FskIdDecoder, AnEndSymbolBeforeAnyCharacterIsKeptAsExclamationMark) {
    std::vector<std::uint8_t> symbols{0x2A, 0x01, 0x21, 0x22, 0x01, 0x01 ^ 0x21 ^ 0x22};
    EXPECT_EQ(send(frame_of(symbols)).call_signs, std::vector<std::string>{"!AB"});
}

TEST(FskIdDecoder, BlanksAroundTheCallSignAreDropped) {
    std::vector<std::uint8_t> blank{0x2A};
    for (const std::uint8_t s : text_symbols("  ")) {
        blank.push_back(s);
    }
    // The check of two blanks matches, but nothing is left after trimming and no call sign is
    // given out.
    EXPECT_TRUE(send(frame_of(blank)).call_signs.empty());
    std::vector<std::uint8_t> padded{0x2A};
    for (const std::uint8_t s : text_symbols(" K1ABC  ")) {
        padded.push_back(s);
    }
    EXPECT_EQ(send(frame_of(padded)).call_signs, std::vector<std::string>{"K1ABC"});
}

// The lead must last about 50 ms, and the start element must follow within about 100 ms of that.
TEST(FskIdDecoder, TheLeadTimesTheStartElement) {
    const FskIdFrame frame = encode_fskid_frame(*FskIdValue::parse("JA1ABC"), std::nullopt);
    // The limits are near 50 ms and 150 ms of space, and each is tried 10 ms to either side.
    for (const auto& [lead, heard] :
         {std::pair{0.04, false}, std::pair{0.06, true}, std::pair{0.14, true}, std::pair{0.16, false}}) {
        std::vector<Stretch> script = frame_script(frame);
        script[1].seconds = lead;
        FskIdDecoder decoder(RATE);
        EXPECT_EQ(listen(decoder, script).call_signs.size(), heard ? 1u : 0u) << lead;
    }
}

// The undecided stretch covers the middle of the bit, the only moment the clock reads. The same
// decoder then hears a whole frame, so nothing left from the broken one may disturb it.
TEST(FskIdDecoder, AnUndecidedBitResetsTheDecoder) {
    const FskIdFrame frame = encode_fskid_frame(*FskIdValue::parse("JA1ABC"), std::nullopt);
    std::vector<Stretch> script = frame_script(frame);
    script[10].sound = Sound::Both;  // the eighth bit
    FskIdDecoder decoder(RATE);
    EXPECT_TRUE(listen(decoder, script).call_signs.empty());
    EXPECT_TRUE(decoder.idle());
    // The next frame is heard again.
    EXPECT_EQ(listen(decoder, frame_script(frame)).call_signs, std::vector<std::string>{"JA1ABC"});
}

}  // namespace
}  // namespace tessaron::fskid
