#ifndef KA_LUA_CONTEXT_IMPLEMENTATION_H
#define KA_LUA_CONTEXT_IMPLEMENTATION_H

#include <lua.h>

#include <vector>

#include "engine/containers/KaArray.h"
#include "engine/containers/KaSignal.h"
#include "engine/core/KaString.h"
#include "engine/core/KaVariant.h"

class KaLuaThread;
class TiXmlNode;

// One Lua state (every standard library open) and what the engine does with
// it: globals, native functions, binding openers, the save and restore of
// scalar globals.
//
// Every call into Lua that can raise an error (a metamethod on the globals
// table, a binding opener, a memory error) runs protected: an error prints
// one line and the operation gives up, so the panic function is a last resort
// that nothing in the engine reaches.
class KaLuaContextImplementation {
public:
    typedef void (*BindingsOpener)(lua_State*);

    // Opens a state, as create() does.
    KaLuaContextImplementation();
    // No state until create() opens one: for an owner that opens a fresh
    // state before each use anyway.
    struct Unopened { };
    explicit KaLuaContextImplementation(Unopened);
    // Closes an open state.
    virtual ~KaLuaContextImplementation();

    // Opens a new state; a state still open is closed first. Refused while a
    // script of the state runs.
    void create();
    // Closes the state. Its Lua threads go first: each is announced through
    // onThreadDiscarded() (so that whoever waits on it drops its records),
    // then deleted without touching Lua (one its owner has not released yet
    // is left inert for release()). Nothing can resume them afterwards.
    // Called while a script of the state runs (the script ends the game),
    // the context counts as closed at once and closes when the run returns.
    void destroy();
    bool isCreated() const { return mState != nullptr && !mClosePending; }

    // What the states opened from now on may allocate, in bytes: beyond, an
    // allocation fails as Lua's memory error, which stops the script that
    // asked. 0: no limit.
    static void setMemoryLimit(unsigned long long bytes);
    static unsigned long long memoryLimit();
    // The bytes the open state holds.
    unsigned long long memoryInUse() const { return mMemory.used; }
    // Ends every suspended run of the state for good: each thread its owner
    // released and that waits is announced through onThreadDiscarded(),
    // then deleted, its coroutine left to the collector. Running threads and
    // those an owner still holds are left alone. For a scene that is left:
    // what its scripts waited for will never resume them.
    void dropSuspendedThreads();
    // The state itself, for a caller that works on it directly: whatever
    // it does may change the globals (globalsStamp).
    lua_State* luaState() const
    {
        ++mGlobalsStamp;
        return mState;
    }
    // Changes whenever the globals may have: at each run of a script, each
    // protected call, each hand-out of the state, its opening and closing.
    unsigned long long globalsStamp() const { return mGlobalsStamp; }

    void addBindings(BindingsOpener opener);
    void registerCFunction(const KaString& name, lua_CFunction function);
    void setInRegistry(const char* key, void* pointer);
    // The light userdata stored under that key, or null.
    void* fromRegistry(const char* key) const;

    void setGlobal(const KaString& name, bool value);
    void setGlobal(const KaString& name, int value);
    void setGlobal(const KaString& name, const KaString& value);
    void removeGlobal(const KaString& name);

    // Remembers which functions, tables and other objects the globals hold
    // now, and the globals table's metatable (replacing an earlier mark).
    // dropGlobalsSinceMark() then puts back every such global that was
    // defined, replaced or removed since, and that metatable, and forgets
    // the mark: what a scene's scripts define goes with the scene.
    // Booleans, numbers and strings are never touched: they are the
    // scripts' memory that a save keeps. Nothing without a mark.
    void markGlobals();
    void dropGlobalsSinceMark();

    // Boolean, 64-bit float or string variant; invalid for anything else.
    KaVariant global(const KaString& name) const;
    // Each returns false, leaving value unchanged, unless the global has the
    // type asked for (a number is not a string, a numeric string not a number).
    bool global(const KaString& name, bool& value) const;
    bool global(const KaString& name, KaString& value) const;
    // The number truncated toward zero.
    bool global(const KaString& name, int& value) const;
    bool global(const KaString& name, float& value) const;

