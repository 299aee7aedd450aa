// Decoding mangled procedure names: kinds, operators, types, specials, templates, back-references and the
// limits of the decoder's buffers.
#include "excreport/unmangle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// These tests feed mangled names to the decoder and compare both results it gives: the text and a
// code made of a kind plus flag bits. Nearly every check goes through one helper, which supplies a
// fresh output buffer and returns the two results together. Tables cover the names that decode
// fully, and separate checks cover names that break off. A name that breaks off keeps the text
// decoded so far and ends it with "...", and where the tests look at its kind bits they are zero.
// No state is shared between tests.
struct Decoded {
    std::string Text;
    uint32_t Code;
};

// Args asks for the calling convention, return type and argument list in the text; dot selects "."
// instead of "::" between qualifiers. The default size of 2049 is large enough for every name here
// that is not meant to overflow.
Decoded decode(const std::string& name, bool args = false, bool dot = false, int size = 2049)
{
    // The buffer starts full of 0x7f bytes, so text that the decoder failed to write or terminate
    // shows up as junk in the comparison. With zeroes a missing terminator would pass unnoticed.
    std::string buf(size_t(size), '\x7f');
    const uint32_t code = Unmangle(name.c_str(), buf.data(), size, nullptr, nullptr, args, dot);
    return {buf.c_str(), code};
}

TEST(Unmangle, NamesAndKinds)
{
    // Args can change the code as well as the text: Run$qqrv is umData when the arguments are left
    // out and umFunction when they are wanted, while a constructor or destructor has its own kind.
    // In "@f$q6TPointt1" the 6 is the length of "TPoint" and t1 repeats argument 1, giving
    // "f(TPoint, TPoint)".
    struct Row {
        const char* In;
        bool Args, Dot;
        const char* Out;
        uint32_t Code;
    } rows[] = {
        {"@Forms@TApplication@Run$qqrv", false, true, "Forms.TApplication.Run", umData | umQualified},
        {"@Forms@TApplication@Run$qqrv", false, false, "Forms::TApplication::Run", umData | umQualified},
        {"@Forms@TApplication@Run$qqrv", true, true, "__fastcall Forms.TApplication.Run()", umFunction | umQualified},
        {"@FORMS@TAPPLICATION@RUN$QQRV", false, true, "forms.tapplication.run", umData | umQualified},
        {"@Forms@TApplication@$bctr$qqrp6TClass", true, true,
         "__fastcall Forms.TApplication.TApplication(TClass *)", umConstructor | umQualified},
        {"@Forms@TApplication@$bdtr$qqrv", false, false, "Forms::TApplication::~TApplication",
         umDestructor | umQualified},
        {"@TList@$oi$qv", true, false, "TList::operator int()", umConversion | umQualified},
        {"@Sum$qii$i", true, false, "int Sum(int, int)", umFunction},
        {"@f$qpxc", true, false, "f(const char *)", umFunction},
        {"@f$qrx8TControl", true, false, "f(const TControl&)", umFunction},
        {"@f$qpqi$v", true, false, "f(void (*)(int))", umFunction},
        {"@f$qa3$i", true, false, "f(int[3])", umFunction},
        {"@f$qucuiusulzcbxwi", true, false,
         "f(unsigned char, unsigned int, unsigned short, unsigned long, signed char, wchar_t, const volatile int)",
         umFunction},
        {"@f$q6TPointt1", true, false, "f(TPoint, TPoint)", umFunction},
        {"@f$qqsv$v", true, false, "void __stdcall f()", umFunction},
        {"@f$qqgi", true, false, "__saveregs f(int)", umFunction},
        {"@TFoo@6", false, false, "TFoo:: (huge, fastthis, rtti)", umVirtualTable | umQualified},
        {"@$xp6TPoint", false, false, "__tpdsc__ TPoint", umTypeDescriptor},
        {"@@$TFoo@x", false, false, "__vdflg__ TFoo::x", umData | umVirtualFlag | umQualified},
        {"@@Sys@Halt", false, false, "__linkproc__ Sys::Halt", umData | umLinkerProc | umQualified},
        {"@_$CHTBL$f", false, false, "__chtbl__ f", umData | umCatchHandlers},
        {"@TFoo@$vsab", false, false, "TFoo::__vdthk__", umVirtualDestructorThunk | umQualified},
        {"@$vcXab$cd$ef$", false, false, "__thunk__ [X,ab,cd,ef]", umThunk},
        {"@%Vec$i%@size", false, false, "Vec<int>::size", umData | umQualified},
        {"@%Vec$4bool$i1$%", false, false, "Vec<true>", umData | umTemplate},
        {"@%Vec$i$i42$%", false, false, "Vec<42>", umData | umTemplate},
        {"@%Set$tc$T$ei$5%", false, false, "Set<char, <type , 5> >", umData | umTemplate},
        {"@%Set$tc$ei$0%@x", false, false, "Set<char, 0>::x", umData | umQualified},
        {"plain_name", false, false, "plain_name", umNotMangled},
        {"", true, false, "", umNotMangled},  // an empty name: an empty text, not what the buffer held before
    };
    for (const Row& r : rows) {
        const Decoded d = decode(r.In, r.Args, r.Dot);
        EXPECT_EQ(d.Text, r.Out) << r.In;
        // The actual code is printed in hexadecimal because it is a set of bits, which makes a
        // missing flag easier to spot.
        EXPECT_EQ(d.Code, r.Code) << r.In << " code " << std::hex << d.Code;
    }
}

