#pragma once
// The tokenizer contract between the editor and a highlighter, the token attributes, and the method
// chain through which a highlighter tells every attached editor that an attribute changed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_types.h"
#include "platform/core/exceptions.h"

class EzvMethodChain : public Exception {
public:
    using Exception::Exception;
};

// An ordered list of methods, fired in order.
class TzvMethodChain {
public:
    // (chain, exception, continue flag): decides whether firing goes on after a failing method.
    using TExceptionHandler = std::function<void(TzvMethodChain& sender, const Exception& e, bool& doContinue)>;

    TzvMethodChain() = default;
    virtual ~TzvMethodChain() = default;
    virtual const char* ClassName() const { return "TzvMethodChain"; }

    // Appends the method; a method without code raises EzvMethodChain.
    void Entry(const TzvNotifyEvent& method);
    // Removes every pair equal to the method in code and data; a method without code raises.
    void Remove(const TzvNotifyEvent& method);
    // Calls every method in order. A class-library Exception goes to DoHandleException; without a
    // handler it propagates and the remaining methods are not called.
    void Fire();
    int Count() const { return static_cast<int>(methods_.size()); }

    TExceptionHandler ExceptionHandler;

protected:
    virtual void CallMethod(const TzvNotifyEvent& method) = 0;
    virtual bool DoHandleException(const Exception& e);

private:
    std::vector<TzvNotifyEvent> methods_;
};

// A chain of notify events, each called with the chain's sender.
class TzvNotifyEventChain : public TzvMethodChain {
public:
    explicit TzvNotifyEventChain(void* sender) : sender_(sender) {}
    const char* ClassName() const override { return "TzvNotifyEventChain"; }
    void* Sender() const { return sender_; }

protected:
    void CallMethod(const TzvNotifyEvent& method) override { method(sender_); }

private:
    void* sender_;
};

// Colours and style of one kind of token; owned by its highlighter.
class TzvHighLightAttributes {
public:
    explicit TzvHighLightAttributes(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    TzvColor Background() const { return background_; }
    TzvColor Foreground() const { return foreground_; }
    TzvFontStyles Style() const { return style_; }
    // Each setter stores only a changed value and then fires OnChange.
    void SetBackground(TzvColor value);
    void SetForeground(TzvColor value);
    void SetStyle(TzvFontStyles value);
    // Copies name, colours and style; fires OnChange once when a colour or the style changed.
    void Assign(const TzvHighLightAttributes& source);

    TzvNotifyEvent OnChange;  // sender: this attribute

private:
    void Changed();

    TzvColor background_ = zvclNone;
    TzvColor foreground_ = zvclNone;
    TzvFontStyles style_ = 0;
    std::string name_;
};

// The scanner state at the start of a line; its meaning belongs to each highlighter.
using TzvRange = std::intptr_t;

// What scanning a line does to the range it starts in: not known, nothing to any range (so the line
// need not be scanned to pass a range on until its text changes), or something only a scan tells.
enum class TzvRangeFlow : std::uint8_t { unknown, through, scanned };

// The abstract highlighter: scans one line at a time into tokens with attributes.
// Calling order: ClearRange or RestoreRange, BeginLine, then AtLineEnd / token queries / NextToken.
class TzvCustomHighLighter {
public:
    TzvCustomHighLighter();
    virtual ~TzvCustomHighLighter();
    TzvCustomHighLighter(const TzvCustomHighLighter&) = delete;
    TzvCustomHighLighter& operator=(const TzvCustomHighLighter&) = delete;

    // The characters that form words (word moves, double-click selection); the base: codes 33..255.
    virtual void IdentifierCharSet(TzvCharSet& chars) const;
    virtual int AttributeCount() const;
    // The attribute at that position in name order; nullptr outside 0..AttributeCount()-1.
    virtual TzvHighLightAttributes* AttributeAt(int index) const;
    // 0 whitespace, 1 comment, 2 keyword; nullptr for anything else.
    virtual TzvHighLightAttributes* StandardAttribute(int index) const = 0;
    virtual std::string DefaultFilter() const { return defaultFilter_; }
    virtual void SetDefaultFilter(const std::string& value);
    virtual unsigned CapabilityFlags() const { return 2; }
    virtual std::string SyntaxName() const { return "<Unknown>"; }

    virtual bool AtLineEnd() const = 0;
    virtual TzvRange CurrentRange() const = 0;
    virtual void TokenText(std::string& text) const = 0;
    virtual TzvHighLightAttributes* TokenAttribute() const = 0;
    virtual int TokenKind() const = 0;
    virtual int TokenStart() const = 0;  // 0-based position of the current token in the line
    // Advances to the next token; consumes at least one character or steps to the line end.
    virtual void NextToken() = 0;
    // Starts scanning `text` (NUL-terminated, kept by pointer until the next BeginLine) in the
    // current range, and reads its first token.
    virtual void BeginLine(const char* text, int lineIndex) = 0;
    virtual void RestoreRange(TzvRange range) = 0;
    virtual void ClearRange() = 0;
    // NextToken until AtLineEnd; afterwards CurrentRange is the range of the following line.
    virtual void ScanToLineEnd();
    // The range of the line after `text` when `text` starts in the current range: BeginLine,
    // ScanToLineEnd and CurrentRange in one step. A highlighter that can tell it without reading every
    // token answers sooner; the scan then stands at the end of an empty line. When the step learns
    // what the line does to every range (it depends on the text alone), `flow` receives it.
    virtual TzvRange RangeAfterLine(const char* text, int lineIndex, TzvRangeFlow* flow = nullptr);
    // Every attribute's "Background", "Foreground" and "Style" under the subkey of its name below
    // `key`. Reading applies the values present and stops (false) at the first attribute without a
    // subkey; both answer false when the key cannot be opened.
    virtual bool ReadAttributesFromRegistry(const std::string& rootKey, const std::string& key);
    virtual bool WriteAttributesToRegistry(const std::string& rootKey, const std::string& key);

    // Takes ownership and inserts under the attribute's name; a name already present raises
    // EStringListError.
    TzvHighLightAttributes* AddAttribute(std::unique_ptr<TzvHighLightAttributes> attribute);
    void SetAttributesOnChange(const TzvNotifyEvent& handler);
    void NotifyAttributeChange(void* sender);
    void HookAttributeChange(const TzvNotifyEvent& method) { notifyChain_.Entry(method); }
    void UnhookAttributeChange(const TzvNotifyEvent& method) { notifyChain_.Remove(method); }
    TzvNotifyEventChain& NotifyChain() { return notifyChain_; }
    // Methods called when the highlighter is destroyed, so that editors drop it rather than keep a
    // dangling reference.
    void HookFreeNotification(const TzvNotifyEvent& method) { freeChain_.Entry(method); }
    void UnhookFreeNotification(const TzvNotifyEvent& method) { freeChain_.Remove(method); }

private:
    std::vector<std::unique_ptr<TzvHighLightAttributes>> attributes_;  // sorted by name
    TzvNotifyEventChain notifyChain_;
    TzvNotifyEventChain freeChain_;
    std::string defaultFilter_;
};

// The process-wide list of highlighter class names; nothing reads it but its owner's tests.
void AddHighlighterClass(const std::string& className);
const std::vector<std::string>& HighlighterClasses();
