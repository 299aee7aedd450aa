/*
 * Exercises the pointer list, the component ownership tree and the assignment of persistent
 * objects. The list tests follow positions, error texts and capacity through a chain of calls, so
 * each expectation depends on the calls before it. The component tests use a probe that writes
 * notifications and its own destruction into a shared log, and compare that log with the exact
 * order in which owners, owned components and listeners should hear of a change. Components
 * created with an owner are freed by it, so those tests delete just the ones without an owner.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/exceptions.h"
#include "platform/core/list.h"
#include "platform/core/object.h"

namespace {

// The list tests use only the addresses of these elements, as ten distinct pointers; the values
// are not read.
int V[10];

TEST(List, PositionsAndErrors)
{
    TList list;
    // Writing n for &V[n], the list runs 0 1 2 3 4, then 9 0 1 2 3 4 after the insert, and 9 0 1 3
    // 4 after the delete.
    for (int i = 0; i < 5; ++i) list.Add(&V[i]);
    list.Insert(0, &V[9]);
    list.Delete(3);   // &V[2]
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list[0], &V[9]);
    EXPECT_EQ(list.IndexOf(&V[3]), 3);
    EXPECT_EQ(list.IndexOf(&V[2]), -1);
    // Remove returns the position the item had, or -1 when it is not in the list.
    EXPECT_EQ(list.Remove(&V[9]), 0);
    EXPECT_EQ(list.Remove(&V[9]), -1);
    // Move takes the item out and puts it back at the target: 0 1 3 4 becomes 1 3 4 0. Exchange
    // then swaps the two ends, giving 0 3 4 1.
    list.Move(0, 3);
    EXPECT_EQ(list.Last(), &V[0]);
    list.Exchange(0, 3);
    EXPECT_EQ(list.First(), &V[0]);

    struct Row {
        std::function<void()> call;
        const char* message;
    };
    // The list holds four items here, so index 4 is one past the last, 5 lies beyond even the end
    // position, and a capacity of 1 could not hold what is there. Each message repeats the number
    // that was refused.
    const Row rows[] = {
        {[&] { list.Get(4); }, "List index out of bounds (4)"},
        {[&] { list.Delete(-1); }, "List index out of bounds (-1)"},
        {[&] { list.Insert(5, nullptr); }, "List index out of bounds (5)"},
        {[&] { list.SetCapacity(1); }, "List capacity out of bounds (1)"},
        {[&] { list.SetCount(-2); }, "List count out of bounds (-2)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        try {
            row.call();
            // ADD_FAILURE records the miss and goes on to the next row, whereas FAIL would leave
            // the test.
            ADD_FAILURE();
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), row.message);
        }
    }
    // None of the refused calls may have changed the list.
    EXPECT_EQ(list.Count(), 4);
    EXPECT_THROW(TList().First(), EListError);
}

TEST(List, GrowthSortAndPack)
{
    TList list;
    std::vector<int> caps;
    for (int i = 0; i < 100; ++i) {
        int before = list.Capacity();
        list.Add(nullptr);
        if (list.Capacity() != before) caps.push_back(list.Capacity());
    }
    // The capacity grows by 4 up to 12, by 16 up to 76, and from there by a quarter with the
    // fraction dropped: 76 + 19 = 95, then 95 + 23 = 118.
    EXPECT_EQ(caps, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
    // Pack removes null entries, and all 100 entries are null.
    list.Pack();
    EXPECT_EQ(list.Count(), 0);

    int values[] = {5, 3, 9, 1, 3};
    for (int& v : values) list.Add(&v);
    // The comparison returns a negative, zero or positive number; with values this small the
    // subtraction cannot overflow.
    list.Sort([](void* a, void* b) { return *static_cast<int*>(a) - *static_cast<int*>(b); });
    std::string order;
    for (int i = 0; i < list.Count(); ++i) order += std::to_string(*static_cast<int*>(list[i]));
    EXPECT_EQ(order, "13359");
    // Raising the count from 5 to 7 fills the new places with null.
    list.SetCount(7);
    EXPECT_EQ(list[6], nullptr);
    list.Clear();
    EXPECT_EQ(list.Capacity(), 0);
}

// Records what a component hears and when it is freed.
struct Probe : TComponent {
    // The base constructor runs first, while the object is not yet a Probe, so a notification sent
    // during it cannot reach the override below or the log that is still unset.
    explicit Probe(TComponent* owner, std::vector<std::string>* log = nullptr, std::string tag = "")
        : TComponent(owner), log(log), tag(std::move(tag))
    {
    }
    // Runs before the TComponent destructor, so a component logs its own end before that
    // destructor frees what it owns.
    ~Probe() override
    {
        if (log) log->push_back("free " + tag);
    }
    // Drops the watched pointer as soon as that component is removed. The log entry is written
    // before the base call, which passes the news on, so an owner appears in the log ahead of its
    // owned components.
    void Notification(TComponent* c, TOperation op) override
    {
        if (op == opRemove && c == watched) watched = nullptr;
        if (log) log->push_back(tag + (op == opInsert ? " +" : " -") + (c ? c->Name() : std::string("?")));
        TComponent::Notification(c, op);
    }
    std::vector<std::string>* log;
    std::string tag;
    TComponent* watched = nullptr;
};

TEST(Component, OwnerFreesOwnedComponentsLastFirst)
{
    std::vector<std::string> log;
    auto* owner = new Probe(nullptr, &log, "owner");
    auto* a = new Probe(owner, &log, "a");
    a->SetName("A");
    auto* b = new Probe(owner, &log, "b");
    b->SetName("B");
    EXPECT_EQ(owner->ComponentCount(), 2);
    // The lookup goes by Name and ignores case: "b" finds the component named "B".
    EXPECT_EQ(owner->FindComponent("b"), b);
    EXPECT_EQ(b->ComponentIndex(), 1);
    EXPECT_EQ(b->Owner(), owner);
    log.clear();
    delete owner;
    // The exact comparison also shows that no removal notice reaches the log while the owner is
    // being destroyed.
    EXPECT_EQ(log, (std::vector<std::string>{"free owner", "free b", "free a"}));
}

TEST(Component, DeletingAnOwnedComponentLeavesItsOwner)
{
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    // The component must take itself off its owner's list, or the owner would free it a second
    // time at the end of the test.
    delete a;
    ASSERT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), b);
    EXPECT_THROW(owner.Components(1), EListError);
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwner)
{
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    a->SetName("Query1");
    try {
        // Names that differ only in case clash, and the message shows the spelling that was asked
        // for.
        b->SetName("QUERY1");
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message(), "A component named QUERY1 already exists");
    }
    try {
        b->SetName("1bad name");
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message(), "Component name \"1bad name\" is not valid");
    }
    // Both refused names left the component unnamed.
    EXPECT_EQ(b->Name(), "");
    a->SetName("query1");   // renaming itself is no clash
    b->SetTag(5);
    EXPECT_EQ(b->Tag(), 5);
}

TEST(Component, FreeNotificationClearsReferencesBothWays)
{
    std::vector<std::string> log;
    auto* viewer = new Probe(nullptr, &log, "viewer");
    auto* source = new Probe(nullptr, &log, "source");
    source->SetName("Source");
    viewer->watched = source;
    // Asks source to tell viewer when it is freed; neither owns the other, so no notice would come
    // through ownership.
    source->FreeNotification(viewer);
    delete source;
    EXPECT_EQ(viewer->watched, nullptr);
    // The notice is sent while the name of the dying component can still be read.
    EXPECT_NE(std::find(log.begin(), log.end(), "viewer -Source"), log.end());

    // The link is dropped when the listener goes first, so a later free touches nothing.
    auto* other = new Probe(nullptr, &log, "other");
    other->FreeNotification(viewer);
    delete viewer;
    log.clear();
    delete other;
    EXPECT_EQ(log, std::vector<std::string>{"free other"});
}

TEST(Component, InsertNotifiesOwnerAndOwnedComponents)
{
    // Declared before the probes, so it is destroyed after them and their destructors can still
    // write to it.
    std::vector<std::string> log;
    Probe owner(nullptr, &log, "owner");
    auto* child = new Probe(&owner, &log, "child");
    child->SetName("Child");
    log.clear();
    auto* extra = new Probe(nullptr, &log, "extra");
    extra->SetName("Extra");
    owner.InsertComponent(extra);
    // The owner passes the news on to everything it owns, the newcomer included.
    EXPECT_EQ(log, (std::vector<std::string>{"owner +Extra", "child +Extra", "extra +Extra"}));
    Probe other(nullptr);
    // A component has one owner at a time: inserting it here takes it off the first owner, which
    // keeps only "child".
    other.InsertComponent(extra);   // moves it
    EXPECT_EQ(extra->Owner(), &other);
    EXPECT_EQ(owner.ComponentCount(), 1);
}

struct Shape : TPersistent {
    int size = 0;
    // Copies from another Shape and leaves any other source, null included, to the base class,
    // which raises the conversion error.
    void Assign(const TPersistent* source) override
    {
        if (auto* s = dynamic_cast<const Shape*>(source)) {
            size = s->size;
            return;
        }
        TPersistent::Assign(source);
    }
};

TEST(Persistent, AssignErrorNamesBothClasses)
{
    Shape a, b;
    b.size = 3;
    a.Assign(&b);
    EXPECT_EQ(a.size, 3);
    TComponent c(nullptr);
    try {
        a.Assign(&c);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TComponent to a Shape");
    }
    // The class name comes without the unnamed namespace around it.
    EXPECT_EQ(a.ClassName(), "Shape");
}

}  // namespace
