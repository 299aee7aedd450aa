// Settings stores, section names, word routines, TIniLink and TFormPlacement.
#include "controls/form_placement.h"

#include <QApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <QScreen>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <cxxabi.h>
#include <typeinfo>

#include "platform/core/sysutils.h"
#include "platform/os/ini_files.h"
#include "platform/os/program_folder.h"
#include "platform/ui/application.h"

namespace pv = placement_values;

// --- store routines

std::string StorageReadString(TObject* Store, const std::string& Section, const std::string& Ident,
                              const std::string& Default)
{
    // A null Store fails both casts just as an unrelated object does, so a caller without a store
    // gets Default and needs no check of its own.
    if (auto* reg = dynamic_cast<TRegIniFile*>(Store))
        return reg->ReadString(Section, Ident, Default);
    if (auto* ini = dynamic_cast<TIniFile*>(Store))
        return ini->ReadString(Section, Ident, Default);
    return Default;
}

int StorageReadInteger(TObject* Store, const std::string& Section, const std::string& Ident, int Default)
{
    if (auto* reg = dynamic_cast<TRegIniFile*>(Store))
        return reg->ReadInteger(Section, Ident, Default);
    if (auto* ini = dynamic_cast<TIniFile*>(Store))
        return ini->ReadInteger(Section, Ident, Default);
    return Default;
}

void StorageWriteString(TObject* Store, const std::string& Section, const std::string& Ident,
                        const std::string& Value)
{
    if (auto* reg = dynamic_cast<TRegIniFile*>(Store)) {
        reg->WriteString(Section, Ident, Value);
    } else if (auto* ini = dynamic_cast<TIniFile*>(Store)) {
        // The size test comes first because front() and back() need a non-empty string, and
        // because a lone quote must not count as its own partner. A value 'x' is written as "'x'",
        // while x and "x' go out unchanged.
        const bool quoted = Value.size() >= 2 && (Value.front() == '"' || Value.front() == '\'') &&
                            Value.back() == Value.front();
        ini->WriteString(Section, Ident, quoted ? "\"" + Value + "\"" : Value);
    }
}

void StorageWriteInteger(TObject* Store, const std::string& Section, const std::string& Ident, int Value)
{
    if (auto* reg = dynamic_cast<TRegIniFile*>(Store))
        reg->WriteInteger(Section, Ident, Value);
    else if (auto* ini = dynamic_cast<TIniFile*>(Store))
        ini->WriteInteger(Section, Ident, Value);
}

// Without a recognised store this does nothing, like the write routines above.
void StorageEraseSection(TObject* Store, const std::string& Section)
{
    if (auto* reg = dynamic_cast<TRegIniFile*>(Store))
        reg->EraseSection(Section);
    else if (auto* ini = dynamic_cast<TIniFile*>(Store))
        ini->EraseSection(Section);
}

// --- section names