TEST(Unmangle, EveryOperator)
{
    // Each row holds the mangled operator name and the symbol expected after "operator ".
    // Different names may share a symbol, as adr and and both give "&", so the text alone doesn't
    // tell them apart.
    const char* table[][2] = {
        {"add", "+"}, {"adr", "&"}, {"and", "&"}, {"asg", "="}, {"land", "&&"}, {"lor", "||"}, {"call", "()"},
        {"cmp", "~"}, {"fnc", "()"}, {"dec", "--"}, {"dele", "delete"}, {"div", "/"}, {"eql", "=="},
        {"geq", ">="}, {"gtr", ">"}, {"inc", "++"}, {"ind", "*"}, {"leq", "<="}, {"lsh", "<<"}, {"lss", "<"},
        {"mod", "%"}, {"mul", "*"}, {"neq", "!="}, {"new", "new"}, {"not", "!"}, {"or", "|"}, {"rand", "&="},
        {"rdiv", "/="}, {"rlsh", "<<="}, {"rmin", "-="}, {"rmod", "%="}, {"rmul", "*="}, {"ror", "|="},
        {"rplu", "+="}, {"rrsh", ">>="}, {"rsh", ">>"}, {"rxor", "^="}, {"subs", "[]"}, {"sub", "-"},
        {"xor", "^"}, {"arow", "->"}, {"nwa", "new[]"}, {"dla", "delete[]"},
    };
    for (auto& row : table) {
        // The row "add" becomes "@TFoo@$badd$qv". Arguments are not asked for, so the expected
        // text stops after the symbol: "TFoo::operator +".
        const Decoded d = decode(std::string("@TFoo@$b") + row[0] + "$qv");
        EXPECT_EQ(d.Text, std::string("TFoo::operator ") + row[1]) << row[0];
        EXPECT_EQ(d.Code, umOperator | umQualified) << row[0];
    }
    const Decoded bad = decode("@TFoo@$bzzz$qv");  // not in the table: decoding ends there
    EXPECT_EQ(bad.Text, "TFoo::...");
    // Only the kind bits are compared, since other flags may still be set for the part decoded
    // before the failure.
    EXPECT_EQ(bad.Code & umKindMask, 0u);
}

TEST(Unmangle, EveryTypeLetter)
{
    // The letter v expects an empty string because a lone void argument prints as "f()". The
    // letter e is a genuine ellipsis and prints as "f(...)", closing parenthesis included.
    const char* table[][2] = {{"b", "wchar_t"}, {"c", "char"}, {"d", "double"}, {"e", "..."}, {"f", "float"},
                              {"g", "long double"}, {"i", "int"}, {"j", "__int64"}, {"l", "long"}, {"o", "bool"},
                              {"s", "short"}, {"v", ""}};
    for (auto& row : table) EXPECT_EQ(decode(std::string("@f$q") + row[0], true).Text, std::string("f(") + row[1] + ")");
    EXPECT_EQ(decode("@f$qpv", true).Text, "f(void *)");  // void inside a type stays
    const Decoded unknown = decode("@f$qk", true);
    // The missing closing parenthesis is what separates this cut text from the ellipsis argument
    // above, which gives "f(...)".
    EXPECT_EQ(unknown.Text, "f(...");
    EXPECT_EQ(unknown.Code & umKindMask, 0u);
}

