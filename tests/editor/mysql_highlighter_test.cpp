/*
 * Checks the MySQL highlighter as a line scanner, then the keyword table, the attribute objects
 * and the event chain behind it. A scan sets the range, calls BeginLine, which already reads the
 * first token, and then either steps with NextToken or runs to the end with ScanToLineEnd. The
 * range is the state that passes from line to line, so it has to be set before BeginLine. The
 * later tests follow an attribute change through the chain to its listeners and carry attribute
 * values through a registry file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "editor/mysql_highlighter.h"
#include "tests/common/scratch_folder.h"

namespace {

// "kind:text" for every token of the line, the end-of-line token last.
std::vector<std::string> Tokens(TlbMySqlSyn& syn, const std::string& line)
{
    // Indexed by the numeric value of TokenKind(), so the order has to match that enumeration. A
    // kind inserted in the middle of the enumeration would give wrong labels to the kinds after
    // it.
    static const char* const names[] = {"comment", "ident", "key", "eol", "number", "space", "string", "symbol", "unknown"};
    std::vector<std::string> result;
    // The rows share one highlighter, so the range left by the previous line is reset first. Doing
    // this after BeginLine would be too late for the first token.
    syn.ClearRange();
    syn.BeginLine(line.c_str(), 0);
    int expectedStart = 0;
    // The bound turns a scanner that stops advancing into a failed comparison instead of a hanging
    // test.
    for (int guard = 0; guard < 1000; ++guard) {
        std::string text;
        syn.TokenText(text);
        EXPECT_EQ(syn.TokenStart(), expectedStart) << "tokens cover the line without gaps: " << line;
        expectedStart += static_cast<int>(text.size());
        result.push_back(std::string(names[syn.TokenKind()]) + ":" + text);
        if (syn.AtLineEnd())
            break;
        syn.NextToken();
    }
    return result;
}

using V = std::vector<std::string>;

// The rows pin the token boundaries that are easy to change by accident. A doubled quote ends one
// string and starts the next, either quote character closes a string, and "--" gives two symbols.
// A sign is not part of a number, so "1e-5" yields "1e", "-" and "5", while "3.4.5" stays whole.
TEST(MySqlHighlighter, TokenKindsAndRanges)
{
    TlbMySqlSyn syn;
    struct Row {
        std::string line;
        V tokens;
    } rows[] = {
        {"select * from t --note",
         {"key:select", "space: ", "symbol:*", "space: ", "key:from", "space: ", "ident:t", "space: ", "symbol:-",
          "symbol:-", "ident:note", "eol:"}},
        {"# all of it", {"comment:# all of it", "eol:"}},
        {"a/* b */c", {"ident:a", "comment:/* b */", "ident:c", "eol:"}},
        {"/* open", {"comment:/* open", "eol:"}},
        {"/*/x", {"comment:/*/", "ident:x", "eol:"}},
        {"*/ y", {"comment:*/", "space: ", "ident:y", "eol:"}},
        {"'ab''cd'", {"string:'ab'", "string:'cd'", "eol:"}},
        {"\"it's\" x", {"string:\"it'", "ident:s", "string:\" x", "eol:"}},
        {"'open", {"string:'open", "eol:"}},
        {"a % b", {"ident:a", "space: ", "symbol:%", "space: ", "ident:b", "eol:"}},
        {"a||b", {"ident:a", "symbol:||", "ident:b", "eol:"}},
        {"a|b", {"ident:a", "ident:|", "ident:b", "eol:"}},
        {"12.5e3abc", {"number:12.5e3", "ident:abc", "eol:"}},
        {"3.4.5", {"number:3.4.5", "eol:"}},
        {"1e-5", {"number:1e", "symbol:-", "number:5", "eol:"}},
        {"a<=b<>c>=d<e>f", {"ident:a", "symbol:<=", "ident:b", "symbol:<>", "ident:c", "symbol:>=", "ident:d",
                            "symbol:<", "ident:e", "symbol:>", "ident:f", "eol:"}},
        {"Select SELECT select NOW MySQL", {"key:Select", "space: ", "key:SELECT", "space: ", "key:select", "space: ",
                                            "ident:NOW", "space: ", "ident:MySQL", "eol:"}},
        {"ATAN2 ATAN9 LOG10 LOG99 AUTO_INCREMENT", {"key:ATAN2", "space: ", "key:ATAN9", "space: ", "key:LOG10",
                                                    "space: ", "key:LOG99", "space: ", "key:AUTO_INCREMENT", "eol:"}},
        {"\xE9@`x`", {"unknown:\xE9", "unknown:@", "unknown:`", "ident:x", "unknown:`", "eol:"}},
        {"", {"eol:"}},
        {" \t  \t", {"space: \t  \t", "eol:"}},
        {"a\r\nb", {"ident:a", "space:\r\n", "ident:b", "eol:"}},
        {"x;y,(z)", {"ident:x", "symbol:;", "ident:y", "symbol:,", "symbol:(", "ident:z", "symbol:)", "eol:"}},
        {"_x1 x_y", {"ident:_x1", "space: ", "ident:x_y", "eol:"}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Tokens(syn, r.line), r.tokens) << "line: " << r.line;
}

