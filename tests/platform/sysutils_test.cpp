/*
 * Checks number parsing and formatting, format strings, string helpers and file name helpers,
 * mostly by tables that pair an input with its expected result. Loops put the input into the
 * trace, so a failure names its row. For refused input the tests look at the exception's message
 * as well as its type. Two tests reach beyond their own variables: one changes the shared decimal
 * separator and puts it back, the other creates a folder and a file on disk.
 */
#include <gtest/gtest.h>

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "tests/common/scratch_folder.h"

namespace {

TEST(SysUtils, IntegerParsing)
{
    struct Row {
        const char* text;
        bool ok;
        int64_t value;
    };
    // Leading blanks, a plus sign and both hex prefixes are accepted, but a trailing blank is not.
    // The last two good values are the limits of a 32-bit int. For refused rows the value is not
    // compared.
    const Row rows[] = {
        {"42", true, 42},          {"  -17", true, -17},   {"+5", true, 5},   {"$FF", true, 255},
        {"0x10", true, 16},        {"12 ", false, 0},      {"", false, 0},    {"1.5", false, 0},
        {"-", false, 0},           {"abc", false, 0},      {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483648LL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        int v = 0;
        EXPECT_EQ(TryStrToInt(row.text, v), row.ok);
        if (row.ok) {
            EXPECT_EQ(v, row.value);
        }
        if (!row.ok) {
            // StrToInt must refuse the same texts as TryStrToInt, and its message quotes the text
            // unchanged, even when it is empty.
            try {
                StrToInt(row.text);
                ADD_FAILURE();
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), std::string("'") + row.text + "' is not a valid integer value");
            }
        }
    }
    // One above the largest int is an error in decimal, whereas eight hex digits may set the sign
    // bit and give a negative number.
    EXPECT_THROW(StrToInt("2147483648"), EConvertError);
    EXPECT_EQ(StrToInt64("9223372036854775807"), 9223372036854775807LL);
    EXPECT_EQ(StrToIntDef("x", 7), 7);
    EXPECT_EQ(StrToInt("$FFFFFFFF"), -1);   // hex names the 32-bit pattern
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    // The second argument is a minimum width: -1 needs eight digits and is not cut to two.
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
}

