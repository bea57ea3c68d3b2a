/*
 * Keeps the global list of pending script waits and ends them: every record of a thread is
 * dropped, the first record matching an event is resumed, or the first wait held behind the
 * dialogs. Each removal takes the record out before its thread runs.
 */
#include "game/api/YieldedCallback.h"

#include "engine/script/KaLuaThread.h"

KaArray<YieldedCallback> yieldedCallbacks;

void dropYieldedCallbacks(const KaLuaThread* thread)
{
    // i stays put after a removal: the last record now fills slot i and is checked next.
    for (unsigned long i = 0; i < yieldedCallbacks.size();) {
        if (yieldedCallbacks[i].thread == thread)
            yieldedCallbacks.removeFastAt(i);
        else
            ++i;
    }
}

bool resumeYieldedCallback(const KaString& event, const KaString* param)
{
    for (unsigned long i = 0; i < yieldedCallbacks.size(); ++i) {
        const YieldedCallback& record = yieldedCallbacks[i];
        if (record.event != event || (param && record.param1 != *param))
            continue;
        KaLuaThread* thread = record.thread;
        yieldedCallbacks.removeFastAt(i);
        if (!thread)
            return false;
        // The thread may wait again, or warp, before resume returns: the
        // list was left consistent first.
        thread->resume();
        return true;
    }
    return false;
}

bool resumeWaitBehindDialogs()
{
    for (unsigned long i = 0; i < yieldedCallbacks.size(); ++i) {
        if (!yieldedCallbacks[i].behindDialogs)
            continue;
        KaLuaThread* thread = yieldedCallbacks[i].thread;
        yieldedCallbacks.removeFastAt(i);
        if (thread)
            thread->resume();
        return true;
    }
    return false;
}
