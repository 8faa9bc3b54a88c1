/*
 * Judges a line meant for rigctld without sending it: ptt_effect tells whether it would key or
 * release the rig, and is_one_rigctld_command whether the daemon would read it as exactly one
 * command. Both split the line at blanks, but they are independent. The first reads past markers
 * and counts a PTT value it cannot read as keying; the second looks the first word up in the
 * command table and refuses whatever does not fit its entry. Neither keeps state between calls.
 */
#include "worker/rig/rigctld_command_line.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace tessaron::app {
namespace {

enum class Arguments : std::uint8_t {
    Separate,    // that many words
    RestOfLine,  // the rest of the line, however many words
};

enum class Vfo : std::uint8_t {
    None,   // never takes a VFO
    Taken,  // takes a VFO before its own arguments when the daemon runs in VFO mode
};

// `arguments` leaves out the VFO word, which is added separately in VFO mode. It is an exact count
// for Separate and a minimum for RestOfLine.
struct RigctldCommand {
    char short_name;
    std::string_view long_name;
    std::uint8_t arguments;
    Arguments form;
    Vfo vfo;
};

// Marks commands that can only be reached by long name; the lookup tests for it so that a NUL in a
// line never matches such an entry.
constexpr char NO_SHORT_NAME = '\0';

// The commands of Hamlib 4.5's rigctld, as it lists them, with the words it reads for each, in
// plain and in VFO mode. Commands it lists without a printable short name are reached by long name.
constexpr std::array<RigctldCommand, 91> COMMANDS{{
    {'F', "set_freq", 1, Arguments::Separate, Vfo::Taken},
    {'f', "get_freq", 0, Arguments::Separate, Vfo::Taken},
    {'M', "set_mode", 2, Arguments::Separate, Vfo::Taken},
    {'m', "get_mode", 0, Arguments::Separate, Vfo::Taken},
    {'I', "set_split_freq", 1, Arguments::Separate, Vfo::Taken},
    {'i', "get_split_freq", 0, Arguments::Separate, Vfo::Taken},
    {'X', "set_split_mode", 2, Arguments::Separate, Vfo::Taken},
    {'x', "get_split_mode", 0, Arguments::Separate, Vfo::Taken},
    {'K', "set_split_freq_mode", 3, Arguments::Separate, Vfo::Taken},
    {'k', "get_split_freq_mode", 0, Arguments::Separate, Vfo::Taken},
    {'S', "set_split_vfo", 2, Arguments::Separate, Vfo::Taken},
    {'s', "get_split_vfo", 0, Arguments::Separate, Vfo::Taken},
    {'N', "set_ts", 1, Arguments::Separate, Vfo::Taken},
    {'n', "get_ts", 0, Arguments::Separate, Vfo::Taken},
    {'L', "set_level", 2, Arguments::Separate, Vfo::Taken},
    {'l', "get_level", 1, Arguments::Separate, Vfo::Taken},
    {'U', "set_func", 2, Arguments::Separate, Vfo::Taken},
    {'u', "get_func", 1, Arguments::Separate, Vfo::Taken},
    {'P', "set_parm", 2, Arguments::Separate, Vfo::None},
    {'p', "get_parm", 1, Arguments::Separate, Vfo::None},
    {'G', "vfo_op", 1, Arguments::Separate, Vfo::Taken},
    {'g', "scan", 2, Arguments::Separate, Vfo::Taken},
    {'A', "set_trn", 1, Arguments::Separate, Vfo::None},
    {'a', "get_trn", 0, Arguments::Separate, Vfo::None},
    {'R', "set_rptr_shift", 1, Arguments::Separate, Vfo::Taken},
    {'r', "get_rptr_shift", 0, Arguments::Separate, Vfo::Taken},
    {'O', "set_rptr_offs", 1, Arguments::Separate, Vfo::Taken},
    {'o', "get_rptr_offs", 0, Arguments::Separate, Vfo::Taken},
    {'C', "set_ctcss_tone", 1, Arguments::Separate, Vfo::Taken},
    {'c', "get_ctcss_tone", 0, Arguments::Separate, Vfo::Taken},
    {'D', "set_dcs_code", 1, Arguments::Separate, Vfo::Taken},
    {'d', "get_dcs_code", 0, Arguments::Separate, Vfo::Taken},
    {NO_SHORT_NAME, "set_ctcss_sql", 1, Arguments::Separate, Vfo::Taken},
    {NO_SHORT_NAME, "get_ctcss_sql", 0, Arguments::Separate, Vfo::Taken},
    {NO_SHORT_NAME, "set_dcs_sql", 1, Arguments::Separate, Vfo::Taken},
    {NO_SHORT_NAME, "get_dcs_sql", 0, Arguments::Separate, Vfo::Taken},
    {'V', "set_vfo", 1, Arguments::Separate, Vfo::None},
    {'v', "get_vfo", 0, Arguments::Separate, Vfo::None},
    {'T', "set_ptt", 1, Arguments::Separate, Vfo::Taken},
    {'t', "get_ptt", 0, Arguments::Separate, Vfo::Taken},
    {'E', "set_mem", 1, Arguments::Separate, Vfo::Taken},
    {'e', "get_mem", 0, Arguments::Separate, Vfo::Taken},
    {'H', "set_channel", 1, Arguments::Separate, Vfo::None},
    {'h', "get_channel", 2, Arguments::Separate, Vfo::None},
    {'B', "set_bank", 1, Arguments::Separate, Vfo::Taken},
    {'_', "get_info", 0, Arguments::Separate, Vfo::None},
    {'J', "set_rit", 1, Arguments::Separate, Vfo::Taken},
    {'j', "get_rit", 0, Arguments::Separate, Vfo::Taken},
    {'Z', "set_xit", 1, Arguments::Separate, Vfo::Taken},
    {'z', "get_xit", 0, Arguments::Separate, Vfo::Taken},
    {'Y', "set_ant", 2, Arguments::Separate, Vfo::Taken},
    {'y', "get_ant", 1, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "set_powerstat", 1, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "get_powerstat", 0, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "send_dtmf", 1, Arguments::Separate, Vfo::Taken},
    {NO_SHORT_NAME, "recv_dtmf", 0, Arguments::Separate, Vfo::Taken},
    {'*', "reset", 1, Arguments::Separate, Vfo::Taken},
    {'w', "send_cmd", 1, Arguments::RestOfLine, Vfo::None},
    {'W', "send_cmd_rx", 2, Arguments::Separate, Vfo::None},
    {'b', "send_morse", 1, Arguments::RestOfLine, Vfo::None},
    {NO_SHORT_NAME, "stop_morse", 0, Arguments::Separate, Vfo::Taken},
    {NO_SHORT_NAME, "wait_morse", 0, Arguments::Separate, Vfo::Taken},
    {NO_SHORT_NAME, "send_voice_mem", 1, Arguments::Separate, Vfo::Taken},
    {NO_SHORT_NAME, "get_dcd", 0, Arguments::Separate, Vfo::Taken},
    {NO_SHORT_NAME, "set_twiddle", 1, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "get_twiddle", 0, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "uplink", 1, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "set_cache", 1, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "get_cache", 0, Arguments::Separate, Vfo::None},
    {'2', "power2mW", 3, Arguments::Separate, Vfo::None},
    {'4', "mW2power", 3, Arguments::Separate, Vfo::None},
    {'1', "dump_caps", 0, Arguments::Separate, Vfo::None},
    {'3', "dump_conf", 0, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "dump_state", 0, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "chk_vfo", 0, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "set_vfo_opt", 1, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "get_vfo_info", 1, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "get_rig_info", 0, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "get_vfo_list", 0, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "get_modes", 0, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "get_clock", 0, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "set_clock", 1, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "halt", 0, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "pause", 1, Arguments::Separate, Vfo::Taken},
    {NO_SHORT_NAME, "password", 1, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "get_mode_bandwidths", 1, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "set_separator", 1, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "get_separator", 0, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "set_lock_mode", 1, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "get_lock_mode", 0, Arguments::Separate, Vfo::None},
    {NO_SHORT_NAME, "send_raw", 2, Arguments::Separate, Vfo::None},
}};

// Newline and carriage return are left out on purpose of the set: they do not separate words here
// but count as control characters.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass for
// a control character. With it, bytes from 0x80 up are let through, while 0x0A and 0x7F are
// caught.
bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && !is_blank(c)) || byte == 0x7f;
}

