#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/engine/sql_fields.h"
#include "platform/db/fields.h"

namespace {

std::vector<std::string> Columns(const TSqlIndex* index)
{
    std::vector<std::string> r;
    for (int i = 0; i < index->FieldCount; ++i) r.push_back(index->Fields[i]);
    return r;
}

TEST(SqlFields, AddCutsTextsAndFindsByNameAndAlias)
{
    TSqlFields fields;
    const std::string longName(60, 'x');
    TSqlField* a = fields.Add("orders", "id", "ID", ftInteger, 11, 0, true, false, "");
    fields.Add("customers", "id", "cid", ftInteger, 11, 0, false, false, "'0'");
    TSqlField* c = fields.Add("", "", longName, ftString, 60, 0, false, true, std::string(300, 'd'));
    EXPECT_EQ(c->Alias.str(), std::string(50, 'x'));
    EXPECT_EQ(c->Default.str().size(), 255u);
    EXPECT_EQ(a->FieldObj, nullptr);
    EXPECT_EQ(a->FieldNo, 0);
    EXPECT_TRUE(a->AutoInc);

    struct Row {
        const char* table;
        const char* field;
        int expected;   // position, -1 for none
    };
    const Row rows[] = {
        {"", "id", 0}, {"", "ID", 0}, {"CUSTOMERS", "Id", 1}, {"orders", "cid", -1}, {"nope", "id", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.table) + "." + row.field);
        TSqlField* f = fields.FindByName(row.table, row.field);
        EXPECT_EQ(f, row.expected < 0 ? nullptr : fields[row.expected]);
    }
    EXPECT_EQ(fields.FindByAlias("id"), a);
    EXPECT_EQ(fields.FindByAlias("CID"), fields[1]);
    EXPECT_EQ(fields.FindByAlias("nothing"), nullptr);
}

TEST(SqlFields, CutNeverSplitsACharacter)
{
    TSqlFields fields;
    std::string name(49, 'a');
    name += "č";   // two bytes: the 50th and 51st
    TSqlField* f = fields.Add("", "", name, ftString, 1, 0, false, true, "");
    EXPECT_EQ(f->Alias.str(), std::string(49, 'a'));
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
    TSqlField* copy = fields[20];
    EXPECT_EQ(copy->Table.str(), "t");
    EXPECT_EQ(copy->Decimals, 2);
    EXPECT_EQ(copy->Default.str(), "1.5");
    EXPECT_EQ(copy->FieldObj, nullptr);

    TSqlField* bound = fields.AddFromField(&name);
    EXPECT_EQ(bound->Alias.str(), "Name");
    EXPECT_EQ(bound->FieldType, ftString);
    EXPECT_EQ(bound->Length, 30);
    EXPECT_FALSE(bound->NullAllowed);
    EXPECT_TRUE(bound->Table.empty());
    EXPECT_EQ(fields.FindByField(&name), fields[0]);   // the first bound one wins
}

TEST(SqlIndices, AddIndexAccumulatesColumns)
{
    TSqlIndices indices;
    indices.AddIndex("PRIMARY", "t", "a", ktPrimary, sdAscending);
    TSqlIndex* pk = indices.AddIndex("primary", "t", "b", ktUnique, sdDescending);
    EXPECT_EQ(indices.Count(), 1);
    EXPECT_EQ(Columns(pk), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(pk->KeyType, ktUnique);   // the last call's types stand
    EXPECT_EQ(pk->SortType, sdDescending);
    EXPECT_EQ(pk->Name.str(), "primary");

    TSqlIndex* multi = indices.AddIndex("idx", "t", " a; b ,c ,, 'd e' ,\"f\"", ktIndex, sdAscending);
    EXPECT_EQ(Columns(multi), (std::vector<std::string>{"a", "b", "c", "d e", "f"}));
    EXPECT_EQ(indices.FindByName("IDX"), multi);
    EXPECT_EQ(indices.FindByName("none"), nullptr);

    std::string many;
    for (int i = 1; i <= 26; ++i) many += "c" + std::to_string(i) + ",";
    TSqlIndex* wide = indices.AddIndex("wide", "t", many, ktIndex, sdAscending);
    EXPECT_EQ(wide->FieldCount, 25);
    EXPECT_EQ(wide->Fields[24].str(), "c25");
    EXPECT_FALSE(TSqlIndices::AppendColumn(wide, "c27"));
    EXPECT_EQ(wide->FieldCount, 25);
}

}  // namespace
