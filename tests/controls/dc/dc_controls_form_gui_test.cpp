// One form with every DC control and the check list box, drawn to a PNG to be looked at.
#include "controls/dc/dc_combo_box.h"
#include "controls/dc/dc_popup_window.h"
#include "controls/rx/rx_check_list_box.h"
#include "controls/status/lock_key_panels.h"
#include "platform/ui/keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>

namespace {

// A panel that shows a row of in-edit buttons in every look.
class ButtonStrip : public QWidget {
public:
    // The base class QWidget is complete before this member is built, so it can be given the panel
    // as its owner here.
    TDCEditButtons buttons{this};
    explicit ButtonStrip(QWidget* parent) : QWidget(parent)
    {
        setAutoFillBackground(true);
        buttons.HookOwner();
    }
};

TEST(DCControlsForm, Screenshot)
{
    // Replaces the real keyboard state, so the picture is the same on each machine: Num Lock reads
    // as on, Caps Lock and Scroll Lock as off.
    SetLockKeyReader([](int vk) { return vk == VK_NUMLOCK; });
    QWidget form;
    form.resize(420, 300);
    form.setAutoFillBackground(true);

    auto* normal = new TDCComboBox(&form);
    normal->setGeometry(10, 10, 180, 21);
    for (const char* s : {"GRANT", "REVOKE"}) normal->Items().Add(s);
    normal->SetItemIndex(0);
    auto* flat = new TDCComboBox(&form);
    flat->setGeometry(10, 40, 180, 21);
    flat->SetDrawStyle(fsFlat);
    flat->SetText("localhost");
    auto* single = new TDCComboBox(&form);
    single->setGeometry(10, 70, 180, 21);
    single->SetDrawStyle(fsSingle);
    single->SetText("*.*");
    auto* ellipsis = new TDCCustomChoiceEdit(&form);
    ellipsis->setGeometry(10, 100, 180, 21);
    ellipsis->SetButtonKind(2);
    ellipsis->SetText("ellipsis");
    TBitmap glyph;
    LoadDCBitmap(glyph, "DC_MV_INVALIDVALUE");
    ellipsis->SetCheckGlyph(&glyph);

    auto* checks = new TRxCheckListBox(&form);
    checks->setGeometry(210, 10, 200, 111);
    for (const char* s : {"Select", "Insert", "Update", "Delete", "Create", "Drop"}) checks->Items().Add(s);
    checks->SetCheckKind(ckCheckMarks);
    checks->SetAllowGrayed(true);
    // Items 0, 2 and 4 show the checked, grayed and disabled looks; the items between them stay as
    // they were added, for comparison.
    checks->SetState(0, cbChecked);
    checks->SetState(2, cbGrayed);
    checks->SetItemEnabled(4, false);

    auto* strip = new ButtonStrip(&form);
    strip->setGeometry(10, 135, 400, 60);
    const char* captions[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (int i = 0; i < 10; ++i) {
        TDCEditButton* b = strip->buttons.Add();
        // Ten columns, one for each style from 0 to 9, stand 38 pixels apart and are 34 wide. The
        // last starts at 5 + 38 * 9 = 347 and ends at 381, inside the 400 of the strip.
        b->SetBounds({5 + 38 * i, 5, 34, 22});
        b->Style = std::uint8_t(i);
        b->SetCaption(std::string("/b/{") + captions[i] + "/}");
        b->Color = clBtnFace;
        b->SetOwnerHot(i == 1 || i == 4);
        TDCEditButton* down = strip->buttons.Add();
        down->SetBounds({5 + 38 * i, 32, 34, 22});
        down->Style = std::uint8_t(i);
        down->SetCaption(captions[i]);
        down->Color = clSilver;
        // The upper row is hot at styles 1 and 4 only; in the lower row odd styles are drawn
        // pressed and even ones hot.
        down->SetState(i % 2 ? bsDown : bsHot);
    }

    // Destroyed before the form because it is declared after it, so it leaves the form's children
    // in time and is not deleted twice.
    TdfsStatusBar bar(&form);
    bar.setGeometry(0, 281, 420, 19);
    for (TdfsStatusPanelType t : {sptCapsLock, sptNumLock, sptScrollLock}) bar.Panels().Add().SetPanelType(t);

    form.show();
    QApplication::processEvents();
    QImage shot(form.size(), QImage::Format_RGB32);
    form.render(&shot);

    // Never shown and not part of the form's picture, so it is rendered separately and added at
    // (15, 200).
    TDCMessageWindow balloon(single);
    balloon.SetIconKind(1);
    balloon.SetShape(2);
    balloon.SetText("Empty value not correct");
    balloon.ClampResult = 0;
    {
        QPainter p(&shot);
        // Only the balloon's outline is painted; the form stays visible around it where the
        // rendered rectangle is larger than the shape.
        p.setClipRegion(balloon.ShapeRegion().translated(15, 200 + 0));
        p.drawImage(15, 200, balloon.Render());
    }
    const QString path = QDir::current().absoluteFilePath("dc_controls_form.png");
    ASSERT_TRUE(shot.save(path));
    std::printf("screenshot: %s\n", path.toUtf8().constData());
    // The reader is set for the whole process, not for this form, so the replacement must not stay
    // for later tests.
    SetLockKeyReader({});
}

}  // namespace