    // Appends one "Boolean", "Number" or "String" element per scalar global
    // whose name is a string.
    void save(TiXmlNode& node) const;
    // Restores what save() wrote. A save is not trusted: only globals that
    // hold nil, a boolean, a number or a string are set, so no save replaces
    // a function, a table or the script API; elements without a name or a
    // usable value are skipped.
    void load(TiXmlNode& node);

    // Emitted for each thread of this context that destroy() deletes, just
    // before it goes.
    KaSignal1Param<KaLuaThread*>& onThreadDiscarded() { return mThreadDiscarded; }
    // The live threads on this context's state.
    const KaArray<KaLuaThread*>& threads() const { return mThreads; }

    // Runs function(state) with data as its one light-userdata argument,
    // protected. On an error prints "<who>: <message>" and returns false.
    // The stack is left as it was.
    bool protectedCall(lua_CFunction function, void* data, const char* who) const;
    static bool protectedCall(lua_State* state, lua_CFunction function, void* data, const char* who);
    // As protectedCall(), for the engine's own bookkeeping that runs no
    // script code (a thread made or let go, an event's arguments handed to
    // it): it may go a little past the memory ceiling. At the ceiling an
    // event still gets its thread and its handler runs (it then fails, or
    // not, on its own), and a thread that ends can always give its anchor
    // back, so that its memory comes back.
    bool bookkeepingCall(lua_CFunction function, void* data, const char* who);
    // Pushes the name of a global the engine looks up (an event's handler)
    // onto the state, a thread of it or the main one: a name no script
    // holds needs memory, taken from the bookkeeping's reserve, so that at
    // the ceiling a lookup still finds a handler, or finds it missing.
    // Raises Lua's memory error beyond.
    void pushName(lua_State* state, const char* name);

private:
    friend class KaLuaThread;

    KaLuaContextImplementation(const KaLuaContextImplementation&) = delete;
    KaLuaContextImplementation& operator=(const KaLuaContextImplementation&) = delete;

    // Pushes the global (nil when it cannot be read); false on an error.
    bool pushGlobal(const KaString& name) const;
    bool setGlobalFromTop(const KaString& name, const char* who);

    struct Memory {
        unsigned long long used = 0;
        unsigned long long limit = 0;
        // Allowed beyond the limit for the while of a bookkeepingCall().
        unsigned long long reserve = 0;
        // Memory errors Lua raised so far: a run that saw one reached the
        // ceiling, whether the error reached the game, the script caught it
        // and raised another, or it caught it and went on. A refusal the
        // emergency collection makes good raises none.
        unsigned long long errors = 0;
        // Of those, the ones raised while the state held half its ceiling or
        // more: the script grew to it. Any other was one request too big for
        // the room the ceiling left; the size of the last error's request is
        // kept to name it.
        unsigned long long grownErrors = 0;
        unsigned long long lastRefusedBytes = 0;
        // A refusal while the collector runs, which Lua follows by an
        // emergency collection and the same request again.
        bool retryPending = false;
        // The state, once open: whether its collector runs tells whether a
        // refusal raises the error at once.
        lua_State* state = nullptr;
    };
    static void* allocate(void* memory, void* block, size_t oldSize, size_t newSize);

    lua_State* mState;
    Memory mMemory;
    static unsigned long long sMemoryLimit;
    // Runs of the state's threads under way (nested ones included).
    int mActiveRuns;
    mutable unsigned long long mGlobalsStamp = 0;
    // The optional handlers found missing, each under the globals' stamp
    // it was found at (KaLuaThread::isMissingOptionalHandler).
    struct MissingHandler {
        KaString name;
        unsigned long long stamp;
    };
    std::vector<MissingHandler> mMissingHandlers;
    bool mClosePending;
    KaArray<KaLuaThread*> mThreads;
    KaSignal1Param<KaLuaThread*> mThreadDiscarded;
};

// Prints the error at the top of the stack as "Lua: <message>".
int luaPanicFunction(lua_State* state);

#endif
