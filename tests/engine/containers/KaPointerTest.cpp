/*
 * Tests the reference-counted pointers on a class that counts its destructions and its deleter
 * calls. KaSmartPointer counts copies, deletes once, keeps its object through self-assignment and
 * is already empty while the pointee's destructor runs. KaIntrusivePtr calls a member-function
 * deleter in place of delete, takes a deleter on assignment only from a source that has one, and
 * hands an old object to the deleter it was held with. KaSingleton builds on the first get and
 * again after destroy.
 */
#include <gtest/gtest.h>

#include "engine/base/KaReferencesCounter.h"
#include "engine/containers/KaIntrusivePtr.h"
#include "engine/containers/KaSingleton.h"
#include "engine/containers/KaSmartPointer.h"

namespace {

// The static count spans every instance, so each test resets it; the two members serve as deleters
// and count their calls per object.
struct Counted : public KaReferencesCounter {
    static int deleted;
    int deleterCalls = 0;
    int otherDeleterCalls = 0;
    virtual ~Counted() { ++deleted; }
    void onLastRelease() { ++deleterCalls; }
    void onLastReleaseOther() { ++otherDeleterCalls; }
};
int Counted::deleted = 0;

} // namespace

TEST(KaSmartPointer, CountsAndDeletesOnce)
{
    Counted::deleted = 0;
    Counted* object = new Counted();
    {
        KaSmartPointer<Counted> a(object);
        EXPECT_EQ(object->counter(), 1u);
        {
            KaSmartPointer<Counted> b(a);
            EXPECT_EQ(object->counter(), 2u);
        }
        EXPECT_EQ(Counted::deleted, 0);
    }
    EXPECT_EQ(Counted::deleted, 1);
}

TEST(KaSmartPointer, SmartCopyOfTheHeldObjectKeepsIt)
{
    Counted::deleted = 0;
    KaSmartPointer<Counted> a(new Counted());
    Counted* raw = a.get();
    a.smartCopy(raw);
    // Taking the pointer already held, and self-assignment, leave the count at 1;
    // smartCopy(nullptr) then drops the last reference.
    a = a;
    EXPECT_EQ(Counted::deleted, 0);
    EXPECT_EQ(raw->counter(), 1u);
    a.smartCopy(nullptr);
    EXPECT_EQ(Counted::deleted, 1);
    EXPECT_EQ(a.get(), nullptr);
}

TEST(KaSmartPointer, PointerIsEmptyWhileThePointeeDies)
{
    bool seenEmpty = false;
    struct Probe : public KaReferencesCounter {
        KaSmartPointer<Probe>* holder;
        bool* result;
        Probe(KaSmartPointer<Probe>* h, bool* r) : holder(h), result(r) {}
        // Records whether the holder already reads null while the object dies.
        virtual ~Probe() { *result = holder->get() == nullptr; }
    };
    KaSmartPointer<Probe> p;
    p = new Probe(&p, &seenEmpty);
    p.destroy();
    EXPECT_TRUE(seenEmpty);
}

TEST(KaIntrusivePtr, DeleterReplacesDeletion)
{
    Counted::deleted = 0;
    Counted object; // on the stack: a deleter must not delete it
    object.incrementCounter();
    {
        KaIntrusivePtr<Counted> p(&object);
        p.setDeleter(&Counted::onLastRelease);
        KaIntrusivePtr<Counted> copy(p);
        EXPECT_EQ(copy.deleter(), p.deleter());
        // Counts so far: 1 from the test, 2 with p, 3 with copy; this and copy.release() bring it
        // to 1, so only p's end at the brace reaches 0 and calls the deleter.
        object.decrementCounter(); // drop the test's own reference
        copy.release();
        EXPECT_EQ(object.deleterCalls, 0);
    }
    EXPECT_EQ(object.deleterCalls, 1);
    EXPECT_EQ(Counted::deleted, 0);
}

