/*
 * Runs one Lua script file and its global functions on a context it does not own, each run in a
 * KaLuaThread made for it and released at once, so a run that yields outlives the call. Named
 * calls first ask KaLuaThread::isMissingOptionalHandler, so an absent "On..." or "Update" handler
 * costs no thread. executeEachFrame records in mStopped each function whose run met the time limit
 * or the memory ceiling and skips it from then on. load() and unload() clear that record.
 */
#include "engine/script/KaLuaScript.h"

#include "engine/base/KaStd.h"

#include "engine/script/KaLuaContext.h"
#include "engine/script/KaLuaContextImplementation.h"
#include "engine/script/KaLuaThread.h"

KaLuaScript::KaLuaScript()
    : mContext(nullptr)
    , mExecuted(false)
{
}

KaLuaScript::~KaLuaScript() { unload(); }

void KaLuaScript::attachToContext(KaLuaContext& context) { mContext = &context; }

void KaLuaScript::load(const KaString& path)
{
    // Unloading first resets mExecuted and forgets the stopped functions, so a new scene calls
    // every per-frame function again.
    unload();
    mPath = path;
}

void KaLuaScript::unload()
{
    mPath.clear();
    mExecuted = false;
    mStopped.clear();
}

bool KaLuaScript::canRun() const { return mContext && mContext->isCreated(); }

void KaLuaScript::execute()
{
    if (!canRun())
        return;
    if (KaLuaThread* thread = KaLuaThread::create(*mContext)) {
        thread->executeFile(mPath);
        // release() deletes the thread now unless the run yielded; a suspended one lives until it
        // is resumed to its end.
        thread->release();
    }
    // Set whenever the context was open, also when no thread could be made.
    mExecuted = true;
}

void KaLuaScript::execute(const KaString& function)
{
    if (!canRun())
        return;
    // Handlers a script may leave out are looked for every frame: no
    // thread is made to find nothing.
    if (KaLuaThread::isMissingOptionalHandler(*mContext, function))
        return;
    if (KaLuaThread* thread = KaLuaThread::create(*mContext)) {
        thread->execute(function);
        thread->release();
    }
}

void KaLuaScript::execute(const KaString& function, const KaVariant& first)
{
    if (!canRun())
        return;
    if (KaLuaThread::isMissingOptionalHandler(*mContext, function))
        return;
    if (KaLuaThread* thread = KaLuaThread::create(*mContext)) {
        thread->execute(function, first);
        thread->release();
    }
}

void KaLuaScript::execute(const KaString& function, const KaVariant& first, const KaVariant& second)
{
    if (!canRun())
        return;
    if (KaLuaThread::isMissingOptionalHandler(*mContext, function))
        return;
    if (KaLuaThread* thread = KaLuaThread::create(*mContext)) {
        thread->execute(function, first, second);
        thread->release();
    }
}

void KaLuaScript::execute(const KaString& function, const KaVariant& first, const KaVariant& second, const KaVariant& third)
{
    if (!canRun())
        return;
    if (KaLuaThread::isMissingOptionalHandler(*mContext, function))
        return;
    if (KaLuaThread* thread = KaLuaThread::create(*mContext)) {
        thread->execute(function, first, second, third);
        thread->release();
    }
}

void KaLuaScript::executeEachFrame(const KaString& function)
{
    if (!canRun() || mStopped.contains(function))
        return;
    if (KaLuaThread::isMissingOptionalHandler(*mContext, function))
        return;
    // Starts at the memory ceiling: when create() gives null, the function is stopped as if its
    // run had met it.
    KaLuaThread::Limit limit = KaLuaThread::MemoryLimit;
    unsigned long long refused = 0;
    // A context at its memory ceiling has no room for a thread either.
    if (KaLuaThread* thread = KaLuaThread::create(*mContext)) {
        thread->execute(function);
        limit = thread->limitReached();
        refused = thread->refusedRequest();
        thread->release();
    }
    if (limit == KaLuaThread::NoLimit)
        return;
    mStopped.pushBack(function);
    // The rule is the same, but a script far below its ceiling that asked
    // for too much at once did not grow to it: whoever reads the line looks
    // for that request, not for a leak.
    if (limit == KaLuaThread::MemoryLimit && refused > 0) {
        const unsigned long long megabyte = 1ull << 20;
        // Rounds to the nearest megabyte: 3,565,158 bytes give (3,565,158 + 524,288) / 1,048,576 =
        // 3. Below half a megabyte the result is 0, and the line says "under 1 MB".
        const unsigned long long requested = (refused + megabyte / 2) / megabyte;
        KaPrintf("[KaLuaScript::executeEachFrame] %s: \"%s\": the script's memory ceiling (%llu MB) refused a request "
                 "of %s%llu MB: it is not called again until the scene changes\n",
            mPath.c_str(), function.c_str(), KaLuaContextImplementation::memoryLimit() / megabyte,
            requested == 0 ? "under " : "", requested == 0 ? 1ull : requested);
        return;
    }
    // A time limit, a ceiling met by growth, or a run that could not start for want of memory is
    // reported with this general line.
    KaPrintf("[KaLuaScript::executeEachFrame] %s: \"%s\" reached the script's %s: it is not called again until the "
             "scene changes\n",
        mPath.c_str(), function.c_str(), limit == KaLuaThread::TimeLimit ? "time limit" : "memory ceiling");
}
