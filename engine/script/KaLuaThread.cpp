#include "engine/script/KaLuaThread.h"

#include <lauxlib.h>

#include <cstdint>
#include <ctime>

#include "engine/base/KaStd.h"
#include "engine/containers/KaSmartPointer.h"
#include "engine/core/KaFile.h"
#include "engine/script/KaLuaContext.h"

KaArray<KaLuaThread*> KaLuaThread::mThreadList;
KaLuaThread* KaLuaThread::sRunning = nullptr;
double KaLuaThread::sTimeLimit = 5.0;
unsigned long long KaLuaThread::sRunStart = 0;
bool KaLuaThread::sTimeSpent = false;

namespace {

// Lua instructions between two looks at the clock: a look costs a fraction
// of a microsecond, these instructions tens of microseconds.
const int kInstructionsPerCheck = 10000;

// The work is the thread's processor time: a machine busy with other
// programs, or a native function waiting for the disk, does not count.
unsigned long long workMicroseconds()
{
    struct timespec now;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0;
    return static_cast<unsigned long long>(now.tv_sec) * 1000000ull +
        static_cast<unsigned long long>(now.tv_nsec) / 1000ull;
}

// A script defines the handlers of the events it cares about ("OnEnter",
// "OnSelectedObject", ...) and the per-frame functions ("Update",
// "UpdateHelp") only when it has work for them: calling one that is not
// there is the normal case, not worth a line. A function a script names
// itself (a frame callback, say) is expected to exist, and a missing one is
// most likely a typing slip worth telling.
bool isOptionalHandler(const KaString& name)
{
    const char* text = name.c_str();
    return (text[0] == 'O' && text[1] == 'n') || name.contains("Update");
}

const char* errorText(lua_State* state)
{
    const char* message = lua_tostring(state, -1);
    return message ? message : "(error object is not a string)";
}

struct KaLuaNewThread {
    lua_State* thread = nullptr;
    int registryRef = LUA_NOREF;
};

// The call records a new thread needs to look its function up and run it,
// down to a native function that handler calls.
const int kCallsReady = 4;

// Calls itself as deep as its argument says: each call leaves the thread
// one more call record that later calls reuse.
int makeCallRecords(lua_State* thread)
{
    const lua_Integer depth = lua_tointeger(thread, 1);
    if (depth > 1) {
        lua_pushcfunction(thread, makeCallRecords);
        lua_pushinteger(thread, depth - 1);
        lua_call(thread, 1, 0);
    }
    return 0;
}

int newThread(lua_State* state)
{
    KaLuaNewThread* created = static_cast<KaLuaNewThread*>(lua_touserdata(state, 1));
    lua_State* thread = lua_newthread(state);
    created->registryRef = luaL_ref(state, LUA_REGISTRYINDEX);
    created->thread = thread;
    // Made now, while the bookkeeping may pass the ceiling: at the ceiling
    // the handler then still runs, up to its first allocation of its own.
    // Without them a fresh thread could not even look its function up.
    lua_pushcfunction(thread, makeCallRecords);
    lua_pushinteger(thread, kCallsReady);
    if (lua_pcall(thread, 1, 0, 0) != LUA_OK)
        lua_settop(thread, 0);
    return 0;
}

struct KaLuaStringArgument {
    lua_State* thread;
    const char* text;
};

// Made on the main state, which is never suspended, and moved over: a
// suspended thread can't run a protected call of its own.
int pushStringArgument(lua_State* state)
{
    const KaLuaStringArgument* argument = static_cast<const KaLuaStringArgument*>(lua_touserdata(state, 1));
    lua_pushstring(state, argument->text);
    lua_xmove(state, argument->thread, 1);
    return 0;
}

int releaseRef(lua_State* state)
{
    const int* registryRef = static_cast<const int*>(lua_touserdata(state, 1));
    luaL_unref(state, LUA_REGISTRYINDEX, *registryRef);
    return 0;
}

struct KaLuaGlobalType {
    KaCountedLuaContext* context = nullptr;
    const char* name = nullptr;
    int type = LUA_TNONE;
    // The globals table has a metatable: its lookups may run Lua code.
    bool metatable = false;
};

// Pushes the global; the lookup may meet a metamethod.
void pushGlobal(lua_State* state, const KaLuaGlobalType& global)
{
    lua_pushglobaltable(state);
    global.context->pushName(state, global.name);
    lua_gettable(state, -2);
    lua_remove(state, -2);
}

// Returns the global as the one result.
int getGlobal(lua_State* state)
{
    pushGlobal(state, *static_cast<const KaLuaGlobalType*>(lua_touserdata(state, 1)));
    return 1;
}

int globalType(lua_State* state)
{
    KaLuaGlobalType* global = static_cast<KaLuaGlobalType*>(lua_touserdata(state, 1));
    lua_pushglobaltable(state);
    global->metatable = lua_getmetatable(state, -1) != 0;
    lua_settop(state, 1);
    pushGlobal(state, *global);
    global->type = lua_type(state, -1);
    return 0;
}

} // namespace

