/*
 * Refills the custom lines, then shows the exception's what() text if excShowDialog is set.
 */
#include "excreport/exc_magic_control.h"

#include "platform/ui/dialogs.h"

void ShowExceptionReport(const std::exception& E)
{
    TExcMagic& m = ExcMagic();
    // Without a handler, the previous report's lines would otherwise remain.
    m.CustomInfo.clear();
    if (m.OnCustomInfo) m.OnCustomInfo(m.CustomInfo);
    if (!m.LogHandled) m.LogReport(E.what());
    if (m.Options & excShowDialog) Dialogs().MessageBox(E.what(), "Application Error", MB_OK | MB_ICONSTOP);
}
