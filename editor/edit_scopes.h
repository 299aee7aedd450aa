#pragma once
// Scope guards the editor's command sources share: each undoes on leaving what it did on entry, also when
// the work inside throws, so a failed command never leaves painting locked or a setting switched.
#include "editor/custom_edit.h"

// Nested paint lock of an editor.
class PaintLock {
public:
    explicit PaintLock(TzvCustomEdit& edit) : edit_(edit) { edit_.BeginPaintLock(); }
    ~PaintLock() { edit_.EndPaintLock(); }
    PaintLock(const PaintLock&) = delete;
    PaintLock& operator=(const PaintLock&) = delete;

private:
    TzvCustomEdit& edit_;
};

// Switches a value for the duration of a command and restores the one it had before.
template <class T>
class TemporaryValue {
public:
    TemporaryValue(T& field, T value) : field_(field), saved_(field) { field_ = value; }
    ~TemporaryValue() { field_ = saved_; }
    TemporaryValue(const TemporaryValue&) = delete;
    TemporaryValue& operator=(const TemporaryValue&) = delete;

private:
    T& field_;
    T saved_;
};

// One undo step of an editor (see TzvCustomEdit::BeginStep); it is recorded also when the work inside throws,
// so that whatever the lines underwent can be taken back.
class StepScope {
public:
    explicit StepScope(TzvCustomEdit& edit) : edit_(edit) { edit_.BeginStep(); }
    ~StepScope() { edit_.EndStep(); }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

private:
    TzvCustomEdit& edit_;
};
