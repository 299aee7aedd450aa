#pragma once
// TExcMagicControl: the component through which a form sets the program's one reporter. It holds nothing
// itself: every property reads and writes the reporter, so all controls show the same state.
#include "excreport/exc_magic.h"

#include <functional>
#include <string>
#include <vector>

class TExcMagicControl {
public:
    TExcMagicControl() = default;

    void SetCustomTab(const std::string& v) { ExcMagic().CustomTab = v; }
    // Installs or restores the diverted entry points.
    void SetEnabled(bool v) { ExcMagic().SetEnabled(v); }
    void SetLogEnabled(bool v) { ExcMagic().LogEnabled = v; }
    void SetLogHandled(bool v) { ExcMagic().LogHandled = v; }
    void SetLogFile(const std::string& v) { ExcMagic().LogFile = v; }
    void SetMaxCallStack(int v) { ExcMagic().MaxCallStack = v; }
    void SetSuppressRecursion(bool v) { ExcMagic().SuppressRecursion = v; }
    void SetOptions(unsigned v) { ExcMagic().Options = v; }
    void SetOnCustomInfo(std::function<void(std::vector<std::string>&)> h) { ExcMagic().OnCustomInfo = std::move(h); }
    void SetOnTerminate(std::function<void(bool&)> h) { ExcMagic().OnTerminate = std::move(h); }

    const std::string& CustomTab() const { return ExcMagic().CustomTab; }
    bool Enabled() const { return ExcMagic().Enabled(); }
    bool LogEnabled() const { return ExcMagic().LogEnabled; }
    bool LogHandled() const { return ExcMagic().LogHandled; }
    const std::string& LogFile() const { return ExcMagic().LogFile; }
    int MaxCallStack() const { return ExcMagic().MaxCallStack; }
    bool SuppressRecursion() const { return ExcMagic().SuppressRecursion; }
    unsigned Options() const { return ExcMagic().Options; }
};
