#pragma once

#include <ftw.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/files.h"

namespace kelvaro {

class TempDir {
public:
    TempDir() { EXPECT_NE(::mkdtemp(path_.data()), nullptr); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        const auto remove = [](const char* path, const struct stat*, int, FTW*) { return std::remove(path); };
        ::nftw(path_.c_str(), remove, 8, FTW_DEPTH | FTW_PHYS);
    }

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + '/' + name; }

    // Gives the file's path.
    std::string write(const std::string& name, std::string_view content) const {
        EXPECT_TRUE(replace_file(*this / name, content));
        return *this / name;
    }

    std::string read(const std::string& name) const { return read_file(*this / name).value_or("(missing)"); }

private:
    std::string path_ = testing::TempDir() + "kelvaro-XXXXXX";
};

}  // namespace kelvaro
