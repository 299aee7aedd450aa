#include "tests/extlib/lindqor/unmade_form_library.h"

#include "extlib/lindqor_module.h"
#include "platform/core/exceptions.h"

#define UNMADE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
class TUnmadeForm : public QDialog {
public:
    TUnmadeForm() { throw Exception(UnmadeFormReason); }
};
} // namespace

// The factory and the reason as libLindqor.so exports them.
UNMADE_EXPORT QDialog* CreateFormUnmade() { return LindqorMakeForm<TUnmadeForm>(); }
UNMADE_EXPORT const char* LindqorFormFailure() { return LindqorFormFailureText(); }
