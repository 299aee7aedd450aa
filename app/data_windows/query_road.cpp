/*
 * Finds the leading keyword of a statement to tell whether it yields rows, and keeps an editor's
 * lines in a temporary file tied to an object's lifetime. ReturnsRows compares only the word that
 * LeadingSqlWord extracts, so nothing later in the statement affects the verdict.
 */
#include "app/data_windows/query_road.h"

#include "platform/core/exceptions.h"
#include "platform/os/program_folder.h"

#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string LeadingSqlWord(std::string_view Sql)
{
    size_t i = 0;
    const size_t n = Sql.size();
    for (;;) {
        while (i < n && (std::isspace(static_cast<unsigned char>(Sql[i])) || Sql[i] == '(')) ++i;
        // i never exceeds n, so substr cannot throw; an unclosed comment moves i to n and the word
        // comes out empty.
        if (Sql.substr(i, 2) == "/*") {
            const size_t end = Sql.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
        } else if (i < n && (Sql[i] == '#' || (Sql.substr(i, 2) == "--" &&
                                               (i + 2 == n || std::isspace(static_cast<unsigned char>(Sql[i + 2])))))) {
            // The server ends these comments at a line feed only.
            const size_t end = Sql.find('\n', i);
            i = end == std::string_view::npos ? n : end + 1;
        } else {
            break;
        }
    }
    std::string word;
    while (i < n && (std::isalnum(static_cast<unsigned char>(Sql[i])) || Sql[i] == '_'))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(Sql[i++])));
    return word;
}

bool ReturnsRows(std::string_view Sql)
{
    static const char* const words[] = {"SELECT", "SHOW",  "DESCRIBE", "DESC",  "EXPLAIN", "WITH",
                                        "VALUES", "TABLE", "HELP",     "CALL",  "ANALYZE", "CHECK",
                                        "CHECKSUM", "OPTIMIZE", "REPAIR"};
    const std::string word = LeadingSqlWord(Sql);
    for (const char* w : words)
        if (word == w) return true;
    return false;
}

TQueryScratchFile::TQueryScratchFile(const std::vector<std::string>& Lines)
{
    std::string tmpl = ProgramFolder() + "tmp.XXXXXX";
    // mkstemp fills in the XXXXXX within tmpl itself, so path_ can be taken only afterwards.
    const int fd = mkstemp(tmpl.data());  // created with mode 0600
    if (fd < 0) throw EFCreateError("Cannot create file " + ProgramFolder() + "tmp");
    path_ = tmpl;
    std::string text;
    for (const std::string& l : Lines) text += l + "\r\n";
    size_t done = 0;
    // write may accept fewer bytes than offered, so the rest is sent again from done.
    while (done < text.size()) {
        const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w <= 0) {
            ::close(fd);
            // A constructor that throws gets no destructor call, so the file must be removed here.
            std::remove(path_.c_str());
            throw EWriteError("Stream write error");
        }
        done += size_t(w);
    }
    ::close(fd);
}

TQueryScratchFile::~TQueryScratchFile() { std::remove(path_.c_str()); }
