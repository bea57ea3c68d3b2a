/*
 * Turns each entry of KA_EXPORTED_FUNCTIONS into a Lua C function and registers it as a global of
 * the entry's name. A call first tests the Lua stack against the entry's parameter list:
 * ArgumentKind handles one parameter and Arguments the whole list. It then converts the arguments
 * into a tuple, calls the C++ target through the table exportedFunctionTargets() returns, and
 * pushes at most one result. The table starts as the game's own functions and can be replaced
 * entry by entry and reset, and each binding reads it at every call. Waiting entries also put a
 * YieldedCallback in yieldedCallbacks and yield the script's thread, unless the action's own event
 * already took that record.
 */
#include "game/api/Bind_ExportedFunctions.h"

#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/base/KaStd.h"
#include "engine/script/KaLuaThread.h"
#include "game/api/ExportedFunctions.h"
#include "game/api/ScriptArguments.h"
#include "game/api/YieldedCallback.h"
#include "game/game/Game.h"

namespace ScriptApi {

namespace {

// How each kind of parameter is tested and converted.
template <class S> struct ArgumentKind;

// Str and OStr differ only in Optional. ScriptArguments::isString gets that flag for its test. get
// returns an empty KaString when the stack holds fewer than index values, so an optional string
// left off the end of a call never reaches toString.
template <bool Optional> struct StringKind {
    static bool test(lua_State* state, int index, ScriptArguments::Error& error)
    {
        return ScriptArguments::isString(state, index, Optional, error);
    }
    static KaString get(lua_State* state, int index)
    {
        if (Optional && lua_gettop(state) < index)
            return KaString();
        return ScriptArguments::toString(state, index);
    }
};
template <> struct ArgumentKind<Str> : StringKind<false> { };
template <> struct ArgumentKind<OStr> : StringKind<true> { };

// Numbers: T the parameter, absent optional ones taking Default.
template <class T, bool Optional, class Convert> struct NumberKind {
    static bool test(lua_State* state, int index, ScriptArguments::Error& error)
    {
        return ScriptArguments::isNumber(state, index, Optional, error);
    }
    // Convert turns the Lua double into T only when the argument is there. An absent optional one
    // takes fallback cast to T, so ONum<2> left off gives 2.0f. The required kinds pass 0, which
    // is never used because Optional is false.
    template <class D> static T get(lua_State* state, int index, D fallback)
    {
        if (Optional && lua_gettop(state) < index)
            return static_cast<T>(fallback);
        return Convert::convert(ScriptArguments::toNumber(state, index));
    }
};
struct ToFloat {
    static float convert(double value) { return static_cast<float>(value); }
};
struct ToInt {
    static int convert(double value) { return ScriptArguments::toInt(value); }
};
struct ToUnsigned {
    static unsigned int convert(double value) { return ScriptArguments::toUnsigned(value); }
};
// The double is rounded to float before toUnsigned sees it, so 16777217 arrives as 16777216.
struct ToUnsignedThroughFloat {
    static unsigned int convert(double value) { return ScriptArguments::toUnsigned(static_cast<float>(value)); }
};

// Each specialization hides the three-argument get behind a two-argument one that supplies the
// default. Arguments::convert can then call every kind the same way.
template <> struct ArgumentKind<Num> : NumberKind<float, false, ToFloat> {
    static float get(lua_State* state, int index) { return NumberKind::get(state, index, 0); }
};
template <int D> struct ArgumentKind<ONum<D>> : NumberKind<float, true, ToFloat> {
    static float get(lua_State* state, int index) { return NumberKind::get(state, index, D); }
};
template <> struct ArgumentKind<Int> : NumberKind<int, false, ToInt> {
    static int get(lua_State* state, int index) { return NumberKind::get(state, index, 0); }
};
template <int D> struct ArgumentKind<OInt<D>> : NumberKind<int, true, ToInt> {
    static int get(lua_State* state, int index) { return NumberKind::get(state, index, D); }
};
template <> struct ArgumentKind<Uns> : NumberKind<unsigned int, false, ToUnsigned> {
    static unsigned int get(lua_State* state, int index) { return NumberKind::get(state, index, 0u); }
};
template <unsigned int D> struct ArgumentKind<OUns<D>> : NumberKind<unsigned int, true, ToUnsigned> {
    static unsigned int get(lua_State* state, int index) { return NumberKind::get(state, index, D); }
};
template <> struct ArgumentKind<FloatUns> : NumberKind<unsigned int, false, ToUnsignedThroughFloat> {
    static unsigned int get(lua_State* state, int index) { return NumberKind::get(state, index, 0u); }
};

// Default is what an absent OBool gives. Bool is required, so its Default of false is never
// returned.
template <bool Optional, bool Default> struct BooleanKind {
    static bool test(lua_State* state, int index, ScriptArguments::Error& error)
    {
        return ScriptArguments::isBoolean(state, index, Optional, error);
    }
    static bool get(lua_State* state, int index)
    {
        if (Optional && lua_gettop(state) < index)
            return Default;
        return ScriptArguments::toBoolean(state, index);
    }
};
template <> struct ArgumentKind<Bool> : BooleanKind<false, false> { };
template <bool D> struct ArgumentKind<OBool<D>> : BooleanKind<true, D> { };

template <class A> struct Arguments;
// Args<S...> lists a binding's parameter kinds. Values holds one S::Value per kind, in the same
// order, built from what ArgumentKind<S>::get returns.
template <class... S> struct Arguments<Args<S...>> {
    typedef std::tuple<typename S::Value...> Values;

    static bool test(lua_State* state, Checks checks, ScriptArguments::Error& error)
    {
        // CheckNothing skips every test, and convert then reads whatever the stack holds.
        if (checks == CheckNothing)
            return true;
        // Lua numbers arguments from 1, hence the pre-increment from 0. The comma fold runs left
        // to right, and && stops at the first failure. So error describes the first bad argument,
        // and later tests, along with their ++index, are never evaluated.
        int index = 0;
        bool passed = true;
        (void)index;
        ((passed = passed && ArgumentKind<S>::test(state, ++index, error)), ...);
        // CheckAll also requires nothing past the last parameter: with two kinds, a third value at
        // index 3 fails isNoObject.
        if (passed && checks == CheckAll)
            passed = ScriptArguments::isNoObject(state, static_cast<int>(sizeof...(S)) + 1, error);
        return passed;
    }

    static Values convert(lua_State* state) { return convert(state, std::index_sequence_for<S...>()); }

    // The index sequence gives each kind its stack position I + 1. A braced list evaluates its
    // elements left to right, so the arguments are read in order. state is voided because an empty
    // list uses it nowhere.
    template <std::size_t... I> static Values convert(lua_State* state, std::index_sequence<I...>)
    {
        (void)state;
        return Values { ArgumentKind<S>::get(state, static_cast<int>(I) + 1)... };
    }
};

// These are the only result types a binding can push. A Lua number is a double, so float and
// 32-bit unsigned values fit exactly.
void push(lua_State* state, bool value) { lua_pushboolean(state, value); }
void push(lua_State* state, float value) { lua_pushnumber(state, value); }
void push(lua_State* state, unsigned int value) { lua_pushnumber(state, value); }

// Returns how many values it left on the stack for Lua: 0 for a void target, 1 after pushing the
// result.
template <class R, class F, class V> int callAndPush(lua_State* state, F function, V& values)
{
    if constexpr (std::is_void<R>::value) {
        std::apply(function, values);
        return 0;
    } else {
        const R result = std::apply(function, values);
        push(state, result);
        return 1;
    }
}

// Every plain and loose binding goes through here. On a failed test the target is not called, and
// the call returns what ScriptArguments::raise gives for the name and the first error.
template <class R, class A>
int bind(lua_State* state, const char* name, typename Target<R, A>::type function, Checks checks)
{
    ScriptArguments::Error error;
    if (!Arguments<A>::test(state, checks, error))
        return ScriptArguments::raise(state, name, error);
    typename Arguments<A>::Values values = Arguments<A>::convert(state);
    return callAndPush<R>(state, function, values);
}

// An overload tests its own list; when that fails the first registration of
// its name takes the call, with its own tests and error.
template <class R, class A>
int bindOverload(lua_State* state, typename Target<R, A>::type function, lua_CFunction fallback)
{
    // Always tests with CheckAll, whatever the entry, so a call with one argument too many also
    // falls through to fallback.
    ScriptArguments::Error error;
    if (!Arguments<A>::test(state, CheckAll, error))
        return fallback(state);
    typename Arguments<A>::Values values = Arguments<A>::convert(state);
    return callAndPush<R>(state, function, values);
}

// Param1 and Param2 are 1-based positions in the argument list, and 0 means none. parameterText<2>
// gives the second argument as text, and parameterText<0> gives an empty KaString. The value
// chosen must convert to KaString.
template <std::size_t Index, class V> KaString parameterText(const V& values)
{
    if constexpr (Index == 0)
        return KaString();
    else
        return std::get<Index - 1>(values);
}

// Whether a wait recorded as `pending` repeats the new one, comparing the
// first `compared` of its fields.
bool sameWait(const YieldedCallback& pending, const YieldedCallback& wait, int compared)
{
    // compared counts fields in order: 1 compares the event only, 2 adds param1, and 3 adds
    // param2. With compared 2, two waits with the same event and param1 but different param2 count
    // as the same.
    return pending.event == wait.event && (compared < 2 || pending.param1 == wait.param1)
        && (compared < 3 || pending.param2 == wait.param2);
}

// The record a waiting binding put down before starting its action, not yet
// given its thread; -1 when its event took it meanwhile (or the action
// dropped it).
long findStartingWait(const YieldedCallback& wait)
{
    // Matches on all three fields whatever the binding's compared, and takes the first record that
    // has no thread yet.
    for (unsigned long i = 0; i < yieldedCallbacks.size(); ++i) {
        const YieldedCallback& record = yieldedCallbacks[i];
        if (!record.thread && sameWait(record, wait, 3))
            return static_cast<long>(i);
    }
    return -1;
}

// A waiting binding. Its wait is put down before the action starts, without
// its thread: an event the action raises at once (a walk with no path, a
// sound that cannot play) takes that record, calls the script's global as
// for any event without a waiter, and the script goes on instead of waiting
// for an event that has already passed.
template <class A, std::size_t Param1, std::size_t Param2>
int bindWait(lua_State* state, const char* name, typename Target<void, A>::type function, const char* event,
    int compared)
{
    ScriptArguments::Error error;
    if (!Arguments<A>::test(state, CheckAll, error))
        return ScriptArguments::raise(state, name, error);
    typename Arguments<A>::Values values = Arguments<A>::convert(state);

    // Only a game script thread can be yielded here. Elsewhere the action runs without putting
    // down a record, so no event can find one for this call.
    KaLuaThread* thread = KaLuaThread::threadFromState(state);
    if (!thread) {
        KaPrintf("%s: the script can't wait here (not one of the game's script threads); it goes on at once\n", name);
        std::apply(function, values);
        return 0;
    }

    YieldedCallback wait;
    wait.event = event;
    wait.param1 = parameterText<Param1>(values);
    wait.param2 = parameterText<Param2>(values);
    // A repeat is only reported. The new record is still added, so two records can then match the
    // same event.
    for (unsigned long i = 0; i < yieldedCallbacks.size(); ++i) {
        if (sameWait(yieldedCallbacks[i], wait, compared))
            KaPrintf("%s: Reentrency error, your are already in a yielded/sync function call\n", name);
    }
    yieldedCallbacks.pushBack(wait);

    std::apply(function, values);

    // The record is looked up again rather than taken from its pushBack position. While the action
    // ran, records may have been removed, for example by abandonStartingWait, so positions may
    // have changed.
    const long index = findStartingWait(wait);
    if (index < 0)
        return 0;
    // From here on, abandonStartingWait and holdStartingWaitBehindDialogs skip this record,
    // because they only look at records without a thread.
    yieldedCallbacks[static_cast<unsigned long>(index)].thread = thread;
    try {
        return thread->yield();
    } catch (...) {
        // Lua leaves a native function by throwing, also when it yields; a
        // refused yield leaves the thread running: its wait goes.
        if (lua_status(state) != LUA_YIELD)
            dropYieldedCallbacks(thread);
        throw;
    }
}

// Fixes the fourth argument of MoveCharacterPlayerTo00 at false. The call goes through the table,
// so a replaced MoveCharacterPlayerTo00 is used here too.
void moveCharacterPlayerToWithEndAnim(float x, float y, float z)
{
    exportedFunctionTargets().MoveCharacterPlayerTo00(x, y, z, false);
}

// Fills the table from the game's global functions. The static_cast to each member's pointer type
// picks the overload of ::name whose signature matches, as with RemoveObject's two forms. Waiting
// entries add nothing here, because their bindings call the target named by callee.
ExportedFunctionTargets gameTargets()
{
    ExportedFunctionTargets targets;
#define KA_GAME_TARGET(name, suffix, result, arguments)                                                               \
    targets.name##suffix = static_cast<decltype(targets.name##suffix)>(&::name);
#define KA_GAME_TARGET_LOOSE(name, suffix, result, arguments, checks) KA_GAME_TARGET(name, suffix, result, arguments)
#define KA_GAME_TARGET_OVERLOAD(name, suffix, fallback, result, arguments)                                            \
    KA_GAME_TARGET(name, suffix, result, arguments)
#define KA_GAME_TARGET_NONE(name, callee, arguments, event, param1, param2, compared)
    KA_EXPORTED_FUNCTIONS(KA_GAME_TARGET, KA_GAME_TARGET_LOOSE, KA_GAME_TARGET_OVERLOAD, KA_GAME_TARGET_NONE)
#undef KA_GAME_TARGET
#undef KA_GAME_TARGET_LOOSE
#undef KA_GAME_TARGET_OVERLOAD
#undef KA_GAME_TARGET_NONE
    targets.MoveCharacterPlayerToWithEndAnim = &moveCharacterPlayerToWithEndAnim;
    return targets;
}

// Built during static initialization of this file's namespace-scope objects. Every binding reaches
// its target through it.
ExportedFunctionTargets sTargets = gameTargets();

} // namespace

} // namespace ScriptApi

