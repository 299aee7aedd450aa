// The SQL editor window without a server: Save as by page and name, overwrite and rename, the word lists
// beside the program, the close button that follows the strip's width.
#include "tests/app/program_fixture.h"

#include "app/data_windows/query_entering.h"
#include "app/saved_files.h"
#include "platform/ui/application.h"
#include "tests/common/full_folder.h"
#include "tests/common/test_server.h"

#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <QMdiSubWindow>
#include <QPointer>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

// Drives the SQL editor inside a started program and reads the results from saved files, the
// viewer's lists, captions and the dialog history. Each test begins with startWithDatabase, which
// gives Save as a host and a database to file under, and then opens editors with newEditor or its
// kin. Answers to dialogs are queued before the action that asks and are used up in the order of
// the questions. A closed editor goes through a deferred delete, so tests that check its end send
// those events themselves and watch the window through a QPointer.
class SqlEditor : public ProgramFixture {
protected:
    // A started program whose project viewer has host "h", user "u" and the database "db" selected.
    void startWithDatabase(bool wordLists = true)
    {
        // The word files go before the program starts; remove only returns false for a file that
        // is already missing.
        if (!wordLists)
            for (const char* words : {CompletionWordsFile, CompletionTemplatesFile})
                std::filesystem::remove(home_ + "/" + words);
        Start();
        TFramehost* f = viewer().Framehost1;
        f->eHost->setText("h");
        f->eUser->setText("u");
        viewer().AddItem(viewer().LVDB, "db", 1);
        viewer().LVDB->setCurrentRow(0);
        // Being current and being selected are separate states in a Qt list, so the item is
        // selected explicitly.
        viewer().LVDB->currentItem()->setSelected(true);
    }

    // Finds only files saved under host "h" and database "db", the state startWithDatabase leaves:
    // saved("q.qry") reads the file h;db;q.qry.
    std::string saved(const std::string& name) { return readFile(SavedFilePath("h", "db", name)); }
};

// The viewer's active page picks the extension, .qry for queries and .sql for tables, which is
// added after the answer is cut. On the queries page "names.v2.x" is cut to "names" and saved as
// names.qry; ".hidden" is cut to nothing, so no file is written and the caption stays.
TEST_F(SqlEditor, SaveAsKeepsAQueryOrAScriptByPageUnderTheNameCutAtItsFirstDot)
{
    startWithDatabase();
    struct Case {
        int page;
        const char* answer;
        bool ok;
        const char* file;       // "" when nothing is saved
        const char* caption;
    };
    const Case cases[] = {
        {TfrmProjectViewer::TSQueries, "names.v2.x", true, "names.qry", "names.qry query"},
        {TfrmProjectViewer::TSTables, "build", true, "build.sql", "build.sql script"},
        {TfrmProjectViewer::TSQueries, "cancelled", false, "", "Query Entering form"},
        {TfrmProjectViewer::TSQueries, ".hidden", true, "", "Query Entering form"},
        {TfrmProjectViewer::TSQueries, "a;b", true, "a;b.qry", "a;b.qry query"},  // listed whole, not as "b.qry"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        viewer().SetActivePage(c.page);
        TfrmQueryEntering& editor = newEditor("SELECT 1\nFROM dual");
        Dialogs().AnswerText(c.answer, c.ok);
        editor.sbSaveClick();
        EXPECT_EQ(editor.Caption(), c.caption);
        if (*c.file) {
            // Each line is written with \r\n, the last one too, although the text given to the
            // editor ends without a line break.
            EXPECT_EQ(saved(c.file), "SELECT 1\r\nFROM dual\r\n");
        }
    }
    // Sorted first, so the check does not depend on the order in which the viewer lists the
    // queries.
    std::vector<std::string> queries = captions(viewer().LVQueries);
    std::sort(queries.begin(), queries.end());
    EXPECT_EQ(queries, (std::vector<std::string>{"a;b.qry", "names.qry"}));
    EXPECT_EQ(captions(viewer().LVScripts), std::vector<std::string>{"build.sql"});
    // Three of the five cases write a file; this count also shows that the cancelled and the empty
    // name left nothing on disk.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ScriptsFolder()), {}), 3);
    // The first two cases show one dialog each, so entry 0 belongs to the queries page and entry 1
    // to the tables page.
    EXPECT_EQ(Dialogs().History[0].Caption, "Query:");
    EXPECT_EQ(Dialogs().History[0].Text, "Provide name:");
    EXPECT_EQ(Dialogs().History[1].Caption, "Script:");
}