TEST(SysUtils, FloatTextBothWays)
{
    struct Row {
        double v;
        const char* text;
    };
    // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 prints as 0.3. The rows also
    // fix where the exponent form takes over: 1e15 has it and a 15-digit number does not; 0.00001
    // has it and 0.0001 does not.
    const Row rows[] = {
        {0, "0"},           {-3, "-3"},          {0.1 + 0.2, "0.3"},          {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},     {0.0001, "0.0001"},  {0.00001, "1E-5"},           {-2.5e-10, "-2.5E-10"},
        {1.0 / 3, "0.333333333333333"},          {2.0 / 3, "0.666666666666667"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(FloatToStr(row.v), row.text);
    }
    EXPECT_EQ(FloatToStrF(1234.5678, ffFixed, 15, 2), "1234.57");
    EXPECT_EQ(FloatToStrF(1234567.891, ffNumber, 15, 1), "1,234,567.9");
    // Precision counts significant digits here, so 1.2345 becomes 1.235; the last argument is the
    // least number of exponent digits.
    EXPECT_EQ(FloatToStrF(1234.5, ffExponent, 4, 2), "1.235E+03");
    EXPECT_EQ(FloatToStrF(1234.5, ffExponent, 4, 90000000), "1.235E+0003");  // the exponent's digits stop at 4
    EXPECT_EQ(FloatToStrF(1e20, ffGeneral, 15, 90000000), "1E0020");
    EXPECT_EQ(FloatToStrF(0.125, ffFixed, 15, 2), "0.13");   // half away from zero on the decimals
    EXPECT_EQ(Format("%.2f|%8.3f|%e|%g|%n", 2.345, -1.0, 1234.5, 0.5, 1234567.0),
              "2.35|  -1.000|1.23450000000000E+003|0.5|1,234,567.00");

    EXPECT_DOUBLE_EQ(StrToFloat(" 1.5e3 "), 1500);
    EXPECT_DOUBLE_EQ(StrToFloat("-.5"), -0.5);
    EXPECT_DOUBLE_EQ(StrToFloat("7."), 7);
    // Among these, "1,5" fails because the separator is a point at this stage, "1e" lacks the
    // exponent's digits, and "1e999" is too large for a double.
    for (const char* bad : {"", "1,5", "e5", "1e", "1.2.3", "0x10", "1e999"}) {
        SCOPED_TRACE(bad);
        double v;
        EXPECT_FALSE(TryStrToFloat(bad, v));
    }
    try {
        StrToFloat("x");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x' is not a valid floating point value");
    }
    // FormatSettings() hands out the shared settings themselves, so the change reaches StrToFloat
    // and FloatToStr. The copy must be put back, or later tests would parse with a comma.
    TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = ',';
    EXPECT_DOUBLE_EQ(StrToFloat("1,5"), 1.5);
    EXPECT_EQ(FloatToStr(1.5), "1,5");
    FormatSettings() = saved;
}

TEST(SysUtils, FormatFloatPictures)
{
    struct Row {
        const char* fmt;
        double v;
        const char* text;
    };
    // A 0 prints a digit in any case, a # only where the number has one: 0.5 with "#.##" gives
    // ".5". Semicolons separate the pictures for positive, negative and zero values, and a
    // negative picture supplies its own sign or brackets. Rounding comes first, so 9.999 becomes
    // 10.00 and -0.4 becomes 0 without a minus.
    const Row rows[] = {
        {"0.00", 3.14159, "3.14"},      {"#,##0", 1234567, "1,234,567"},   {"000", 7, "007"},
        {"#.##", 0.5, ".5"},            {"0.0#", 2.5, "2.5"},              {"0.00;(0.00)", -2, "(2.00)"},
        {"0;-0;'zero'", 0, "zero"},     {"0.00E+00", 12345, "1.23E+04"},   {"'$'0.00", 9.999, "$10.00"},
        {"0", -0.4, "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fmt);
        EXPECT_EQ(FormatFloat(row.fmt, row.v), row.text);
    }
}

TEST(SysUtils, FormatSpecifiers)
{
    EXPECT_EQ(Format("%d rows in %s", 3, "t1"), "3 rows in t1");
    EXPECT_EQ(Format("[%5d][%-5d][%.3d]", 42, 42, 7), "[   42][42   ][007]");
    // -1 under %u shows its 32-bit pattern as an unsigned number, and %x prints capitals just like
    // %X.
    EXPECT_EQ(Format("%x %X %u", 255, 255, -1), "FF FF 4294967295");
    // An explicit index also moves the running position: after %0:s the plain %s takes argument 1,
    // "b".
    EXPECT_EQ(Format("%1:s %0:s %s", "a", "b"), "b a b");
    // Each star uses up an argument of its own: 4 is the width for 7, and 2 cuts "abcdef" to "ab".
    EXPECT_EQ(Format("%*d|%.*s", 4, 7, 2, "abcdef"), "   7|ab");
    EXPECT_EQ(Format("100%% %s", std::string("done")), "100% done");
    EXPECT_EQ(Format("%s%s", 'c', "!"), "c!");
    // The plus turns each lambda into a function pointer, which gives the list one element type.
    // The calls cover a text for a number, a number for a text, too few arguments, an int for %f,
    // an unknown letter and a bare percent sign.
    for (auto call : {+[] { return Format("%d", "text"); }, +[] { return Format("%s", 5); },
                      +[] { return Format("%d %d", 1); }, +[] { return Format("%f", 1); },
                      +[] { return Format("%q", 1); }, +[] { return Format("%", 1); }}) {
        try {
            call();
            ADD_FAILURE();
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message().rfind("Format '", 0), 0u);
            EXPECT_NE(e.Message().find("' invalid or incompatible with argument"), std::string::npos);
        }
    }
}

TEST(SysUtils, StringHelpers)
{
    EXPECT_EQ(Trim("\t a b \r\n"), "a b");
    EXPECT_EQ(TrimLeft("  x "), "x ");
    EXPECT_EQ(TrimRight("  x "), "  x");
    EXPECT_EQ(UpperCase("abcČ"), "ABCČ");
    EXPECT_EQ(AnsiUpperCase("čćđšž ŠĐ ä ё"), "ČĆĐŠŽ ŠĐ Ä Ё");
    EXPECT_EQ(AnsiLowerCase("ČĆĐŠŽ ÄÖ"), "čćđšž äö");
    EXPECT_EQ(CompareText("abc", "ABC"), 0);
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_GT(CompareStr("b", "a"), 0);
    // CompareStr goes by byte value, where capitals come before small letters.
    EXPECT_LT(CompareStr("B", "a"), 0);
    EXPECT_TRUE(SameText("Host", "HOST"));
    EXPECT_FALSE(SameText("Host", "Hosts"));
    EXPECT_TRUE(AnsiSameText("čaj", "ČAJ"));
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(AnsiDequotedStr("\"a\"\"b\"", '"'), "a\"b");
    EXPECT_EQ(AnsiDequotedStr("plain", '"'), "plain");
    // Positions count from 1, which leaves 0 free to mean not found; an empty search text also
    // gives 0.
    EXPECT_EQ(Pos("lo", "hello"), 4);
    EXPECT_EQ(Pos("x", "hello"), 0);
    EXPECT_EQ(Pos("", "hello"), 0);
    EXPECT_EQ(Copy("hello", 2, 3), "ell");
    EXPECT_EQ(Copy("hello", 4, 100), "lo");
    EXPECT_EQ(Copy("hello", 9, 1), "");
    // A start of 0 acts like 1, and a count beyond the end is cut short.
    EXPECT_EQ(Copy("hello", 0, 2), "he");
    EXPECT_EQ(StringReplace("a-b-c", "-", "+", 0), "a+b-c");
    EXPECT_EQ(StringReplace("a-B-b", "b", "x", rfReplaceAll | rfIgnoreCase), "a-x-x");
    // The first argument is a set of characters, not a substring. The last match is the point
    // before "txt", the 11th character.
    EXPECT_EQ(LastDelimiter("./", "dir.x/file.txt"), 11);
    EXPECT_EQ(AdjustLineBreaks("a\nb\rc\r\n"), "a\r\nb\r\nc\r\n");
}

TEST(SysUtils, FileNameHelpers)
{
    struct Row {
        const char* path;
        const char* name;
        const char* dirWithSlash;
        const char* ext;
    };
    // Only a point in the last path part starts an extension, so "dir.d/file" has none, and
    // "x.tar.gz" gives just ".gz".
    const Row rows[] = {
        {"/home/u/scripts/q1.sql", "q1.sql", "/home/u/scripts/", ".sql"},
        {"report", "report", "", ""},
        {"dir.d/file", "file", "dir.d/", ""},
        {"/x.tar.gz", "x.tar.gz", "/", ".gz"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(ExtractFileName(row.path), row.name);
        EXPECT_EQ(ExtractFilePath(row.path), row.dirWithSlash);
        EXPECT_EQ(ExtractFileExt(row.path), row.ext);
    }
    EXPECT_EQ(ChangeFileExt("dir.d/file", ".txt"), "dir.d/file.txt");
    EXPECT_EQ(ChangeFileExt("a.sql", ".bak"), "a.bak");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp/"), "/tmp/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/tmp/"), "/tmp");
    EXPECT_EQ(ExtractFileDir("/a/b"), "/a");
    EXPECT_EQ(ExpandFileName("/a/b/../c/./d"), "/a/c/d");

    std::string dir = ScratchFile("x/y");
    ASSERT_TRUE(ForceDirectories(dir));
    EXPECT_TRUE(DirectoryExists(dir));
    EXPECT_FALSE(FileExists(dir));
    std::string file = dir + "/f.txt";
    // Deleting a file that does not exist reports false instead of raising.
    EXPECT_FALSE(DeleteFile(file));
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_TRUE(f);
    fputs("abc", f);
    fclose(f);
    EXPECT_TRUE(FileExists(file));
    EXPECT_EQ(FileSizeOf(file), 3);
    EXPECT_TRUE(RenameFile(file, file + ".2"));
    EXPECT_FALSE(FileExists(file));
    EXPECT_TRUE(DeleteFile(file + ".2"));
    // The folder is empty again here, because its only file was renamed and then deleted.
    EXPECT_TRUE(RemoveDir(dir));
}

}  // namespace
