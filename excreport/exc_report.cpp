// Building a report: the message, the call-stack walk, the registers, and the hand-off to log and dialog.
#include "excreport/exc_magic.h"

#include "excreport/exc_hooks.h"
#include "excreport/exception_dialog.h"
#include "excreport/report_lines.h"
#include "excreport/safe_text.h"

#include <QCoreApplication>
#include <QThread>

#include <cstring>
#include <pthread.h>

// ---- message ---------------------------------------------------------------------------------------

int FormatExceptionMessage(const std::exception* ExceptionObject, const std::type_info* Type, uintptr_t Address,
                           char* Buffer, int Size, bool ExactAddress)
{
    if (!Buffer || Size <= 0) return 0;
    TExcMagic& m = ExcMagic();
    std::lock_guard<std::recursive_mutex> hold(m.Lock());
    TExceptionMessageInfo info;
    info.Message = ExceptionObject ? ExceptionObject->what() : "";
    info.Address = Address;
    TModuleRef module;
    m.ResolveModule(Address, module);
    info.Module = module.Debug ? module.Debug : &m.ProgramModule();
    const std::string className = ExceptionClassName(Type);
    ReportLines::MessageFields f;
    ReportLines::Lookup(module, Address, ExactAddress, f);
    std::memcpy(info.ModuleFileName, f.ModuleName, sizeof info.ModuleFileName);
    info.RelativeAddress = f.RelativeAddress;
    info.UnitNameIndex = f.UnitIndex;
    info.ProcNameIndex = f.ProcIndex;
    info.SourceFileNameIndex = f.FileIndex;
    info.Line = f.Line;
    TSafeText out(Buffer, size_t(Size));
    ReportLines::Message(out, className.c_str(), info.Message.c_str(), f);
    if (m.OnExceptionMsg) m.OnExceptionMsg(ExceptionObject, info, Buffer, Size);
    return int(std::strlen(Buffer));
}

// ---- call stack ------------------------------------------------------------------------------------

namespace {
// The calling thread's stack: frames inside it are read directly, anything else through the checked read.
struct StackBounds {
    uintptr_t Low = 0, High = 0;
    StackBounds()
    {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
        void* base = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &base, &size) == 0) {
            Low = reinterpret_cast<uintptr_t>(base);
            High = Low + size;
        }
        pthread_attr_destroy(&attr);
    }
};

bool readFrame(uintptr_t Frame, uintptr_t (&Link)[2]) noexcept
{
    if (!ReportLines::SignalContext()) {
        static thread_local StackBounds stack;
        if (Frame % alignof(uintptr_t) == 0 && Frame >= stack.Low && Frame + sizeof Link <= stack.High) {
            const auto* p = reinterpret_cast<const uintptr_t*>(Frame);
            Link[0] = p[0];
            Link[1] = p[1];
            return true;
        }
    }
    return ReadOwnMemory(Frame, Link, sizeof Link);
}
} // namespace

int TExcCallStack::CollectFrames(uintptr_t Address, uintptr_t Frame, uintptr_t* Out, int Max) noexcept
{
    int n = 0;
    for (int step = 0; step < MaxSteps && n < Max; ++step) {
        // A code address needs no reading here: the lookups only compare it.
        if (Address < 4096) break;
        Out[n++] = Address;
        uintptr_t link[2];
        if (!readFrame(Frame, link)) break;
        // The next frame lies strictly above this one on the stack; anything else is a corrupt or
        // self-referencing chain (or a caller that keeps no frame pointer). The return address stored
        // beside it is still good, so it ends the list.
        if (link[0] <= Frame) {
            if (n < Max && link[1] >= 4096 && ModuleBaseOf(link[1])) Out[n++] = link[1];
            break;
        }
        Address = link[1];
        Frame = link[0];
    }
    return n;
}

void TExcCallStack::Walk(uintptr_t Address, uintptr_t Frame, int MaxCount, bool Suppress, bool ExactFirst) noexcept
{
    static thread_local uintptr_t addresses[MaxEntries];
    const int n = CollectFrames(Address, Frame, addresses, MaxEntries);
    Build(addresses, n, MaxCount, Suppress, ExactFirst);
}

void TExcCallStack::Build(const uintptr_t* Addresses, int Count, int MaxCount, bool Suppress, bool ExactFirst) noexcept
{
    count_ = 0;
    uintptr_t previous = 0;
    TExcMagic& m = ExcMagic();
    for (int i = 0; i < Count; ++i) {
        const uintptr_t address = Addresses[i];
        TModuleRef module;
        bool found = false;
        try {
            found = m.ResolveModule(address, module);
        } catch (...) {
        }
        if (!found) {
            // The walk ends in memory of no module; a fault there (a call through a bad pointer) still
            // shows the stack of its caller.
            if (i == 0 && ExactFirst) continue;
            break;
        }
        if (address == previous && Suppress && count_ > 0) {
            ++entries_[count_ - 1].RepeatCount;
        } else {
            if (count_ == MaxEntries) break;
            TCallStackEntry& e = entries_[count_++];
            e.Module = module.Debug;
            e.Address = address;
            e.UnitIndex = e.ProcIndex = e.FileIndex = e.Line = -1;
            e.RepeatCount = 1;
            TSafeText(e.ModuleName, sizeof e.ModuleName).S(FileNamePart(module.Path));
            const uint32_t rel = TModuleDebugInfo::RelativeTo(address, module.Base);
            // A return address may already lie in the next procedure (a call that never returns ends
            // its procedure), so the call instruction's last byte is looked up, for lines and names alike.
            const uint32_t at = ExactFirst && i == 0 ? rel : rel - 1;
            module.Debug->FindLine(at, e.FileIndex, e.Line);
            module.Debug->FindUnit(at, e.UnitIndex, e.ProcIndex);
        }
        if (count_ >= MaxCount) break;
        previous = address;
    }
}

