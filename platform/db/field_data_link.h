#pragma once
// TFieldDataLink: the link of a control that shows and edits one field of its data source's current record.
// It finds the field by name whenever the dataset opens or its layout changes, tells the control when the
// field's value changed, and asks the control to write its value back only after the control reported a
// change (Modified) while the dataset was editing.
#include <functional>
#include <string>

#include "platform/db/data_source.h"

class TFieldDataLink : public TDataLink {
public:
    TFieldDataLink() { VisualControl = true; }

    TField* Field() const { return Field_; }
    const std::string& FieldName() const { return FieldName_; }
    // Binds another field by name; an unknown name on an open dataset raises "Field '%s' not found".
    void SetFieldName(const std::string& Value);
    // Not read-only, a field bound and the field modifiable now.
    bool CanModify();
    // Puts the dataset into edit mode when the field can be modified; true when the link is now editing.
    bool Edit();
    // True while the dataset edits and the field can be modified.
    bool Editing() const { return Editing_; }
    // The control's value differs from the field's; only then does UpdateData write it back.
    void Modified();
    bool IsModified() const { return Modified_; }
    // Shows the field's value again (the control's change is dropped).
    void Reset() { RecordChanged(nullptr); }

    TNotifyEvent OnDataChange;     // the field's value (or the record) changed
    TNotifyEvent OnEditingChange;
    TNotifyEvent OnUpdateData;     // write the control's value into the field
    TNotifyEvent OnActiveChange;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* Field) override;
    void UpdateData() override;
    void FocusControl(TField* Field) override;

private:
    void UpdateField();
    void SetField(TField* Value);
    TField* Field_ = nullptr;
    std::string FieldName_;
    bool Editing_ = false;
    bool Modified_ = false;
};
