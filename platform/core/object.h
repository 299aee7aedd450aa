#pragma once
// The class library's root classes: TObject (run-time class name) and TPersistent (Assign).
#include <functional>
#include <string>

class TObject {
public:
    virtual ~TObject() = default;
    // The dynamic class name without namespaces, e.g. "TStringList".
    std::string ClassName() const;
};

// The class library's "method pointer" for plain events.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TPersistent : public TObject {
public:
    // Copies Source's state into this object. The default asks Source->AssignTo(this); a pair of classes
    // that cannot take each other raises EConvertError "Cannot assign a <source> to a <dest>"
    // ("nil" for a null Source).
    virtual void Assign(const TPersistent* Source);

protected:
    // Copies this object into Dest; the default raises the assignment error.
    virtual void AssignTo(TPersistent* Dest) const;
    [[noreturn]] void AssignError(const TPersistent* Source) const;
};
