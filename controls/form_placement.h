#pragma once
// Settings machinery shared by the grids and the check list box: reading and writing either kind of
// settings store (TRegIniFile or TIniFile; any other object counts as no store), the naming rule of a
// control's settings section, word routines for stored lists such as "10,20,1", TIniLink, through which a
// control saves and loads its own settings with its form's placement, and TFormPlacement, which keeps a
// form's position, size and state in the store between runs.
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/db/db_types.h"

class TIniFile;
class TRegIniFile;
class TFormPlacement;

// --- store routines
std::string StorageReadString(TObject* Store, const std::string& Section, const std::string& Ident,
                              const std::string& Default);
int StorageReadInteger(TObject* Store, const std::string& Section, const std::string& Ident, int Default);
// The file store keeps a value's own enclosing quotes by wrapping such a value in one more pair of double
// quotes (the file store strips one pair on reading); the registry store takes every value unchanged.
void StorageWriteString(TObject* Store, const std::string& Section, const std::string& Ident,
                        const std::string& Value);
void StorageWriteInteger(TObject* Store, const std::string& Section, const std::string& Ident, int Value);
void StorageEraseSection(TObject* Store, const std::string& Section);

// --- section names
// A form: a window, or the form that a workspace's child window holds.
bool IsForm(const QWidget* Widget);
// The nearest form among Control's parents; nullptr when none is.
const QWidget* ParentForm(const QWidget* Control);
// A form: its class name. A control: its form's class name followed directly by its name; without a form,
// its parent's name followed by its name; else its name. nullptr: empty.
std::string DefaultSectionName(const QWidget* Control);
// A component owned by a form: "<form class>.<name>"; otherwise its name. A component that is itself a
// widget follows the widget rule.
std::string DefaultSectionName(const TComponent* Component);
// The class name of a widget's dynamic class (no namespaces).
std::string WidgetClassName(const QWidget* Widget);

// --- words: maximal runs of characters not in Delimiters
// 1-based position of the N-th word, 0 when there are fewer words.
int WordPosition(int N, const std::string& Text, const std::string& Delimiters);
// The N-th word, empty when there is none.
std::string NthWord(int N, const std::string& Text, const std::string& Delimiters);

// --- TIniLink: a control's share of its form's placement store
class TIniLink : public TPersistent {
public:
    TIniLink() = default;
    ~TIniLink() override;
    TFormPlacement* Storage() const { return storage_; }
    void SetStorage(TFormPlacement* Placement);
    // The placement's open store, nullptr without placement or while none is open.
    TObject* GetStorageFile() const;
    // The placement's IniSection as set, followed by "\"; empty when it was not set.
    std::string GetSectionPrefix() const;
    virtual void SaveToIni();
    virtual void LoadFromIni();
    TNotifyEvent OnSave, OnLoad;

private:
    TFormPlacement* storage_ = nullptr;
};

struct TMinMaxInfo {
    int ReservedX = 0, ReservedY = 0, MaxSizeX = 0, MaxSizeY = 0, MaxPositionX = 0, MaxPositionY = 0;
    int MinTrackX = 0, MinTrackY = 0, MaxTrackX = 0, MaxTrackY = 0;
};

class TWinMinMaxInfo : public TPersistent {
public:
    explicit TWinMinMaxInfo(TFormPlacement* Owner = nullptr) : owner_(Owner) {}
    enum Index { MaxPosLeft, MaxPosTop, MaxSizeHeight, MaxSizeWidth, MaxTrackHeight, MaxTrackWidth,
                 MinTrackHeight, MinTrackWidth };
    int Get(Index I) const;
    void Set(Index I, int Value);  // a changed value tells the owner
    void Assign(const TPersistent* Source) override;
    bool Empty() const;
    const TMinMaxInfo& Info() const { return info_; }

private:
    TFormPlacement* owner_;
    TMinMaxInfo info_;
};

enum TPlacementOption { fpState, fpPosition, fpActiveControl };
using TPlacementOptions = TEnumSet<TPlacementOption>;

// Names of the values a placement keeps in its section.
namespace placement_values {
inline constexpr const char* Flags = "Flags";
inline constexpr const char* ShowCmd = "ShowCmd";
inline constexpr const char* PixelsPerInch = "PixelsPerInch";
inline constexpr const char* MinMaxPos = "MinMaxPos";
inline constexpr const char* NormPos = "NormPos";
inline constexpr const char* FormVersion = "FormVersion";
inline constexpr const char* Visible = "Visible";
inline constexpr const char* ActiveControl = "ActiveControl";
}  // namespace placement_values

class TFormPlacement : public TComponent {
public:
    // Form: the owner form whose placement is kept (not owned).
    explicit TFormPlacement(QWidget* Form, TComponent* AOwner = nullptr);
    ~TFormPlacement() override;

    bool Active = true;
    // Empty means the default: the program's name with ".INI" (file store) or "Software\<program>" (registry).
    std::string IniFileName() const;
    void SetIniFileName(const std::string& Value) { iniFileName_ = Value; }
    // Empty means DefaultSectionName of the form.
    std::string IniSection() const;
    void SetIniSection(const std::string& Value) { iniSection_ = Value; }
    const std::string& IniSectionAsSet() const { return iniSection_; }
    bool UseRegistry = false;
    TPlacementOptions Options{fpState, fpPosition};
    int Version = 0;
    bool PreventResize() const { return preventResize_; }
    void SetPreventResize(bool Value);
    TWinMinMaxInfo& MinMaxInfo() { return minMaxInfo_; }
    TNotifyEvent OnSavePlacement, OnRestorePlacement;

    // The open store (TIniFile or TRegIniFile), nullptr while none is open.
    TObject* Store() const { return store_.get(); }
    void SaveFormPlacement();
    void RestoreFormPlacement();
    bool Restored() const { return restored_; }
    std::string ReadString(const std::string& Ident, const std::string& Default);
    void WriteString(const std::string& Ident, const std::string& Value);
    int ReadInteger(const std::string& Ident, int Default);
    void WriteInteger(const std::string& Ident, int Value);
    // Placement changes of the min/max information (applied to the form's size limits).
    void MinMaxChanged();

protected:
    virtual void SavePlacement();
    virtual void RestorePlacement();
    virtual void DoSave();
    virtual void DoRestore();

private:
    friend class TIniLink;
    class Hook;
    void OpenStore(bool Writing);
    void CloseStore();
    void ApplyLimits();
    QPointer<QWidget> form_;
    std::string iniFileName_, iniSection_;
    bool preventResize_ = false;
    TWinMinMaxInfo minMaxInfo_{this};
    std::unique_ptr<TObject> store_;
    std::vector<TIniLink*> links_;
    bool saved_ = false, restored_ = false, destroying_ = false;
    std::unique_ptr<Hook> hook_;
};

// Writes and reads a form's placement in a store section (the values of placement_values).
void WriteFormPlacement(QWidget* Form, TObject* Store, const std::string& Section);
void ReadFormPlacement(QWidget* Form, TObject* Store, const std::string& Section, bool LoadState,
                       bool LoadPosition);