TEST(MySqlHighlighter, RangeChangesOnlyAtCommentEnds)
{
    TlbMySqlSyn syn;
    struct Row {
        std::string line;
        TzvRange before;
        TzvRange after;
    } rows[] = {
        {"select 1", 2, 2},
        {"/* open", 2, 2},
        {"still */ x", 2, 0},
        {"'*/'", 2, 2},  // inside a string
        {"a*/", 2, 0},
        {"-- */", 2, 0},
        {"# */", 2, 2},  // inside a # comment
        {"x", 0, 0},
        {"*/", 2, 0},  // the first token, read by BeginLine
        {"x '*/' y */", 2, 0},
        {"x '*/' y", 2, 2},
        {"/*/", 2, 0},
    };
    for (const Row& r : rows) {
        syn.RestoreRange(r.before);
        syn.BeginLine(r.line.c_str(), 0);
        syn.ScanToLineEnd();
        EXPECT_EQ(syn.CurrentRange(), r.after) << r.line;
        EXPECT_TRUE(syn.AtLineEnd()) << r.line;
        EXPECT_EQ(syn.TokenStart(), static_cast<int>(r.line.size())) << r.line;
    }
}

// The counts pin both the word list and the hash. Adding a word or altering the hash moves them,
// so they have to be updated together with the table.
TEST(MySqlHighlighter, KeywordTable)
{
    const auto& words = TlbMySqlSyn::Keywords();
    EXPECT_EQ(words.size(), 497u);
    int buckets = 0;
    std::size_t largest = 0;
    // Valid bucket numbers run from 0 to 265.
    for (int h = 0; h < 266; ++h) {
        const auto& bucket = TlbMySqlSyn::KeywordBucket(h);
        // The bool adds 1 for a bucket holding at least one word.
        buckets += !bucket.empty();
        largest = std::max(largest, bucket.size());
    }
    EXPECT_EQ(buckets, 155);
    EXPECT_EQ(largest, 10u);
    EXPECT_FALSE(TlbMySqlSyn::KeywordBucket(9).empty());
    // A string_view need not end in a null character, so each word is copied into a std::string
    // before it is passed as a C string.
    for (std::string_view w : words)
        EXPECT_EQ(TlbMySqlSyn::IdentifierKind(std::string(w).c_str()), mtkKey) << w;
    EXPECT_EQ(TlbMySqlSyn::IdentifierKind("GROUP_COMMIT_WAITS"), mtkIdentifier);  // hash above 265
}

