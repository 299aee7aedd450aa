/*
 * Ties components into trees in which an owner deletes what it owns, and into a second, two-way
 * set of links through which components learn of each other's end. The constructor and a later
 * change of owner both go through InsertComponent, which checks the name before it touches a list.
 * RemoveComponent announces the removal while the component is still listed, whereas
 * DestroyComponents unlinks each child without telling the owner and then deletes it. The lists
 * hold plain pointers, so a destructor has to clear its entries on the other side.
 */
#include "platform/core/component.h"

#include <algorithm>

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"

namespace {

bool IsValidIdent(const std::string& s)
{
    if (s.empty()) return false;
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!alpha(s[0])) return false;
    for (char c : s)
        if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

}  // namespace

TComponent::TComponent(TComponent* AOwner)
{
    // The derived part of this object is not built yet, so an owner's opInsert handler may use it
    // only as a TComponent.
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    destroying_ = true;
    // Tell everyone who asked; each side drops the link first so nobody is told twice or touches us later.
    while (!freeNotifies_.empty()) {
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        other->ForgetFreeNotification(this);
        other->Notification(this, opRemove);
    }
    DestroyComponents();
    if (owner_) owner_->RemoveComponent(this);
}

void TComponent::SetName(const std::string& NewName)
{
    if (name_ == NewName) return;
    if (!NewName.empty() && !IsValidIdent(NewName))
        throw EComponentError("Component name \"" + NewName + "\" is not valid");
    if (owner_ && !NewName.empty()) {
        TComponent* same = owner_->FindComponent(NewName);
        // Finding itself is no clash, so a change of case such as edit1 to Edit1 passes.
        if (same && same != this) throw EComponentError("A component named " + NewName + " already exists");
    }
    name_ = NewName;
}

TComponent* TComponent::Components(int Index) const
{
    if (Index < 0 || Index >= ComponentCount())
        throw EListError(ListIndexErrorText(Index));
    return components_[Index];
}

int TComponent::ComponentIndex() const
{
    if (!owner_) return -1;
    auto& list = owner_->components_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const std::string& AName) const
{
    if (AName.empty()) return nullptr;
    for (TComponent* c : components_)
        if (SameText(c->name_, AName)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent)
{
    if (!AComponent || AComponent->owner_ == this) return;
    // Checked before the old owner lets go, so a clash leaves the ownership as it was.
    if (!AComponent->name_.empty() && FindComponent(AComponent->name_))
        throw EComponentError("A component named " + AComponent->name_ + " already exists");
    if (AComponent->owner_) AComponent->owner_->RemoveComponent(AComponent);
    Insert(AComponent);
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent)
{
    if (!AComponent || AComponent->owner_ != this) return;
    // Sent while the component is still in the list, so the default handler passes the news to it
    // too.
    Notification(AComponent, opRemove);
    Remove(AComponent);
}

void TComponent::Insert(TComponent* AComponent)
{
    components_.push_back(AComponent);
    AComponent->owner_ = this;
}

void TComponent::Remove(TComponent* AComponent)
{
    components_.erase(std::remove(components_.begin(), components_.end(), AComponent), components_.end());
    AComponent->owner_ = nullptr;
}

void TComponent::DestroyComponents()
{
    // All are marked before the first goes, so a handler run meanwhile sees Destroying on siblings
    // still waiting.
    for (TComponent* c : components_) c->destroying_ = true;
    while (!components_.empty()) {
        TComponent* last = components_.back();
        // Unlinking first clears owner_, so the child's destructor does not call RemoveComponent
        // on this owner.
        Remove(last);
        delete last;
    }
}

void TComponent::FreeNotification(TComponent* AComponent)
{
    if (!AComponent || AComponent == this) return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), AComponent) == freeNotifies_.end())
        freeNotifies_.push_back(AComponent);
    // The mirror entry lets whichever side dies first find the other and remove itself there.
    auto& back = AComponent->freeNotifies_;
    if (std::find(back.begin(), back.end(), this) == back.end()) back.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent)
{
    if (!AComponent) return;
    ForgetFreeNotification(AComponent);
    AComponent->ForgetFreeNotification(this);
}

void TComponent::ForgetFreeNotification(TComponent* AComponent)
{
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), AComponent), freeNotifies_.end());
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation)
{
    if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
    // Owned components hear about every insertion and removal the owner hears about. Iterate over a copy:
    // a handler may free or re-parent components.
    std::vector<TComponent*> owned = components_;
    // The membership test skips a copied pointer whose component an earlier handler removed or
    // freed.
    for (TComponent* c : owned)
        if (std::find(components_.begin(), components_.end(), c) != components_.end())
            c->Notification(AComponent, Operation);
}
