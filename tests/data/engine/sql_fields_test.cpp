/*
 * Exercises the in-memory descriptor lists a dataset keeps for its columns and indexes.
 * Descriptors are added with plain texts, and the tests then check what was stored and which
 * descriptor a lookup returns. Texts have a byte limit, so the cut made while adding must agree
 * with the lookups made later. Index descriptors differ from column descriptors in that adding a
 * name again extends the existing entry instead of creating a second one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/engine/sql_fields.h"
#include "platform/db/fields.h"

namespace {

// Copies just the first FieldCount slots, so a comparison with an expected list checks both the
// number of columns and their order. The index must not be null.
std::vector<std::string> Columns(const TSqlIndex* index)
{
    std::vector<std::string> r;
    for (int i = 0; i < index->FieldCount; ++i) r.push_back(index->Fields[i]);
    return r;
}

TEST(SqlFields, AddCutsTextsAndFindsByNameAndAlias)
{
    TSqlFields fields;
    const std::string longName(300, 'x');
    TSqlField* a = fields.Add("orders", "id", "ID", ftInteger, 11, 0, true, false, "");
    fields.Add("customers", "id", "cid", ftInteger, 11, 0, false, false, "'0'");
    TSqlField* c = fields.Add("", "", longName, ftString, 60, 0, false, true, std::string(300, 'd'));
    // Names and default texts have different limits: of 300 bytes an alias keeps 256 and a default
    // 255.
    EXPECT_EQ(c->Alias.str(), std::string(256, 'x'));
    EXPECT_EQ(c->Default.str().size(), 255u);
    EXPECT_EQ(a->FieldObj, nullptr);
    EXPECT_EQ(a->FieldNo, 0);
    EXPECT_TRUE(a->AutoInc);

    struct Row {
        const char* table;
        const char* field;
        int expected;   // position, -1 for none
    };
    // An empty table name matches any table, and the first descriptor in list order wins, so "id"
    // gives position 0 although customers has one too. The pair orders and cid finds nothing
    // because this lookup compares the column name, not the alias.
    const Row rows[] = {
        {"", "id", 0}, {"", "ID", 0}, {"CUSTOMERS", "Id", 1}, {"orders", "cid", -1}, {"nope", "id", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.table) + "." + row.field);
        TSqlField* f = fields.FindByName(row.table, row.field);
        EXPECT_EQ(f, row.expected < 0 ? nullptr : fields[row.expected]);
    }
    // Both of the first two descriptors have the column name id, but only the first has it as
    // alias, compared without case.
    EXPECT_EQ(fields.FindByAlias("id"), a);
    EXPECT_EQ(fields.FindByAlias("CID"), fields[1]);
    EXPECT_EQ(fields.FindByAlias("nothing"), nullptr);
}

std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// The server allows names of 64 characters, up to four bytes each: every descriptor name keeps them whole,
// so two names that differ only near their end stay two names. Longer texts are cut, never inside a
// character.
TEST(SqlFields, NamesOfSixtyFourCharactersStayWhole)
{
    const std::string common = Repeat("n", 50);
    struct Case {
        std::string name;
        std::string kept;
    };
    // The limit counts bytes: 64 characters of four bytes fill exactly 256. In the fourth case 255
    // letters and a two-byte character make 257, and a cut at 256 would halve that character, so
    // it is dropped whole and 255 bytes remain.
    const Case cases[] = {
        {common + "_shipping_1234", common + "_shipping_1234"},           // 64 ASCII characters
        {Repeat("\xC5\xBE", 64), Repeat("\xC5\xBE", 64)},                 // 64 two-byte characters
        {Repeat("\xF0\x9F\x98\x80", 64), Repeat("\xF0\x9F\x98\x80", 64)},   // 256 bytes
        {Repeat("a", 255) + "\xC4\x8D", Repeat("a", 255)},                 // a character across the end
        {Repeat("x", 300), Repeat("x", 256)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSqlFields fields;
        TSqlField* f = fields.Add(c.name, c.name, c.name, ftString, 1, 0, false, true, "");
        EXPECT_EQ(f->Table.str(), c.kept);
        EXPECT_EQ(f->Field.str(), c.kept);
        EXPECT_EQ(f->Alias.str(), c.kept);
        EXPECT_EQ(fields.FindByName(c.kept, c.kept), f);
        EXPECT_EQ(fields.FindByAlias(c.kept), f);

        TSqlIndices indices;
        // The empty column list adds no column, so the name appended next lands in slot 0.
        TSqlIndex* index = indices.AddIndex(c.name, c.name, "", ktIndex, sdAscending);
        TSqlIndices::AppendColumn(index, c.name);
        EXPECT_EQ(index->Name.str(), c.kept);
        EXPECT_EQ(index->Table.str(), c.kept);
        EXPECT_EQ(index->Fields[0].str(), c.kept);
        EXPECT_EQ(indices.FindByName(c.kept), index);
    }

    // names alike in their first 50 characters are told apart
    TSqlFields fields;
    TSqlField* shipping = fields.Add("t", common + "_shipping_1234", common + "_shipping_1234", ftString, 1, 0,
                                     false, true, "");
    TSqlField* billing = fields.Add("t", common + "_billing_12345", common + "_billing_12345", ftString, 1, 0,
                                    false, true, "");
    EXPECT_EQ(fields.FindByName("t", common + "_billing_12345"), billing);
    EXPECT_EQ(fields.FindByAlias(common + "_shipping_1234"), shipping);
    // The shared 50-character beginning alone matches neither alias, since lookups compare whole
    // names.
    EXPECT_EQ(fields.FindByAlias(common), nullptr);
    TSqlIndices indices;
    indices.AddIndex(common + "_a", "t", "x", ktIndex, sdAscending);
    indices.AddIndex(common + "_b", "t", "y", ktIndex, sdAscending);
    // Had the names been cut to the same text, the second call would have extended the first index
    // and the count would be 1.
    EXPECT_EQ(indices.Count(), 2);
}

TEST(SqlFields, CopiesAndFieldObjects)
{
    TSqlFields fields;
    TSqlField* source = fields.Add("t", "c", "C", ftFloat, 10, 2, false, true, "1.5");
    TStringField name;
    name.SetFieldName("Name");
    name.SetSize(30);
    name.Required = true;
    source->FieldObj = &name;
    // Copying a descriptor of the same list survives the block moving while it grows.
    for (int i = 0; i < 20; ++i) fields.AddField(*fields[0]);
    // One original and 20 copies put the last copy at position 20.
    TSqlField* copy = fields[20];
    EXPECT_EQ(copy->Table.str(), "t");
    EXPECT_EQ(copy->Decimals, 2);
    EXPECT_EQ(copy->Default.str(), "1.5");
    // The source is bound to a field object, but a copy starts unbound.
    EXPECT_EQ(copy->FieldObj, nullptr);

    TSqlField* bound = fields.AddFromField(&name);
    EXPECT_EQ(bound->Alias.str(), "Name");
    EXPECT_EQ(bound->FieldType, ftString);
    EXPECT_EQ(bound->Length, 30);
    // NullAllowed is the reverse of the field's Required flag.
    EXPECT_FALSE(bound->NullAllowed);
    EXPECT_TRUE(bound->Table.empty());
    EXPECT_EQ(fields.FindByField(&name), fields[0]);   // the first bound one wins
}

TEST(SqlIndices, AddIndexAccumulatesColumns)
{
    TSqlIndices indices;
    indices.AddIndex("PRIMARY", "t", "a", ktPrimary, sdAscending);
    // Names match without case, so this extends PRIMARY with column b and takes over the new
    // spelling.
    TSqlIndex* pk = indices.AddIndex("primary", "t", "b", ktUnique, sdDescending);
    EXPECT_EQ(indices.Count(), 1);
    EXPECT_EQ(Columns(pk), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(pk->KeyType, ktUnique);   // the last call's types stand
    EXPECT_EQ(pk->SortType, sdDescending);
    EXPECT_EQ(pk->Name.str(), "primary");

    // Commas and semicolons both separate columns; outer blanks, quotes and empty pieces go, while
    // the blank inside 'd e' stays.
    TSqlIndex* multi = indices.AddIndex("idx", "t", " a; b ,c ,, 'd e' ,\"f\"", ktIndex, sdAscending);
    EXPECT_EQ(Columns(multi), (std::vector<std::string>{"a", "b", "c", "d e", "f"}));
    EXPECT_EQ(indices.FindByName("IDX"), multi);
    EXPECT_EQ(indices.FindByName("none"), nullptr);

    std::string many;
    // Builds 26 names, one more than an index holds: AddIndex drops c26 and still returns the
    // index, whereas AppendColumn reports a full index with false.
    for (int i = 1; i <= 26; ++i) many += "c" + std::to_string(i) + ",";
    TSqlIndex* wide = indices.AddIndex("wide", "t", many, ktIndex, sdAscending);
    EXPECT_EQ(wide->FieldCount, 25);
    EXPECT_EQ(wide->Fields[24].str(), "c25");
    EXPECT_FALSE(TSqlIndices::AppendColumn(wide, "c27"));
    EXPECT_EQ(wide->FieldCount, 25);
}

}  // namespace