bool KaLuaThread::isMissingOptionalHandler(KaLuaContext& context, const KaString& name)
{
    if (!isOptionalHandler(name))
        return false;
    KaCountedLuaContext* implementation = context.implementation();
    if (!implementation || !implementation->isCreated())
        return false;
    lua_State* state = implementation->mState;
    if (!state || !lua_checkstack(state, 2))
        return false;
    // Asked every frame for handlers a script mostly leaves out: what was
    // found missing holds until anything may have changed the globals. Not
    // while a script runs, which may define it at any moment.
    std::vector<KaLuaContextImplementation::MissingHandler>& missing = implementation->mMissingHandlers;
    const bool outsideRuns = implementation->mActiveRuns == 0;
    const unsigned long long stamp = implementation->mGlobalsStamp;
    size_t known = missing.size();
    for (size_t i = 0; i < missing.size(); ++i) {
        if (missing[i].name == name) {
            if (outsideRuns && missing[i].stamp == stamp)
                return true;
            known = i;
            break;
        }
    }
    // On the main state, which is never suspended, as a thread's own lookup
    // would run; an error is popped unsaid, for the thread to report.
    const unsigned long long memory = implementation->mMemory.used;
    KaLuaGlobalType global;
    global.context = implementation;
    global.name = name.c_str();
    lua_pushcfunction(state, globalType);
    lua_pushlightuserdata(state, &global);
    if (lua_pcall(state, 1, 0, 0) != LUA_OK) {
        lua_pop(state, 1);
        return false;
    }
    const bool isMissing = global.type != LUA_TFUNCTION;
    // Kept only from a plain lookup: no metamethod ran, and nothing was
    // allocated (so no collection, whose finalizers may run Lua code).
    if (isMissing && outsideRuns && !global.metatable && implementation->mMemory.used == memory
        && stamp == implementation->mGlobalsStamp) {
        if (known == missing.size())
            missing.push_back(KaLuaContextImplementation::MissingHandler { name, stamp });
        else
            missing[known].stamp = stamp;
    }
    return isMissing;
}

KaLuaThread* KaLuaThread::create(KaLuaContext& context)
{
    KaCountedLuaContext* implementation = context.implementation();
    if (!implementation || !implementation->isCreated())
        return nullptr;
    KaLuaNewThread created;
    if (!implementation->bookkeepingCall(newThread, &created, "KaLuaThread::create") || !created.thread)
        return nullptr;
    return new KaLuaThread(*implementation, created.thread, created.registryRef);
}

KaLuaThread::KaLuaThread(KaCountedLuaContext& context, lua_State* thread, int registryRef)
    : mStatus(0)
    , mThread(thread)
    , mRegistryRef(registryRef)
    , mReleased(false)
    , mRunning(false)
    , mLimitReached(NoLimit)
    , mRefusedRequest(0)
    , mContext(&context)
{
    mThreadList.pushBack(this);
    context.mThreads.pushBack(this);
}

KaLuaThread::~KaLuaThread()
{
    mThreadList.removeFast(this);
    if (!mContext)
        return;
    mContext->mThreads.removeFast(this);
    // The coroutine shares its main state's registry; the main state is the
    // one that is never suspended, so the protected call is made there.
    if (mContext->luaState())
        mContext->bookkeepingCall(releaseRef, &mRegistryRef, "KaLuaThread::~KaLuaThread");
}

