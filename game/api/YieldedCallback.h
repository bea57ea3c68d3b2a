#ifndef YIELDED_CALLBACK_H
#define YIELDED_CALLBACK_H

#include "engine/containers/KaArray.h"
#include "engine/containers/KaIsRelocatable.h"
#include "engine/core/KaString.h"

class KaLuaThread;

// One pending wait of a suspended scene script: the Lua thread that waits,
// the event that ends its wait and the parameters that event must carry
// (only the first is ever compared).
struct YieldedCallback {
    KaLuaThread* thread = nullptr; // not owned
    KaString event;
    KaString param1;
    KaString param2;
    // A wait on a dialog line that was never queued: it ends when the lines
    // told before it are over rather than on an event of its own.
    bool behindDialogs = false;
};
KA_RELOCATABLE(YieldedCallback);

// The pending waits in the order they were made. Never saved; a wait goes
// with its thread when the scene that made it is left or the game ends.
extern KaArray<YieldedCallback> yieldedCallbacks;

// Takes out every record of that thread: nothing will resume it.
void dropYieldedCallbacks(const KaLuaThread* thread);

// Raising an event that ends a wait: the first record for that event (and,
// when param is given, with that first parameter) is taken out, the last
// record moving into its place. A record with a thread resumes it and the
// answer is true: the caller then calls no Lua global for the event. False
// when no record matched or the matched one had no thread.
bool resumeYieldedCallback(const KaString& event, const KaString* param);

// Once no dialog line is left: takes out the first wait held behind the
// dialogs and resumes its thread. False when there was none.
bool resumeWaitBehindDialogs();

#endif
