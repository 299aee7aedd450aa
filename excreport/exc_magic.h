#pragma once
// TExcMagic: the program's one exception reporter. It diverts the run time's exception entry points
// (slots of the stand-in layer, the fatal signals and the terminate handler), captures every thread's CPU
// context and throw site at the first chance, and turns an unhandled exception into a report: message with
// module, relative address, source file and line, call stack, registers and the application's custom
// lines, appended to the exception log and shown in the exception dialog.
//
// Log entries are plain 8-bit text with CR LF line ends, only ever appended to. A note is the banner line
// (when asked for), the text and CR LF; the banner is 27 "-", the local time as "hh:mm:ss dd/mm/yyyy" and
// 27 "-". A report is the banner, the message, a blank line, then the call stack, the registers and the
// custom lines, each list followed by a blank line, and one more blank line.
#include "excreport/module_debug_info.h"
#include "excreport/module_map.h"
#include "platform/core/exception_hooks.h"
#include "platform/core/exceptions.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

enum TExcMagicOption : unsigned {
    excDlgDetailed = 1, excDlgCallStack = 2, excDlgRegisters = 4, excDlgCustomInfo = 8, excDlgTerminate = 16,
    excShowDialog = 32
};

// The exception dialog's replacement icon: a picture the program carries, by name (a resource path such as
// ":/icons/bug.png", or a file), or a system icon, by number (IDI_HAND, IDI_QUESTION, ...). None by default:
// the dialog keeps its error icon.
struct TExcIcon {
    std::string Name;
    unsigned SystemIcon = 0;
    bool Empty() const { return Name.empty() && SystemIcon == 0; }
};
constexpr unsigned IDI_APPLICATION = 32512, IDI_HAND = 32513, IDI_QUESTION = 32514, IDI_EXCLAMATION = 32515,
                   IDI_ASTERISK = 32516, IDI_WINLOGO = 32517;

class EExcMagicError : public Exception { public: using Exception::Exception; };
constexpr char SOnlyOneInstance[] = "Only one instance of TExcMagic allowed";

// The exit code of a process ended from the exception dialog: an ended-by-error run never looks like success.
constexpr int TerminateExitCode = 3;

// What a capture point saw: the exception (C++ throw or fatal signal) and the thread's registers.
struct TExceptionRecord {
    enum Kind { None, CxxThrow, Signal } Source = None;
    uintptr_t Address = 0;            // throw site (a return address) or faulting instruction
    uintptr_t Frame = 0;              // frame pointer to start the stack walk from
    const void* Object = nullptr;     // the thrown object
    const std::type_info* Type = nullptr;
    int SignalNumber = 0, SignalCode = 0;
    uintptr_t FaultAddress = 0;
    bool WriteFault = false;
    // A signal that another process (or the program itself, by kill or raise) sent: no fault of an
    // instruction, so no fault address.
    bool SentSignal = false;
    int SenderProcess = 0;
    unsigned SenderUser = 0;
    // The code addresses of the stack at the capture, from Address outwards: a throw's frames are gone
    // by the time it is reported, so they are read while they still stand.
    static constexpr int MaxFrames = 256;
    uintptr_t Frames[MaxFrames];
    int FrameCount = 0;
};

struct TCapture {
    TCpuContext Context {};
    TExceptionRecord Record;
};
// The calling thread's last capture (each thread has its own).
TCapture& ThreadCapture();

// The fields of a message, as OnExceptionMsg gets them.
struct TExceptionMessageInfo {
    std::string Message;
    char ModuleFileName[261] = {};
    uintptr_t Address = 0;
    uint32_t RelativeAddress = 0;
    int UnitNameIndex = -1, ProcNameIndex = -1, SourceFileNameIndex = -1, Line = -1;
    TModuleDebugInfo* Module = nullptr;
};

struct TCallStackEntry {
    TModuleDebugInfo* Module;
    uintptr_t Address;
    int UnitIndex, ProcIndex, FileIndex, Line, RepeatCount;
    char ModuleName[256];  // the file-name part of the module's file, as the entry was made
};