TEST(Unmangle, ErrorsAndLimits)
{
    EXPECT_EQ(decode("").Code, umNotMangled);
    char out[8];
    // A null buffer and a zero size are both refused with umNoBuffer, so a caller can tell them
    // from a name that is not mangled.
    EXPECT_EQ(Unmangle("@f", nullptr, 8, nullptr, nullptr, false, false), umNoBuffer);
    EXPECT_EQ(Unmangle("@f", out, 0, nullptr, nullptr, false, false), umNoBuffer);

    // Ten bytes leave room for nine characters and the terminator. The cut marker must fit in
    // those nine as well, so six characters of the name remain: "Forms." plus "..." gives
    // "Forms....".
    const Decoded full = decode("@Forms@TApplication@Run$qqrv", false, true, 10);
    EXPECT_EQ(full.Text, "Forms....");
    EXPECT_EQ(full.Text.size(), 9u);
    EXPECT_TRUE(full.Code & umBufferFull);

    const std::string longName = "@" + std::string(300, 'a');
    // The output buffer is large enough here, so it is the input limit that cuts the name: 249
    // characters after the "@" are kept and the other 51 give way to the marker.
    const Decoded cut = decode(longName);
    EXPECT_TRUE(cut.Code & umInputTooLong);
    EXPECT_EQ(cut.Text, std::string(249, 'a') + "...");
    // exactly at the limit: whole
    EXPECT_EQ(decode("@" + std::string(249, 'a')).Text, std::string(249, 'a'));
    // a length prefix that reaches past the limit
    EXPECT_TRUE(decode("@f$q245" + std::string(20, 'a'), true).Code & umInputTooLong);

    EXPECT_EQ(decode("@TFoo@$zz").Text, "TFoo::...");  // unknown special name
    EXPECT_EQ(decode("@%Vec$i$q1$%").Text, "Vec<...");  // unknown template value kind
}

TEST(Unmangle, TablesThatOverflowEndWithTheCutMarker)
{
    // 37 arguments: one more than back-references can remember
    std::string many = "@f$q";
    // Every argument is a plain int, so the text grows by a fixed pattern and the commas can be
    // counted.
    for (int i = 0; i < 37; ++i) many += 'i';
    const Decoded d = decode(many, true);
    EXPECT_EQ(d.Text.substr(d.Text.size() - 5), ", ...");
    // 36 arguments are written with 35 commas between them, and the one before the marker makes
    // 36. The 37th argument is therefore the one that is dropped.
    EXPECT_EQ(std::count(d.Text.begin(), d.Text.end(), ','), 36);
    // a back-reference to an argument that was never there
    EXPECT_EQ(decode("@f$qit5", true).Text, "f(int, ...");
    // array dimensions beyond their 90-character text
    std::string dims = "@f$q";
    // Each round adds a dimension that prints as "[1234567]", nine characters, so twelve of them
    // need 108 and exceed the 90 available.
    for (int i = 0; i < 12; ++i) dims += "a1234567$";
    dims += "i";
    const Decoded a = decode(dims, true);
    // The dimensions are written with their element type, so when they overflow nothing of that
    // argument appears, not even the "int".
    EXPECT_EQ(a.Text, "f(...");
}

TEST(Unmangle, QualifierAndBaseOutputs)
{
    char out[64], qual[64], base[64];
    // Only the main buffer's size is passed, so the qualifier and base buffers are declared just
    // as large. Arguments are asked for, yet neither part contains them or the calling convention,
    // and the separator between the two parts belongs to neither.
    Unmangle("@Forms@TApplication@Run$qqrv", out, 64, qual, base, true, true);
    EXPECT_STREQ(qual, "Forms.TApplication");
    EXPECT_STREQ(base, "Run");
    EXPECT_EQ(UnmangleName("@Forms@TApplication@Run$qqrv", true), "Forms.TApplication.Run");
}

} // namespace