// Runs of blanks count as one separator, so "  T  1 " gives "T" and "1" and no word is ever empty.
// The words are views into `line`, whose text must outlive them.
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        if (is_blank(line[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && !is_blank(line[end])) {
            ++end;
        }
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// Returns a pointer into the constant table, valid for the whole run, or null when nothing
// matches. Case counts: 'F' sets the frequency and 'f' reads it.
const RigctldCommand* command_named(std::string_view word) {
    const auto found = std::ranges::find_if(COMMANDS, [word](const RigctldCommand& command) {
        // A single character is compared with short names only. Anything longer needs a leading
        // backslash, so "\set_freq" is found but "set_freq" and "F7" are not.
        if (word.size() == 1) {
            return command.short_name != NO_SHORT_NAME && command.short_name == word.front();
        }
        return word.size() > 1 && word.front() == '\\' && word.substr(1) == command.long_name;
    });
    return found == COMMANDS.end() ? nullptr : &*found;
}

// The extended-form markers rigctld takes before a command: "+" and the separators.
bool is_marker(char c) {
    return c == '+' || c == ';' || c == '|' || c == ',';
}

// Whether a set_ptt value is the number 0 as rigctld reads it: digits that are all zeros after an
// optional sign; anything after them is not read.
bool reads_as_zero(std::string_view value) {
    // Examples: "0", "-00" and "0x1" read as zero, the last because reading stops at the x; "01",
    // "+" and "ON" do not.
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        value.remove_prefix(1);
    }
    const std::size_t digits = value.find_first_not_of("0123456789");
    const std::string_view number = value.substr(0, digits);
    // The check for emptiness is needed because a search in an empty text also finds no digit
    // other than 0, which would make "ON" count as zero.
    return !number.empty() && number.find_first_not_of('0') == std::string_view::npos;
}

// These commands carry Morse text, a voice memory or raw data for the rig, whose effect cannot be
// told from the line, so they are treated as keying. Short and long forms are both listed, since
// the word is compared exactly as written, after its markers are gone.
bool may_make_the_rig_send(std::string_view command) {
    constexpr std::array<std::string_view, 8> sending{
        "b", "\\send_morse", "\\send_voice_mem", "w", "\\send_cmd", "W", "\\send_cmd_rx", "\\send_raw"};
    return std::ranges::find(sending, command) != sending.end();
}

}  // namespace