// The dialogs come as name, overwrite question and, after No, a rename question followed by a new
// name; the queued answers follow that order. The first save meets no existing file, so it needs
// the name alone.
TEST_F(SqlEditor, SavingUnderAnExistingNameOverwritesOnYesAndAsksAgainOnRename)
{
    startWithDatabase();
    viewer().SetActivePage(TfrmProjectViewer::TSQueries);
    Dialogs().AnswerText("q");
    newEditor("first").sbSaveClick();
    // Overwrite: yes
    Dialogs().AnswerText("q");
    Dialogs().Answer(mrYes);
    newEditor("second").sbSaveClick();
    EXPECT_EQ(saved("q.qry"), "second\r\n");
    // Overwriting must not list the query a second time.
    EXPECT_EQ(captions(viewer().LVQueries), std::vector<std::string>{"q.qry"});
    // Overwrite: no; rename: yes; then a new name
    Dialogs().AnswerText("q");
    Dialogs().Answer(mrNo);
    Dialogs().Answer(mrYes);
    Dialogs().AnswerText("r");
    TfrmQueryEntering& third = newEditor("third");
    third.sbSaveClick();
    EXPECT_EQ(saved("q.qry"), "second\r\n");
    EXPECT_EQ(saved("r.qry"), "third\r\n");
    EXPECT_EQ(third.Caption(), "r.qry query");
    EXPECT_EQ(captions(viewer().LVQueries), (std::vector<std::string>{"q.qry", "r.qry"}));
    // Nothing left in the queue means that each expected question was really asked.
    EXPECT_EQ(Dialogs().PendingAnswers(), 0u);
}

// Save as... over an existing saved query on a full disk: the message names the file and the reason, the
// old query stays whole (no part of the new text runs as the saved query later), and nothing else is left.
TEST_F(SqlEditor, SaveAsOnAFullDiskKeepsTheOldQueryAndNamesTheFile)
{
    startWithDatabase();
    // A short text still fits in this folder, as the first save shows; the TooMuch texts are what
    // run out of room.
    testing_support::TFullFolder full(home_ + "/scripts");
    viewer().SetActivePage(TfrmProjectViewer::TSQueries);
    Dialogs().AnswerText("q");
    newEditor("SELECT 1").sbSave->click();
    ASSERT_EQ(saved("q.qry"), "SELECT 1\r\n");

    Dialogs().AnswerText("q");
    Dialogs().Answer(mrYes);  // Overwrite existing?
    newEditor(testing_support::TFullFolder::TooMuch('y')).sbSave->click();
    EXPECT_EQ(Dialogs().LastText(), "Cannot write " + SavedFilePath("h", "db", "q.qry") + ": " + full.FullReason());
    // The whole content is compared, so a save that emptied or partly overwrote q.qry before
    // failing would show here.
    EXPECT_EQ(saved("q.qry"), "SELECT 1\r\n");

    // Under a new name: nothing is listed, and no file of that name appears.
    Dialogs().AnswerText("r");
    TfrmQueryEntering& other = newEditor(testing_support::TFullFolder::TooMuch('z'));
    other.sbSave->click();
    EXPECT_EQ(Dialogs().LastText(), "Cannot write " + SavedFilePath("h", "db", "r.qry") + ": " + full.FullReason());
    EXPECT_EQ(other.Caption(), "Query Entering form");
    EXPECT_EQ(captions(viewer().LVQueries), std::vector<std::string>{"q.qry"});
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(ScriptsFolder())) names.push_back(e.path().filename());
    // A partial or temporary file left by either failed save would appear as a second name.
    EXPECT_EQ(names, std::vector<std::string>{"h;db;q.qry"});
    EXPECT_EQ(Dialogs().PendingAnswers(), 0u);
}

