/*
 * Gives the fuzz targets their shared tools: typed values cut from raw input, a check that throws,
 * and a lookup from name to function. A target wraps its input in a FuzzBytes, whose reads all
 * advance one cursor, so the order of the calls decides which bytes each value gets.
 */
#include "fuzz/fuzz_targets.h"

#include <QApplication>

#include <cstdlib>

void FuzzCheck(bool condition, const std::string& what)
{
    if (!condition)
        throw FuzzFailure(what);
}

std::string Printable(std::string_view text)
{
    std::string shown;
    for (const char c : text)
        shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return shown;
}

int FuzzBytes::Int(int lo, int hi)
{
    // An empty or one-value range uses up no input.
    if (hi <= lo)
        return lo;
    // Int(1, 100) has span 100, so byte 250 gives 1 + 250 % 100 = 51. Two bytes reach at most
    // 65535, so a wider span never yields its upper part.
    const unsigned span = static_cast<unsigned>(hi - lo) + 1;
    unsigned value = Byte();
    if (span > 256)
        value = value << 8 | Byte();
    return lo + static_cast<int>(value % span);
}

std::string FuzzBytes::Text(std::size_t max)
{
    std::string text;
    while (text.size() < max && pos_ < size_) {
        const std::uint8_t c = data_[pos_++];
        // The zero is already consumed, so the next read starts behind it. When `max` ends the
        // text first, a zero that follows stays for the next read.
        if (c == 0)
            break;
        text += static_cast<char>(c);
    }
    return text;
}

std::string FuzzBytes::Rest()
{
    std::string rest;
    if (pos_ < size_)
        rest.assign(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
    pos_ = size_;
    return rest;
}

void FuzzGuiApplication()
{
    if (QApplication::instance())
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // Never deleted: a target may run until the process ends, and the pointer keeps it reachable.
    static QApplication* const app = new QApplication(argc, argv);
    (void)app;
}

const std::vector<FuzzTarget>& FuzzTargets()
{
    static const std::vector<FuzzTarget> targets = {
        {"filter", &FuzzFilter},
        {"sql_text", &FuzzSqlText},
        {"registry", &FuzzRegistry},
        {"editor", &FuzzEditor},
        {"highlighter", &FuzzHighlighter},
        {"bmp", &FuzzBmp},
        {"gif", &FuzzGif},
        {"mail", &FuzzMail},
        {"edit_buttons", &FuzzEditButtons},
        {"check_list", &FuzzCheckList},
        {"form_placement", &FuzzFormPlacement},
        {"rtf_template", &FuzzRtfTemplate},
        {"unmangle", &FuzzUnmangle},
        {"debug_info", &FuzzDebugInfo},
        {"cabinet", &FuzzCabinet},
        {"grant_statement", &FuzzGrantStatement},
        {"markup", &FuzzMarkup},
        {"text_excerpt", &FuzzTextExcerpt},
        {"list_box", &FuzzListBox},
    };
    return targets;
}

const FuzzTarget* FindFuzzTarget(std::string_view name)
{
    // The table is a constant static, so the returned pointer stays valid after the call.
    for (const FuzzTarget& target : FuzzTargets())
        if (name == target.name)
            return &target;
    return nullptr;
}
