/*
 * Matches Lua patterns while counting the work, so that a long backtracking search still runs the
 * state's count hook. The functions for find, match and gsub and the iterator of gmatch read their
 * arguments as views into Lua's strings and build a Matcher, which counts steps for that one call.
 * Unless the search is plain, they try match_at from one start after another, then push positions,
 * captures or replaced text. Within a Matcher, match limits the recursion and match_here walks the
 * pattern, while captures and repeats call match again for the rest. Captures must be read before
 * the next match_at, which discards them.
 */
#include "worker/rig/lua/lua_patterns.hpp"

#include "worker/rig/lua/lua_count_hook.hpp"

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace tessaron::app {
namespace {

constexpr char ESCAPE = '%';
constexpr int MAX_CAPTURES = 32;      // Lua's own limit
constexpr int MAX_MATCH_DEPTH = 200;  // "pattern too complex" beyond it, as in Lua
// Both marks are negative, so neither can be confused with the length of a closed capture, which
// is zero or more.
constexpr std::ptrdiff_t UNFINISHED = -1;
constexpr std::ptrdiff_t POSITION = -2;
// Steps between runs of the count hook, as many as the instructions between two of its runs.
constexpr long STEPS_PER_HOOK = 10'000;

// `start` points into the subject. A capture opened by '(' stays UNFINISHED until its ')' sets a
// length, while one made by '()' keeps POSITION and stands for an index instead of text.
struct Capture {
    const char* start = nullptr;
    std::ptrdiff_t length = UNFINISHED;
};

// One match of a pattern against a subject, with its captures and its step count.
class Matcher {
  public:
    // The views are held, not copied, so the Lua strings behind them must stay on the stack or in
    // an upvalue while the Matcher is in use. No member needs a destructor, so an error that jumps
    // out of a match leaves nothing unreleased.
    Matcher(lua_State* state, std::string_view subject, std::string_view pattern)
        : m_state(state), m_subject(subject), m_pattern(pattern) {}

    // Starts afresh at the subject's `at`; where the match ends, or nothing.
    const char* match_at(const char* at) {
        // Captures at or above m_level are not read, so lowering it to 0 is enough to discard old
        // ones. m_steps is deliberately not reset: many short failed starts add up to a hook run
        // just as one long attempt does.
        m_level = 0;
        m_depth = MAX_MATCH_DEPTH;
        return match(at, m_pattern.data());
    }

    // This is the start of the whole subject even when a search begins further on, so position
    // captures count from there and %f can see the character before the search's start.
    const char* begin() const { return m_subject.data(); }
    const char* end() const { return m_subject.data() + m_subject.size(); }

    // Counts one step; every STEPS_PER_HOOK of them the state's count hook runs, as it would
    // between instructions, and may end the call.
    void step(long weight = 1) {
        // A heavier weight charges for a bulk comparison. Whatever exceeds the limit is dropped by
        // the reset below, so one heavy step runs the hook once.
        m_steps += weight;
        if (m_steps < STEPS_PER_HOOK) {
            return;
        }
        m_steps = 0;
        run_count_hook(m_state);
    }

    // Pushes capture `index` of a match from `start` to `stop`; capture 0 of a pattern without
    // captures is the whole match.
    void push_capture(int index, const char* start, const char* stop) {
        if (index >= m_level) {
            // The index is zero-based and the message one-based: '%2' in a replacement arrives as
            // 1 and is reported as %2.
            if (index != 0) {
                luaL_error(m_state, "invalid capture index %%%d", index + 1);
            }
            lua_pushlstring(m_state, start, static_cast<std::size_t>(stop - start));
            return;
        }
        const Capture& capture = m_captures[static_cast<std::size_t>(index)];
        // A pattern such as '(a' can match to its end with the capture still open, because
        // match_here succeeds there without looking at captures. The error comes when the capture
        // is read.
        if (capture.length == UNFINISHED) {
            luaL_error(m_state, "unfinished capture");
        }
        if (capture.length == POSITION) {
            lua_pushinteger(m_state, static_cast<lua_Integer>(capture.start - begin()) + 1);
        } else {
            lua_pushlstring(m_state, capture.start, static_cast<std::size_t>(capture.length));
        }
    }

    // Pushes every capture, or the whole match when there are none and `start` is given; their
    // count.
    int push_captures(const char* start, const char* stop) {
        // find passes a null start because it already returns two positions, so a pattern without
        // captures adds nothing there, while match and gmatch get the whole match.
        const int count = (m_level == 0 && start != nullptr) ? 1 : m_level;
        // Lua guarantees a C function 20 free stack slots, fewer than the 32 captures a pattern
        // may have.
        luaL_checkstack(m_state, count, "too many captures");
        for (int index = 0; index < count; ++index) {
            push_capture(index, start, stop);
        }
        return count;
    }

  private:
    // Taken from the size and not from a terminator, since a pattern may contain zero bytes.
    const char* pattern_end() const { return m_pattern.data() + m_pattern.size(); }

    // Past the single-character class at `p`.
    const char* class_end(const char* p) {
        const char c = *p++;
        if (c == ESCAPE) {
            if (p == pattern_end()) {
                luaL_error(m_state, "malformed pattern (ends with '%%')");
            }
            return p + 1;
        }
        if (c == '[') {
            if (p != pattern_end() && *p == '^') {
                ++p;
            }
            // The first character of a set is taken as it is, a ']' included.
            do {
                // Running out of pattern sends the loop round once more to raise here, so a set
                // without its ']' is not read past the end.
                if (p == pattern_end()) {
                    luaL_error(m_state, "malformed pattern (missing ']')");
                }
                const char taken = *p++;
                // Skipping the escaped character keeps '%]' from closing the set, so '[%]' is
                // reported as lacking its ']'.
                if (taken == ESCAPE && p < pattern_end()) {
                    ++p;
                }
            } while (p == pattern_end() || *p != ']');
            return p + 1;
        }
        return p;
    }

    // Whether `c` belongs to the class `name`. A lower-case letter names the class and its capital
    // the complement: for '7', %d gives true and %D false. Both are unsigned because the cctype
    // functions are undefined for negative values other than EOF.
    static bool in_class(unsigned char c, unsigned char name) {
        bool in = false;
        switch (std::tolower(name)) {
            case 'a':
                in = std::isalpha(c) != 0;
                break;
            case 'c':
                in = std::iscntrl(c) != 0;
                break;
            case 'd':
                in = std::isdigit(c) != 0;
                break;
            case 'g':
                in = std::isgraph(c) != 0;
                break;
            case 'l':
                in = std::islower(c) != 0;
                break;
            case 'p':
                in = std::ispunct(c) != 0;
                break;
            case 's':
                in = std::isspace(c) != 0;
                break;
            case 'u':
                in = std::isupper(c) != 0;
                break;
            case 'w':
                in = std::isalnum(c) != 0;
                break;
            case 'x':
                in = std::isxdigit(c) != 0;
                break;
            case 'z':  // kept by Lua for old scripts
                in = c == 0;
                break;
            default:
                // Returns before the inversion for capitals, so an escaped character that names no
                // class stands for itself: '%.' matches a dot, and '%Q' matches 'Q' and nothing
                // else.
                return name == c;
        }
        return std::isupper(name) != 0 ? !in : in;
    }

    // Whether `c` is in the set from the '[' at `p` to the ']' at `last`.
    static bool in_set(unsigned char c, const char* p, const char* last) {
        // The first member that fits decides the answer, and for a set that begins with '^' the
        // answer is turned round.
        bool wanted = true;
        if (p[1] == '^') {
            wanted = false;
            ++p;
        }
        while (++p < last) {
            // Escapes are looked at before ranges, so in '[%a-]' the '-' after the class is an
            // ordinary member.
            if (*p == ESCAPE) {
                ++p;
                if (in_class(c, static_cast<unsigned char>(*p))) {
                    return wanted;
                }
            } else if (p[1] == '-' && p + 2 < last) {
                // For '[a-z]' this moves from 'a' to 'z', so p[-2] is the lower bound and *p the
                // upper. In '[a-]' p + 2 is already the closing bracket, so 'a' and '-' are taken
                // one by one.
                p += 2;
                if (static_cast<unsigned char>(p[-2]) <= c && c <= static_cast<unsigned char>(*p)) {
                    return wanted;
                }
            } else if (static_cast<unsigned char>(*p) == c) {
                return wanted;
            }
        }
        return !wanted;
    }

    // Whether the subject's character at `s` matches the class from `p` to `ep`.
    bool single_match(const char* s, const char* p, const char* ep) {
        // Counted before the end check, so a failed test costs a step too.
        step();
        if (s >= end()) {
            return false;
        }
        const auto c = static_cast<unsigned char>(*s);
        switch (*p) {
            case '.':
                return true;
            case ESCAPE:
                return in_class(c, static_cast<unsigned char>(p[1]));
            case '[':
                return in_set(c, p, ep - 1);
            default:
                return static_cast<unsigned char>(*p) == c;
        }
    }

    // Matches %bxy, with `p` at x; where the balanced text ends, or nothing. In '(a(b)c)' the
    // depth goes 1, 2, 1, 0, and the result is just past the last ')'.
    const char* balanced(const char* s, const char* p) {
        if (p >= pattern_end() - 1) {
            luaL_error(m_state, "malformed pattern (missing arguments to '%%b')");
        }
        if (s >= end() || *s != *p) {
            return nullptr;
        }
        const char open = p[0];
        const char close = p[1];
        int depth = 1;
        while (++s < end()) {
            step();
            // The closing character is tested first, so that when both delimiters are the same
            // character the second one ends the match instead of nesting deeper.
            if (*s == close) {
                if (--depth == 0) {
                    return s + 1;
                }
            } else if (*s == open) {
                ++depth;
            }
        }
        return nullptr;
    }

    // Greedy repeat: takes as many characters as fit, then gives them back one at a time until the
    // rest of the pattern matches. With 'a*ab' on 'aaab' the count reaches 3, the rest 'ab' fails
    // there, and it matches at 2. Counting in a loop keeps the run's length out of the recursion
    // depth.
    const char* longest(const char* s, const char* p, const char* ep) {
        std::ptrdiff_t count = 0;
        while (single_match(s + count, p, ep)) {
            ++count;
        }
        for (; count >= 0; --count) {
            if (const char* found = match(s + count, ep + 1)) {
                return found;
            }
        }
        return nullptr;
    }

    // Lazy repeat: tries the rest of the pattern first and takes one more character only when that
    // fails, so the shortest run that works wins.
    const char* shortest(const char* s, const char* p, const char* ep) {
        for (;;) {
            if (const char* found = match(s, ep + 1)) {
                return found;
            }
            if (!single_match(s, p, ep)) {
                return nullptr;
            }
            ++s;
        }
    }

    // Records a capture, then matches the rest of the pattern inside this call, so a failure can
    // take the capture back. `length` is UNFINISHED for '(' and POSITION for '()'.
    const char* open_capture(const char* s, const char* p, std::ptrdiff_t length) {
        if (m_level >= MAX_CAPTURES) {
            luaL_error(m_state, "too many captures");
        }
        m_captures[static_cast<std::size_t>(m_level)] = {s, length};
        ++m_level;
        const char* found = match(s, p);
        if (found == nullptr) {
            // Without this, the next alternative tried by a caller would see a capture that
            // belongs to an abandoned path.
            --m_level;
        }
        return found;
    }

    const char* close_capture(const char* s, const char* p) {
        int open = m_level - 1;
        // Finds the innermost capture still open. In '((a)(b))' the last ')' skips the closed
        // captures 2 and 1 and closes 0; position captures are skipped too, as their length is not
        // UNFINISHED.
        while (open >= 0 && m_captures[static_cast<std::size_t>(open)].length != UNFINISHED) {
            --open;
        }
        if (open < 0) {
            luaL_error(m_state, "invalid pattern capture");
        }
        Capture& capture = m_captures[static_cast<std::size_t>(open)];
        capture.length = s - capture.start;
        const char* found = match(s, p);
        if (found == nullptr) {
            // Opens the capture again, because backtracking may close it elsewhere: in '(.-)%s*$'
            // the same ')' is tried after each longer run.
            capture.length = UNFINISHED;
        }
        return found;
    }

    // Matches the text of an earlier capture again for %1 to %9. '%0' gives index -1 and raises,
    // as does a capture that is still open.
    const char* same_as_capture(const char* s, char digit) {
        const int index = digit - '1';
        if (index < 0 || index >= m_level ||
            m_captures[static_cast<std::size_t>(index)].length == UNFINISHED) {
            luaL_error(m_state, "invalid capture index %%%d", index + 1);
        }
        const Capture& capture = m_captures[static_cast<std::size_t>(index)];
        const auto length = static_cast<std::size_t>(capture.length);
        // Charges for the comparison by size: 130 bytes cost 130 / 64 + 1 = 3 steps.
        step(static_cast<long>(length / 64) + 1);
        // The size is checked first so that memcmp stays inside the subject. A position capture's
        // negative length becomes huge when unsigned, so it fails here and is not compared.
        if (static_cast<std::size_t>(end() - s) >= length && std::memcmp(capture.start, s, length) == 0) {
            return s + length;
        }
        return nullptr;
    }

    // %f consumes no subject text, so the result is a place in the pattern, just past the set, or
    // nothing.
    const char* frontier(const char* s, const char* p) {
        if (p == pattern_end() || *p != '[') {
            luaL_error(m_state, "missing '[' after '%%f' in pattern");
        }
        const char* ep = class_end(p);
        // Both ends of the subject count as '\0'. That lets '%f[%W]' match at the end of 'word':
        // 'd' is not in the set and '\0' is.
        const auto before = static_cast<unsigned char>(s == begin() ? '\0' : s[-1]);
        const auto here = static_cast<unsigned char>(s < end() ? *s : '\0');
        return !in_set(before, p, ep - 1) && in_set(here, p, ep - 1) ? ep : nullptr;
    }

    // Matches the pattern from `p` against the subject from `s`; where the match ends, or nothing.
    const char* match(const char* s, const char* p) {
        // Allows 200 nested calls and raises on the next one, which bounds the use of the C stack.
        if (m_depth-- == 0) {
            luaL_error(m_state, "pattern too complex");
        }
        const char* found = match_here(s, p);
        ++m_depth;
        return found;
    }

    // Works through plain items in a loop and calls match only where it may have to come back, at
    // captures and quantifiers. A long literal pattern therefore uses a single level of depth.
    const char* match_here(const char* s, const char* p) {
        for (;;) {
            step();
            if (p == pattern_end()) {
                return s;
            }
            switch (*p) {
                case '(':
                    if (p + 1 < pattern_end() && p[1] == ')') {
                        return open_capture(s, p + 2, POSITION);
                    }
                    return open_capture(s, p + 1, UNFINISHED);
                case ')':
                    return close_capture(s, p + 1);
                case '$':
                    // Only a '$' that ends the pattern is an anchor; elsewhere, as in '$x', it
                    // falls through to be matched as a character.
                    if (p + 1 == pattern_end()) {
                        return s == end() ? s : nullptr;
                    }
                    break;
                case ESCAPE:
                    if (p + 1 < pattern_end()) {
                        const char kind = p[1];
                        if (kind == 'b') {
                            s = balanced(s, p + 2);
                            if (s == nullptr) {
                                return nullptr;
                            }
                            // Passes the '%', the 'b' and the two delimiters.
                            p += 4;
                            continue;
                        }
                        if (kind == 'f') {
                            const char* ep = frontier(s, p + 2);
                            if (ep == nullptr) {
                                return nullptr;
                            }
                            p = ep;
                            continue;
                        }
                        if (kind >= '0' && kind <= '9') {
                            s = same_as_capture(s, kind);
                            if (s == nullptr) {
                                return nullptr;
                            }
                            p += 2;
                            continue;
                        }
                    }
                    break;
                default:
                    break;
            }
            const char* ep = class_end(p);
            const char quantifier = ep < pattern_end() ? *ep : '\0';
            if (!single_match(s, p, ep)) {
                // These three allow zero repeats, so the item is skipped and the rest tried at the
                // same place. '+' is left out and fails.
                if (quantifier == '*' || quantifier == '?' || quantifier == '-') {
                    p = ep + 1;
                    continue;
                }
                return nullptr;
            }
            switch (quantifier) {
                case '?':
                    // Prefers taking the character; if the rest then fails, the loop goes on as if
                    // the item were absent.
                    if (const char* found = match(s + 1, ep + 1)) {
                        return found;
                    }
                    p = ep + 1;
                    continue;
                case '+':
                    // The one character that '+' requires has just matched, so the greedy run may
                    // be empty from here on.
                    return longest(s + 1, p, ep);
                case '*':
                    return longest(s, p, ep);
                case '-':
                    return shortest(s, p, ep);
                default:
                    ++s;
                    p = ep;
                    continue;
            }
        }
    }

    lua_State* m_state;
    std::string_view m_subject;
    std::string_view m_pattern;
    std::array<Capture, MAX_CAPTURES> m_captures{};
    int m_level = 0;
    int m_depth = MAX_MATCH_DEPTH;
    // Steps since the hook last ran, shared by all the starts this Matcher tries.
    long m_steps = 0;
};

// luaL_checklstring turns a number into a string in its stack slot, so the view stays valid only
// while that slot or another reference keeps the string alive.
std::string_view check_text(lua_State* state, int index) {
    std::size_t length = 0;
    const char* text = luaL_checklstring(state, index, &length);
    return {text, length};
}

// A 1-based position, negative from the end, as a 0-based offset that may lie past the end.
std::size_t start_offset(lua_State* state, int index, std::size_t length) {
    const lua_Integer position = luaL_optinteger(state, index, 1);
    if (position > 0) {
        return static_cast<std::size_t>(position) - 1;
    }
    if (position == 0 || position < -static_cast<lua_Integer>(length)) {
        // For length 5, position -2 gives offset 3, while -20 and 0 both give 0.
        return 0;
    }
    return static_cast<std::size_t>(static_cast<lua_Integer>(length) + position);
}

bool has_specials(std::string_view pattern) {
    // ')' and ']' are not in the list, so find searches for 'a)' as plain text and raises nothing.
    return pattern.find_first_of("^$*+?.([%-") != std::string_view::npos;
}

// A plain search, with a step for every candidate and for every 64 bytes compared.
const char* find_plain(Matcher& matcher, std::string_view subject, std::string_view needle) {
    if (needle.empty()) {
        return subject.data();
    }
    if (needle.size() > subject.size()) {
        return nullptr;
    }
    // The last place where the needle still fits, which also keeps the comparison below inside the
    // subject.
    const char* last = subject.data() + (subject.size() - needle.size());
    for (const char* at = subject.data(); at <= last; ++at) {
        at = static_cast<const char*>(
            std::memchr(at, needle.front(), static_cast<std::size_t>(last - at) + 1));
        if (at == nullptr) {
            return nullptr;
        }
        matcher.step(static_cast<long>(needle.size() / 64) + 1);
        // memchr has already matched the first byte, so the comparison starts at the second.
        if (std::memcmp(at + 1, needle.data() + 1, needle.size() - 1) == 0) {
            return at;
        }
    }
    return nullptr;
}

int find_or_match(lua_State* state, bool find) {
    const std::string_view subject = check_text(state, 1);
    std::string_view pattern = check_text(state, 2);
    const std::size_t offset = start_offset(state, 3, subject.size());
    // An offset equal to the size goes on, since an empty pattern matches at the end:
    // find('hello', '', 6) gives 6 and 5.
    if (offset > subject.size()) {
        luaL_pushfail(state);
        return 1;
    }
    if (find && (lua_toboolean(state, 4) || !has_specials(pattern))) {
        Matcher counter(state, subject, pattern);
        if (const char* at = find_plain(counter, subject.substr(offset), pattern)) {
            lua_pushinteger(state, static_cast<lua_Integer>(at - subject.data()) + 1);
            lua_pushinteger(state, static_cast<lua_Integer>(at - subject.data()) +
                                       static_cast<lua_Integer>(pattern.size()));
            return 2;
        }
        luaL_pushfail(state);
        return 1;
    }
    const bool anchored = !pattern.empty() && pattern.front() == '^';
    // match_here has no case for '^', so it must be removed here or it would be matched as a
    // character.
    if (anchored) {
        pattern.remove_prefix(1);
    }
    Matcher matcher(state, subject, pattern);
    const char* start = subject.data() + offset;
    // The loop's condition compares before it advances, so the end of the subject is tried as
    // well: 5 characters give up to 6 starts.
    do {
        if (const char* stop = matcher.match_at(start)) {
            if (find) {
                lua_pushinteger(state, static_cast<lua_Integer>(start - subject.data()) + 1);
                // The end offset is exclusive and zero-based, which equals Lua's inclusive,
                // one-based last position: 'l+' in 'hello world' spans offsets 2 to 4 and gives 3
                // and 4.
                lua_pushinteger(state, static_cast<lua_Integer>(stop - subject.data()));
                return matcher.push_captures(nullptr, nullptr) + 2;
            }
            return matcher.push_captures(start, stop);
        }
    } while (start++ < matcher.end() && !anchored);
    luaL_pushfail(state);
    return 1;
}

int bounded_find(lua_State* state) {
    return find_or_match(state, true);
}

int bounded_match(lua_State* state) {
    return find_or_match(state, false);
}

// The iterator of gmatch: upvalues subject, pattern, the offset where the next search starts and
// the offset where the last match ended (-1 for none).
int next_match(lua_State* state) {
    // A leading '^' is not stripped here, so in gmatch it matches itself.
    const std::string_view subject = check_text(state, lua_upvalueindex(1));
    const std::string_view pattern = check_text(state, lua_upvalueindex(2));
    const auto from = static_cast<std::size_t>(lua_tointeger(state, lua_upvalueindex(3)));
    const lua_Integer last_end = lua_tointeger(state, lua_upvalueindex(4));
    Matcher matcher(state, subject, pattern);
    for (std::size_t offset = from; offset <= subject.size(); ++offset) {
        const char* start = subject.data() + offset;
        const char* stop = matcher.match_at(start);
        // Refuses a match that ends where the last one did. After '%a*' takes 'one' from 'one
        // two', the empty match at offset 3 is skipped and 'two' comes next.
        if (stop != nullptr && stop - subject.data() != last_end) {
            lua_pushinteger(state, stop - subject.data());
            // Both upvalues get the new end before the captures are pushed, so the following call
            // resumes from there.
            lua_copy(state, -1, lua_upvalueindex(3));
            lua_replace(state, lua_upvalueindex(4));
            return matcher.push_captures(start, stop);
        }
    }
    return 0;
}

int bounded_gmatch(lua_State* state) {
    const std::string_view subject = check_text(state, 1);
    (void)check_text(state, 2);
    // Past the end nothing matches, not even an empty pattern.
    const std::size_t offset = std::min(start_offset(state, 3, subject.size()), subject.size() + 1);
    // Drops the start position, so that the stack holds just the four upvalues in the order
    // next_match reads them.
    lua_settop(state, 2);
    lua_pushinteger(state, static_cast<lua_Integer>(offset));
    lua_pushinteger(state, -1);
    lua_pushcclosure(state, next_match, 4);
    return 1;
}

// Appends the replacement of one match from `start` to `stop`; whether it changed the text.
bool add_replacement(lua_State* state, luaL_Buffer& buffer, Matcher& matcher, const char* start,
                     const char* stop, int kind) {
    if (kind == LUA_TFUNCTION) {
        // Index 3 is absolute because the buffer may keep values of its own on the stack. For the
        // same reason each path must leave the stack balanced before it adds to the buffer again.
        lua_pushvalue(state, 3);
        const int count = matcher.push_captures(start, stop);
        lua_call(state, count, 1);
    } else if (kind == LUA_TTABLE) {
        matcher.push_capture(0, start, stop);
        lua_gettable(state, 3);
    } else {
        std::size_t length = 0;
        const char* text = lua_tolstring(state, 3, &length);
        const std::string_view replacement(text, length);
        for (std::size_t at = 0; at < replacement.size(); ++at) {
            matcher.step();
            const char c = replacement[at];
            if (c != ESCAPE) {
                luaL_addchar(&buffer, c);
                continue;
            }
            if (++at == replacement.size()) {
                luaL_error(state, "invalid use of '%c' in replacement string", ESCAPE);
            }
            const char next = replacement[at];
            if (next == ESCAPE) {
                luaL_addchar(&buffer, ESCAPE);
            } else if (next == '0') {
                luaL_addlstring(&buffer, start, static_cast<std::size_t>(stop - start));
            } else if (std::isdigit(static_cast<unsigned char>(next)) != 0) {
                matcher.push_capture(next - '1', start, stop);
                // A position capture is an integer, so it is converted to text; the original
                // beneath is then removed, leaving one value for luaL_addvalue to pop.
                luaL_tolstring(state, -1, nullptr);
                lua_remove(state, -2);
                luaL_addvalue(&buffer);
            } else {
                luaL_error(state, "invalid use of '%c' in replacement string", ESCAPE);
            }
        }
        return true;
    }
    // nil or false from the function or table keeps the matched text, though the caller still
    // counts the match.
    if (!lua_toboolean(state, -1)) {
        lua_pop(state, 1);
        luaL_addlstring(&buffer, start, static_cast<std::size_t>(stop - start));
        return false;
    }
    if (!lua_isstring(state, -1)) {
        // luaL_error does not return; the comparison only gives the expression the type bool.
        return luaL_error(state, "invalid replacement value (a %s)", luaL_typename(state, -1)) != 0;
    }
    luaL_addvalue(&buffer);
    return true;
}

int bounded_gsub(lua_State* state) {
    const std::string_view subject = check_text(state, 1);
    std::string_view pattern = check_text(state, 2);
    const int kind = lua_type(state, 3);
    // The default allows a match before each character and one at the end: an empty pattern on
    // 'hello' is replaced 6 times.
    const lua_Integer most = luaL_optinteger(state, 4, static_cast<lua_Integer>(subject.size()) + 1);
    luaL_argexpected(
        state, kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE, 3,
        "string/function/table");
    const bool anchored = !pattern.empty() && pattern.front() == '^';
    if (anchored) {
        pattern.remove_prefix(1);
    }
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    Matcher matcher(state, subject, pattern);
    const char* at = subject.data();
    const char* last_stop = nullptr;
    lua_Integer count = 0;
    bool changed = false;
    while (count < most) {
        const char* stop = matcher.match_at(at);
        // An empty match where the last match stopped is refused, and a character is copied
        // instead, so the loop moves forward. The null last_stop lets an empty match count at the
        // very start.
        if (stop != nullptr && stop != last_stop) {
            ++count;
            // The call stands first so that it runs even after `changed` has become true.
            changed = add_replacement(state, buffer, matcher, at, stop, kind) || changed;
            at = last_stop = stop;
        } else if (at < matcher.end()) {
            luaL_addchar(&buffer, *at++);
        } else {
            break;
        }
        if (anchored) {
            break;
        }
    }
    if (!changed) {
        // With nothing changed the buffer is abandoned and the subject's own string is returned.
        lua_pushvalue(state, 1);
    } else {
        luaL_addlstring(&buffer, at, static_cast<std::size_t>(matcher.end() - at));
        luaL_pushresult(&buffer);
    }
    lua_pushinteger(state, count);
    return 2;
}

}  // namespace

void install_bounded_patterns(lua_State* state) {
    static const luaL_Reg functions[] = {
        {"find", bounded_find}, {"match", bounded_match}, {"gmatch", bounded_gmatch},
        {"gsub", bounded_gsub}, {nullptr, nullptr},
    };
    // The string library must already be open, as luaL_setfuncs writes into the table on top of
    // the stack. Its other functions, such as rep, stay as they are.
    lua_getglobal(state, LUA_STRLIBNAME);
    luaL_setfuncs(state, functions, 0);
    lua_pop(state, 1);
}

}  // namespace tessaron::app
