// The field family's conversions between record formats, texts and variants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/date_time.h"
#include "platform/core/exceptions.h"
#include "tests/platform/db/fake_dataset.h"

namespace {

// One open dataset with one column of each type, in edit state on its only record.
struct AllTypes {
    // Leaves each field null, since the one seeded record has no values; the tests below rely on
    // that when they take IsNull to mean nothing was stored.
    AllTypes()
    {
        // Each entry gives a name, a type and a size. The size of "s" counts bytes; the fourth
        // number of "u" makes its size count characters of up to that many bytes.
        ds.columns = {{"s", ftString, 5},     {"i", ftInteger, 0},  {"sm", ftSmallint, 0}, {"w", ftWord, 0},
                      {"big", ftLargeint, 0}, {"f", ftFloat, 0},    {"b", ftBoolean, 0},   {"d", ftDate, 0},
                      {"t", ftTime, 0},       {"dt", ftDateTime, 0}, {"dec", ftBCD, 0},
                      {"u", ftString, 3, 4}};   // three characters of up to four bytes
        ds.seed = {{}};
        ds.Open();
        ds.Edit();
    }
    TField* F(const char* name) { return ds.FieldByName(name); }
    FakeDataSet ds;
};

} // namespace

TEST(FieldConversions, TextRoundTripsByType)
{
    struct Row { const char* field; const char* text; const char* asString; };
    // In the third row a, b and the first accented letter fill 4 of the 5 bytes; the next letter
    // needs bytes 5 and 6, so it is dropped whole. The fourth row keeps three characters although
    // they take 2 + 4 + 1 = 7 bytes. A comma is accepted as the decimal sign, but a point comes
    // back, and the decimal column keeps its trailing zero.
    const Row rows[] = {
        {"s", "abc", "abc"},
        {"s", "abcdefgh", "abcde"},              // cut to Size bytes
        {"s", "ab\xC4\x8D\xC4\x87", "ab\xC4\x8D"},  // "abčć": never cut inside a character
        {"u", "\xC4\x8D\xF0\x9F\x98\x80" "ab", "\xC4\x8D\xF0\x9F\x98\x80" "a"},   // "č😀ab": cut to Size characters
        {"u", "abcd", "abc"},
        {"i", " -42 ", "-42"},
        {"sm", "-32768", "-32768"},
        {"w", "65535", "65535"},
        {"big", "9223372036854775807", "9223372036854775807"},
        {"f", "2,5", "2.5"},
        {"f", "1e3", "1000"},
        {"b", "y", "True"},
        {"b", "false", "False"},
        {"d", "2024-02-29", "29.02.2024"},
        {"t", "13:45:10", "13:45:10"},
        {"dt", "31.12.1899 06:00:00", "31.12.1899 06:00:00"},
        {"dt", "1899-12-29 06:00", "29.12.1899 06:00:00"},   // before day 0: negative TDateTime
        {"dec", "-12345678901234567890.123456789", "-12345678901234567890.123456789"},  // exact
        {"dec", "3,50", "3.50"},
        {"i", "", ""},                           // empty text sets null
    };
    // A new dataset for each row keeps a value stored by one row from hiding a failure in the
    // next.
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.field) + " <- " + r.text);
        AllTypes t;
        t.F(r.field)->SetAsString(r.text);
        EXPECT_EQ(t.F(r.field)->AsString(), r.asString);
        // A field must be null exactly when the expected text is empty, which here is the last row
        // alone.
        EXPECT_EQ(t.F(r.field)->IsNull(), std::string(r.asString).empty());
    }
}

TEST(FieldConversions, BadValuesRaiseAndLeaveTheOldValue)
{
    struct Row { const char* field; const char* text; };
    // The numbers lie just or well outside their types: 2147483648 is one above the largest 32-bit
    // integer. The decimal column refuses the exponent that the float column takes. A time may
    // carry a fraction only after its seconds, made of digits and shorter than ten of them, and
    // nothing may trail it.
    const Row rows[] = {
        {"i", "12a"}, {"i", "2147483648"}, {"sm", "40000"}, {"w", "-1"}, {"f", "abc"},
        {"b", "maybe"}, {"d", "2023-02-29"}, {"dt", "32.01.2020"}, {"dec", "1.2.3"}, {"dec", "1e5"},
        {"dt", "2024-02-29 23:59:59.x"}, {"dt", "2024-02-29 23:59:59.1234567890"}, {"dt", "2024-02-29 23:59.5"},
        {"dt", "2024-02-29 23:59xyz"}, {"t", "10:30 pm!"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.field) + " <- " + r.text);
        AllTypes t;
        EXPECT_THROW(t.F(r.field)->SetAsString(r.text), EDatabaseError);
        // The field was null before the call, so null afterwards shows that the refused text left
        // no partial value behind.
        EXPECT_TRUE(t.F(r.field)->IsNull());
    }
}

