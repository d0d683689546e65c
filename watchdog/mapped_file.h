#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvaro {

// A file's bytes without a copy of them. A file that cannot be mapped looks empty.
class MappedFile {
public:
    explicit MappedFile(const std::string& path);
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view bytes() const { return {static_cast<const char*>(start_), size_}; }

private:
    void* start_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace kelvaro
