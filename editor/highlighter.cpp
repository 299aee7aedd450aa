/*
 * Gives highlighters their common base: a store of token attributes, change and free
 * notifications, default line scanning, and loading and saving of colours. A changed attribute
 * fires its OnChange; once SetAttributesOnChange has pointed that at NotifyAttributeChange, the
 * highlighter's own chain passes the news on to the hooked methods. Attributes are kept sorted by
 * name without regard to case, and access by index and the registry loops follow that order.
 * Derived classes supply the scanning itself.
 */
#include "editor/highlighter.h"

#include <algorithm>
#include <strings.h>

#include "platform/os/registry.h"

// ---- TzvMethodChain ----

void TzvMethodChain::Entry(const TzvNotifyEvent& method)
{
    if (!method.code)
        throw EzvMethodChain(std::string(ClassName()) + ".Entry : the parameter `AEvent' must be specified.");
    methods_.push_back(method);
}

void TzvMethodChain::Remove(const TzvNotifyEvent& method)
{
    if (!method.code)
        throw EzvMethodChain(std::string(ClassName()) + ".Remove: the parameter `AEvent' must be specified.");
    // Walks backwards, so an erase shifts only entries that were already checked.
    for (std::size_t i = methods_.size(); i-- > 0;)
        if (methods_[i] == method)
            methods_.erase(methods_.begin() + static_cast<std::ptrdiff_t>(i));
}

void TzvMethodChain::Fire()
{
    // A method may unhook itself (or others) while firing; walk by index over a copy.
    const std::vector<TzvNotifyEvent> methods = methods_;
    // A method removed during this round is still called from the copy, and one added waits for
    // the next Fire.
    for (const TzvNotifyEvent& method : methods) {
        try {
            CallMethod(method);
        } catch (const Exception& e) {
            if (!DoHandleException(e))
                return;
        }
    }
}

bool TzvMethodChain::DoHandleException(const Exception& e)
{
    // The bare throw needs an exception in flight, so call this only from inside a catch block, as
    // Fire does; elsewhere it would terminate the program.
    if (!ExceptionHandler)
        throw;  // rethrows the exception being handled by Fire
    bool doContinue = true;
    try {
        ExceptionHandler(*this, e, doContinue);
    } catch (...) {
        throw EzvMethodChain(std::string(ClassName()) +
                             ".DoHandleException : MUST NOT occur any kind of exception in ExceptionHandler");
    }
    return doContinue;
}

// ---- TzvHighLightAttributes ----

void TzvHighLightAttributes::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TzvHighLightAttributes::SetBackground(TzvColor value)
{
    if (value != background_) {
        background_ = value;
        Changed();
    }
}

void TzvHighLightAttributes::SetForeground(TzvColor value)
{
    if (value != foreground_) {
        foreground_ = value;
        Changed();
    }
}

void TzvHighLightAttributes::SetStyle(TzvFontStyles value)
{
    if (value != style_) {
        style_ = value;
        Changed();
    }
}

void TzvHighLightAttributes::Assign(const TzvHighLightAttributes& source)
{
    name_ = source.name_;
    // Compared before the fields are overwritten. A different name alone does not count as a
    // change, and OnChange stays that of the target.
    const bool changed =
        background_ != source.background_ || foreground_ != source.foreground_ || style_ != source.style_;
    background_ = source.background_;
    foreground_ = source.foreground_;
    style_ = source.style_;
    if (changed)
        Changed();
}

// ---- TzvCustomHighLighter ----

TzvCustomHighLighter::TzvCustomHighLighter() : notifyChain_(this), freeChain_(this) {}

TzvCustomHighLighter::~TzvCustomHighLighter()
{
    // Fires while the attributes still exist, but the derived part is already gone: a hooked
    // method may use the sender to drop its reference, not to scan.
    freeChain_.Fire();
    while (!attributes_.empty())
        attributes_.pop_back();
}

void TzvCustomHighLighter::IdentifierCharSet(TzvCharSet& chars) const
{
    chars.reset();
    for (int c = 33; c <= 255; ++c)
        chars.set(c);
}

int TzvCustomHighLighter::AttributeCount() const
{
    return static_cast<int>(attributes_.size());
}

TzvHighLightAttributes* TzvCustomHighLighter::AttributeAt(int index) const
{
    if (index < 0 || index >= AttributeCount())
        return nullptr;
    return attributes_[index].get();
}