// Replacing an entry in the returned table changes what the script global reaches from its next
// call, because each binding reads the table at every call.
ExportedFunctionTargets& exportedFunctionTargets() { return ScriptApi::sTargets; }

// Puts every entry back to the game's own function, undoing any replacement.
void resetExportedFunctionTargets() { ScriptApi::sTargets = ScriptApi::gameTargets(); }

namespace {

using namespace ScriptApi;

// Each macro defines tolua_ExportedFunctions_<name><suffix>, where the suffix tells apart the
// overloads of one script name.
#define KA_BIND_LOOSE(name, suffix, result, arguments, checks)                                                        \
    int tolua_ExportedFunctions_##name##suffix(lua_State* state)                                                      \
    {                                                                                                                 \
        return bind<result, KA_SCRIPT_ARGS_OF arguments>(state, #name, exportedFunctionTargets().name##suffix, checks); \
    }
#define KA_BIND_PLAIN(name, suffix, result, arguments) KA_BIND_LOOSE(name, suffix, result, arguments, CheckAll)
// The fallback function is named inside this body, so its entry must come earlier in
// KA_EXPORTED_FUNCTIONS; otherwise its name is not yet declared.
#define KA_BIND_OVERLOAD(name, suffix, fallback, result, arguments)                                                   \
    int tolua_ExportedFunctions_##name##suffix(lua_State* state)                                                      \
    {                                                                                                                 \
        return bindOverload<result, KA_SCRIPT_ARGS_OF arguments>(                                                     \
            state, exportedFunctionTargets().name##suffix, tolua_ExportedFunctions_##name##fallback);                 \
    }
// Waiting bindings always take the suffix 00 and a void target, so the script gets no value back.
#define KA_BIND_WAIT(name, callee, arguments, event, param1, param2, compared)                                       \
    int tolua_ExportedFunctions_##name##00(lua_State* state)                                                          \
    {                                                                                                                 \
        return bindWait<KA_SCRIPT_ARGS_OF arguments, param1, param2>(                                                 \
            state, #name, exportedFunctionTargets().callee, event, compared);                                         \
    }
KA_EXPORTED_FUNCTIONS(KA_BIND_PLAIN, KA_BIND_LOOSE, KA_BIND_OVERLOAD, KA_BIND_WAIT)
#undef KA_BIND_LOOSE
#undef KA_BIND_PLAIN
#undef KA_BIND_OVERLOAD
#undef KA_BIND_WAIT

} // namespace

int tolua_ExportedFunctions_open(lua_State* state)
{
// lua_register sets a global, so when a name is registered more than once, its last registration
// holds the global.
#define KA_REGISTER(name, suffix, ...) lua_register(state, #name, tolua_ExportedFunctions_##name##suffix);
#define KA_REGISTER_WAIT(name, ...) lua_register(state, #name, tolua_ExportedFunctions_##name##00);
    KA_EXPORTED_FUNCTIONS(KA_REGISTER, KA_REGISTER, KA_REGISTER, KA_REGISTER_WAIT)
#undef KA_REGISTER
#undef KA_REGISTER_WAIT
    return 1;
}

// Both entry points register the same globals.
int luaopen_ExportedFunctions(lua_State* state) { return tolua_ExportedFunctions_open(state); }

void LuaOpenBinds(lua_State* state) { tolua_ExportedFunctions_open(state); }