void KaLuaThread::discard()
{
    mContext->mThreads.removeFast(this);
    mThreadList.removeFast(this);
    mContext = nullptr;
    mThread = nullptr;
    // An object its owner still holds (between a run and release()) stays,
    // inert, until the owner lets it go.
    if (mReleased)
        delete this;
}

KaLuaThread* KaLuaThread::threadFromState(lua_State* state)
{
    if (!state)
        return nullptr;
    for (unsigned long i = 0; i < mThreadList.size(); ++i) {
        KaLuaThread* thread = mThreadList[i];
        if (thread->mThread == state)
            return thread;
    }
    return nullptr;
}

int KaLuaThread::_resume(int arguments)
{
    // The run may close its context, or let go of its last handle: the
    // state closes, and the implementation goes, once the run is over.
    KaSmartPointer<KaCountedLuaContext> context(mContext);
    KaLuaThread* outer = sRunning;
    sRunning = this;
    ++context->mActiveRuns;
    ++context->mGlobalsStamp;
    mRunning = true;
    mLimitError = KaString();
    // The game waits from its outermost call into Lua; the clock is read
    // at the first count, so that a short call never reads it.
    if (!outer) {
        sRunStart = 0;
        sTimeSpent = false;
    }
    if (sTimeLimit > 0.0)
        lua_sethook(mThread, budgetHook, LUA_MASKCOUNT, kInstructionsPerCheck);
    else
        lua_sethook(mThread, nullptr, 0, 0);
    const unsigned long long memoryErrors = context->mMemory.errors;
    const unsigned long long grownErrors = context->mMemory.grownErrors;
    const int status = lua_resume(mThread, outer ? outer->mThread : nullptr, arguments);
    mRunning = false;
    --context->mActiveRuns;
    ++context->mGlobalsStamp;
    sRunning = outer;

    mStatus = status;
    // A run that failed once the budget was spent failed for it, whatever
    // error reached it (the script may have caught the limit's error and
    // raised another). One that met the memory error reached the ceiling,
    // whether it failed with it, with another, or caught it and went on: a
    // script that swallows it would otherwise run at the ceiling, and
    // collect it all, again and again.
    if (status == LUA_ERRMEM)
        mLimitReached = MemoryLimit;
    else if (status > LUA_YIELD && sTimeSpent)
        mLimitReached = TimeLimit;
    else if (context->mMemory.errors != memoryErrors)
        mLimitReached = MemoryLimit;
    else
        mLimitReached = NoLimit;
    const bool refusedOnly = context->mMemory.errors != memoryErrors && context->mMemory.grownErrors == grownErrors;
    mRefusedRequest = refusedOnly ? context->mMemory.lastRefusedBytes : 0;
    if (status == LUA_ERRMEM)
        KaPrintf("KaLuaThread::_resume: %s: %s (a script may use %lu MB)\n", mWhat.c_str(), errorText(mThread),
            static_cast<unsigned long>(KaLuaContextImplementation::memoryLimit() >> 20));
    else if (status > LUA_YIELD)
        KaPrintf("KaLuaThread::_resume: %s\n",
            mLimitReached == TimeLimit && mLimitError.length() > 0 ? mLimitError.c_str() : errorText(mThread));
    if (status != LUA_YIELD) {
        // What a finished run returned, or its error, is of no further use.
        lua_settop(mThread, 0);
        if (mReleased)
            delete this;
    }
    if (context->mActiveRuns == 0 && context->mClosePending)
        context->destroy();
    return status;
}

void KaLuaThread::setTimeLimit(double seconds) { sTimeLimit = seconds > 0.0 ? seconds : 0.0; }

double KaLuaThread::timeLimit() { return sTimeLimit; }

