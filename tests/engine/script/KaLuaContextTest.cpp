/*
 * Tests KaLuaContext, the owner of a Lua state. It covers creating, destroying and leaving the
 * state unopened, setting and reading typed globals, and adding C functions, bindings and registry
 * pointers. It also checks how markGlobals and dropGlobalsSinceMark restore the global table and
 * its metatable. The run helper executes a chunk in protected mode and turns any Lua error into a
 * test failure, so asserts inside scripts count as checks. Several tests require that errors
 * raised inside the context are printed rather than thrown, and that each access leaves the Lua
 * stack empty.
 */
#include <gtest/gtest.h>

#include <lauxlib.h>

#include <string>

#include "engine/script/KaLuaContext.h"
#include "tests/support/KaTestSupport.h"

namespace {

// Loads and calls code with no arguments or results; on a load or runtime error it reports the
// message on top of the stack and pops it, so later gettop checks still see an empty stack.
bool run(KaLuaContext& context, const char* code)
{
    lua_State* state = context.luaState();
    if (luaL_loadstring(state, code) != LUA_OK || lua_pcall(state, 0, 0, 0) != LUA_OK) {
        ADD_FAILURE() << lua_tostring(state, -1);
        lua_pop(state, 1);
        return false;
    }
    return true;
}

int twice(lua_State* state)
{
    // luaL_checknumber raises a Lua error when argument 1 is not a number; otherwise one result,
    // twice the argument, is returned.
    lua_pushnumber(state, 2 * luaL_checknumber(state, 1));
    return 1;
}

void openTestBindings(lua_State* state)
{
    // Binding opener that defines BINDING_VALUE as 99, which a test later doubles through Twice.
    lua_pushinteger(state, 99);
    lua_setglobal(state, "BINDING_VALUE");
}

// Raises a Lua error from inside a binding opener, so addBindings' error handling can be checked.
void openFailingBindings(lua_State* state) { luaL_error(state, "no bindings today"); }

TEST(KaLuaContextTest, CreatedOpenWithEveryStandardLibrary)
{
    KaLuaContext context;
    ASSERT_TRUE(context.isCreated());
    ASSERT_NE(nullptr, context.luaState());
    // Asserts that each standard library table is present in a new context.
    EXPECT_TRUE(run(context, "assert(string.format and math.floor and table.insert and io and os and coroutine)"));

    context.destroy();
    EXPECT_FALSE(context.isCreated());
    EXPECT_EQ(nullptr, context.luaState());
    // After destroy(), setting and reading globals must do nothing and must not fail.
    context.setGlobal("ignored", true);
    EXPECT_FALSE(context.global("ignored").isValid()) << "a closed context does nothing";

    context.create();
    EXPECT_TRUE(context.isCreated());
    context.create();
    EXPECT_TRUE(context.isCreated()) << "the state still open is replaced (and closed)";
}

TEST(KaLuaContextTest, UnopenedUntilCreated)
{
    KaLuaContext context(KaLuaContextImplementation::Unopened {});
    EXPECT_FALSE(context.isCreated());
    EXPECT_EQ(nullptr, context.luaState());
    // Before create() the context reports no memory in use.
    EXPECT_EQ(0u, context.implementation()->memoryInUse());
    context.setGlobal("ignored", true);
    EXPECT_FALSE(context.global("ignored").isValid()) << "no state, nothing done";

    context.create();
    ASSERT_TRUE(context.isCreated());
    EXPECT_GT(context.implementation()->memoryInUse(), 0u);
    EXPECT_TRUE(run(context, "assert(string.format and math.floor and table.insert and io and os and coroutine)"));
    context.setGlobal("kept", true);
    bool kept = false;
    EXPECT_TRUE(context.global("kept", kept));
    EXPECT_TRUE(kept);
}

TEST(KaLuaContextTest, TypedGlobals)
{
    KaLuaContext context;
    context.setGlobal("flag", true);
    context.setGlobal("count", 12);
    context.setGlobal("label", "vingt");
    ASSERT_TRUE(run(context, "twelve = '12' ; ratio = -2.75 ; list = {}"));

    bool flag = false;
    int count = 0;
    float ratio = 0;
    KaString label;
    EXPECT_TRUE(context.global("flag", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(context.global("count", count));
    EXPECT_EQ(12, count);
    EXPECT_TRUE(context.global("label", label));
    EXPECT_STREQ("vingt", label.c_str());
    // A number read into an int is truncated toward zero: -2.75 gives -2.
    EXPECT_TRUE(context.global("ratio", count));
    EXPECT_EQ(-2, count) << "truncated toward zero";
    EXPECT_TRUE(context.global("ratio", ratio));
    EXPECT_EQ(-2.75f, ratio);

    // A value of another type leaves the out-argument alone.
    count = 5;
    // '12' is a string, and reading it as an int fails rather than converting it, leaving count at
    // 5.
    EXPECT_FALSE(context.global("twelve", count));
    EXPECT_EQ(5, count);
    label = "kept";
    EXPECT_FALSE(context.global("count", label)) << "a number is no string";
    EXPECT_STREQ("kept", label.c_str());
    EXPECT_FALSE(context.global("label", flag));
    EXPECT_FALSE(context.global("missing", ratio));

    struct Case {
        const char* name;
        KaVariant::ObjectType type;
    };
    // Lua numbers read as Float64, even the 12 set as an int; tables and functions such as print
    // have no variant type and read as Invalid, like a missing name.
    const Case cases[] = {
        { "flag", KaVariant::Boolean },
        { "count", KaVariant::Float64 },
        { "twelve", KaVariant::String },
        { "list", KaVariant::Invalid },
        { "print", KaVariant::Invalid },
        { "missing", KaVariant::Invalid },
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.type, context.global(test.name).type()) << test.name;
    EXPECT_STREQ("12", context.global("twelve").toString().c_str());

    context.removeGlobal("flag");
    EXPECT_FALSE(context.global("flag").isValid());
    // Every read and write above must pop whatever it pushed.
    EXPECT_EQ(0, lua_gettop(context.luaState())) << "every access leaves the stack as it was";
}

TEST(KaLuaContextTest, NativeFunctionsBindingsAndRegistry)
{
    KaLuaContext context;
    // The script calls Twice with BINDING_VALUE, 99, so result must be 198.
    context.registerCFunction("Twice", twice);
    context.addBindings(openTestBindings);
    ASSERT_TRUE(run(context, "result = Twice(BINDING_VALUE)"));
    int result = 0;
    EXPECT_TRUE(context.global("result", result));
    EXPECT_EQ(198, result);

    int anchor = 0;
    // Registry entries are looked up by key string; an absent key gives nullptr.
    context.setInRegistry("__KaLuaGUIThis", &anchor);
    EXPECT_EQ(&anchor, context.fromRegistry("__KaLuaGUIThis"));
    EXPECT_EQ(nullptr, context.fromRegistry("absent"));

    KaCaptureStdout capture;
    context.addBindings(openFailingBindings);
    // The failing opener's error is printed with the addBindings tag rather than reaching the
    // panic function, and the stack is left empty.
    EXPECT_NE(std::string::npos, capture.text().find("[KaLuaContext::addBindings]")) << "reported, not a panic";
    EXPECT_EQ(0, lua_gettop(context.luaState()));
}

// A script may guard its globals with metamethods that raise: the engine's
// accesses run protected, report the error and go on.
// What scripts define after a mark goes when it is dropped; what they
// replaced or removed comes back; their scalars stay.
TEST(KaLuaContextTest, DroppingSinceTheMarkPutsBackTheObjectsButNotTheScalars)
{
    KaLuaContext context;
    context.registerCFunction("Twice", twice);
    ASSERT_TRUE(run(context, "function Kept() return 'kept' end\n"
                             "function Replaced() return 'old' end\n"
                             "function Removed() return 'removed' end\n"
                             "shared = { 1 }\n"));
    // The mark is taken once Kept, Replaced, Removed, shared and the C function Twice exist.
    context.markGlobals();
    ASSERT_TRUE(run(context, "function Handler() end\n"
                             "list = {}\n"
                             "co = coroutine.create(function() end)\n"
                             "function Replaced() return 'new' end\n"
                             "Removed = nil\n"
                             "Twice = function() return 0 end\n"
                             "shared[2] = 2\n"
                             "condition = true\n"
                             "count = 3\n"
                             "name = 'quay'\n"
                             "Kept = 'now a string'\n"));
    // Functions, tables and coroutines made after the mark go; Replaced, Removed and Twice return
    // to their marked values. The in-place change to shared and the boolean, number and string
    // globals stay, so Kept, now a string, stays a string.
    context.dropGlobalsSinceMark();
    EXPECT_TRUE(run(context, "assert(Handler == nil and list == nil and co == nil)\n"
                             "assert(Replaced() == 'old' and Removed() == 'removed')\n"
                             "assert(Twice(4) == 8)\n"
                             // A table changed in place is the same table.
                             "assert(shared[2] == 2)\n"
                             "assert(condition == true and count == 3 and name == 'quay')\n"
                             "assert(Kept == 'now a string')\n"));
    // The mark is used up: a second drop, or one without a mark, does
    // nothing.
    ASSERT_TRUE(run(context, "function Later() end\n"));
    // The first drop used the mark up, so Later survives; a context never marked keeps Unmarked.
    context.dropGlobalsSinceMark();
    EXPECT_TRUE(run(context, "assert(Later ~= nil)"));
    KaLuaContext fresh;
    ASSERT_TRUE(run(fresh, "function Unmarked() end"));
    fresh.dropGlobalsSinceMark();
    EXPECT_TRUE(run(fresh, "assert(Unmarked ~= nil)"));
}

// A metatable a scene's script puts on the globals would answer every later
// lookup of a missing global (each event a later scene does not define):
// the drop puts back the one of the mark, whatever the script did to it.
TEST(KaLuaContextTest, DroppingSinceTheMarkPutsBackTheGlobalsMetatable)
{
    struct Case {
        const char* what;
        const char* before; // run before the mark
        const char* scene;  // run after it
        const char* after;  // holds once the drop is done
    };
    // In the first case looked is set to 0 after the mark, and reading Missing makes the scene's
    // __index raise it to 1; after the drop looked is still 1, being a scalar, while the metatable
    // is gone and Missing is nil. In the guarded case __metatable blocks setmetatable from Lua,
    // yet the drop must still remove the table.
    const Case cases[] = {
        { "none at the mark, one set with __index", "",
            "setmetatable(_G, { __index = function(_, name) looked = (looked or 0) + 1 ; return print end })",
            "assert(getmetatable(_G) == nil and Missing == nil and looked == 1)" },
        { "none at the mark, one set and guarded", "",
            "setmetatable(_G, { __index = function() return 1 end, __metatable = 'locked' })",
            "assert(getmetatable(_G) == nil and Missing == nil)" },
        { "one at the mark, replaced",
            "kept = { __index = function(_, name) return name end } ; setmetatable(_G, kept)",
            "setmetatable(_G, { __index = function() return 'scene' end })",
            "assert(getmetatable(_G) == kept and Missing == 'Missing')" },
        { "one at the mark, removed",
            "kept = { __index = function(_, name) return name end } ; setmetatable(_G, kept)",
            "setmetatable(_G, nil)", "assert(getmetatable(_G) == kept and Missing == 'Missing')" },
        { "one at the mark, left alone", "kept = {} ; setmetatable(_G, kept)", "function Handler() end",
            "assert(getmetatable(_G) == kept and Handler == nil)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KaLuaContext context;
        ASSERT_TRUE(run(context, c.before));
        context.markGlobals();
        ASSERT_TRUE(run(context, "looked = 0\n"));
        ASSERT_TRUE(run(context, c.scene));
        ASSERT_TRUE(run(context, "local _ = Missing"));
        context.dropGlobalsSinceMark();
        EXPECT_TRUE(run(context, c.after));
        // The mark is used up with the rest: a later drop leaves a new one.
        ASSERT_TRUE(run(context, "later = {} ; setmetatable(_G, later)"));
        context.dropGlobalsSinceMark();
        EXPECT_TRUE(run(context, "assert(getmetatable(_G) == later)"));
    }
}

TEST(KaLuaContextTest, ErrorsRaisedByTheGlobalsTableAreReported)
{
    KaLuaContext context;
    // Globals table that raises on every read of a missing name and every new name.
    ASSERT_TRUE(run(context, "setmetatable(_G, { __newindex = function(t, k) error('undeclared ' .. k) end,"
                             "                  __index = function(t, k) error('unknown ' .. k) end })"));
    KaCaptureStdout capture;
    // setGlobal, global and registerCFunction each trip a metamethod. Each error must be printed
    // with its method's tag, global must return false and leave value at 7, and the stack must end
    // empty.
    context.setGlobal("fresh", 3);
    int value = 7;
    EXPECT_FALSE(context.global("fresh", value));
    EXPECT_EQ(7, value);
    context.registerCFunction("Twice", twice);
    const std::string text = capture.text();
    EXPECT_NE(std::string::npos, text.find("[KaLuaContext::setGlobal]")) << text;
    EXPECT_NE(std::string::npos, text.find("undeclared fresh")) << text;
    EXPECT_NE(std::string::npos, text.find("unknown fresh")) << text;
    EXPECT_NE(std::string::npos, text.find("[KaLuaContext::registerCFunction]")) << text;
    EXPECT_EQ(0, lua_gettop(context.luaState()));
}

TEST(KaLuaContextTest, PanicFunctionPrintsTheError)
{
    KaLuaContext context;
    lua_State* state = context.luaState();
    lua_pushstring(state, "out of protection");
    KaCaptureStdout capture;
    // Called directly with a message on the stack, the panic function must print it with a Lua:
    // prefix and a newline, then pop it.
    luaPanicFunction(state);
    EXPECT_EQ("Lua: out of protection\n", capture.text());
    EXPECT_EQ(0, lua_gettop(state));
}

} // namespace
