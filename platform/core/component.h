#pragma once
// TComponent: the class library's component with ownership (an owner frees the components it owns),
// Name, Tag and free notification.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/object.h"

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
public:
    // Joins AOwner's components when AOwner is given; the owner then frees it.
    explicit TComponent(TComponent* AOwner = nullptr);
    // Tells every component registered by FreeNotification (Notification(this, opRemove)), frees the
    // owned components (last first), then leaves the owner (which is told with opRemove).
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    // An identifier (letter or "_", then letters, digits, "_") or empty; a bad name raises EComponentError
    // "Component name "%s" is not valid", a name already used among the owner's components (ignoring
    // case) raises "A component named %s already exists".
    virtual void SetName(const std::string& NewName);
    intptr_t Tag() const { return tag_; }
    void SetTag(intptr_t Value) { tag_ = Value; }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    // Raises EListError "List index out of bounds (%d)" outside 0..ComponentCount-1.
    TComponent* Components(int Index) const;
    int ComponentIndex() const;                                 // position in the owner's list, -1
    TComponent* FindComponent(const std::string& AName) const;  // owned component by name (any case)
    // Takes AComponent over from its current owner; its name must be unique here.
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);               // AComponent no longer owned
    void DestroyComponents();                                   // frees every owned component

    // Asks that AComponent's Notification(this, opRemove) be called when this component is freed (and
    // the other way round: the link is dropped on whichever side goes first).
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

    bool Destroying() const { return destroying_; }

protected:
    // Called on an owner for components inserted into or removed from it, and on every component that
    // asked FreeNotification of a component that is being freed. The default forgets a freed
    // component's notification link and passes the call on to every owned component.
    virtual void Notification(TComponent* AComponent, TOperation Operation);

private:
    void Insert(TComponent* AComponent);
    void Remove(TComponent* AComponent);
    void ForgetFreeNotification(TComponent* AComponent);
    TComponent* owner_ = nullptr;
    std::string name_;
    intptr_t tag_ = 0;
    bool destroying_ = false;
    std::vector<TComponent*> components_;       // owned
    std::vector<TComponent*> freeNotifies_;     // not owned; linked both ways
};