void TExcCallStack::EmitLines(void (*Emit)(void*, const char*), void* Data) noexcept
{
    char buf[1024];
    TSafeText line(buf, sizeof buf);
    Emit(Data, "Call stack:");
    for (int i = 0; i < count_; ++i) {
        const TCallStackEntry& e = entries_[i];
        if (e.RepeatCount > 1) {
            line.Clear();
            line.S("Recursive call (").Dec(e.RepeatCount).S(" times):");
            Emit(Data, line.Text());
        }
        line.Clear();
        ReportLines::CallStackLine(line, e);
        Emit(Data, line.Text());
    }
}

void TExcCallStack::ToStrings(std::vector<std::string>& List)
{
    List.clear();
    EmitLines([](void* d, const char* l) { static_cast<std::vector<std::string>*>(d)->emplace_back(l); }, &List);
}

// ---- details ---------------------------------------------------------------------------------------

void TExcMagic::FillRegisters(std::vector<std::string>& List)
{
    List.clear();
    ReportLines::Registers(ThreadCapture().Context,
                           [](void* d, const char* l) { static_cast<std::vector<std::string>*>(d)->emplace_back(l); },
                           &List);
}

void TExcMagic::CollectDetails()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const TExceptionRecord& r = ThreadCapture().Record;
    if (r.FrameCount > 0)
        callStack_->Build(r.Frames, r.FrameCount, MaxCallStack, SuppressRecursion, r.Source == TExceptionRecord::Signal);
    else
        callStack_->Walk(r.Address, r.Frame, MaxCallStack, SuppressRecursion, r.Source == TExceptionRecord::Signal);
    callStack_->ToStrings(CallStack);
    FillRegisters(Registers);
}

void TExcMagic::LogCaptured()
{
    if (!LogEnabled) return;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const TExceptionRecord& r = ThreadCapture().Record;
    const std::exception* e = ReportLines::AsStdException(r.Object, r.Type);
    char buffer[1025];
    const int n = FormatExceptionMessage(e, r.Type, r.Address, buffer, sizeof buffer);
    CollectDetails();
    LogException(buffer, n);  // the custom lines are those of the last shown report
}

// ---- report ----------------------------------------------------------------------------------------

namespace {
// Dialogs belong to the GUI thread: a report raised elsewhere is logged only.
bool onGuiThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
constexpr char SApplicationError[] = "Application Error";
} // namespace

void ShowExceptionReport(const std::exception* ExceptionObject, const std::type_info* Type, uintptr_t Address)
{
    TExcMagic& m = ExcMagic();
    std::lock_guard<std::recursive_mutex> hold(m.Lock());
    char buffer[1024];
    const bool exact = ThreadCapture().Record.Source == TExceptionRecord::Signal && ThreadCapture().Record.Address == Address;
    const int n = FormatExceptionMessage(ExceptionObject, Type, Address, buffer, sizeof buffer, exact);
    m.CollectDetails();
    m.CustomInfo.clear();
    if (m.OnCustomInfo) m.OnCustomInfo(m.CustomInfo);
    m.PublishCustomInfo();
    if (!m.LogHandled) m.LogException(buffer, n);
    if (!(m.Options & excShowDialog)) return;
    const std::string title = SApplicationError;
    const std::string message(buffer, size_t(n));
    if (m.OnExceptionShow) {
        m.OnExceptionShow(title, message, m.CallStack, m.Registers, m.CustomInfo);
        return;
    }
    if (!onGuiThread()) return;
    ShowExceptionDialog(title, message, m.CustomTab, ExceptionObject ? ExceptionObject->what() : "");
}

void ShowApplicationException(const std::exception& E)
{
    TExcMagic& m = ExcMagic();
    std::lock_guard<std::recursive_mutex> hold(m.Lock());
    TCapture& c = ThreadCapture();
    const void* object = dynamic_cast<const void*>(&E);
    if (c.Record.Source != TExceptionRecord::CxxThrow || c.Record.Object != object) {
        // Not the exception this thread last threw (it was made, not thrown, or the capture was lost):
        // the report starts where it is shown.
        c.Record = {};
        c.Record.Source = TExceptionRecord::CxxThrow;
        c.Record.Object = object;
        c.Record.Type = &typeid(E);
        c.Record.Address = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
        c.Record.Frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        c.Context = {};
        c.Context.Rip = c.Record.Address;
        c.Context.Rbp = c.Record.Frame;
        c.Record.FrameCount =
            TExcCallStack::CollectFrames(c.Record.Address, c.Record.Frame, c.Record.Frames, TExceptionRecord::MaxFrames);
    }
    ShowExceptionReport(&E, c.Record.Type ? c.Record.Type : &typeid(E), c.Record.Address);
}