void KaLuaThread::budgetHook(lua_State* state, lua_Debug* record)
{
    KaLuaThread* running = sRunning;
    const unsigned long long now = running ? workMicroseconds() : 0;
    if (running && sRunStart == 0)
        sRunStart = now;
    if (!running || sTimeLimit <= 0.0 || static_cast<double>(now - sRunStart) < sTimeLimit * 1000000.0) {
        // A coroutine stopped in an earlier run looks at the clock as
        // seldom as the others again.
        if (lua_gethookcount(state) != kInstructionsPerCheck)
            lua_sethook(state, budgetHook, LUA_MASKCOUNT, kInstructionsPerCheck);
        return;
    }
    // From now on every instruction fails, so that a script catching the
    // error (pcall in a loop) cannot go on either.
    sTimeSpent = true;
    if (lua_gethookcount(state) != 1)
        lua_sethook(state, budgetHook, LUA_MASKCOUNT, 1);
    lua_getinfo(state, "Sl", record);
    lua_pushfstring(state, "%s:%d: the script worked for more than %f s without handing back to the game (in \"%s\")",
        record->short_src, record->currentline, sTimeLimit, running->mWhat.c_str());
    if (running->mLimitError.length() == 0)
        running->mLimitError = lua_tostring(state, -1);
    lua_error(state);
}

void KaLuaThread::executeFile(const KaPath& path)
{
    if (!canResume("KaLuaThread::executeFile") || mStatus != 0 || lua_gettop(mThread) != 0)
        return;
    KaFile file;
    if (!file.open(path, KaFileSystem::Read)) {
        KaPrintf("KaLuaThread::executeFile: File %s can't be opened", path.c_str());
        return;
    }
    const unsigned long size = file.size();
    char* buffer = new char[size + 1];
    const unsigned long read = file.readData(buffer, size);
    buffer[read] = 0;
    file.close();

    // Source only: Lua runs a precompiled chunk without checking it, and a
    // damaged or forged one reads and writes outside the state's memory.
    mWhat = path;
    const int loaded = luaL_loadbufferx(mThread, buffer, read, path.c_str(), "t");
    mStatus = loaded;
    delete[] buffer;
    if (loaded != LUA_OK)
        KaPrintf("KaLuaThread::executeFile: %s\n", errorText(mThread));
    // Also after a failed load: the message is then called, which fails with
    // Lua's own error, printed as a second line.
    _resume(0);
    // The status then tells why: the chunk never ran (a syntax error), rather
    // than it failed on the way (the owner holds the object: it is alive).
    if (loaded != LUA_OK)
        mStatus = loaded;
}

bool KaLuaThread::pushFunction(const KaString& name)
{
    if (!canResume("[KaLuaThread::Execute]") || mStatus != 0 || lua_gettop(mThread) != 0)
        return false;
    if (!lua_checkstack(mThread, 6)) {
        KaPrintf("[KaLuaThread::Execute] the Lua stack is full\n");
        return false;
    }
    KaLuaGlobalType global;
    global.context = mContext;
    global.name = name.c_str();
    lua_pushcfunction(mThread, getGlobal);
    lua_pushlightuserdata(mThread, &global);
    const int looked = lua_pcall(mThread, 1, 1, 0);
    if (looked != LUA_OK) {
        // A metamethod on the globals may need memory the script has taken.
        if (looked == LUA_ERRMEM) {
            mLimitReached = MemoryLimit;
            mRefusedRequest = 0;
        }
        KaPrintf("[KaLuaThread::Execute] %s\n", errorText(mThread));
        lua_pop(mThread, 1);
        return false;
    }
    mWhat = name;
    if (lua_type(mThread, -1) != LUA_TFUNCTION) {
        if (!isOptionalHandler(name))
            KaPrintf("[KaLuaThread::Execute] The function \"%s\" doesn't exist.\n", name.c_str());
        lua_pop(mThread, 1);
        return false;
    }
    return true;
}

void KaLuaThread::execute(const KaString& name)
{
    if (pushFunction(name))
        _resume(0);
}

void KaLuaThread::execute(const KaString& name, const KaVariant& first)
{
    if (!pushFunction(name))
        return;
    pushValue(first);
    _resume(1);
}

void KaLuaThread::execute(const KaString& name, const KaVariant& first, const KaVariant& second)
{
    if (!pushFunction(name))
        return;
    pushValue(first);
    pushValue(second);
    _resume(2);
}

