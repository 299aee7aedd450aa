#pragma once
// Small fixtures for the report tests: a dataset of people and helpers to read a page store.
#include <cstdio>
#include <unistd.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/report/page_store.h"
#include "tests/common/scratch_folder.h"
#include "tests/platform/db/fake_dataset.h"

inline std::unique_ptr<FakeDataSet> PeopleDataSet(int rows, int nameSize = 20)
{
    auto d = std::make_unique<FakeDataSet>();
    d->SetName("People");
    d->columns = {{"ID", ftInteger, 0}, {"NAME", ftString, nameSize}, {"PRICE", ftFloat, 0}};
    for (int i = 1; i <= rows; ++i)
        d->seed.push_back({std::to_string(i), "Name " + std::to_string(i), std::to_string(i) + ".5"});
    d->Open();
    return d;
}

// Every text of a page, in order.
inline std::vector<std::string> PageTexts(const TQRPrinter& p, int page)
{
    std::vector<std::string> out;
    for (const TQRTextItem& t : p.Page(page)->Texts)
        out.push_back(t.Text);
    return out;
}

inline std::string ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a command and returns its standard output; `status` gets the exit status.
inline std::string RunCommand(const std::string& cmd, int* status = nullptr)
{
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    int rc = pclose(f);
    if (status)
        *status = rc;
    return out;
}

// A file name of this test process alone: ctest runs the cases of one suite side by side.
inline std::string TempPath(const std::string& name)
{
    return ScratchFile(name);
}