PttEffect ptt_effect(std::string_view line) {
    std::vector<std::string_view> words = words_of(line);
    if (words.empty()) {
        return PttEffect::None;
    }
    std::string_view command = words.front();
    // Markers are stripped so that "+T 1" and ";\set_ptt 0" are judged by the command behind them.
    while (!command.empty() && is_marker(command.front())) {
        command.remove_prefix(1);
    }
    if (command.empty()) {
        return PttEffect::None;
    }
    // The value is inserted as a word of its own, so "T1" is judged like "T 1" and "T?" like "T
    // ?". `command` is a copy of the view, so the insertion, which may move the vector's elements,
    // does not invalidate it.
    if (command.size() > 1 && command.front() == 'T') {
        words.insert(words.begin() + 1, command.substr(1));  // "T1": the value follows at once
        command = "T";
    }
    if (command != "T" && command != "\\set_ptt") {
        return may_make_the_rig_send(command) ? PttEffect::Keys : PttEffect::None;
    }
    if (words.size() == 1 || words.back() == "?") {
        return PttEffect::None;  // no value on this line, or asking for the choices
    }
    // The last word is the value, which skips a VFO given before it: "T VFOA 0" releases.
    // Everything that does not read as zero counts as keying, be it "1", "2" or a word.
    return reads_as_zero(words.back()) ? PttEffect::Releases : PttEffect::Keys;
}

bool is_one_rigctld_command(std::string_view line, bool vfo_mode) {
    // Checked over the whole line first, since splitting at blanks would leave a newline inside a
    // word, and a newline ends the command for the daemon.
    if (std::ranges::any_of(line, is_control)) {
        return false;
    }
    const std::vector<std::string_view> words = words_of(line);
    if (words.empty()) {
        return false;
    }
    // Markers are not stripped here, so "+f" is refused although ptt_effect would read past the
    // plus sign.
    const RigctldCommand* command = command_named(words.front());
    if (command == nullptr) {
        return false;
    }
    // One more word is expected when the daemon runs in VFO mode and the command takes a VFO: "F
    // 7100000" becomes "F VFOA 7100000".
    const std::size_t vfo = vfo_mode && command->vfo == Vfo::Taken ? 1 : 0;
    const std::size_t given = words.size() - 1;
    // Free text may hold any number of words but not none: "b CQ TEST" passes and "b" alone does
    // not.
    if (command->form == Arguments::RestOfLine) {
        return given >= vfo + command->arguments;
    }
    // A "?" may stand in for all the arguments, so "L ?" passes although set_level takes two; "f
    // ?" does not, as get_freq takes none. The count is tested before the word is read, which
    // keeps the index within `words`.
    const bool query = command->arguments > 0 && given == vfo + 1 && words[vfo + 1] == "?";
    // The count has to match exactly, and this is what keeps a second command off the line: "M USB
    // 2400 T 1" gives four words where set_mode takes two. Too few words are refused as well.
    return query || given == vfo + command->arguments;
}

}  // namespace tessaron::app
