// Graphic base behaviour, pictures, the picture format registry and the clipboard.
#include "platform/ui/graphics/graphics.h"

#include "platform/core/replace_file_stream.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

namespace {

struct FileFormat {
    std::string extension;  // lower case, without the dot
    std::string description;
    std::string className;
    // Makes an empty graphic, which the caller then loads or assigns to.
    TGraphicFactory factory;
};
struct ClipboardFormat {
    unsigned format;
    std::string className;
    TGraphicFactory factory;
};

// The list is built at its first use, so formats can be registered from static initialisers
// elsewhere without depending on their order.
std::vector<FileFormat>& FileFormats()
{
    static std::vector<FileFormat> formats = {
        {"bmp", "Bitmaps", "TBitmap", [] { return std::make_unique<TBitmap>(); }}};
    return formats;
}

std::vector<ClipboardFormat>& ClipboardFormats()
{
    static std::vector<ClipboardFormat> formats = {
        {CF_BITMAP, "TBitmap", [] { return std::make_unique<TBitmap>(); }}};
    return formats;
}

// A name's position plus $C000 is its format number, so names may only be appended; removing or
// reordering them would change numbers already handed out.
std::vector<std::string>& ClipboardFormatNames()
{
    static std::vector<std::string> names;
    return names;
}

// Registered clipboard formats are numbered from $C000, as the system numbers them.
constexpr unsigned kFirstRegisteredFormat = 0xC000;

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string ExtensionOf(const std::string& fileName)
{
    const size_t slash = fileName.find_last_of('/');
    const size_t dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a directory: "a.b/file" has no extension, while
    // "dir/Photo.BMP" gives "bmp".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return Lower(fileName.substr(dot + 1));
}

bool MimeHasFormat(const QMimeData& data, unsigned format)
{
    // Bitmaps are recognised by Qt's own image test, which does not depend on a single MIME type.
    // Other formats go by name, and an unregistered number matches nothing.
    if (format == CF_BITMAP)
        return data.hasImage();
    const std::string mime = ClipboardFormatMimeType(format);
    return !mime.empty() && data.hasFormat(QString::fromStdString(mime));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// ---------------------------------------------------------------------------------------------------------
void TGraphic::SetTransparent(bool value)
{
    // Setting the same value again must neither notify nor mark the graphic as modified, and
    // Changed() does both.
    if (value != transparent_) {
        transparent_ = value;
        Changed();
    }
}

// Two graphics are equal when they have the same class and would save the same bytes, so the
// comparison costs two full saves. Empty graphics are settled beforehand, without saving: two are
// equal, one against a filled graphic is not.
bool TGraphic::Equals(const TGraphic* other) const
{
    if (!other || other->ClassName() != ClassName())
        return false;
    if (Empty() || other->Empty())
        return Empty() == other->Empty();
    // SaveToBytes() is not a const method, hence the casts.
    return const_cast<TGraphic*>(this)->SaveToBytes() == const_cast<TGraphic*>(other)->SaveToBytes();
}

void TGraphic::Changed()
{
    // Set before the handler runs, so the handler already sees the graphic as modified.
    Modified = true;
    if (OnChange)
        OnChange(this);
}

void TGraphic::Progress(TProgressStage stage, int percent, bool redrawNow, const TRect& r, const std::string& msg)
{
    if (OnProgress)
        OnProgress(stage, percent, redrawNow, r, msg);
}

// Takes everything from the current position to the end: at position 40 of 100, 60 bytes are read.
// A graphic must therefore be the last thing in its stream.
void TGraphic::LoadFromStream(TStream& stream)
{
    // A position past the end would give a negative count, which would turn into a huge size in
    // the cast below.
    const std::int64_t rest = std::max<std::int64_t>(0, stream.Size() - stream.Position());
    std::vector<std::uint8_t> bytes(static_cast<size_t>(rest));
    if (rest > 0)
        stream.ReadBuffer(bytes.data(), rest);
    LoadFromBytes(bytes);
}

// No length is written, which is why LoadFromStream() has to read up to the end.
void TGraphic::SaveToStream(TStream& stream)
{
    const std::vector<std::uint8_t> bytes = SaveToBytes();
    if (!bytes.empty())
        stream.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
}

void TGraphic::LoadFromFile(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw EFOpenError("Cannot open file \"" + fileName + "\"");
    // The extra parentheses around the first argument keep the line from being parsed as a
    // function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoadFromBytes(bytes);
}

void TGraphic::SaveToFile(const std::string& fileName)
{
    // The bytes are complete before the file is touched, so an error while encoding leaves an
    // existing file as it was.
    const std::vector<std::uint8_t> bytes = SaveToBytes();
    ReplaceFile(fileName, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Defaults for graphics that have no clipboard support of their own.
void TGraphic::LoadFromClipboardFormat(const QMimeData&) { throw EInvalidGraphic("Unsupported clipboard format"); }
void TGraphic::SaveToClipboardFormat(QMimeData&) { throw EInvalidGraphic("Unsupported clipboard format"); }

// ---------------------------------------------------------------------------------------------------------
unsigned RegisterClipboardFormat(const std::string& name)
{
    auto& names = ClipboardFormatNames();
    // A name already known, in any case, keeps its number. The first name gets $C000, the second
    // $C001.
    for (size_t i = 0; i < names.size(); ++i)
        if (Lower(names[i]) == Lower(name))
            return kFirstRegisteredFormat + unsigned(i);
    names.push_back(name);
    return kFirstRegisteredFormat + unsigned(names.size() - 1);
}

std::string ClipboardFormatMimeType(unsigned format)
{
    if (format == CF_BITMAP)
        return "application/x-qt-image";
    const auto& names = ClipboardFormatNames();
    // The lower bound is tested first because the unsigned subtraction would wrap around for
    // smaller numbers.
    if (format < kFirstRegisteredFormat || format - kFirstRegisteredFormat >= names.size())
        return "";
    // Qt's Windows clipboard code uses this spelling for native formats that have no MIME type,
    // with the registered name as the value.
    return "application/x-qt-windows-mime;value=\"" + names[format - kFirstRegisteredFormat] + "\"";
}

// ---------------------------------------------------------------------------------------------------------
TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed()
{
    if (OnChange)
        OnChange(this);
}

// Accepts another picture or a bare graphic and copies it; null empties the picture. Other sources
// are left to the base class.
void TPicture::Assign(const TPersistent* source)
{
    if (!source) {
        graphic_.reset();
        Changed();
    } else if (const auto* picture = dynamic_cast<const TPicture*>(source))
        SetGraphic(picture->Graphic());
    else if (const auto* graphic = dynamic_cast<const TGraphic*>(source))
        SetGraphic(graphic);
    else
        TPersistent::Assign(source);
}

// Lets a graphic be assigned from a picture directly: the target's own Assign() does the
// conversion from the graphic held here.
void TPicture::AssignTo(TPersistent* dest) const
{
    if (graphic_ && dynamic_cast<TGraphic*>(dest))
        dest->Assign(graphic_.get());
    else
        TPersistent::AssignTo(dest);
}

// Looks through the clipboard formats too, so a class registered only there can still be copied.
// An unknown name gives null.
std::unique_ptr<TGraphic> CreateGraphicByClassName(const std::string& className)
{
    for (const auto& f : FileFormats())
        if (f.className == className)
            return f.factory();
    for (const auto& f : ClipboardFormats())
        if (f.className == className)
            return f.factory();
    return nullptr;
}

// Stores a copy and leaves value with its owner. The copy is created by class name, so the class
// must be registered even though a live object of it is at hand.
void TPicture::SetGraphic(const TGraphic* value)
{
    if (!value) {
        graphic_.reset();
        Changed();
        return;
    }
    // Assigning the picture's own graphic changes nothing and sends no notification.
    if (value == graphic_.get())
        return;
    std::unique_ptr<TGraphic> copy = CreateGraphicByClassName(value->ClassName());
    if (!copy)
        throw EInvalidGraphic("Unknown picture format " + value->ClassName());
    // Filled before it is taken over, so an exception leaves the old graphic in place, and
    // listeners hear of one change only.
    copy->Assign(value);
    TakeGraphic(std::move(copy));
}

// Every new graphic comes in here. The picture claims the graphic's OnChange to pass its changes
// on, replacing any handler set before, and pointers to the previous graphic become invalid. Null
// empties the picture.
void TPicture::TakeGraphic(std::unique_ptr<TGraphic> value)
{
    graphic_ = std::move(value);
    if (graphic_)
        graphic_->OnChange = [this](TGraphic*) { Changed(); };
    Changed();
}

// Asking for the bitmap can change the picture: any other graphic is converted and replaced, and
// with none an empty bitmap is put in. The pointer stays owned by the picture and lasts until the
// graphic is replaced.
TBitmap* TPicture::Bitmap()
{
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get()))
        return bitmap;
    auto bitmap = std::make_unique<TBitmap>();
    if (graphic_ && !graphic_->Empty()) {
        try {
            bitmap->Assign(graphic_.get());
        } catch (const EConvertError&) {
            // A graphic that cannot give a bitmap is drawn onto one of its size.
            bitmap->SetSize(graphic_->Width(), graphic_->Height());
            graphic_->Draw(*bitmap->Canvas(), Rect(0, 0, graphic_->Width(), graphic_->Height()));
        }
    }
    TakeGraphic(std::move(bitmap));
    // The local pointer is empty after the move, so the result is read back from graphic_.
    return static_cast<TBitmap*>(graphic_.get());
}

int TPicture::Width() const { return graphic_ ? graphic_->Width() : 0; }
int TPicture::Height() const { return graphic_ ? graphic_->Height() : 0; }

void TPicture::LoadFromFile(const std::string& fileName)
{
    const std::string ext = ExtensionOf(fileName);
    // The extension alone picks the class; the file's content is not looked at.
    std::unique_ptr<TGraphic> graphic = CreateGraphicForExtension(ext);
    if (!graphic)
        throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
    // Loaded before it is taken over, so a missing or unreadable file leaves the current graphic
    // in place.
    graphic->LoadFromFile(fileName);
    TakeGraphic(std::move(graphic));
}

// Writes the graphic's own format whatever extension the name has. An empty picture writes no file
// and reports no error.
void TPicture::SaveToFile(const std::string& fileName)
{
    if (graphic_)
        graphic_->SaveToFile(fileName);
}

void TPicture::LoadFromClipboardFormat(const QMimeData& data)
{
    // Formats registered later describe the picture better than the plain bitmap, so they win.
    const auto& formats = ClipboardFormats();
    for (auto it = formats.rbegin(); it != formats.rend(); ++it)
        if (MimeHasFormat(data, it->format)) {
            std::unique_ptr<TGraphic> graphic = it->factory();
            // The first match is final: if loading it throws, no other format is tried and the
            // picture keeps its graphic.
            graphic->LoadFromClipboardFormat(data);
            TakeGraphic(std::move(graphic));
            return;
        }
    throw EInvalidGraphic("Unsupported clipboard format");
}

// Uses the same test as LoadFromClipboardFormat(), so true means that call will find a format,
// though loading may still fail.
bool TPicture::SupportsClipboardFormat(const QMimeData& data)
{
    return std::any_of(ClipboardFormats().begin(), ClipboardFormats().end(),
                       [&](const ClipboardFormat& f) { return MimeHasFormat(data, f.format); });
}

// The extension is given without its dot; ".png" would be stored as it is and never match a file
// name's "png".
void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  const std::string& className, TGraphicFactory factory)
{
    auto& formats = FileFormats();
    const std::string ext = Lower(extension);
    // One entry for each extension: a new registration replaces the old one, the built-in "bmp"
    // included. One class may still serve several extensions.
    std::erase_if(formats, [&](const FileFormat& f) { return f.extension == ext; });
    formats.push_back({ext, description, className, std::move(factory)});
}

void TPicture::RegisterClipboardFormat(unsigned format, const std::string& className, TGraphicFactory factory)
{
    auto& formats = ClipboardFormats();
    // Registering a format again also moves it to the end of the list, where
    // LoadFromClipboardFormat() looks first.
    std::erase_if(formats, [&](const ClipboardFormat& f) { return f.format == format; });
    formats.push_back({format, className, std::move(factory)});
}

// Pictures already holding such a graphic keep it, but copying it to another picture throws from
// then on, as SetGraphic() no longer finds the class.
void TPicture::UnregisterGraphicClass(const std::string& className)
{
    std::erase_if(FileFormats(), [&](const FileFormat& f) { return f.className == className; });
    std::erase_if(ClipboardFormats(), [&](const ClipboardFormat& f) { return f.className == className; });
}

// Builds the filter of a file dialog, alternating captions and masks. With bitmaps alone it is
// "All (*.bmp)|*.bmp|Bitmaps (*.bmp)|*.bmp"; further masks join the first entry with semicolons.
std::string TPicture::GraphicFilter()
{
    std::string all, each, masks;
    for (const auto& f : FileFormats()) {
        const std::string mask = "*." + f.extension;
        masks += (masks.empty() ? "" : ";") + mask;
        each += "|" + f.description + " (" + mask + ")|" + mask;
    }
    return "All (" + masks + ")|" + masks + each;
}

std::string TPicture::FileFormatDescription(const std::string& extension)
{
    const std::string ext = Lower(extension);
    for (const auto& f : FileFormats())
        if (f.extension == ext)
            return f.description;
    return "";
}

// Ignores case and expects no dot. Null means that no class is registered for the extension.
std::unique_ptr<TGraphic> TPicture::CreateGraphicForExtension(const std::string& extension)
{
    const std::string ext = Lower(extension);
    for (const auto& f : FileFormats())
        if (f.extension == ext)
            return f.factory();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
namespace Clipboard {

bool HasFormat(unsigned format)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && MimeHasFormat(*data, format);
}

void Assign(TGraphic& graphic)
{
    auto data = std::make_unique<QMimeData>();
    // Runs before the clipboard is touched, so a graphic that cannot be saved leaves the old
    // contents there.
    graphic.SaveToClipboardFormat(*data);
    // The clipboard takes ownership of the data, hence the release().
    QGuiApplication::clipboard()->setMimeData(data.release());
}

void AssignTo(TPicture& picture)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Qt may have no data object to give, and that is reported just like an unsupported format.
    if (!data)
        throw EInvalidGraphic("Unsupported clipboard format");
    picture.LoadFromClipboardFormat(*data);
}

}  // namespace Clipboard