void TzvCustomHighLighter::SetDefaultFilter(const std::string& value)
{
    if (value != defaultFilter_)
        defaultFilter_ = value;
}

void TzvCustomHighLighter::ScanToLineEnd()
{
    while (!AtLineEnd())
        NextToken();
}

TzvRange TzvCustomHighLighter::RangeAfterLine(const char* text, int lineIndex, TzvRangeFlow*)
{
    // The flow argument stays untouched, because one scan shows only what the line does to the
    // current range.
    BeginLine(text, lineIndex);
    ScanToLineEnd();
    return CurrentRange();
}

namespace {
std::string Absolute(const std::string& key)
{
    // "Editor" becomes "\Editor", "\Editor" stays as it is, and an empty key becomes "\".
    return !key.empty() && key.front() == '\\' ? key : "\\" + key;
}
} // namespace

bool TzvCustomHighLighter::ReadAttributesFromRegistry(const std::string& rootKey, const std::string& key)
{
    TRegistry registry;
    registry.RootKey = rootKey;
    const std::string parent = Absolute(key);
    if (!registry.OpenKeyReadOnly(parent))
        return false;
    for (const auto& attribute : attributes_) {
        // The name is opened relative to the current key, which is why the loop returns to the
        // parent after each attribute. On a false return, the attributes before this one keep the
        // values just read.
        if (!registry.OpenKeyReadOnly(attribute->Name()))
            return false;
        if (registry.ValueExists("Background"))
            attribute->SetBackground(registry.ReadInteger("Background"));
        if (registry.ValueExists("Foreground"))
            attribute->SetForeground(registry.ReadInteger("Foreground"));
        // The mask keeps the four style bits, so a stored 19 is read as 3, bold and italic.
        if (registry.ValueExists("Style"))
            attribute->SetStyle(static_cast<TzvFontStyles>(registry.ReadInteger("Style") & 15));
        registry.OpenKeyReadOnly(parent);
    }
    return true;
}

bool TzvCustomHighLighter::WriteAttributesToRegistry(const std::string& rootKey, const std::string& key)
{
    TRegistry registry;
    registry.RootKey = rootKey;
    const std::string parent = Absolute(key);
    if (!registry.OpenKey(parent, true))
        return false;
    for (const auto& attribute : attributes_) {
        if (!registry.OpenKey(attribute->Name(), true))
            return false;
        registry.WriteInteger("Background", attribute->Background());
        registry.WriteInteger("Foreground", attribute->Foreground());
        registry.WriteInteger("Style", attribute->Style());
        registry.OpenKey(parent, false);
    }
    return true;
}

TzvHighLightAttributes* TzvCustomHighLighter::AddAttribute(std::unique_ptr<TzvHighLightAttributes> attribute)
{
    const auto less = [](const std::unique_ptr<TzvHighLightAttributes>& a, const std::string& name) {
        return strcasecmp(a->Name().c_str(), name.c_str()) < 0;
    };
    // Finds the first name not less than the new one, so inserting there keeps the order. Only
    // that neighbour can be a duplicate, and "Key" counts as equal to "key".
    const auto at = std::lower_bound(attributes_.begin(), attributes_.end(), attribute->Name(), less);
    if (at != attributes_.end() && strcasecmp((*at)->Name().c_str(), attribute->Name().c_str()) == 0)
        throw EStringListError("String list does not allow duplicates");
    // The returned pointer survives later insertions, since the vector moves the owning pointers
    // and not the attributes.
    return attributes_.insert(at, std::move(attribute))->get();
}

void TzvCustomHighLighter::SetAttributesOnChange(const TzvNotifyEvent& handler)
{
    // Reaches only attributes already added, so call it after the last AddAttribute.
    for (std::size_t i = attributes_.size(); i-- > 0;)
        attributes_[i]->OnChange = handler;
}

void TzvCustomHighLighter::NotifyAttributeChange(void*)
{
    // The attribute that changed is not passed on; hooked methods receive the highlighter as
    // sender.
    notifyChain_.Fire();
}

namespace {
std::vector<std::string>& ClassList()
{
    // Created on first use, so static initialisers in other source files can register names before
    // main.
    static std::vector<std::string> list;
    return list;
}
} // namespace

void AddHighlighterClass(const std::string& className)
{
    auto& list = ClassList();
    if (std::find(list.begin(), list.end(), className) == list.end())
        list.push_back(className);
}

const std::vector<std::string>& HighlighterClasses()
{
    return ClassList();
}
