// The query builder's field drag counts as a drag in progress for the controls that ask, from the move
// that starts it to the release that drops it.
#include "controls/dc/dc_edit_tools.h"
#include "controls/rx/rx_check_list_box.h"
#include "extlib/dc_pages/dc_palette_bar.h"
#include "extlib/frm_vqb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

namespace {

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(QueryBuilderDrag, AFieldDragIsADragInProgress)
{
    TfrmVQB form;
    TDCPaletteItem button;
    button.Caption = "t1";
    button.State = 1;  // pressed: the table's panel opens
    form.TableButtonClick(&button);
    auto* list = form.findChild<TRxCheckListBox*>("cbt1");
    ASSERT_TRUE(list);
    list->Items().Add("a");
    list->Items().Add("b");
    QWidget* viewport = list->viewport();
    const QPoint field = list->ItemRect(1).center();
    const QPoint empty = list->ItemRect(0).center();

    Mouse(viewport, QEvent::MouseButtonPress, field, Qt::LeftButton);
    EXPECT_FALSE(IsAnyControlDragging()) << "a press only arms the drag";
    Mouse(viewport, QEvent::MouseMove, field + QPoint(0, QApplication::startDragDistance() + 2), Qt::LeftButton);
    EXPECT_TRUE(IsAnyControlDragging());
    EXPECT_EQ(DragControl(), list);
    Mouse(viewport, QEvent::MouseMove, empty, Qt::LeftButton);
    EXPECT_TRUE(IsAnyControlDragging());
    Mouse(viewport, QEvent::MouseButtonRelease, empty, Qt::NoButton);
    EXPECT_FALSE(IsAnyControlDragging()) << "the drop ends it";

    // A drag released outside every field list ends too.
    Mouse(viewport, QEvent::MouseButtonPress, field, Qt::LeftButton);
    Mouse(viewport, QEvent::MouseMove, field + QPoint(0, 40), Qt::LeftButton);
    EXPECT_TRUE(IsAnyControlDragging());
    Mouse(viewport, QEvent::MouseButtonRelease, QPoint(-500, -500), Qt::NoButton);
    EXPECT_FALSE(IsAnyControlDragging());
}

}  // namespace