// The module that holds an address, as a report names it.
struct TModuleRef {
    TModuleDebugInfo* Debug = nullptr;  // its debug information (perhaps not loaded); null: in no module
    uintptr_t Base = 0;                 // its load address
    const char* Path = "";              // its file, valid until the module map is read again
};

// Reads Size bytes of this process at Address into Dest; false (and nothing read) when any is unreadable.
// Safe in a signal handler.
bool ReadOwnMemory(uintptr_t Address, void* Dest, size_t Size) noexcept;

// The call stack of one report: a frame-pointer walk. The list holds at most MaxEntries entries whatever
// MaxCallStack says, and the walk takes at most MaxSteps steps, so a corrupt stack ends it.
class TExcCallStack {
public:
    static constexpr int MaxEntries = 1024;
    static constexpr int MaxSteps = 4096;
    // Walks from Address and the frame pointer Frame. A frame whose successor is not strictly above it
    // ends the walk (a self-referencing or corrupt chain). ExactFirst: the first address is a faulting
    // instruction, not a return address, so its line is looked up at the address itself.
    void Walk(uintptr_t Address, uintptr_t Frame, int MaxCount, bool Suppress, bool ExactFirst = false) noexcept;
    // The code addresses of a frame chain, without looking them up: Address first, then the return
    // address of each frame, as Walk follows them. Returns how many were stored in Out.
    static int CollectFrames(uintptr_t Address, uintptr_t Frame, uintptr_t* Out, int Max) noexcept;
    // The entries of a collected address list (the walk's second half).
    void Build(const uintptr_t* Addresses, int Count, int MaxCount, bool Suppress, bool ExactFirst) noexcept;
    // "Call stack:" and one line per entry (with "Recursive call (%d times):" before repeated ones).
    void ToStrings(std::vector<std::string>& List);
    // The same lines, one at a time, into Emit (no allocation).
    void EmitLines(void (*Emit)(void* Data, const char* Line), void* Data) noexcept;
    int Count() const { return count_; }
    const TCallStackEntry& operator[](int i) const { return entries_[i]; }
    void Clear() { count_ = 0; }

private:
    TCallStackEntry entries_[MaxEntries];
    int count_ = 0;
};

class TExcMagic {
public:
    // Raises EExcMagicError "Only one instance of TExcMagic allowed" when the reporter exists already.
    TExcMagic();
    ~TExcMagic();
    TExcMagic(const TExcMagic&) = delete;
    TExcMagic& operator=(const TExcMagic&) = delete;

    std::vector<std::string> CallStack, Registers, CustomInfo;  // refilled for every report
    std::string CustomTab = "Additional";
    TExcIcon Icon;  // nothing in the program sets it
    std::string LogFile;  // default: the program's folder + "ExcMagic.Log"; a bare name: the current folder
    bool LogEnabled = true;
    bool LogHandled = false;
    unsigned Options = excDlgCallStack | excDlgRegisters | excShowDialog;
    int MaxCallStack = 100;
    bool SuppressRecursion = true;

    std::function<void(const std::exception* ExceptionObject, TExceptionMessageInfo& MessageInfo, char* Buffer,
                       int BufferSize)> OnExceptionMsg;
    std::function<void(const std::string& Title, const std::string& ExceptionMessage, std::vector<std::string>& CallStack,
                       std::vector<std::string>& Registers, std::vector<std::string>& CustomInfo)> OnExceptionShow;
    std::function<void(const char* Buffer, int BufferSize, std::vector<std::string>& CallStack,
                       std::vector<std::string>& Registers, std::vector<std::string>& CustomInfo)> OnExceptionLog;
    std::function<void(std::vector<std::string>& CustomInfo)> OnCustomInfo;
    std::function<void(bool& CloseDialog)> OnTerminate;

    bool Enabled() const { return enabled_; }
    // Installs (true) or restores (false) the diverted entry points, in a fixed order; nothing when the
    // value is the current one.
    void SetEnabled(bool Value);