std::string WidgetClassName(const QWidget* Widget)
{
    // typeid on a dereferenced null pointer throws std::bad_typeid, so null has to leave here. On
    // a live widget it gives the run-time class, not QWidget.
    if (!Widget)
        return {};
    const char* mangled = typeid(*Widget).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    // __cxa_demangle allocates its result with malloc, so it is released with free once name holds
    // a copy; after a failed call the pointer is null and free ignores it.
    std::free(demangled);
    // Keeps what follows the last "::", so ui::TMainForm becomes TMainForm.
    const std::size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

namespace {
std::string NameOf(const QWidget* w) { return w->objectName().toStdString(); }
}  // namespace

bool IsForm(const QWidget* Widget)
{
    if (!Widget)
        return false;
    if (Widget->isWindow())
        return true;
    // A child window of a workspace holds its form as its one widget; the frame itself is no form.
    const auto* child = qobject_cast<const QMdiSubWindow*>(Widget->parentWidget());
    return child && child->widget() == Widget;
}

const QWidget* ParentForm(const QWidget* Control)
{
    // The walk starts at the parent, so a form passed in is not its own answer: the result is the
    // form around it, if there is one.
    for (const QWidget* w = Control ? Control->parentWidget() : nullptr; w; w = w->parentWidget())
        if (IsForm(w))
            return w;
    return nullptr;
}

std::string DefaultSectionName(const QWidget* Control)
{
    if (!Control)
        return {};
    // The form test comes first, so a form's object name plays no part in its section. For a
    // control named Grid on a TMainForm the next step gives TMainFormGrid, with no separator.
    // Changing these rules makes settings saved under the old names unreachable.
    if (IsForm(Control))
        return WidgetClassName(Control);
    if (const QWidget* form = ParentForm(Control))
        return WidgetClassName(form) + NameOf(Control);
    if (Control->parentWidget())
        return NameOf(Control->parentWidget()) + NameOf(Control);
    return NameOf(Control);
}

std::string DefaultSectionName(const TComponent* Component)
{
    if (!Component)
        return {};
    if (auto* widget = dynamic_cast<const QWidget*>(Component))
        return DefaultSectionName(widget);
    // Owner() may be something other than a widget; the cast then gives null, which IsForm answers
    // with false, and the plain name is used. Unlike the widget rule, this one puts a dot between
    // class and name.
    if (auto* form = dynamic_cast<const QWidget*>(Component->Owner()); IsForm(form))
        return WidgetClassName(form) + "." + Component->Name();
    return Component->Name();
}

// --- words

int WordPosition(int N, const std::string& Text, const std::string& Delimiters)
{
    // For N = 2, Text "10,20,1" and a comma as delimiter: word 1 is counted at index 0 and skipped
    // to index 2, the comma is passed, word 2 is counted at index 3 and 4 is returned. Since count
    // is raised before it is compared, an N of 0 or less matches nothing and gives 0.
    int count = 0;
    std::size_t i = 0;
    while (i < Text.size()) {
        while (i < Text.size() && Delimiters.find(Text[i]) != std::string::npos)
            ++i;
        // The bound is checked again because trailing delimiters may have used up the text;
        // without it they would count as one more word.
        if (i < Text.size() && ++count == N)
            return static_cast<int>(i) + 1;
        while (i < Text.size() && Delimiters.find(Text[i]) == std::string::npos)
            ++i;
    }
    return 0;
}

std::string NthWord(int N, const std::string& Text, const std::string& Delimiters)
{
    // A run of delimiters separates just once, so an empty field does not hold its place: in
    // "10,,1" the second word is "1".
    const int pos = WordPosition(N, Text, Delimiters);
    if (pos == 0)
        return {};
    std::size_t end = static_cast<std::size_t>(pos - 1);
    while (end < Text.size() && Delimiters.find(Text[end]) == std::string::npos)
        ++end;
    return Text.substr(static_cast<std::size_t>(pos - 1), end - static_cast<std::size_t>(pos - 1));
}

// --- TIniLink

TIniLink::~TIniLink()
{
    OnSave = nullptr;
    OnLoad = nullptr;
    // Takes this link out of the placement's list, which holds plain pointers and would otherwise
    // keep a dangling one.
    SetStorage(nullptr);
}

void TIniLink::SetStorage(TFormPlacement* Placement)
{
    // Setting the same placement again must not add a second entry, or the link would save and
    // load twice. For a real change the old placement's list is left before the new one is joined,
    // so a link is in one list at most.
    if (storage_ == Placement)
        return;
    if (storage_)
        std::erase(storage_->links_, this);
    storage_ = Placement;
    if (storage_)
        storage_->links_.push_back(this);
}

// The result is valid just for the span in which the placement has its store open, such as during
// OnSave and OnLoad; it must not be kept beyond that.
TObject* TIniLink::GetStorageFile() const { return storage_ ? storage_->Store() : nullptr; }

std::string TIniLink::GetSectionPrefix() const
{
    // Tests the section as it was set, not IniSection(), which would put the form's default name
    // in place of an empty one.
    return storage_ && !storage_->IniSectionAsSet().empty() ? storage_->IniSectionAsSet() + "\\" : std::string();
}

void TIniLink::SaveToIni()
{
    if (OnSave)
        OnSave(this);
}

void TIniLink::LoadFromIni()
{
    if (OnLoad)
        OnLoad(this);
}

// --- TWinMinMaxInfo

int TWinMinMaxInfo::Get(Index I) const
{
    switch (I) {
    case MaxPosLeft: return info_.MaxPositionX;
    case MaxPosTop: return info_.MaxPositionY;
    case MaxSizeHeight: return info_.MaxSizeY;
    case MaxSizeWidth: return info_.MaxSizeX;
    case MaxTrackHeight: return info_.MaxTrackY;
    case MaxTrackWidth: return info_.MaxTrackX;
    case MinTrackHeight: return info_.MinTrackY;
    case MinTrackWidth: return info_.MinTrackX;
    }
    return 0;
}

void TWinMinMaxInfo::Set(Index I, int Value)
{
    // An unchanged value stops here, so the form's limits are not applied again for nothing.
    if (Get(I) == Value)
        return;
    int* cells[] = {&info_.MaxPositionX, &info_.MaxPositionY, &info_.MaxSizeY, &info_.MaxSizeX,
                    &info_.MaxTrackY,    &info_.MaxTrackX,    &info_.MinTrackY, &info_.MinTrackX};
    *cells[I] = Value;
    if (owner_)
        owner_->MinMaxChanged();
}

void TWinMinMaxInfo::Assign(const TPersistent* Source)
{
    if (auto* other = dynamic_cast<const TWinMinMaxInfo*>(Source)) {
        // Copies the numbers but keeps this object's own owner_, so the form that gets new limits
        // is the one on the assigned side.
        info_ = other->info_;
        if (owner_)
            owner_->MinMaxChanged();
        return;
    }
    TPersistent::Assign(Source);
}

bool TWinMinMaxInfo::Empty() const
{
    for (int i = 0; i < 8; ++i)
        if (Get(static_cast<Index>(i)) != 0)
            return false;
    return true;
}

// --- placement of a form

namespace {

int ScreenPixelsPerInch(const QWidget* form)
{
    // Prefers the screen the form is on, then the primary one; 96 stands in when there is no
    // screen at all.
    if (form && form->screen())
        return static_cast<int>(form->screen()->logicalDotsPerInch());
    if (QScreen* s = QGuiApplication::primaryScreen())
        return static_cast<int>(s->logicalDotsPerInch());
    return 96;
}

std::string ScreenSuffix(const QWidget* form)
{
    QScreen* s = form && form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    // On a 1920 by 1080 screen the suffix is "(1920x1080)". Writer and reader both build their
    // value names from it, so its format must stay the same for stored positions to be found.
    const QSize size = s ? s->size() : QSize(1024, 768);
    return "(" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + ")";
}

// Four numbers of a stored "%d,%d,%d,%d" value; Defaults for missing or non-numeric words.
std::array<int, 4> FourNumbers(const std::string& text, std::array<int, 4> Defaults)
{
    // Defaults is a by-value copy that doubles as the result. With defaults 0, 0, 640, 480 the
    // text "100,x,900" gives 100, 0, 900, 480.
    for (int i = 0; i < 4; ++i)
        Defaults[static_cast<std::size_t>(i)] =
            StrToIntDef(NthWord(i + 1, text, " ,"), Defaults[static_cast<std::size_t>(i)]);
    return Defaults;
}

// A side that starts at `start` and is `length` long: a positive length no longer than a widget can be,
// whose far edge is still a coordinate.
bool FitsAWindow(int start, std::int64_t length)
{
    // The 64-bit length makes the sum 64-bit too, so it can't overflow: start 2147483000 with
    // length 1000 gives 2147484000, which is above the largest int and is refused.
    return length > 0 && length <= QWIDGETSIZE_MAX && start + length <= std::numeric_limits<int>::max();
}

std::string Joined(int a, int b, int c, int d)
{
    return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," + std::to_string(d);
}

}  // namespace

void WriteFormPlacement(QWidget* Form, TObject* Store, const std::string& Section)
{
    if (!Form)
        return;
    int showCmd = 1;
    // Minimized is tested first, so a form that is both minimized and maximized is stored as 2.
    if (Form->isMinimized())
        showCmd = 2;
    else if (Form->isMaximized())
        showCmd = 3;
    // For a maximized or minimized form this is the rectangle it returns to, not the one it fills
    // now. Child widgets have no valid normal geometry, so their current geometry is used.
    const QRect normal = Form->normalGeometry().isValid() ? Form->normalGeometry() : Form->geometry();
    StorageWriteInteger(Store, Section, pv::Flags, 0);
    StorageWriteInteger(Store, Section, pv::ShowCmd, showCmd);
    StorageWriteInteger(Store, Section, pv::PixelsPerInch, ScreenPixelsPerInch(Form));
    const std::string minMax = Joined(-1, -1, -1, -1);
    // QRect::right() is left + width - 1, so 1 is added to store the edge just past the form. Left
    // 100 and width 800 are stored as 100 and 900, and the reader gets 900 - 100 = 800 back.
    const std::string norm = Joined(normal.left(), normal.top(), normal.right() + 1, normal.bottom() + 1);
    const std::string suffix = ScreenSuffix(Form);
    StorageWriteString(Store, Section, pv::MinMaxPos, minMax);
    // Both position values are written twice, plain and with the screen size in the name. Each
    // screen size thus keeps its own last position, and the plain one holds the latest from any
    // screen.
    StorageWriteString(Store, Section, std::string(pv::MinMaxPos) + suffix, minMax);
    StorageWriteString(Store, Section, pv::NormPos, norm);
    StorageWriteString(Store, Section, std::string(pv::NormPos) + suffix, norm);
}

void ReadFormPlacement(QWidget* Form, TObject* Store, const std::string& Section, bool LoadState,
                       bool LoadPosition)
{
    if (!Form || (!LoadState && !LoadPosition))
        return;
    const std::string suffix = ScreenSuffix(Form);
    auto read = [&](const char* name) {
        // The value saved for the present screen size wins; the plain one is the fallback for a
        // size not met before.
        std::string v = StorageReadString(Store, Section, std::string(name) + suffix, "");
        return v.empty() ? StorageReadString(Store, Section, name, "") : v;
    };
    if (LoadPosition) {
        const std::string norm = read(pv::NormPos), minMax = read(pv::MinMaxPos);
        const int ppi = ScreenPixelsPerInch(Form);
        // A position saved at another pixel density is not applied. If the density was not stored,
        // the current one is the default and the test passes.
        if ((!norm.empty() || !minMax.empty()) && StorageReadInteger(Store, Section, pv::PixelsPerInch, ppi) == ppi) {
            const QRect g = Form->geometry();
            const auto r = FourNumbers(norm, {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
            // Equal minimum and maximum sizes mean a fixed-size form, as setFixedSize leaves it
            // when resizing is prevented. Such a form is moved but keeps its current width and
            // height.
            const bool sizeable = Form->minimumSize() != Form->maximumSize();
            // Widened before subtracting, since two arbitrary stored ints can differ by more than
            // an int holds.
            const std::int64_t width = sizeable ? std::int64_t(r[2]) - r[0] : g.width();
            const std::int64_t height = sizeable ? std::int64_t(r[3]) - r[1] : g.height();
            // The file may hold anything: only a rectangle a window can take moves the form.
            if (FitsAWindow(r[0], width) && FitsAWindow(r[1], height))
                Form->setGeometry(r[0], r[1], int(width), int(height));
        }
    }
    if (LoadState) {
        // WriteFormPlacement stores 1, 2 or 3; the other listed codes are accepted as well. A
        // missing value reads as 0 and leaves the window state alone.
        switch (StorageReadInteger(Store, Section, pv::ShowCmd, 0)) {
        case 1: case 5: case 9: Form->setWindowState(Qt::WindowNoState); break;
        case 2: case 6: case 7: Form->setWindowState(Qt::WindowMinimized); break;
        case 3: Form->setWindowState(Qt::WindowMaximized); break;
        default: break;
        }
    }
    Form->update();
}

// --- TFormPlacement

// Sees the form's show, close and destruction, and keeps its size limits.
class TFormPlacement::Hook : public QObject {
public:
    explicit Hook(TFormPlacement& owner) : owner_(owner) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != owner_.form_)
            return false;
        Guarded([&] {
            // Once a restore has set restored_, hiding and showing the form again does not move it
            // back to the stored place.
            if (e->type() == QEvent::Show && owner_.Active && !owner_.restored_)
                owner_.RestoreFormPlacement();
            else if (e->type() == QEvent::Close && owner_.Active)
                owner_.SaveFormPlacement();
        })();
        // Returning false lets the event go on to the form, which still handles its own show and
        // close.
        return false;
    }

private:
    TFormPlacement& owner_;
};

TFormPlacement::TFormPlacement(QWidget* Form, TComponent* AOwner) : TComponent(AOwner), form_(Form)
{
    // Without a form there is nothing to watch, but the read and write methods still work on the
    // store.
    if (form_) {
        hook_ = std::make_unique<Hook>(*this);
        form_->installEventFilter(hook_.get());
    }
}

TFormPlacement::~TFormPlacement()
{
    // Saves here if the placement was restored and no save has succeeded since, for example when
    // the form goes away without a close event. Virtual calls made from this destructor reach
    // TFormPlacement's own SavePlacement and DoSave, not a derived class's overrides.
    if (form_ && Active && restored_ && !saved_) {
        destroying_ = true;
        // An exception leaving a destructor would end the program, so a failed last save is
        // dropped.
        try {
            SaveFormPlacement();
        } catch (...) {
        }
    }
    CloseStore();
    // Walks a copy because SetStorage erases the link from links_. Links may outlive the
    // placement, and this clears their pointers to it.
    for (TIniLink* link : std::vector<TIniLink*>(links_))
        link->SetStorage(nullptr);
    if (form_ && hook_)
        form_->removeEventFilter(hook_.get());
}

std::string TFormPlacement::IniFileName() const
{
    if (!iniFileName_.empty())
        return iniFileName_;
    std::string program = ExecutableFileName();
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name. An executable /opt/demo/editor.bin gives editor.INI, or Software\editor with the
    // registry.
    program = program.substr(program.find_last_of('/') + 1);
    const std::size_t dot = program.rfind('.');
    const std::string bare = dot == std::string::npos ? program : program.substr(0, dot);
    return UseRegistry ? "Software\\" + bare : bare + ".INI";
}

std::string TFormPlacement::IniSection() const
{
    return iniSection_.empty() ? DefaultSectionName(form_.data()) : iniSection_;
}

void TFormPlacement::SetPreventResize(bool Value)
{
    if (preventResize_ == Value)
        return;
    preventResize_ = Value;
    // Switching the flag off also has to go through here, as it replaces the fixed size with the
    // limits from the min/max information.
    ApplyLimits();
}

void TFormPlacement::MinMaxChanged() { ApplyLimits(); }

void TFormPlacement::ApplyLimits()
{
    if (!form_)
        return;
    // Takes precedence over the min/max information and freezes the form at the size it has at
    // this moment.
    if (preventResize_) {
        form_->setFixedSize(form_->size());
        return;
    }
    const TMinMaxInfo& i = minMaxInfo_.Info();
    form_->setMinimumSize(i.MinTrackX, i.MinTrackY);
    // A maximum of 0 means no limit and becomes Qt's largest widget size. MinTrackX 300 with
    // MaxTrackX 0 lets the width run from 300 up to QWIDGETSIZE_MAX.
    form_->setMaximumSize(i.MaxTrackX > 0 ? i.MaxTrackX : QWIDGETSIZE_MAX, i.MaxTrackY > 0 ? i.MaxTrackY : QWIDGETSIZE_MAX);
}

void TFormPlacement::OpenStore(bool Writing)
{
    // An open store is kept as it is, so a change of UseRegistry or the file name takes effect at
    // the next opening.
    if (store_)
        return;
    if (UseRegistry)
        store_ = std::make_unique<TRegIniFile>(IniFileName());
    else
        store_ = std::make_unique<TIniFile>(IniFileName());
}

void TFormPlacement::CloseStore() { store_.reset(); }

std::string TFormPlacement::ReadString(const std::string& Ident, const std::string& Default)
{
    // Remembers whether this call opened the store. Called from a save or restore handler, it uses
    // the store already open and must leave it open for the steps that follow.
    const bool opened = !store_;
    OpenStore(false);
    std::string v = StorageReadString(store_.get(), IniSection(), Ident, Default);
    if (opened)
        CloseStore();
    return v;
}

void TFormPlacement::WriteString(const std::string& Ident, const std::string& Value)
{
    const bool opened = !store_;
    OpenStore(true);
    StorageWriteString(store_.get(), IniSection(), Ident, Value);
    if (opened)
        CloseStore();
}

int TFormPlacement::ReadInteger(const std::string& Ident, int Default)
{
    // Goes through text, so a stored value that is no number gives Default, as a missing one does.
    return StrToIntDef(ReadString(Ident, IntToStr(Default)), Default);
}

void TFormPlacement::WriteInteger(const std::string& Ident, int Value) { WriteString(Ident, IntToStr(Value)); }

void TFormPlacement::SaveFormPlacement()
{
    // While Active, a form that was not restored yet must not overwrite the stored placement with
    // its initial one. With Active off, an explicit call saves regardless.
    if (Active && !restored_)
        return;
    OpenStore(true);
    try {
        StorageWriteInteger(store_.get(), IniSection(), pv::FormVersion, Version);
        SavePlacement();
        DoSave();
        // Set after the handler has run, so a save that threw still counts as not done and the
        // destructor tries again.
        saved_ = true;
    } catch (...) {
        CloseStore();
        throw;
    }
    CloseStore();
}

void TFormPlacement::RestoreFormPlacement()
{
    // A new restore starts a new round: the destructor will save again unless another save comes
    // first.
    saved_ = false;
    OpenStore(false);
    try {
        // A missing version reads as 0, which passes with the default Version of 0. Raising
        // Version to 2 makes placements stored as 1 be ignored, and the restore handler is then
        // not called either.
        if (StorageReadInteger(store_.get(), IniSection(), pv::FormVersion, 0) >= Version) {
            RestorePlacement();
            // Set before DoRestore, so that its handler already sees Restored() as true and may
            // save.
            restored_ = true;
            DoRestore();
            if (Options.Contains(fpActiveControl) && form_) {
                const std::string name = StorageReadString(store_.get(), IniSection(), pv::ActiveControl, "");
                // An empty name could match a child that has no object name, so it is ruled out. A
                // control that is disabled or takes no focus is passed over too.
                if (auto* w = form_->findChild<QWidget*>(QString::fromStdString(name)); w && !name.empty())
                    if (w->isEnabled() && w->focusPolicy() != Qt::NoFocus)
                        w->setFocus();
            }
        }
        // Also reached when the stored version was too old; otherwise SaveFormPlacement would
        // refuse to write the new placement.
        restored_ = true;
    } catch (...) {
        CloseStore();
        throw;
    }
    CloseStore();
}

void TFormPlacement::SavePlacement()
{
    if (form_) {
        // Either option writes state and position together; which of them is applied is decided
        // when reading.
        if (Options.Contains(fpState) || Options.Contains(fpPosition)) {
            WriteFormPlacement(form_, store_.get(), IniSection());
            StorageWriteInteger(store_.get(), IniSection(), pv::Visible, destroying_ ? 1 : 0);
        }
        if (Options.Contains(fpActiveControl))
            if (QWidget* focused = form_->focusWidget())
                StorageWriteString(store_.get(), IniSection(), pv::ActiveControl, focused->objectName().toStdString());
    }
    // Iterates over a copy, because a link's handler may change its storage and so alter links_.
    // The store is still open here, which lets links reach it through GetStorageFile.
    for (TIniLink* link : std::vector<TIniLink*>(links_))
        link->SaveToIni();
}

void TFormPlacement::RestorePlacement()
{
    // The form gets its place and state first, so the links load their settings into a form that
    // already has its restored size.
    if (form_)
        ReadFormPlacement(form_, store_.get(), IniSection(), Options.Contains(fpState), Options.Contains(fpPosition));
    for (TIniLink* link : std::vector<TIniLink*>(links_))
        link->LoadFromIni();
}

void TFormPlacement::DoSave()
{
    if (OnSavePlacement)
        OnSavePlacement(this);
}

void TFormPlacement::DoRestore()
{
    if (OnRestorePlacement)
        OnRestorePlacement(this);
}
