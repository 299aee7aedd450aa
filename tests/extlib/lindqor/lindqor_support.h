#pragma once
// Helpers of the extension library's tests: whether the library is mapped, a hold on the library that keeps
// it loaded across several binding calls with its own prompts scripted, and child lookup by name.
#include "platform/os/modules.h"
#include "platform/ui/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include <fstream>
#include <string>

// The offscreen application of the library's server tests, made on first use.
inline QApplication& qtApp()
{
    static int argc = 1;
    static char name[] = "lindqor_server_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline bool LindqorMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libLindqor.so") != std::string::npos) return true;
    return false;
}

// Keeps libLindqor.so loaded for the hold's lifetime, so that the binding's own load and free leave the
// library's state (its scripted dialog service) in place.
class LindqorHold {
public:
    LindqorHold() : module_(LoadLibrary("libLindqor.so"))
    {
        if (!module_) return;
        auto get = reinterpret_cast<TDialogService* (*)()>(GetProcAddress(module_, "LindqorDialogs"));
        dialogs_ = get ? get() : nullptr;
        if (!dialogs_) return;
        dialogs_->SetScripted(true);
        dialogs_->ClearAnswers();
        dialogs_->History.clear();
    }
    ~LindqorHold()
    {
        if (dialogs_) dialogs_->ClearAnswers();
        if (module_) FreeLibrary(module_);
    }
    LindqorHold(const LindqorHold&) = delete;
    LindqorHold& operator=(const LindqorHold&) = delete;

    bool Loaded() const { return module_ && dialogs_; }
    HMODULE Module() const { return module_; }
    // The library's own dialog service (its message boxes).
    TDialogService& LibraryDialogs() const { return *dialogs_; }
    // A new form from the named export.
    QDialog* Create(const char* Export) const
    {
        auto f = reinterpret_cast<QDialog* (*)()>(GetProcAddress(module_, Export));
        return f ? f() : nullptr;
    }

private:
    HMODULE module_;
    TDialogService* dialogs_ = nullptr;
};

template <class T>
T* Child(QObject& Form, const char* Name)
{
    T* c = Form.findChild<T*>(Name);
    EXPECT_NE(c, nullptr) << Name;
    return c;
}
