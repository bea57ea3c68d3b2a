/*
 * KaLuaContext forwards every operation to a reference-counted implementation that its
 * constructors create. Each forwarder first checks the pointer. Without an implementation, writes
 * do nothing, luaState() gives null, global() gives an invalid variant and the typed reads give
 * false. The destructor closes the state through the implementation before calling the pointer's
 * own destroy().
 */
#include "engine/script/KaLuaContext.h"

// The implementation's default constructor opens a state at once, so the context is usable without
// create().
KaLuaContext::KaLuaContext()
    : mImplementation(new KaCountedLuaContext)
{
}

KaLuaContext::KaLuaContext(KaLuaContextImplementation::Unopened unopened)
    : mImplementation(new KaCountedLuaContext(unopened))
{
}

KaLuaContext::~KaLuaContext()
{
    // While a script of the state is running, this only marks the close as pending; the state then
    // closes when the run returns.
    destroy();
    mImplementation.destroy();
}

void KaLuaContext::create()
{
    if (mImplementation)
        mImplementation->create();
}

void KaLuaContext::destroy()
{
    if (mImplementation)
        mImplementation->destroy();
}

void KaLuaContext::dropSuspendedThreads()
{
    if (mImplementation)
        mImplementation->dropSuspendedThreads();
}

// Also false while a close is pending, even though the state still exists.
bool KaLuaContext::isCreated() const { return mImplementation && mImplementation->isCreated(); }

// Handing out the state also advances the implementation's globals stamp, since the caller may
// change globals directly.
lua_State* KaLuaContext::luaState() const { return mImplementation ? mImplementation->luaState() : nullptr; }

void KaLuaContext::addBindings(BindingsOpener opener)
{
    if (mImplementation)
        mImplementation->addBindings(opener);
}

void KaLuaContext::registerCFunction(const KaString& name, lua_CFunction function)
{
    if (mImplementation)
        mImplementation->registerCFunction(name, function);
}

void* KaLuaContext::fromRegistry(const char* key) const
{
    return mImplementation ? mImplementation->fromRegistry(key) : nullptr;
}

void KaLuaContext::setGlobal(const KaString& name, bool value)
{
    if (mImplementation)
        mImplementation->setGlobal(name, value);
}

void KaLuaContext::setGlobal(const KaString& name, int value)
{
    if (mImplementation)
        mImplementation->setGlobal(name, value);
}

void KaLuaContext::setGlobal(const KaString& name, const KaString& value)
{
    if (mImplementation)
        mImplementation->setGlobal(name, value);
}

void KaLuaContext::markGlobals()
{
    if (mImplementation)
        mImplementation->markGlobals();
}

void KaLuaContext::dropGlobalsSinceMark()
{
    if (mImplementation)
        mImplementation->dropGlobalsSinceMark();
}

void KaLuaContext::removeGlobal(const KaString& name)
{
    if (mImplementation)
        mImplementation->removeGlobal(name);
}

KaVariant KaLuaContext::global(const KaString& name) const
{
    return mImplementation ? mImplementation->global(name) : KaVariant();
}

bool KaLuaContext::global(const KaString& name, bool& value) const
{
    // Short-circuiting leaves value untouched when there is no implementation or the global is not
    // a boolean.
    return mImplementation && mImplementation->global(name, value);
}

bool KaLuaContext::global(const KaString& name, KaString& value) const
{
    return mImplementation && mImplementation->global(name, value);
}

bool KaLuaContext::global(const KaString& name, int& value) const
{
    return mImplementation && mImplementation->global(name, value);
}

bool KaLuaContext::global(const KaString& name, float& value) const
{
    return mImplementation && mImplementation->global(name, value);
}

void KaLuaContext::save(TiXmlNode& node) const
{
    if (mImplementation)
        mImplementation->save(node);
}

void KaLuaContext::load(TiXmlNode& node)
{
    // Only globals that currently hold nil or a scalar are overwritten; elements without a name or
    // a usable value are skipped.
    if (mImplementation)
        mImplementation->load(node);
}
