// The check list box's form data, "Strings" as a form file holds it, e.g. ('Select' 0 True 'Insert' 2 False):
// a list that parses is written as text and parses back to the same values; entries that a check list box
// reads (in the layout of the data version the input chooses) are written in the current layout, and a
// second box reads that to the same items, states and enabled flags.
#include "controls/rx/rx_check_list_box.h"
#include "fuzz/fuzz_targets.h"
#include "platform/core/exceptions.h"

namespace {

// The data versions whose layouts differ: none stored, the old ones with a state, the current one.
constexpr int kVersions[] = {0, 1, 201, TRxCheckListBox::kInternalVersion, 1000};

}  // namespace

void FuzzCheckList(const std::uint8_t* data, std::size_t size)
{
    FuzzBytes in(data, size);
    const int version = kVersions[in.Byte() % std::size(kVersions)];
    const std::string text = in.Rest();
    std::vector<TFilerValue> values;
    try {
        values = ParseFilerList(text);
    } catch (const EReadError&) {
        return;
    }
    const std::string written = FilerListText(values);
    std::vector<TFilerValue> again;
    try {
        again = ParseFilerList(written);
    } catch (const EReadError&) {
        FuzzCheck(false, "a written list parses: " + Printable(written));
    }
    FuzzCheck(again == values, "a written list parses to the same values: " + Printable(written));

    FuzzGuiApplication();
    TRxCheckListBox box;
    box.StreamVersion = version;
    try {
        box.ReadStrings(values);
    } catch (const EReadError&) {
        return;
    }
    const std::vector<TFilerValue> entries = box.WriteStrings();
    FuzzCheck(entries.size() == 3 * static_cast<std::size_t>(box.count()), "three values per item");
    TRxCheckListBox copy;
    copy.StreamVersion = TRxCheckListBox::kInternalVersion;
    try {
        copy.ReadStrings(ParseFilerList(FilerListText(entries)));
    } catch (const EReadError&) {
        FuzzCheck(false, "written entries read back: " + Printable(FilerListText(entries)));
    }
    FuzzCheck(copy.WriteStrings() == entries, "written entries read back the same");
    FuzzCheck(!copy.StringsStored(&box), "a copy read back is not stored again over its ancestor");
}