    // The debug information of the module holding Address (added to the cache on first sight), or null.
    TModuleDebugInfo* FindModuleDebugInfo(uintptr_t Address);
    // The module holding Address; false when it lies in no module. In a fatal-signal report it looks only
    // at the module map read for that report (ReadSignalModuleMap), at the cache as it stands and at
    // modules it maps itself, allocating nothing; elsewhere it adds to the cache like FindModuleDebugInfo.
    bool ResolveModule(uintptr_t Address, TModuleRef& Ref);
    TModuleDebugInfo& ProgramModule() { return *modules_[0].Info; }
    // Reads the module map of a fatal-signal report, in the signal handler.
    TModuleMap& ReadSignalModuleMap() noexcept;

    // The custom lines as the fatal-signal report writes them ("line\r\n" each): a copy of CustomInfo taken
    // whenever a report has filled it, since the signal handler cannot read a list another thread may be
    // filling.
    void PublishCustomInfo() noexcept;
    const char* CustomInfoText() const noexcept;

    // Fills CallStack and Registers from the calling thread's capture.
    void CollectDetails();
    void FillRegisters(std::vector<std::string>& List);
    // The report of the exception just captured, to the log only.
    void LogCaptured();
    // Appends a report entry (Buffer = the message) with the three lists.
    void LogException(const char* Buffer, int BufferSize);
    // Appends a note; a file that cannot be opened loses it silently.
    void Log(const std::string& Text, bool WithHeader);
    std::string UnmangleName(const std::string& Name, bool DotSeparator) const;

    TExcCallStack& CallStackList() { return *callStack_; }
    // The call stack of a fatal-signal report: a list of its own, since a thread may fault while another
    // builds an ordinary report in the one above.
    TExcCallStack& SignalCallStack() { return *signalStack_; }
    // The one lock around building, logging and showing a report (re-entrant).
    std::recursive_mutex& Lock() { return lock_; }

    static constexpr size_t MaxModules = 512;

private:
    // The cache of debug information, one entry per module file: filled under the lock and only ever
    // appended to, an entry written whole before the count that shows it, so that the signal handler
    // reads it without the lock while another thread adds to it.
    struct ModuleSlot {
        uint64_t Device = 0, Inode = 0;
        std::unique_ptr<TModuleDebugInfo> Info;
    };
    TModuleDebugInfo* cachedModule(uint64_t Device, uint64_t Inode) const noexcept;
    TModuleDebugInfo* addModule(const TModuleMap::Module& M);
    // Reads the module map of the ordinary reports again when the dynamic loader has loaded or unloaded
    // anything since it was last read.
    void refreshReportMap();

    bool enabled_ = false;
    ModuleSlot modules_[MaxModules];
    std::atomic<size_t> moduleCount_ {0};
    std::string programFile_;
    TModuleMap::Module programModule_;  // stands in for the map where the kernel's cannot be read
    std::unique_ptr<TModuleMap> reportMap_, signalMap_;
    bool reportMapRead_ = false;
    unsigned long long loaderAdds_ = 0, loaderSubs_ = 0;
    char customText_[2][8192] = {};
    std::atomic<int> customIndex_ {0};
    std::unique_ptr<TExcCallStack> callStack_, signalStack_;
    std::recursive_mutex lock_;
};

// The process's reporter (created while the program's modules initialise, before main).
TExcMagic& ExcMagic();

// Formats the message of an exception at Address into Buffer (cut at Size characters); returns its length.
// ExactAddress: Address is a faulting instruction rather than a return address.
int FormatExceptionMessage(const std::exception* ExceptionObject, const std::type_info* Type, uintptr_t Address,
                           char* Buffer, int Size, bool ExactAddress = false);
// Builds, logs and shows a full report of ExceptionObject raised at Address.
void ShowExceptionReport(const std::exception* ExceptionObject, const std::type_info* Type, uintptr_t Address);
// The application's show-exception call: the report of E with the calling thread's capture of it.
void ShowApplicationException(const std::exception& E);

// The local time as the banner shows it: "hh:mm:ss dd/mm/yyyy" (19 characters).
std::string FormatLogTime();
// The banner line of a log entry, with its CR LF.
std::string LogBanner();
// The class name the report gives a thrown type ("EDatabaseError", "std::runtime_error").
std::string ExceptionClassName(const std::type_info* Type);