// The lists are read when an editor opens, not once at program start: the second editor finds the
// files copied in meanwhile, while the first stays usable with both lists empty.
TEST_F(SqlEditor, TheWordListsComeFromBesideTheProgramAndAMissingOneLeavesTheWindowOpen)
{
    startWithDatabase(false);
    std::vector<std::string> errors;
    Application->ShowExceptionHook = [&](const std::exception& e) { errors.push_back(e.what()); };
    TfrmQueryEntering& bare = newEditor("");
    // Both files are missing, yet one error is reported, and it names the templates file.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(CompletionTemplatesFile), std::string::npos) << errors[0];
    EXPECT_TRUE(bare.SubWindow()->isVisible());
    EXPECT_TRUE(bare.zvAutoComplete1.AutoCompleteList().empty());
    EXPECT_TRUE(bare.zvCompletionProposal1.ItemList().empty());

    for (const char* words : {CompletionWordsFile, CompletionTemplatesFile})
        std::filesystem::copy_file(testing_support::sourceRoot() + "/app/words/" + words, home_ + "/" + words);
    TfrmQueryEntering& editor = newEditor("sf");
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(editor.zvCompletionProposal1.ItemList().empty());
    editor.SyntaxMemo->MoveCaretTo({3, 1});
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::ShiftModifier, " ");
    QCoreApplication::sendEvent(editor.SyntaxMemo, &press);
    EXPECT_EQ(editor.EditorLines(), std::vector<std::string>{"SELECT * FROM "});
    // The hook refers to the local errors vector, so it is taken off before that goes out of
    // scope.
    Application->ShowExceptionHook = nullptr;
}

TEST_F(SqlEditor, TheGutterWidensWhenTheLineNumbersReachFiveDigits)
{
    startWithDatabase();
    std::string text;
    // The loop adds 9,998 lines and the next statement one more without a line break, so the count
    // is 9,999 with no empty line at the end.
    for (int i = 1; i < 9999; ++i) text += "SELECT 1;\r\n";
    text += "SELECT 1;";
    TfrmQueryEntering& editor = newEditor(text);
    TzvEditControl& memo = *editor.SyntaxMemo;
    ASSERT_EQ(memo.LineCount(), 9999);
    const int fourDigits = memo.GutterPixelWidth();
    // The width grows by one character cell per digit. With a cell of 8 pixels, four digits give 6
    // + 2 + 32 + 2 = 42 and five give 50.
    EXPECT_EQ(fourDigits, 6 + 2 + 4 * memo.CharCellWidth() + 2);
    // Enter at the end makes line 10,000: its five digits all fit left of the gutter's edge.
    memo.setFocus();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(&memo, &end);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(&memo, &enter);
    ASSERT_EQ(memo.LineCount(), 10000);
    EXPECT_EQ(memo.GutterPixelWidth(), fourDigits + memo.CharCellWidth());
    QImage shot(memo.viewport()->size(), QImage::Format_RGB32);
    QPainter painter(&shot);
    memo.PaintTo(painter, shot.rect());
    painter.end();
    const int lastRow = (memo.LineCount() - memo.FirstVisibleLine()) * memo.LineHeight();
    ASSERT_GE(lastRow, 0);
    // the fifth digit's cell, "0", has ink
    const QColor face = ColorToQColor(memo.Gutter().Color());
    // The digits start 6 pixels in, so the fifth cell begins after four of them: at 38 for a cell
    // of 8 pixels.
    const int left = 6 + 4 * memo.CharCellWidth();
    bool ink = false;
    for (int x = left; x < left + memo.CharCellWidth(); ++x)
        for (int y = lastRow; y < lastRow + memo.LineHeight(); ++y)
            ink = ink || shot.pixelColor(x, y) != face;
    EXPECT_TRUE(ink);
    // With a cell of 8 pixels the last digit ends at 46, short of the limit 50 - 2 = 48.
    EXPECT_LT(left + memo.CharCellWidth(), memo.GutterPixelWidth() - 2);
    // The max keeps the cut-out from starting above the picture when fewer than three rows lie
    // over the last one.
    ASSERT_TRUE(shot.copy(0, std::max(0, lastRow - 3 * memo.LineHeight()), 200, 4 * memo.LineHeight())
                    .save("sql_editor_gutter_10000.png"));
}

