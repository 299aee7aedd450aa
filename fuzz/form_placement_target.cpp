// A form's placement read from a settings file: the input's first byte chooses what is read (state,
// position, a form of fixed size), the rest is the INI file. Whatever the file holds, reading gives the form
// a size it can have; writing the placement the form then has and reading it into a second form gives that
// form the same state and, in the normal state, the same geometry.
#include <QWidget>

#include <fstream>
#include <unistd.h>

#include "controls/form_placement.h"
#include "fuzz/fuzz_targets.h"
#include "platform/os/ini_files.h"

namespace {

constexpr const char* kSection = "TfrmFuzz";
const QRect kStart(40, 30, 300, 200);

// A settings file of this process for the length of one input.
class PrivateFile {
public:
    explicit PrivateFile(const char* kind)
        : name_("/tmp/quorvex-fuzz-" + std::string(kind) + "-" + std::to_string(::getpid()) + ".ini")
    {
        ::unlink(name_.c_str());
    }
    ~PrivateFile() { ::unlink(name_.c_str()); }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

void Prepare(QWidget& form, bool fixed)
{
    form.setGeometry(kStart);
    if (fixed)
        form.setFixedSize(kStart.size());
}

std::string Shown(const QRect& r)
{
    return std::to_string(r.left()) + "," + std::to_string(r.top()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

}  // namespace

void FuzzFormPlacement(const std::uint8_t* data, std::size_t size)
{
    FuzzBytes in(data, size);
    const std::uint8_t choice = in.Byte();
    const bool loadState = choice & 1, loadPosition = choice & 2, fixed = choice & 4;
    PrivateFile stored("placement"), again("placement-again");
    {
        std::ofstream(stored.Name(), std::ios::binary) << in.Rest();
    }
    FuzzGuiApplication();
    QWidget form;
    Prepare(form, fixed);
    TIniFile ini(stored.Name());
    ReadFormPlacement(&form, &ini, kSection, loadState, loadPosition);
    const QRect placed = form.geometry();
    FuzzCheck(placed.width() > 0 && placed.height() > 0, "a placed form keeps a size: " + Shown(placed));
    if (fixed)
        FuzzCheck(placed.size() == kStart.size(), "a form of fixed size keeps it: " + Shown(placed));

    TIniFile written(again.Name());
    WriteFormPlacement(&form, &written, kSection);
    QWidget second;
    Prepare(second, fixed);
    ReadFormPlacement(&second, &written, kSection, true, true);
    FuzzCheck(second.windowState() == form.windowState(), "a written placement gives the same state");
    if (form.windowState() == Qt::WindowNoState)
        FuzzCheck(second.geometry() == placed,
                  "a written placement gives the same geometry: " + Shown(placed) + " / " + Shown(second.geometry()));
}
