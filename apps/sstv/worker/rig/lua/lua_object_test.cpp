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

// An object that counts how often it was destroyed.
struct Counted {
    std::shared_ptr<int> destroyed;
    ~Counted() {
        if (destroyed) {
            ++*destroyed;
        }
    }
    explicit Counted(std::shared_ptr<int> counter) : destroyed(std::move(counter)) {}
    Counted(Counted&& other) noexcept = default;
};

constexpr const char* COUNTED_TYPE = "Counted";

struct Scripted {
    LuaState lua = *LuaState::create();
    std::shared_ptr<int> destroyed = std::make_shared<int>(0);

    Scripted() {
        static const luaL_Reg no_methods[] = {{nullptr, nullptr}};
        const auto made = run_protected(lua.get(), [&](lua_State* state) {
            register_object_type<Counted>(state, COUNTED_TYPE, no_methods);
            push_object<Counted>(state, COUNTED_TYPE, destroyed);
            lua_setglobal(state, "object");
        });
        EXPECT_TRUE(made) << made.error();
    }

    std::string run(const std::string& text) {
        const auto results = evaluate_chunk(lua.get(), text, "=rigcontrol.lua");
        std::string shown =
            results ? (*results > 0 ? luaL_tolstring(lua.get(), -*results, nullptr) : "") : results.error();
        lua_settop(lua.get(), 0);
        return shown;
    }
};

TEST(LuaObject, KeepsItsMetatableFromTheScript) {
    Scripted scripted;
    EXPECT_EQ(scripted.run("return getmetatable(object)"), "Counted");
    EXPECT_EQ(scripted.run("getmetatable(object).__gc(io.stdout)"),
              "runtime error: rigcontrol.lua:1: attempt to call a nil value (field '__gc')");
    EXPECT_EQ(*scripted.destroyed, 0);
}

// The finaliser itself, reached as only C can reach it, with what a script could hand it.
TEST(LuaObject, FinaliserDestroysOnlyItsOwnType) {
    Scripted scripted;
    lua_State* state = scripted.lua.get();
    const auto call_finaliser_on = [&](const char* global) {
        return run_protected(state, [&](lua_State* inner) {
            luaL_getmetatable(inner, COUNTED_TYPE);
            lua_getfield(inner, -1, "__gc");
            lua_getglobal(inner, "io");
            lua_getfield(inner, -1, "stdout");
            lua_remove(inner, -2);
            if (std::string(global) == "object") {
                lua_pop(inner, 1);
                lua_getglobal(inner, "object");
            }
            lua_call(inner, 1, 0);
            lua_settop(inner, 0);
        });
    };
    EXPECT_TRUE(call_finaliser_on("io.stdout"));
    EXPECT_EQ(scripted.run("return io.stdout:write('') == io.stdout"), "true") << "the file is untouched";
    EXPECT_EQ(*scripted.destroyed, 0);
    EXPECT_TRUE(call_finaliser_on("object"));
    EXPECT_EQ(*scripted.destroyed, 1);
    EXPECT_TRUE(call_finaliser_on("object")) << "a second run finds the value gone";
    EXPECT_EQ(*scripted.destroyed, 1);
}

}  // namespace
}  // namespace tessaron::app