// The text is not tied to a file: whichever way an editor holding typed text is closed, the window goes at
// once, without a question, and nothing is written.
TEST_F(SqlEditor, ClosingAnEditorWithTypedTextAsksNothingAndFreesTheWindow)
{
    startWithDatabase();
    viewer().SetActivePage(TfrmProjectViewer::TSQueries);
    // Sends the text as single key presses, so it counts as typed by the user and not as text the
    // editor was opened with.
    auto typed = [this](const std::string& text) -> TfrmQueryEntering& {
        TfrmQueryEntering& editor = newEditor("");
        for (const char c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
            QApplication::sendEvent(editor.SyntaxMemo, &press);
        }
        EXPECT_EQ(editor.EditorLines(), std::vector<std::string>{text});
        return editor;
    };
    struct Case {
        const char* how;
        void (*close)(TfrmQueryEntering&);
    };
    const Case cases[] = {
        {"the close button", [](TfrmQueryEntering& e) { e.sbHide->click(); }},
        {"the close box", [](TfrmQueryEntering& e) { e.SubWindow()->close(); }},
        {"the close box after a Save as and more typing", [](TfrmQueryEntering& e) {
             Dialogs().AnswerText("first");
             e.sbSaveClick();
             QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, "2");
             QApplication::sendEvent(e.SyntaxMemo, &press);
             // The name prompt of Save as is in the history too; it is dropped so that the check
             // after the close sees only what closing asks.
             Dialogs().History.clear();
             e.SubWindow()->close();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TfrmQueryEntering& editor = typed("SELECT 42");
        QPointer<QWidget> window = &editor;
        Dialogs().History.clear();
        c.close(editor);
        // No event loop runs here to carry out the deferred delete, so it is sent by hand; without
        // this the QPointer would still hold the window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
        EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
    }
    EXPECT_EQ(saved("first.qry"), "SELECT 42\r\n");  // the text as it was saved, not the later typing
    // Only the third case used Save as; the other two closes must not have written a file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ScriptsFolder()), {}), 1);

    // Main > Exit with two editors holding typed text
    typed("SELECT 1");
    typed("SELECT 2");
    const QList<QAction*> items = main().MainMenuMain->actions();
    const auto exit = std::find_if(items.begin(), items.end(), [](QAction* a) { return a->text() == "Exit"; });
    // Stops the test when the menu has no such item, since the end iterator must not be
    // dereferenced.
    ASSERT_NE(exit, items.end());
    Dialogs().History.clear();
    (*exit)->trigger();
    EXPECT_FALSE(main().isVisible());
    EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
}

// A command that closes every window on its way (Clear, another server, a server changed or removed) asks
// once about the editors holding text typed and not saved: Cancel stops the command with everything as it
// was, Yes closes them and the command goes on. Text the program opened, or saved with Save as, asks nothing.
TEST_F(SqlEditor, CommandsThatCloseEveryWindowAskOnceAboutTypedTextAndStopOnCancel)
{
    startWithDatabase();
    // The first host is stored as H1 and stands in row 0 of the server list; the second is in row
    // 1, the row Select host double-clicks.
    for (const char* host : {"10.0.0.1", "10.0.0.2"}) {
        answerHostDialog(host, "u");
        main().Action("ActionAddhost")->Execute();
    }
    // Two of the four editors opened in each round count: the one never saved and the one typed in
    // after its save. The saved one and the one opened by the program do not.
    const std::string question = "2 SQL editor windows hold text that was not saved. Close them?";
    TFramehost* f = viewer().Framehost1;
    struct Case {
        const char* command;
        int answer;
        bool hostDialog;  // the command shows the host dialog first (answered with a new friendly name, OK)
        std::function<void()> run;
        // Tells by the command's own effect whether it was carried out, so it must be false after
        // Cancel and true after Yes.
        std::function<bool()> wentOn;
    };
    const auto clear = [this] { main().Action("ActionClear")->trigger(); };
    const auto cleared = [this] { return viewer().LVHosts->isEnabled(); };
    const auto select = [this] { doubleClick(viewer().LVHosts, 1); };
    const auto selected = [] { return CurrentHost == "10.0.0.2"; };
    const auto modify = [this, f] {
        f->SetText(f->eHost, "10.0.0.1");
        CurrentHost = "10.0.0.1";  // as Select host leaves it
        main().Action("ActionModifyhost")->trigger();
    };
    const auto modified = [] { return readValue(HostlistKey + "\\H1", "Friendly") == "renamed"; };
    const auto remove = [this, f] {
        f->SetText(f->eHost, "10.0.0.2");
        main().Action("ActionDeletehost")->trigger();
    };
    const auto removed = [] { return readValue(HostlistKey, "Count") == "1"; };
    // For each command Cancel comes before Yes, because Yes leaves its effect behind: once the
    // host is renamed or removed, wentOn would be true for a Cancel as well.
    const Case cases[] = {
        {"Clear", mrCancel, false, clear, cleared},        {"Clear", mrYes, false, clear, cleared},
        {"Select host", mrCancel, false, select, selected}, {"Select host", mrYes, false, select, selected},
        {"Modify host", mrCancel, true, modify, modified},  {"Modify host", mrYes, true, modify, modified},
        {"Delete host", mrCancel, true, remove, removed},   {"Delete host", mrYes, true, remove, removed},
    };
    // Gives each round file names of its own, such as saved1 and changed1, so Save as never meets
    // an existing file and asks no overwrite question.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.answer == mrYes ? ", Yes" : ", Cancel"));
        ++round;
        // a chosen database, a server list that Clear has yet to enable again
        viewer().LVDB->clear();
        viewer().LVDB->setCurrentItem(viewer().AddItem(viewer().LVDB, "db", 1));
        viewer().LVDB->currentItem()->setSelected(true);
        // Disabled again in each round, since an enabled list is how the Clear case recognises
        // that the command went on.
        viewer().LVHosts->setEnabled(false);
        viewer().SetActivePage(TfrmProjectViewer::TSQueries);
        f->SetText(f->eHost, "h");
        f->SetText(f->eUser, "u");

        QPointer<TfrmQueryEntering> typed = &typedEditor("SELECT 1");
        // This local name hides the fixture's saved() for the rest of the round.
        QPointer<TfrmQueryEntering> saved = &typedEditor("SELECT 2");
        Dialogs().AnswerText("saved" + std::to_string(round));
        saved->sbSave->click();
        QPointer<TfrmQueryEntering> changedAfterSave = &typedEditor("SELECT 3");
        Dialogs().AnswerText("changed" + std::to_string(round));
        changedAfterSave->sbSave->click();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, "0");
        QApplication::sendEvent(changedAfterSave->SyntaxMemo, &press);
        main().OpenSqlText({"CREATE TABLE t (id INT)"});
        // The editor that OpenSqlText made is reached through frmQueryEntering, the program's own
        // pointer to it.
        QPointer<TfrmQueryEntering> opened = dynamic_cast<TfrmQueryEntering*>(frmQueryEntering.data());
        const std::vector<QPointer<TfrmQueryEntering>> editors = {typed, saved, changedAfterSave, opened};

        Dialogs().History.clear();
        if (c.hostDialog)
            Dialogs().AnswerModal([](QDialog& d) {
                auto& dialog = dynamic_cast<TConnectFrm&>(d);
                dialog.eFriendly->setText("renamed");
                dialog.BitBtn1->click();
            });
        Dialogs().Answer(c.answer);
        c.run();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_EQ(Dialogs().PendingAnswers(), 0u);
        // Drops answers that were not used, so that a failed round does not answer the questions
        // of the next one.
        Dialogs().ClearAnswers();
        // Counts this question alone, so other boxes a command shows do not disturb the result.
        const auto asked = std::count_if(Dialogs().History.begin(), Dialogs().History.end(),
                                         [&](const TDialogService::Shown& s) { return s.Text == question; });
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(c.wentOn(), c.answer == mrYes);
        if (c.answer == mrYes) {
            for (const auto& editor : editors) EXPECT_TRUE(editor.isNull());
            EXPECT_EQ(viewer().LVDB->count(), 0);
            continue;
        }
        // Stops the test if an editor is gone, because the lines below use the pointers.
        for (const auto& editor : editors) ASSERT_FALSE(editor.isNull());
        EXPECT_EQ(typed->EditorLines(), std::vector<std::string>{"SELECT 1"});
        // "SELECT 3" was saved and the "0" typed afterwards, so a cancelled command must keep the
        // later typing too.
        EXPECT_EQ(changedAfterSave->EditorLines(), std::vector<std::string>{"SELECT 30"});
        EXPECT_EQ(captions(viewer().LVDB), std::vector<std::string>{"db"});
        // Cancel leaves all four editors open. Left there, they would add their two unsaved texts
        // to the next round, and the question would speak of 4 windows instead of 2.
        for (const auto& editor : editors) editor->SubWindow()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SqlEditor, TheCloseButtonFollowsTheStripsRightEdgeAndClosesTheWindow)
{
    startWithDatabase();
    TfrmQueryEntering& editor = newEditor("");
    QPointer<QWidget> window = &editor;
    for (int width : {470, 700}) {
        editor.SubWindow()->resize(width, 313);
        // Lets the resize reach the editor's controls before the button's position is read.
        QApplication::processEvents();
        // The button's left edge stays 86 pixels from the strip's right edge: a strip 600 wide
        // puts it at 514.
        EXPECT_EQ(editor.sbHide->x(), editor.Panel1->width() - 86);
    }
    editor.sbHide->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    // The program's own pointer to the editor must be cleared with the window, or later commands
    // would use a freed one.
    EXPECT_TRUE(frmQueryEntering.isNull());
}

} // namespace

