/*
 * Checks the helpers that build and read mail header values, mostly through tables of inputs and
 * expected texts. Results that depend on the time zone are tested inside a ZoneScope, which
 * changes TZ for the whole process and puts it back at the end of its block, so such tests must
 * not run on parallel threads. Generated identifiers are checked for their shape and for being
 * distinct.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "extlib/mail/mime_utils.h"

namespace {

// Runs the body with TZ set to Zone, restoring the previous value afterwards.
class ZoneScope {
public:
    // The string from getenv may be invalidated by setenv, so the old value is copied first. tzset
    // makes the C library take up the new zone, since localtime_r need not look at TZ by itself.
    explicit ZoneScope(const char* Zone)
    {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        ::setenv("TZ", Zone, 1);
        ::tzset();
    }
    ~ZoneScope()
    {
        if (hadOld_)
            ::setenv("TZ", old_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Tells an unset TZ from an empty one, which the C library treats differently.
    bool hadOld_ = false;
    std::string old_;
};

TEST(MimeUtils, IsDottedQuad)
{
    // Accepted are four decimal numbers from 0 to 255 with dots between them; a sign, a space, an
    // empty part or a fifth part spoils the match.
    struct Row {
        const char* text;
        bool expected;
    } rows[] = {
        {"127.0.0.1", true},      {"0.0.0.0", true},       {"255.255.255.255", true},
        {"10.0.0.256", false},    {"1.2.3", false},        {"1.2.3.4.5", false},
        {"1.2.3.x", false},       {"1..3.4", false},       {"mail.example.com", false},
        {"", false},              {"1.2.3.-4", false},     {" 1.2.3.4", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsDottedQuad(row.text), row.expected) << row.text;
}

TEST(MimeUtils, ZeroPadAndTimeZoneText)
{
    EXPECT_EQ(ZeroPad(7, 2), "07");
    EXPECT_EQ(ZeroPad(123, 2), "123");
    EXPECT_EQ(ZeroPad(5, 4), "0005");
    // The bias is the minutes to add to local time to reach UTC, so its sign is the opposite of
    // the text's: 300 gives -0500, and -330, which is 5 hours 30 minutes, gives +0530. Zero is
    // written as GMT.
    struct Row {
        int bias;
        const char* text;
    } rows[] = {{0, "GMT"}, {-60, "+0100"}, {-120, "+0200"}, {300, "-0500"}, {-330, "+0530"}, {570, "-0930"}};
    for (const Row& row : rows)
        EXPECT_EQ(TimeZoneText(row.bias), row.text) << row.bias;
}

TEST(MimeUtils, BiasAndMailDateFollowTheZone)
{
    // 2026-02-03 09:05:07 as days since 1899-12-30.
    const double when = 46056.0 + (9 * 3600 + 5 * 60 + 7) / 86400.0;
    {
        ZoneScope zone("UTC");
        EXPECT_EQ(TimeZoneBias(), 0);
        // MailDate takes the value as local clock time, so the zones below change the ending and
        // not the hour. The fraction 32707/86400 has no exact binary form, yet second 07 has to
        // come out.
        EXPECT_EQ(MailDate(when), "Tue, 3 Feb 2026 09:05:07 GMT");
    }
    {
        ZoneScope zone("XST-1"); // an hour east of Greenwich, no daylight saving
        EXPECT_EQ(TimeZoneBias(), -60);
        EXPECT_EQ(MailDate(when), "Tue, 3 Feb 2026 09:05:07 +0100");
        EXPECT_EQ(MailDate(36526.0), "Sat, 1 Jan 2000 00:00:00 +0100");
        EXPECT_EQ(MailDate(36526.0 + 59.7 / 86400), "Sat, 1 Jan 2000 00:00:59 +0100") << "seconds are not rounded up";
    }
    {
        // The offset in a POSIX TZ value counts westwards, so +5 means five hours behind UTC.
        ZoneScope zone("XST+5");
        EXPECT_EQ(TimeZoneText(), "-0500");
    }
}

TEST(MimeUtils, MessageIdAndBoundaryShapesAndUniqueness)
{
    std::tm now{};
    std::time_t t = std::time(nullptr);
    localtime_r(&t, &now);
    char date[16];
    std::strftime(date, sizeof date, "%Y.%m.%d", &now);
    // The dots of the date are escaped for the pattern. The first replacement adds a character, so
    // the second dot of 2026.02.03 moves from index 7 to 8.
    std::regex id("<KIV\\." + std::string(date).replace(4, 1, "\\.").replace(8, 1, "\\.")
                  + "\\.[a-t]{16}@example\\.org>");
    std::regex boundary("--_KIV_bound_[a-y]{12}");
    std::set<std::string> ids, boundaries;
    for (int i = 0; i < 50; ++i) {
        std::string m = MakeMessageId("example.org");
        std::string b = MakeBoundary();
        EXPECT_TRUE(std::regex_match(m, id)) << m;
        EXPECT_TRUE(std::regex_match(b, boundary)) << b;
        ids.insert(m);
        boundaries.insert(b);
    }
    EXPECT_EQ(ids.size(), 50u) << "identifiers made in the same second must differ";
    EXPECT_EQ(boundaries.size(), 50u);
}

TEST(MimeUtils, CleanAddress)
{
    // An address in angle brackets wins over the text around it. Without them a closed comment is
    // removed, while an unclosed one stays in. Brackets are added on request even when the address
    // is empty.
    struct Row {
        const char* text;
        bool brackets;
        const char* expected;
    } rows[] = {
        {"  joe@example.org  ", false, "joe@example.org"},
        {"Joe <joe@example.org>", false, "joe@example.org"},
        {"Joe <joe@example.org>", true, "<joe@example.org>"},
        {"joe@example.org (Joe Bloggs)", false, "joe@example.org"},
        {"(work) Joe (x) <joe@example.org> (home)", false, "joe@example.org"},
        {"joe@example.org (unclosed", false, "joe@example.org (unclosed"},
        {"", true, "<>"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CleanAddress(row.text, row.brackets), row.expected) << row.text;
}

TEST(MimeUtils, SplitAddresses)
{
    // A comma inside quotes does not split, addresses come out in lower case, and the empty piece
    // after a last comma gives no entry. An unmatched quote does not hide the address behind it.
    struct Row {
        const char* text;
        std::vector<std::string> expected;
    } rows[] = {
        {"", {}},
        {"   ", {}},
        {"\"Bloggs, Joe\" <Joe@Example.ORG>, ann@example.org (Ann Other)", {"joe@example.org", "ann@example.org"}},
        {"a@x.org,b@x.org , c@x.org", {"a@x.org", "b@x.org", "c@x.org"}},
        {"a@x.org, ", {"a@x.org"}},
        {"\"unmatched <a@x.org>", {"a@x.org"}},
    };
    for (const Row& row : rows) {
        std::unique_ptr<TStringList> list = SplitAddresses(row.text);
        std::vector<std::string> got;
        for (int i = 0; i < list->Count(); ++i)
            got.push_back((*list)[i]);
        EXPECT_EQ(got, row.expected) << row.text;
    }
}

TEST(MimeUtils, ContentTypeOfUsesTheSystemTypes)
{
    // The extension decides, whatever its case. A dot in a folder name does not count, so
    // folder.txt/file has no extension and gets the default type.
    struct Row {
        const char* name;
        const char* expected;
    } rows[] = {
        {"report.txt", "text/plain"},
        {"/var/log/REPORT.TXT", "text/plain"},
        {"ExcMagic.cab", "application/vnd.ms-cab-compressed"},
        {"picture.png", "image/png"},
        {"data.qqzzunknown", "application/octet-stream"},
        {"noextension", "application/octet-stream"},
        {"folder.txt/file", "application/octet-stream"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ContentTypeOf(row.name), row.expected) << row.name;
}

TEST(MimeUtils, TempFolderEndsWithSlash)
{
    std::string folder = TempFolder();
    // Stops the test on an empty string, for which back() is undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
}

} // namespace
