#include "platform/ui/text_file_window.h"

#include "platform/core/display_width.h"
#include "platform/os/shell.h"
#include "platform/ui/application.h"
#include "platform/ui/long_text_view.h"
#include "platform/ui/qt_text.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// A desktop without a window manager gives a window no close button: Escape closes this one.
class TTextFileWindow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Escape)
            close();
        else
            QWidget::keyPressEvent(e);
    }
};

// One line of the text: its characters without the line end, and the line end ("\r\n", "\n" or none).
struct TextLine {
    std::string_view Body, End;
};

std::vector<TextLine> splitLines(std::string_view text)
{
    std::vector<TextLine> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t lf = text.find('\n', at);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
        if (end > at && text[end - 1] == '\r') --end;
        lines.push_back({text.substr(at, end - at), text.substr(end, next - end)});
        at = next;
    }
    return lines;
}

std::vector<std::string_view> splitCells(std::string_view line)
{
    std::vector<std::string_view> cells;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string_view::npos; at = tab + 1)
        cells.push_back(line.substr(at, tab - at));
    cells.push_back(line.substr(at));
    return cells;
}

constexpr int kColumnGap = 2;

}  // namespace

std::string LineUpTabColumns(std::string_view Text)
{
    if (Text.find('\t') == std::string_view::npos) return std::string(Text);
    const std::vector<TextLine> lines = splitLines(Text);
    std::string out;
    out.reserve(Text.size());
    std::size_t i = 0;
    while (i < lines.size()) {
        if (lines[i].Body.find('\t') == std::string_view::npos) {
            out.append(lines[i].Body).append(lines[i].End);
            ++i;
            continue;
        }
        std::size_t blockEnd = i;
        std::vector<std::vector<std::string_view>> block;
        while (blockEnd < lines.size() && lines[blockEnd].Body.find('\t') != std::string_view::npos)
            block.push_back(splitCells(lines[blockEnd++].Body));
        std::vector<int> widths;
        for (const auto& cells : block) {
            if (widths.size() < cells.size()) widths.resize(cells.size(), 0);
            for (std::size_t c = 0; c < cells.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(cells[c]));
        }
        for (std::size_t k = 0; k < block.size(); ++k, ++i) {
            const auto& cells = block[k];
            std::string line;
            for (std::size_t c = 0; c < cells.size(); ++c) {
                line.append(cells[c]);
                if (c + 1 < cells.size()) line.append(std::size_t(widths[c] - DisplayWidth(cells[c]) + kColumnGap), ' ');
            }
            // an empty last cell leaves only blanks behind the line's text
            while (!line.empty() && line.back() == ' ') line.pop_back();
            out.append(line).append(lines[i].End);
        }
    }
    return out;
}

QWidget* OpenTextFile(const std::string& Path)
{
    if (ShellOpen(Path)) return nullptr;
    return ShowTextFile(Path);
}

QWidget* ShowTextFile(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A modal window takes all input: the viewer belongs to it, or the user could not reach the viewer.
    QWidget* above = QApplication::activeModalWidget();
    if (!above && Application) above = Application->MainForm();
    auto* window = new TTextFileWindow(above, Qt::Window);
    window->setObjectName("TextFileWindow");
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStr(Path));
    auto* view = new TLongTextView(window);
    view->setObjectName("TextFileView");
    // the program's reports line their columns up with blanks, or with TAB characters that this window
    // turns into columns
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->SetText(LineUpTabColumns(text.str()));
    auto* box = new QVBoxLayout(window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view);
    window->resize(720, 520);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
