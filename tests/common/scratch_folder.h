#pragma once
// A folder of this test process's own files, made at its first use and removed with everything in it when the
// process ends: ctest runs the cases of one suite side by side, and no run leaves its files behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

inline const std::string& ScratchFolder()
{
    struct Folder {
        std::string path;
        pid_t owner = ::getpid();
        Folder()
        {
            std::string pattern = testing::TempDir() + "quorvex-test-XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr)
                throw std::runtime_error("cannot make a scratch folder in " + testing::TempDir());
            path = pattern + "/";
        }
        ~Folder()
        {
            // a forked child that ends normally must not take its parent's files with it
            if (::getpid() != owner)
                return;
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

// A file of the scratch folder.
inline std::string ScratchFile(const std::string& name)
{
    return ScratchFolder() + name;
}