TEST(KaIntrusivePtr, AssignmentCarriesTheDeleterOnlyFromASourceWithOne)
{
    Counted::deleted = 0;
    Counted first, second, third;
    KaIntrusivePtr<Counted> owner;
    owner.setDeleter(&Counted::onLastRelease);
    KaIntrusivePtr<Counted> plain(&first);
    // owner holds nothing yet but has a deleter; plain has none, so owner keeps its own.
    owner = plain;
    EXPECT_EQ(owner.deleter(), &Counted::onLastRelease);
    KaIntrusivePtr<Counted> other(&second);
    other.setDeleter(&Counted::onLastReleaseOther);
    owner = other;
    EXPECT_EQ(owner.deleter(), &Counted::onLastReleaseOther);
    owner = &third;
    EXPECT_EQ(owner.deleter(), &Counted::onLastReleaseOther);
    // The pointer already held: no second count is taken.
    owner = &third; // same pointer: nothing
    EXPECT_EQ(third.counter(), 1u);
    owner = owner;
    EXPECT_EQ(third.counter(), 1u);
    owner.release();
    EXPECT_EQ(third.otherDeleterCalls, 1);
    EXPECT_EQ(owner.get(), nullptr);
    // So that releasing first and second, which live on the stack, at scope end calls a deleter
    // instead of delete.
    plain.setDeleter(&Counted::onLastRelease);
    other.setDeleter(&Counted::onLastRelease);
}

// An owner holding a deleter-managed object that takes a pointer with another
// deleter must hand the old object to the deleter it was held with.
TEST(KaIntrusivePtr, AssignmentReleasesTheOldObjectWithItsOwnDeleter)
{
    Counted::deleted = 0;
    Counted first, second;
    KaIntrusivePtr<Counted> owner(&first);
    owner.setDeleter(&Counted::onLastRelease);
    KaIntrusivePtr<Counted> other(&second);
    other.setDeleter(&Counted::onLastReleaseOther);
    // first's count goes from 1 to 0 and it goes to onLastRelease, the deleter it was held with,
    // not to other's.
    owner = other;
    EXPECT_EQ(first.deleterCalls, 1);
    EXPECT_EQ(first.otherDeleterCalls, 0);
    EXPECT_EQ(owner.deleter(), &Counted::onLastReleaseOther);
    // second is held twice: the first release leaves 1, the second reaches 0 and calls
    // onLastReleaseOther.
    other.release();
    owner.release();
    EXPECT_EQ(second.otherDeleterCalls, 1);
    EXPECT_EQ(second.deleterCalls, 0);
    EXPECT_EQ(Counted::deleted, 0);
}

TEST(KaIntrusivePtr, ReleaseOfAnUncountedObjectDoesNothing)
{
    Counted::deleted = 0;
    Counted object;
    KaIntrusivePtr<Counted> p;
    p = &object;
    // With the count already 0, release neither deletes nor calls a deleter, yet still empties the
    // pointer.
    object.decrementCounter(); // count back to 0 behind the pointer's back
    p.release();
    EXPECT_EQ(Counted::deleted, 0);
    EXPECT_EQ(p.get(), nullptr);
}

namespace {
struct Service {
    static int built;
    static int destroyedWhileReachable;
    static KaSingleton<Service>* holder;
    Service() { ++built; }
    ~Service()
    {
        // Counts a destruction during which the holder still returns this instance.
        if (holder && holder->get() == this)
            ++destroyedWhileReachable;
    }
};
int Service::built = 0;
int Service::destroyedWhileReachable = 0;
KaSingleton<Service>* Service::holder = nullptr;
} // namespace

TEST(KaSingleton, CreatesOnFirstGetAndAgainAfterDestroy)
{
    KaSingleton<Service> holder;
    Service::holder = &holder;
    // Destroying an empty holder builds nothing.
    holder.destroy(); // empty holder: stays empty
    EXPECT_FALSE(holder.exists());
    Service* a = holder.get();
    EXPECT_EQ(holder.get(), a);
    EXPECT_EQ(Service::built, 1);
    holder.destroy();
    EXPECT_EQ(Service::destroyedWhileReachable, 1) << "the dying instance is still the holder's during its destructor";
    EXPECT_FALSE(holder.exists());
    // After destroy, get builds a second instance.
    holder.get();
    EXPECT_EQ(Service::built, 2);
    holder.destroy();
    // The holder is a local about to go, so the static must not keep pointing at it.
    Service::holder = nullptr;
}
