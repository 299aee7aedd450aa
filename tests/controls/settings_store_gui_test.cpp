/*
 * Checks that settings written to an INI file or to the registry come back unchanged, how sections
 * are named after forms and their controls, and how a form's rectangle is saved and restored. The
 * same Storage calls serve both kinds of store and choose by the object they are given. The
 * fixture gives each test a new temporary directory and points the registry at a file inside it,
 * so no test sees values left by another. Placement tests save first, or write the stored text
 * themselves, then restore and compare the form's geometry.
 */
#include "controls/form_placement.h"
#include "platform/os/ini_files.h"
#include "platform/os/registry.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/quorvex-settings-XXXXXX";
        dir = mkdtemp(tmpl);
        // Has to be set before a test makes its first registry object. The variable stays set
        // after the test, and the next SetUp overwrites it.
        setenv("QUORVEX_REGISTRY", (dir + "/registry.reg").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Gives the file's raw text, with the quotes that an INI reader would take off; a file that
    // cannot be opened gives an empty string.
    std::string read(const std::string& name)
    {
        std::ifstream in(dir + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir;
};

TEST_F(SettingsStore, ValuesRoundTripThroughBothStoreKinds)
{
    TIniFile ini(dir + "/grid.ini");
    TRegIniFile reg("Software\\Norvane\\Test");
    TObject none;
    // Mostly quoting cases: a matched pair, a lone quote and a quote only at the end must all come
    // back exactly as written.
    const char* values[] = {"plain", "'single quoted'", "\"double quoted\"", "", "10,20,1", "'", "x'"};
    for (TObject* store : {static_cast<TObject*>(&ini), static_cast<TObject*>(&reg)}) {
        for (const char* v : values) {
            StorageWriteString(store, "Section", "Value", v);
            EXPECT_EQ(StorageReadString(store, "Section", "Value", "default"), v) << v;
        }
        StorageWriteInteger(store, "Section", "Number", -42);
        EXPECT_EQ(StorageReadInteger(store, "Section", "Number", 0), -42);
        EXPECT_EQ(StorageReadInteger(store, "Section", "Missing", 7), 7);
        StorageWriteString(store, "Section", "Text", "abc");
        // Text that is no number counts as missing, so the default comes back.
        EXPECT_EQ(StorageReadInteger(store, "Section", "Text", 5), 5);
        StorageEraseSection(store, "Section");
        EXPECT_EQ(StorageReadString(store, "Section", "Number", "gone"), "gone");
    }
    // any other object is no store at all
    StorageWriteString(&none, "S", "I", "v");
    EXPECT_EQ(StorageReadString(&none, "S", "I", "d"), "d");
    EXPECT_EQ(StorageReadInteger(nullptr, "S", "I", 3), 3);
}

TEST_F(SettingsStore, RegistryViewKeepsValuesAsTheyAreInSubkeysPerSection)
{
    TRegIniFile reg("Software\\Norvane\\Pellmoor\\Grids\\host;user;db;t1");
    StorageWriteString(&reg, "TfrmTable", "Query1id", "'0,64,1'");
    // Opens the section as a key by its full path, going around TRegIniFile, to see the text as it
    // is stored.
    TRegistry raw;
    ASSERT_TRUE(raw.OpenKeyReadOnly("\\Software\\Norvane\\Pellmoor\\Grids\\host;user;db;t1\\TfrmTable"));
    EXPECT_EQ(raw.ReadString("Query1id"), "'0,64,1'");  // no INI quoting in the registry
    EXPECT_EQ(reg.ReadSections(), std::vector<std::string>{"TfrmTable"});

    // the file store wraps a quoted value once more, so the file keeps its quotes
    TIniFile ini(dir + "/t.ini");
    StorageWriteString(&ini, "S", "Q", "'a'");
    // The first store object is still alive here, so the write must have reached the file already.
    EXPECT_NE(read("t.ini").find("Q=\"'a'\""), std::string::npos);
    TIniFile again(dir + "/t.ini");
    EXPECT_EQ(again.ReadString("s", "q", ""), "'a'");  // names ignore case
}

TEST(WordRoutines, NthWordAndWordPosition)
{
    // Positions count from 1, and 0 means there is no such word. In " ,, 10 ,,20" the leading
    // delimiters are skipped and each run counts as one, so word 2 starts at character 10.
    struct Row {
        int n;
        const char* text;
        const char* word;
        int position;
    } rows[] = {{1, "10,20,1", "10", 1},   {2, "10,20,1", "20", 4},      {3, "10,20,1", "1", 7},
                {4, "10,20,1", "", 0},     {2, " ,, 10 ,,20", "20", 10}, {1, "", "", 0},
                {1, ", ,", "", 0},         {0, "10,20", "", 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(NthWord(r.n, r.text, " ,"), r.word) << r.n << " of '" << r.text << "'";
        EXPECT_EQ(WordPosition(r.n, r.text, " ,"), r.position) << r.n << " of '" << r.text << "'";
    }
}

// The class name is test data: the expected section names begin with it. Without Q_OBJECT, Qt's
// own className() would say QWidget for this class.
class TfrmTable : public QWidget, public TComponent {
};

TEST(SectionNames, FormsControlsAndComponents)
{
    TfrmTable form;
    QWidget grid(&form);
    grid.setObjectName("ExDBGrid1");
    TComponent table(&form);
    table.SetName("Table1");
    QWidget loose;
    loose.setObjectName("Panel1");
    QWidget inner(&loose);
    inner.setObjectName("Edit1");
    TComponent alone;
    alone.SetName("Query1");
    // The cast picks the overload, since the form is both a QWidget and a TComponent. Below, a
    // control's name follows the form's class directly, a component's follows a dot, and a
    // component without an owner stands by its own name alone.
    EXPECT_EQ(DefaultSectionName(static_cast<QWidget*>(&form)), "TfrmTable");
    EXPECT_EQ(DefaultSectionName(&grid), "TfrmTableExDBGrid1");
    EXPECT_EQ(DefaultSectionName(&table), "TfrmTable.Table1");
    EXPECT_EQ(DefaultSectionName(&alone), "Query1");
    EXPECT_EQ(DefaultSectionName(static_cast<const QWidget*>(nullptr)), "");
    // A top-level widget goes by its class; its object name, Panel1, plays no part.
    EXPECT_EQ(DefaultSectionName(static_cast<QWidget*>(&loose)), "QWidget");
}

class TMainfrm : public QWidget {
};

// A form inside the main window's workspace is a form of its own: its controls (also those on a panel of
// it) and its components are named after it, not after the main window, as on a form standing alone.
TEST(SectionNames, AFormInTheWorkspaceNamesItsControlsAndComponents)
{
    for (const bool inWorkspace : {false, true}) {
        SCOPED_TRACE(inWorkspace ? "in the workspace" : "standing alone");
        TMainfrm main;
        auto* button = new QWidget(&main);
        button->setObjectName("SpeedButton1");
        auto* area = new QMdiArea(&main);
        auto* form = new TfrmTable;
        // The area wraps the form in a subwindow, so the form's parents now lead up to TMainfrm.
        // The search for the owning form has to stop before it gets there.
        if (inWorkspace)
            area->addSubWindow(form);
        auto* panel = new QWidget(form);
        panel->setObjectName("Panel1");
        // The grid sits on a panel, and the expected name leaves the panel out.
        auto* grid = new QWidget(panel);
        grid->setObjectName("ExDBGrid1");
        auto* table = new TComponent(form);
        table->SetName("MySqlTable1");
        EXPECT_EQ(DefaultSectionName(static_cast<QWidget*>(form)), "TfrmTable");
        EXPECT_EQ(DefaultSectionName(grid), "TfrmTableExDBGrid1");
        EXPECT_EQ(DefaultSectionName(table), "TfrmTable.MySqlTable1");
        EXPECT_EQ(DefaultSectionName(button), "TMainfrmSpeedButton1");
        // In the workspace the form is deleted along with main; standing alone it has no parent to
        // do that.
        if (!inWorkspace)
            delete form;
    }
}

TEST_F(SettingsStore, FormPlacementSavesAndRestoresPositionAndLinks)
{
    QWidget form;
    form.setObjectName("frm");
    form.setGeometry(100, 120, 300, 200);
    TFormPlacement placement(&form);
    placement.SetIniFileName(dir + "/placement.ini");
    placement.SetIniSection("Main");
    int saves = 0, loads = 0;
    std::string loaded;
    TIniLink link;
    link.SetStorage(&placement);
    // Called from within SaveFormPlacement. The section prefix is "Main\", so the layout lands in
    // "Main\Grid", which is looked up further down.
    link.OnSave = [&](TObject*) {
        ++saves;
        StorageWriteString(link.GetStorageFile(), link.GetSectionPrefix() + "Grid", "Layout", "1,2,3");
    };
    link.OnLoad = [&](TObject*) {
        ++loads;
        loaded = StorageReadString(link.GetStorageFile(), link.GetSectionPrefix() + "Grid", "Layout", "");
    };
    placement.SaveFormPlacement();  // active but never restored: nothing is saved
    EXPECT_EQ(saves, 0);
    // Nothing is stored yet, but the link's OnLoad still runs, and from here on saving is allowed.
    placement.RestoreFormPlacement();
    EXPECT_EQ(loads, 1);
    placement.SaveFormPlacement();
    EXPECT_EQ(saves, 1);
    TIniFile ini(dir + "/placement.ini");
    // Stored as left, top, right, bottom: 100 + 300 = 400 and 120 + 200 = 320.
    EXPECT_EQ(ini.ReadString("Main", "NormPos", ""), "100,120,400,320");
    EXPECT_EQ(ini.ReadInteger("Main", "FormVersion", -1), 0);

    // Moved away first, so that the restore has something to put back.
    form.setGeometry(10, 10, 50, 50);
    placement.RestoreFormPlacement();
    EXPECT_EQ(form.geometry(), QRect(100, 120, 300, 200));
    EXPECT_EQ(loaded, "1,2,3");
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(TIniFile(dir + "/placement.ini").SectionExists("Main\\Grid"));

    // saved at another screen resolution: the position stays where it is
    TIniFile edit(dir + "/placement.ini");
    // Written through a separate store object; the next restore must read the changed value from
    // the file.
    edit.WriteInteger("Main", "PixelsPerInch", 12345);
    form.setGeometry(10, 10, 50, 50);
    placement.RestoreFormPlacement();
    EXPECT_EQ(form.geometry(), QRect(10, 10, 50, 50));
}

TEST_F(SettingsStore, AStoredRectangleMovesTheFormOnlyWhenAWindowCanHaveIt)
{
    const QRect start(40, 30, 300, 200);
    // The start rectangle has its right edge at 340 and its bottom at 230. "10,20" therefore gives
    // a width of 340 - 10 = 330 and a height of 230 - 20 = 210. In the fixed size row at
    // 2147483600, adding the width of 300 would pass the largest int, 2147483647, and the form
    // stays where it was.
    struct Row {
        const char* normPos;
        bool fixedSize;
        QRect placed;
    } rows[] = {
        {"10,20,410,320", false, {10, 20, 400, 300}},
        {"10, 20 ,410,,320", false, {10, 20, 400, 300}},  // blanks and commas: one delimiter run
        {"10,20,410,320", true, {10, 20, 300, 200}},      // a form of fixed size keeps it
        {"10,20", false, {10, 20, 330, 210}},             // the missing edges are the form's
        {"410,20,10,320", false, start},                  // left past right
        {"10,320,410,20", false, start},                  // top below bottom
        {"-2000000000,0,2000000000,100", false, start},   // wider than any window
        {"2147483600,5,2147483640,9", false, {2147483600, 5, 40, 4}},  // the last coordinates
        {"2147483600,5,9,9", true, start},
        {"x,y,z,w", false, start},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.normPos);
        TIniFile ini(dir + "/rows.ini");
        // All rows share one file, so what the row before left is cleared. The section then holds
        // NormPos alone, and that is enough for a restore.
        ini.EraseSection("F");
        ini.WriteString("F", "NormPos", r.normPos);
        QWidget form;
        form.setGeometry(start);
        if (r.fixedSize) form.setFixedSize(start.size());
        ReadFormPlacement(&form, &ini, "F", false, true);
        EXPECT_EQ(form.geometry(), r.placed);
    }
}

}  // namespace