TEST(MySqlHighlighter, AttributesAndStandardIndexes)
{
    TlbMySqlSyn syn;
    const char* names[] = {"Comment", "Identifier", "Number", "Reserved word", "Space", "String", "Symbol"};
    // Stops the test on a wrong count, since the loop below dereferences all seven results.
    ASSERT_EQ(syn.AttributeCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(syn.AttributeAt(i)->Name(), names[i]);
    EXPECT_EQ(syn.AttributeAt(-1), nullptr);
    EXPECT_EQ(syn.AttributeAt(7), nullptr);
    // Standard indexes are a separate numbering from AttributeAt: the reserved word attribute is 2
    // here but 3 in the list above, and index 3 has no standard attribute.
    EXPECT_EQ(syn.StandardAttribute(0), syn.SpaceAttri);
    EXPECT_EQ(syn.StandardAttribute(2), syn.KeyAttri);
    EXPECT_EQ(syn.StandardAttribute(3), nullptr);
    EXPECT_EQ(syn.DefaultFilter(), "SQL files (*.sql,*.qry)|*.sql,*.qry");
    EXPECT_EQ(syn.CapabilityFlags(), 6u);
    EXPECT_EQ(syn.SyntaxName(), "MySQL");

    TzvCharSet chars;
    syn.IdentifierCharSet(chars);
    // 63 equals 26 capital letters, 26 small letters, 10 digits and the underscore.
    EXPECT_EQ(chars.count(), 63u);
    // "Symbol" is already one of the seven names, and a duplicate is refused with an exception.
    EXPECT_THROW(syn.AddAttribute(std::make_unique<TzvHighLightAttributes>("Symbol")), EStringListError);
}

struct Listener {
    int calls = 0;
    void Changed(void*) { ++calls; }
};

TEST(HighlighterFramework, AttributeChangesReachHookedEditorsOnce)
{
    TlbMySqlSyn syn;
    Listener a, b;
    // Kept in a variable so that the same object and method pair can be hooked twice and then
    // matched by the unhook call.
    const TzvNotifyEvent hookA = MakeNotifyEvent<Listener, &Listener::Changed>(&a);
    syn.HookAttributeChange(hookA);
    syn.HookAttributeChange(hookA);
    syn.HookAttributeChange(MakeNotifyEvent<Listener, &Listener::Changed>(&b));
    syn.UnhookAttributeChange(hookA);  // removes every equal pair

    syn.KeyAttri->SetForeground(syn.KeyAttri->Foreground());
    EXPECT_EQ(b.calls, 0) << "an unchanged value fires nothing";
    syn.KeyAttri->SetForeground(0x000080);
    EXPECT_EQ(a.calls, 0);
    EXPECT_EQ(b.calls, 1);

    TzvHighLightAttributes other("Other");
    // Done before OnChange is set, so this first copy is not counted by the listener.
    other.Assign(*syn.KeyAttri);
    int otherChanges = 0;
    Listener c;
    other.OnChange = MakeNotifyEvent<Listener, &Listener::Changed>(&c);
    // Takes over both colours and the style, leaving the name as the only difference. Assign must
    // copy the name yet fire no event, so the count stays 0.
    TzvHighLightAttributes renamed("Renamed");
    renamed.SetForeground(other.Foreground());
    renamed.SetBackground(other.Background());
    renamed.SetStyle(other.Style());
    other.Assign(renamed);  // differs only in name
    EXPECT_EQ(other.Name(), "Renamed");
    EXPECT_EQ(c.calls, otherChanges);
    EXPECT_THROW(syn.HookAttributeChange(TzvNotifyEvent{}), EzvMethodChain);
}

TEST(HighlighterFramework, ExceptionsInTheChain)
{
    // Entered ahead of the listener, so the listener's count shows whether the chain went on after
    // the exception.
    struct Thrower {
        void Fail(void*) { throw Exception("boom"); }
    } thrower;
    Listener after;
    TzvNotifyEventChain chain(nullptr);
    chain.Entry(MakeNotifyEvent<Thrower, &Thrower::Fail>(&thrower));
    chain.Entry(MakeNotifyEvent<Listener, &Listener::Changed>(&after));
    EXPECT_THROW(chain.Fire(), Exception);
    EXPECT_EQ(after.calls, 0) << "without a handler the rest is not called";

    // Setting doContinue makes Fire swallow the exception and call the remaining entries, which
    // raises the count from 0 to 1.
    chain.ExceptionHandler = [](TzvMethodChain&, const Exception&, bool& doContinue) { doContinue = true; };
    chain.Fire();
    EXPECT_EQ(after.calls, 1);

    // Throws an int, which is no Exception, to show that whatever leaves the handler is turned
    // into EzvMethodChain.
    chain.ExceptionHandler = [](TzvMethodChain&, const Exception&, bool&) { throw 1; };
    try {
        chain.Fire();
        FAIL() << "expected EzvMethodChain";
    } catch (const EzvMethodChain& e) {
        EXPECT_EQ(std::string(e.what()),
                  "TzvNotifyEventChain.DoHandleException : MUST NOT occur any kind of exception in ExceptionHandler");
    }
}

} // namespace

namespace {

TEST(HighlighterFramework, AttributesSaveToAndLoadFromTheRegistry)
{
    const std::string path = ScratchFile("registry");
    // Set before the first registry call, so that saving and loading both use the scratch file.
    setenv("QUORVEX_REGISTRY", path.c_str(), 1);
    {
        // This highlighter is gone before the second one is created, so the values read back can
        // only come from storage.
        TlbMySqlSyn saved;
        saved.KeyAttri->SetForeground(0x000080);
        saved.KeyAttri->SetStyle(fsBold);
        saved.CommentAttri->SetBackground(0xFFFFFF);
        ASSERT_TRUE(saved.WriteAttributesToRegistry("HKEY_CURRENT_USER", "Software\\Test\\Syntax"));
    }
    TlbMySqlSyn loaded;
    EXPECT_TRUE(loaded.ReadAttributesFromRegistry("HKEY_CURRENT_USER", "Software\\Test\\Syntax"));
    EXPECT_EQ(loaded.KeyAttri->Foreground(), 0x000080);
    EXPECT_EQ(loaded.KeyAttri->Style(), fsBold);
    EXPECT_EQ(loaded.CommentAttri->Background(), 0xFFFFFF);
    // Never given a colour before saving, so clNone must survive the round trip as well.
    EXPECT_EQ(loaded.NumberAttri->Foreground(), clNone);
    EXPECT_FALSE(loaded.ReadAttributesFromRegistry("HKEY_CURRENT_USER", "Software\\Test\\Missing"));
    unsetenv("QUORVEX_REGISTRY");
}

} // namespace
