#ifndef KA_LUA_THREAD_H
#define KA_LUA_THREAD_H

#include <lua.h>

#include "engine/containers/KaArray.h"
#include "engine/core/KaPath.h"
#include "engine/core/KaVariant.h"

class KaCountedLuaContext;
class KaLuaContext;

// One run of Lua code (a file, or a global function called for an event) in
// a coroutine of its own, anchored in the registry while the object lives.
// A run that yields stays alive until it is resumed to its end.
//
// Use: create(), then executeFile() or execute(), then release(); a run
// that suspended itself is then resumed with resume() as often as it yields,
// and deletes itself when it ends. A thread belongs to its context: closing
// the context's state deletes every released thread of it first, without
// touching Lua; one its owner still holds is left inert (it is found and
// resumed no more) until release() deletes it.
class KaLuaThread {
public:
    // Null when the context's state is closed or the coroutine cannot be made.
    static KaLuaThread* create(KaLuaContext& context);
    // True when execute(name) would only find that the context has no such
    // function and, the name being an optional handler ("On..." or one with
    // "Update" in it), say nothing: the caller need not make a thread for
    // it. False whenever the lookup itself fails, which a thread reports.
    static bool isMissingOptionalHandler(KaLuaContext& context, const KaString& name);

    virtual ~KaLuaThread();

    // Runs a file of Lua source. A file that does not compile leaves the
    // status of the failed load (LUA_ERRSYNTAX, or LUA_ERRMEM): none of it ran.
    void executeFile(const KaPath& path);
    // Calls the global function of that name.
    void execute(const KaString& name);
    void execute(const KaString& name, const KaVariant& first);
    void execute(const KaString& name, const KaVariant& first, const KaVariant& second);
    void execute(const KaString& name, const KaVariant& first, const KaVariant& second, const KaVariant& third);

    // Resumes a suspended run; the values are the results of its yield.
    // A thread that is not suspended, or is running, is left alone.
    void resume();
    void resume(const KaVariant& first);
    void resume(const KaVariant& first, const KaVariant& second);
    void resume(const KaVariant& first, const KaVariant& second, const KaVariant& third);

    // For a native function running in this thread, as its last step:
    // return thread->yield(). Where Lua cannot suspend the script (a native
    // function such as table.sort or string.gsub, or a metamethod called
    // from one, lies in between) it prints why and raises the error.
    int yield();

    // The owner needs the object no more: it deletes itself now, or when its
    // suspended run ends.
    void release();

    // The live thread whose coroutine is that state; null when none.
    static KaLuaThread* threadFromState(lua_State* state);

    void pushValue(const KaVariant& value);

    // 0 finished, LUA_YIELD (1) suspended, above: an error.
    int status() const { return mStatus; }
    // The limit the last run reached, if it did: the time limit stopped it,
    // or Lua raised a memory error in it (caught by the script or not).
    enum Limit { NoLimit, TimeLimit, MemoryLimit };
    Limit limitReached() const { return mLimitReached; }
    // When the memory error of the last run came from requests too big for
    // the room the ceiling left, the script itself far below it: the bytes
    // of the last one refused. 0 otherwise (no memory error, or a script
    // that grew to its ceiling).
    unsigned long long refusedRequest() const { return mRefusedRequest; }
    bool released() const { return mReleased; }
    lua_State* luaState() const { return mThread; }
    KaCountedLuaContext* context() const { return mContext; }

    static KaArray<KaLuaThread*> mThreadList;

    // How long Lua may work, in seconds of the thread's processor time, from
    // the moment the game calls into it until it hands back (suspended or
    // finished): beyond, the script is stopped with an error naming it and
    // the run it was in, as any other script error. Nested runs count
    // towards the outer one. 0: no limit.
    static void setTimeLimit(double seconds);
    static double timeLimit();

private:
    friend class KaLuaContextImplementation;

    KaLuaThread(KaCountedLuaContext& context, lua_State* thread, int registryRef);
    KaLuaThread(const KaLuaThread&) = delete;
    KaLuaThread& operator=(const KaLuaThread&) = delete;

    int _resume(int arguments);
    // Stops the script once the time limit is spent.
    static void budgetHook(lua_State* state, lua_Debug* record);
    bool canResume(const char* who) const;
    bool isSuspended(const char* who) const;
    // Pushes the global function of that name; false (and nothing pushed)
    // when there is none.
    bool pushFunction(const KaString& name);
    // The context's state is closing: forget the coroutine without touching
    // Lua, and delete the object unless its owner still holds it.
    void discard();

    int mStatus;
    lua_State* mThread;
    int mRegistryRef;
    bool mReleased;
    bool mRunning;
    Limit mLimitReached;
    unsigned long long mRefusedRequest;
    KaCountedLuaContext* mContext;
    // The file or the global function the run is for, for its messages.
    KaString mWhat;
    // The time limit's first error in the run, which names the line the
    // script was stopped on: caught, it is followed by errors of the lines
    // the script could no longer run.
    KaString mLimitError;

    // The innermost run under way: a run started from inside it counts
    // towards Lua's limit of nested native calls.
    static KaLuaThread* sRunning;
    static double sTimeLimit;
    // The thread's processor time at the first count of the outermost run
    // under way; 0 before it.
    static unsigned long long sRunStart;
    // The time limit of the outermost run under way was reached.
    static bool sTimeSpent;
};

#endif
