/*
 * Checks that a script cannot get at an object's metatable and that a finaliser destroys values of
 * its own type alone. Each test builds a fresh Scripted state holding the globals port and other,
 * whose destructors add to shared counters. The tests reach the objects either through script text
 * or by calling the finaliser from C, then read the counters, which outlive the values because the
 * fixture holds a share of each.
 */
#include "worker/rig/lua/lua_object.hpp"

#include "worker/rig/lua/lua_chunk.hpp"
#include "worker/rig/lua/lua_protected.hpp"
#include "worker/rig/lua/lua_state.hpp"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

namespace tessaron::app {
namespace {

// Two types laid out alike, each counting how often it was destroyed.
template <int KIND>
struct Counted {
    explicit Counted(std::shared_ptr<int> counter) : destroyed(std::move(counter)) {}
    Counted(Counted&& other) noexcept = default;
    ~Counted() {
        // A moved-from value has an empty pointer, so moving one does not count as a destruction.
        if (destroyed) {
            ++*destroyed;
        }
    }
    std::shared_ptr<int> destroyed;
};

using Port = Counted<0>;
using Other = Counted<1>;
constexpr const char* PORT_TYPE = "Port";
constexpr const char* OTHER_TYPE = "Other";

struct Scripted {
    LuaState lua = *LuaState::create();
    std::shared_ptr<int> ports_destroyed = std::make_shared<int>(0);
    std::shared_ptr<int> others_destroyed = std::make_shared<int>(0);

    Scripted() {
        static const luaL_Reg no_methods[] = {{nullptr, nullptr}};
        const auto made = run_protected(lua.get(), [&](lua_State* state) {
            register_object_type<Port>(state, PORT_TYPE, no_methods);
            register_object_type<Other>(state, OTHER_TYPE, no_methods);
            push_object<Port>(state, PORT_TYPE, ports_destroyed);
            lua_setglobal(state, "port");
            push_object<Other>(state, OTHER_TYPE, others_destroyed);
            lua_setglobal(state, "other");
        });
        EXPECT_TRUE(made) << to_string(made.error());
    }

    std::string run(const std::string& text) {
        const auto results = evaluate_chunk(lua.get(), text, "=rigcontrol.lua");
        // The first of n results sits at index -n: with three results, -3. The text is copied into
        // the string before the stack is cleared, as Lua may free its own copy after that.
        std::string shown = results ? (*results > 0 ? luaL_tolstring(lua.get(), -*results, nullptr) : "")
                                    : to_string(results.error());
        lua_settop(lua.get(), 0);
        return shown;
    }

    // The port type's finaliser, reached as only C can reach it, run on the global `name`.
    bool finalise_as_port(const char* name) {
        return run_protected(lua.get(),
                             [&](lua_State* state) {
                                 luaL_getmetatable(state, PORT_TYPE);
                                 lua_getfield(state, -1, "__gc");
                                 lua_pushglobaltable(state);
                                 lua_getfield(state, -1, name);
                                 // Removes the global table from between the finaliser and its
                                 // argument, leaving the function directly below the value as
                                 // lua_call expects.
                                 lua_remove(state, -2);
                                 lua_call(state, 1, 0);
                                 lua_settop(state, 0);
                             })
            .has_value();
    }
};

TEST(LuaObject, KeepsItsMetatableFromTheScript) {
    Scripted scripted;
    EXPECT_EQ(scripted.run("return getmetatable(port)"), "Port");
    // getmetatable gives the string "Port", so the lookup of __gc goes to the string library and
    // finds nil.
    EXPECT_EQ(scripted.run("getmetatable(port).__gc(other)"),
              "runtime error: rigcontrol.lua:1: attempt to call a nil value (field '__gc')");
    EXPECT_EQ(*scripted.ports_destroyed, 0);
    EXPECT_EQ(*scripted.others_destroyed, 0);
}

TEST(LuaObject, FinaliserDestroysOnlyItsOwnType) {
    Scripted scripted;
    // Both types have the same layout, so a finaliser that skipped the type check would quietly
    // destroy this object and show up only in its counter.
    EXPECT_TRUE(scripted.finalise_as_port("other"));
    EXPECT_EQ(*scripted.others_destroyed, 0);
    lua_State* state = scripted.lua.get();
    lua_getglobal(state, "other");
    EXPECT_NE(test_object<Other>(state, -1, OTHER_TYPE), nullptr) << "the other object is untouched";
    lua_settop(state, 0);
    // The io library is a table, not user data, so the finaliser must pass over it as well.
    EXPECT_TRUE(scripted.finalise_as_port("io"));
    EXPECT_TRUE(scripted.finalise_as_port("port"));
    EXPECT_EQ(*scripted.ports_destroyed, 1);
    EXPECT_TRUE(scripted.finalise_as_port("port")) << "a second run finds the value gone";
    EXPECT_EQ(*scripted.ports_destroyed, 1);
}

}  // namespace
}  // namespace tessaron::app