void KaLuaThread::execute(const KaString& name, const KaVariant& first, const KaVariant& second, const KaVariant& third)
{
    if (!pushFunction(name))
        return;
    pushValue(first);
    pushValue(second);
    pushValue(third);
    _resume(3);
}

bool KaLuaThread::canResume(const char* who) const
{
    // A context closing after its running script leaves its threads alone.
    if (!mThread || !mContext || !mContext->isCreated())
        return false;
    if (mRunning) {
        KaPrintf("%s: the thread is running\n", who);
        return false;
    }
    return true;
}

bool KaLuaThread::isSuspended(const char* who) const
{
    if (!canResume(who))
        return false;
    if (mStatus != LUA_YIELD) {
        KaPrintf("%s: the thread is not suspended\n", who);
        return false;
    }
    return lua_checkstack(mThread, 3) != 0;
}

void KaLuaThread::resume()
{
    if (isSuspended("KaLuaThread::resume"))
        _resume(0);
}

void KaLuaThread::resume(const KaVariant& first)
{
    if (!isSuspended("KaLuaThread::resume"))
        return;
    pushValue(first);
    _resume(1);
}

void KaLuaThread::resume(const KaVariant& first, const KaVariant& second)
{
    if (!isSuspended("KaLuaThread::resume"))
        return;
    pushValue(first);
    pushValue(second);
    _resume(2);
}

void KaLuaThread::resume(const KaVariant& first, const KaVariant& second, const KaVariant& third)
{
    if (!isSuspended("KaLuaThread::resume"))
        return;
    pushValue(first);
    pushValue(second);
    pushValue(third);
    _resume(3);
}

int KaLuaThread::yield()
{
    lua_State* thread = mThread;
    if (!thread)
        return 0;
    try {
        return lua_yieldk(thread, 0, 0, nullptr);
    } catch (...) {
        // Lua, built as C++, leaves a native function by throwing, also when
        // the yield succeeds; only a refused yield leaves the status alone.
        if (lua_status(thread) != LUA_YIELD)
            KaPrintf("KaLuaThread::yield: the script can't wait here (called through a native function or a "
                     "metamethod that Lua can't suspend): %s\n",
                errorText(thread));
        throw;
    }
}

void KaLuaThread::release()
{
    mReleased = true;
    if (!mThread || (mStatus != LUA_YIELD && !mRunning))
        delete this;
}

void KaLuaThread::pushValue(const KaVariant& value)
{
    if (!mThread || !lua_checkstack(mThread, 1))
        return;
    switch (value.type()) {
    case KaVariant::Boolean:
        lua_pushboolean(mThread, value.toBoolean());
        break;
    // Lua integers here are 32-bit: a wider value keeps its low 32 bits.
    case KaVariant::Signed32:
        lua_pushinteger(mThread, value.toSigned32());
        break;
    case KaVariant::Unsigned32:
        lua_pushinteger(mThread, static_cast<int32_t>(value.toUnsigned32()));
        break;
    case KaVariant::Signed64:
        lua_pushinteger(mThread, static_cast<int32_t>(static_cast<uint32_t>(value.toSigned64())));
        break;
    case KaVariant::Unsigned64:
        lua_pushinteger(mThread, static_cast<int32_t>(static_cast<uint32_t>(value.toUnsigned64())));
        break;
    case KaVariant::Float32:
        lua_pushnumber(mThread, value.toFloat32());
        break;
    case KaVariant::Float64:
        lua_pushnumber(mThread, value.toFloat64());
        break;
    case KaVariant::String: {
        // The string may need memory, and failing here, outside any run,
        // would end the program: it is the event's own bookkeeping.
        const KaString text = value.toString();
        KaLuaStringArgument argument { mThread, text.c_str() };
        if (!mContext || !mContext->bookkeepingCall(pushStringArgument, &argument, "KaLuaThread::pushValue"))
            lua_pushnil(mThread);
        break;
    }
    default:
        // The argument still counts: nil keeps the later ones in place.
        KaPrintf("KaLuaThread::pushValue: Unknown type");
        lua_pushnil(mThread);
        break;
    }
}
