#pragma once
// The extension library's module state: its own application object (the owner of its forms and the
// handler of every exception raised inside them), and the event pump of its mail and cabinet code.
//
// The state is set afresh by every export call while none of the library's forms lives, and torn down as
// soon as the last of them is destroyed. So nothing of a previous use survives even when the loader keeps
// the library mapped after the program freed it, and nothing of the library is left when it is freed.
#include <QDialog>

#include <exception>
#include <memory>

// Begins an export call: when no form of the library lives, makes a new application object (title
// "Lindqor", no exception event, so an exception inside a form is shown in a plain message box) and
// points the mail code's event pump at the process's event loop.
void LindqorBeginExport();

// Hands a new form to the library's application object; the module ends when the last such form is
// destroyed. Returns Form.
QDialog* LindqorAdoptForm(QDialog* Form);

// Creates a form of class T owned by the library's application object (the export calls' one step).
template <class T>
QDialog* LindqorCreateForm()
{
    LindqorBeginExport();
    std::unique_ptr<T> form = std::make_unique<T>();
    return LindqorAdoptForm(form.release());
}

// Keeps Reason as why the form an export call asked for could not be made, and ends the module when no form of
// it lives (as the end of its last form would have). Never throws.
void LindqorFormNotMade(const char* Reason) noexcept;
// Why the last form that could not be made was not; "" before any. Valid until the next form that is not made.
const char* LindqorFormFailureText() noexcept;

// LindqorCreateForm for an export call, which nothing may leave: a form that cannot be made gives nullptr, and
// the reason is kept (LindqorFormFailureText) for the program to report.
template <class T>
QDialog* LindqorMakeForm() noexcept
{
    try {
        return LindqorCreateForm<T>();
    } catch (const std::exception& E) {
        LindqorFormNotMade(E.what());
    } catch (...) {
        LindqorFormNotMade("an exception of an unknown class");
    }
    return nullptr;
}

// Number of the library's forms alive now.
int LindqorLiveForms();

// Ends the module: destroys any form still alive (only while the event loop's application exists), the
// application object and the pump. Runs by itself after the last form; also when the library is unloaded.
void LindqorEndModule();
