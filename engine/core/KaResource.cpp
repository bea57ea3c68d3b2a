/*
 * Gives each resource, copies included, a default access name from a process-wide counter when it
 * is built, and takes it off the resource manager's list when it is destroyed.
 */
#include "engine/core/KaResource.h"

#include "engine/core/KaResourceManager.h"

std::atomic<uint64_t> KaResource::mIdCounter { 0 };

KaResource::KaResource()
    : KaObject()
    , KaReferencesCounter()
{
    generateAccessName();
}

KaResource::KaResource(const KaResource& other)
    : KaObject(other)
    , KaReferencesCounter(other)
{
    generateAccessName();
}

KaResource::~KaResource() { resourceManager.get()->removeResource(*this); }

void KaResource::generateAccessName()
{
    static const char digits[] = "0123456789ABCDEF";
    char name[17];
    // Relaxed order is enough because each call only needs a distinct value. Digits fill from the
    // end, so 26 gives "000000000000001A".
    uint64_t value = mIdCounter.fetch_add(1, std::memory_order_relaxed);
    for (int i = 15; i >= 0; --i) {
        name[i] = digits[value & 0xF];
        value >>= 4;
    }
    name[16] = '\0';
    mAccessName = name;
}

void KaResource::setAccessName(const KaPath& name) { mAccessName = name; }

const KaPath& KaResource::getAccessName() const { return mAccessName; }
