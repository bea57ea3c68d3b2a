#ifndef KA_SCRIPT_BUDGET_H
#define KA_SCRIPT_BUDGET_H

#include "engine/script/KaLuaContextImplementation.h"
#include "engine/script/KaLuaThread.h"

// Short limits for a test, the game's own ones back afterwards. The memory
// ceiling holds for the states opened from then on.
class KaScriptBudget {
public:
    KaScriptBudget(double seconds, unsigned long long bytes)
        : mSeconds(KaLuaThread::timeLimit())
        , mBytes(KaLuaContextImplementation::memoryLimit())
    {
        KaLuaThread::setTimeLimit(seconds);
        KaLuaContextImplementation::setMemoryLimit(bytes);
    }
    ~KaScriptBudget()
    {
        KaLuaThread::setTimeLimit(mSeconds);
        KaLuaContextImplementation::setMemoryLimit(mBytes);
    }

private:
    KaScriptBudget(const KaScriptBudget&) = delete;
    KaScriptBudget& operator=(const KaScriptBudget&) = delete;

    double mSeconds;
    unsigned long long mBytes;
};

#endif
