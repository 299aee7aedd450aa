#pragma once
// The record walk of the test datasets: a cursor over `count` records that GetRecord moves by its mode.
#include "platform/db/dataset.h"

namespace testing_support {

// Moves `cursor` (-1 before the first record, `count` after the last) as `mode` asks: grOK when it stands on
// a record, grBOF/grEOF when it ran off an end, grError when gmCurrent finds no record.
inline TGetResult StepRecordCursor(int& cursor, int count, TGetMode mode)
{
    switch (mode) {
    case gmNext:
        if (cursor >= count - 1) { cursor = count; return grEOF; }
        ++cursor;
        break;
    case gmPrior:
        if (cursor <= 0) { cursor = -1; return grBOF; }
        --cursor;
        break;
    case gmCurrent:
        if (cursor < 0 || cursor >= count) return grError;
        break;
    }
    return grOK;
}

} // namespace testing_support
