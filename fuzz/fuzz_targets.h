#pragma once
// The fuzz targets: each takes arbitrary bytes, feeds them to one reader of untrusted input and checks the
// invariants that reader promises. A broken invariant raises FuzzFailure. The same functions run under
// libFuzzer (a program per target, built with QUORVEX_FUZZ) and in the replay unit test of every build,
// which feeds them the saved crashing inputs and the seed corpus of fuzz/crashers and fuzz/corpus.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A broken invariant: what was expected and what came instead.
class FuzzFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The text with NUL bytes shown as "\\0", for messages.
std::string Printable(std::string_view text);

// Raises FuzzFailure with `what` when `condition` is false.
void FuzzCheck(bool condition, const std::string& what);

// Reads an input piece by piece; past its end every read gives zeros and empty texts.
class FuzzBytes {
public:
    FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // A number in lo..hi (inclusive) from one or two bytes.
    int Int(int lo, int hi);
    // Up to `max` bytes, ended early by a zero byte (not included).
    std::string Text(std::size_t max);
    // Everything not read yet.
    std::string Rest();

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

using FuzzFunction = void (*)(const std::uint8_t* data, std::size_t size);

struct FuzzTarget {
    const char* name;  // also the folder of its corpus and crashers
    FuzzFunction run;
};

// Makes the process's QApplication (on the platform QT_QPA_PLATFORM names, offscreen when unset) unless
// there is one: for targets whose reader lives in a widget. It lasts until the process ends.
void FuzzGuiApplication();

// Every target, in a fixed order.
const std::vector<FuzzTarget>& FuzzTargets();
// The target of that name, nullptr when there is none.
const FuzzTarget* FindFuzzTarget(std::string_view name);

void FuzzFilter(const std::uint8_t* data, std::size_t size);
void FuzzSqlText(const std::uint8_t* data, std::size_t size);
void FuzzRegistry(const std::uint8_t* data, std::size_t size);
void FuzzEditor(const std::uint8_t* data, std::size_t size);
void FuzzHighlighter(const std::uint8_t* data, std::size_t size);
void FuzzBmp(const std::uint8_t* data, std::size_t size);
void FuzzGif(const std::uint8_t* data, std::size_t size);
void FuzzMail(const std::uint8_t* data, std::size_t size);
void FuzzEditButtons(const std::uint8_t* data, std::size_t size);
void FuzzCheckList(const std::uint8_t* data, std::size_t size);
void FuzzFormPlacement(const std::uint8_t* data, std::size_t size);
void FuzzRtfTemplate(const std::uint8_t* data, std::size_t size);
void FuzzUnmangle(const std::uint8_t* data, std::size_t size);
void FuzzDebugInfo(const std::uint8_t* data, std::size_t size);
void FuzzCabinet(const std::uint8_t* data, std::size_t size);
void FuzzGrantStatement(const std::uint8_t* data, std::size_t size);
void FuzzMarkup(const std::uint8_t* data, std::size_t size);
void FuzzTextExcerpt(const std::uint8_t* data, std::size_t size);
void FuzzListBox(const std::uint8_t* data, std::size_t size);
