// The entry of libLindqor.so: one factory per window, each taking no arguments and returning the new form,
// owned by the library's application object. The caller shows the form modally and deletes it; the
// library keeps no reference to it. These (and the dialog service, through which a host can script the
// library's prompts, and why a factory gave no form) are the library's only exported symbols.
#include "extlib/about_box.h"
#include "extlib/frm_vqb.h"
#include "extlib/grants_form.h"
#include "extlib/lindqor_module.h"
#include "extlib/mail/bugreport_form.h"
#include "extlib/mail/send_form.h"
#include "extlib/progress_dialog.h"
#include "extlib/table_props_form.h"
#include "platform/core/loop_rules.h"
#include "platform/ui/dialogs.h"

#include <cstdlib>
#include <string>

#define LINDQOR_EXPORT extern "C" __attribute__((visibility("default")))

// A form that cannot be made gives no form, and LindqorFormFailure says why: nothing is thrown across the
// border, and the program reports the fault.
LINDQOR_EXPORT QDialog* CreateForm() { return LindqorMakeForm<TAboutBox>(); }
LINDQOR_EXPORT QDialog* CreateFormPr() { return LindqorMakeForm<TfrmProgressDialog>(); }
LINDQOR_EXPORT QDialog* CreateFormBr() { return LindqorMakeForm<TfrmBugreport>(); }
LINDQOR_EXPORT QDialog* CreateFormTp() { return LindqorMakeForm<TfrmPropstbl>(); }
LINDQOR_EXPORT QDialog* CreateFormEMS() { return LindqorMakeForm<TfrmSend>(); }
LINDQOR_EXPORT QDialog* CreateFormGr() { return LindqorMakeForm<TfrmGrants>(); }
LINDQOR_EXPORT QDialog* CreateFormVQB() { return LindqorMakeForm<TfrmVQB>(); }
LINDQOR_EXPORT const char* LindqorFormFailure() { return LindqorFormFailureText(); }

// The library's own dialog service (its message boxes and prompts).
LINDQOR_EXPORT TDialogService* LindqorDialogs() { return &Dialogs(); }

// What the library's own copies of the wait, the busy scope and the data layer find left once control is
// back in the program's main event loop ("" when nothing); valid until the next call.
LINDQOR_EXPORT const char* LindqorLoopBreaches()
{
    static std::string text;
    text.clear();
    for (const std::string& left : LoopBreaches()) text += (text.empty() ? "" : "; ") + left;
    return text.c_str();
}

namespace {
// At the process's end the exit handlers destroy the library's statics before the library's own end runs;
// the process then takes everything with it. A library that is unloaded earlier ends first.
bool ProcessEnding = false;
[[maybe_unused]] const int WatchExit = std::atexit([] { ProcessEnding = true; });
} // namespace

// Forms the program did not release go with the library.
__attribute__((destructor)) static void LindqorUnload()
{
    if (!ProcessEnding) LindqorEndModule();
}
