#pragma once
// TExcMagicControl: the component through which a form sets the program's one reporting object.
#include "excreport/exc_magic.h"

#include <exception>
#include <functional>
#include <string>
#include <vector>

class TExcMagicControl {
public:
    TExcMagicControl() = default;

    // Each setter writes through to ExcMagic().
    void SetCustomTab(const std::string& v) { ExcMagic().CustomTab = v; }
    void SetEnabled(bool v) { ExcMagic().Enabled = v; }
    void SetLogEnabled(bool v) { ExcMagic().LogEnabled = v; }
    void SetLogHandled(bool v) { ExcMagic().LogHandled = v; }
    void SetLogFile(const std::string& v) { ExcMagic().LogFile = v; }
    void SetMaxCallStack(int v) { ExcMagic().MaxCallStack = v; }
    void SetSuppressRecursion(bool v) { ExcMagic().SuppressRecursion = v; }
    void SetOptions(unsigned v) { ExcMagic().Options = v; }
    void SetOnCustomInfo(std::function<void(std::vector<std::string>&)> h) { ExcMagic().OnCustomInfo = std::move(h); }
    void SetOnTerminate(std::function<void(bool&)> h) { ExcMagic().OnTerminate = std::move(h); }

    const std::string& CustomTab() const { return ExcMagic().CustomTab; }
    bool Enabled() const { return ExcMagic().Enabled; }
    bool LogEnabled() const { return ExcMagic().LogEnabled; }
    bool LogHandled() const { return ExcMagic().LogHandled; }
    const std::string& LogFile() const { return ExcMagic().LogFile; }
    int MaxCallStack() const { return ExcMagic().MaxCallStack; }
    bool SuppressRecursion() const { return ExcMagic().SuppressRecursion; }
    unsigned Options() const { return ExcMagic().Options; }
};

// The show-exception hand-off until the exception dialog arrives: the custom lines are gathered, the
// report is logged (unless handled exceptions are logged at capture) and the message shown in a plain box.
void ShowExceptionReport(const std::exception& E);