TEST(FieldConversions, TypedAccessorsAndVariants)
{
    AllTypes t;
    t.F("i")->SetAsFloat(2.5);   // rounds half to even
    EXPECT_EQ(t.F("i")->AsInteger(), 2);
    EXPECT_EQ(t.F("i")->AsVariant().VarType(), varInteger);

    t.F("big")->SetAsLargeInt(-5000000000LL);
    EXPECT_EQ(t.F("big")->AsLargeInt(), -5000000000LL);
    // The value lies below the 32-bit range, so the narrower accessor raises instead of cutting
    // off the high bits.
    EXPECT_THROW(t.F("big")->AsInteger(), EDatabaseError);

    // A variant holding text is converted to the type of the field, while a null variant clears
    // the field.
    t.F("f")->SetAsVariant(Variant("0.1"));
    EXPECT_DOUBLE_EQ(t.F("f")->AsFloat(), 0.1);
    t.F("f")->SetAsVariant(Variant::Null());
    EXPECT_TRUE(t.F("f")->AsVariant().IsNull());

    t.F("b")->SetAsBoolean(true);
    EXPECT_TRUE(t.F("b")->AsVariant().AsBoolean());
    EXPECT_EQ(t.F("b")->AsInteger(), 1);

    TDateTime when = EncodeDate(2026, 12, 12) + EncodeTime(9, 30, 15, 250);
    t.F("dt")->SetAsDateTime(when);
    // The unit is a day, so 1e-9 is about 0.09 milliseconds: wide enough for rounding in the
    // double, yet narrow enough to catch an error of one millisecond.
    EXPECT_NEAR(t.F("dt")->AsDateTime(), when, 1e-9);
    EXPECT_EQ(t.F("dt")->AsVariant().VarType(), varDate);
    t.F("d")->SetAsDateTime(when);   // the date keeps only its day
    EXPECT_DOUBLE_EQ(t.F("d")->AsDateTime(), EncodeDate(2026, 12, 12));
    t.F("t")->SetAsDateTime(when);   // the time only its time of day
    EXPECT_NEAR(t.F("t")->AsDateTime(), EncodeTime(9, 30, 15, 250), 1e-9);
    t.F("dt")->SetAsDateTime(-1.25);   // 1899-12-29 06:00
    EXPECT_DOUBLE_EQ(t.F("dt")->AsDateTime(), -1.25);
    // a fraction of a second, as DATETIME(6) gives it, is kept to the millisecond the value holds
    const struct {
        const char* text;
        // Before day 0 the time of day makes the number more negative, so the quarter second of
        // the third row is subtracted from -1.25. In the last row .9996 rounds up to a full
        // second, which carries through midnight into 1 March.
        TDateTime value;
    } fractions[] = {
        {"2024-02-29 23:59:59.123456", EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 123)},
        {"29.02.2024 23:59:59.5", EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 500)},
        {"1899-12-29 06:00:00.25", -1.25 - EncodeTime(0, 0, 0, 250)},
        {"2024-02-29 23:59:59.9996", EncodeDate(2024, 3, 1)},
    };
    for (const auto& f : fractions) {
        t.F("dt")->SetAsString(f.text);
        EXPECT_NEAR(t.F("dt")->AsDateTime(), f.value, 1e-9) << f.text;
    }

    t.F("dec")->SetAsFloat(1.25);
    EXPECT_EQ(t.F("dec")->AsVariant().AsString(), "1.25");
    EXPECT_EQ(t.F("dec")->AsLargeInt(), 1);

    EXPECT_THROW(t.F("b")->AsDateTime(), EDatabaseError);   // no such conversion
}

TEST(FieldPresentation, LabelsWidthsAndTextEvents)
{
    AllTypes t;
    TField* s = t.F("s");
    EXPECT_EQ(s->DisplayLabel(), "s");
    s->SetDisplayLabel("Name");
    EXPECT_EQ(s->DisplayLabel(), "Name");
    EXPECT_EQ(s->DisplayWidth(), 5);
    EXPECT_EQ(t.F("u")->DisplayWidth(), 3);   // characters, whatever bytes they take
    // Three characters of four bytes make 12, and the buffer takes one byte more.
    EXPECT_EQ(t.F("u")->DataSize(), 13);
    EXPECT_EQ(t.F("i")->Alignment, taRightJustify);
    EXPECT_EQ(t.F("i")->Index(), 1);
    // Moving "i" from position 1 to 0 puts it before "s"; the dataset's own field list must show
    // the new order.
    t.F("i")->SetIndex(0);
    EXPECT_EQ(t.ds.Fields()[0], t.F("i"));

    s->SetAsString("ab");
    // The flag tells the handler which text is wanted: DisplayText passes true and Text passes
    // false. The handler can call AsString because that reads the stored value without coming back
    // to this event.
    s->OnGetText = [](TField* f, std::string& text, bool display) { text = display ? "<" + f->AsString() + ">" : "e"; };
    EXPECT_EQ(s->DisplayText(), "<ab>");
    EXPECT_EQ(s->Text(), "e");
    // SetText hands the text to the handler and leaves the storing to it. The handler stores
    // through SetAsString, which does not raise OnSetText again.
    s->OnSetText = [](TField* f, const std::string& text) { f->SetAsString(text + "!"); };
    s->SetText("x");
    EXPECT_EQ(s->AsString(), "x!");

    std::string seen;
    // Inside the handler the field reads as the new value, so the check can use the ordinary
    // accessors. Leaving by an exception cancels the store, and the 5 written before stays.
    t.F("i")->OnValidate = [&](TField* f) { seen = f->AsString(); if (f->AsInteger() < 0) Abort(); };
    t.F("i")->SetAsInteger(5);
    EXPECT_EQ(seen, "5");   // OnValidate sees the value about to be stored
    EXPECT_THROW(t.F("i")->SetAsInteger(-1), EAbort);
    EXPECT_EQ(t.F("i")->AsInteger(), 5);
    EXPECT_THROW(t.ds.FieldByName("missing"), EDatabaseError);
    // Lookup ignores case, so "S" finds the column "s".
    EXPECT_EQ(t.ds.FindField("S"), s);
}