namespace {

TEST_F(SqlEditor, ArrangeLinesMinimisedWindowsUpAlongTheBottomEdge)
{
    startWithDatabase();
    main().resize(900, 600);
    std::vector<QMdiSubWindow*> minimised;
    for (int i = 0; i < 3; ++i) {
        TfrmQueryEntering& editor = newEditor("");
        // The third editor stays at normal size, so arranging meets both kinds of window.
        if (i < 2) minimised.push_back(editor.SubWindow());
        editor.SubWindow()->move(40 * i, 40 * i);
    }
    for (QMdiSubWindow* w : minimised) w->showMinimized();
    minimised[1]->move(200, 100);  // moved away by the user
    QApplication::processEvents();
    main().Action("WindowArrange1")->Execute();
    const int bottom = main().MdiArea->viewport()->height();
    // QRect::bottom() is the last row inside the window, top + height - 1. A window at 480 with
    // height 20 gives 499, and one more is the viewport height of 500.
    EXPECT_EQ(minimised[0]->geometry().bottom() + 1, bottom);
    EXPECT_EQ(minimised[1]->geometry().bottom() + 1, bottom);
    // Sharing the bottom edge is not enough: the two must also lie apart, not one on top of the
    // other.
    EXPECT_FALSE(minimised[0]->geometry().intersects(minimised[1]->geometry()));
}

} // namespace
