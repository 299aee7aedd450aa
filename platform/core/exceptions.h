#pragma once
// The class library's exception family. Every error the system raises derives from Exception and
// carries its message text (UTF-8).
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    const std::string Message() const { return what(); }
};

// Silent exception: the application's handler ignores it (Abort()).
class EAbort : public Exception {
public:
    using Exception::Exception;
};
// Raises EAbort("Operation aborted").
[[noreturn]] void Abort();

class EDatabaseError : public Exception { public: using Exception::Exception; };
class EListError : public Exception { public: using Exception::Exception; };
class EConvertError : public Exception { public: using Exception::Exception; };
class EStringListError : public Exception { public: using Exception::Exception; };
class EStreamError : public Exception { public: using Exception::Exception; };
class EReadError : public EStreamError { public: using EStreamError::EStreamError; };
class EWriteError : public EStreamError { public: using EStreamError::EStreamError; };
class EFCreateError : public EStreamError { public: using EStreamError::EStreamError; };
class EFOpenError : public EStreamError { public: using EStreamError::EStreamError; };
class EInvalidOperation : public Exception { public: using Exception::Exception; };

// The text of a list position out of range; "%d" stands for the position.
constexpr char SListIndexError[] = "List index out of bounds (%d)";
// SListIndexError with the position filled in, for EListError and EStringListError alike.
std::string ListIndexErrorText(int Index);
class EInvalidGraphic : public Exception { public: using Exception::Exception; };
class EOutOfResources : public Exception { public: using Exception::Exception; };
class EVariantError : public Exception { public: using Exception::Exception; };
class EMathError : public Exception { public: using Exception::Exception; };
class EZeroDivide : public EMathError { public: using EMathError::EMathError; };
class EInvalidOp : public EMathError { public: using EMathError::EMathError; };
class EOverflow : public EMathError { public: using EMathError::EMathError; };
class EOSError : public Exception { public: using Exception::Exception; };
// A print job that cannot start: no printer, or an output file that cannot be written.
class EPrinter : public Exception { public: using Exception::Exception; };
// Integer arithmetic errors ("Division by zero", "Integer overflow", "Range check error").
class EIntError : public Exception { public: using Exception::Exception; };
class EDivByZero : public EIntError { public: using EIntError::EIntError; };
class EIntOverflow : public EIntError { public: using EIntError::EIntError; };
class ERangeError : public EIntError { public: using EIntError::EIntError; };
// "Invalid class typecast".
class EInvalidCast : public Exception { public: using Exception::Exception; };
// Component naming and ownership errors ("A component named %s already exists").
class EComponentError : public Exception { public: using Exception::Exception; };
class EOutOfMemory : public Exception { public: using Exception::Exception; };
class EInvalidPointer : public Exception { public: using Exception::Exception; };
