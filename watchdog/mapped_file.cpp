#include "watchdog/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdint>

#include "common/unique_fd.h"

namespace kelvaro {

MappedFile::MappedFile(const std::string& path) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    // On 32 bits a larger size would wrap, and only the file's head would be seen.
    if (!file || ::fstat(file.get(), &status) != 0 || status.st_size > INT32_MAX) return;

    const auto size = static_cast<std::size_t>(status.st_size);
    void* const start = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (start == MAP_FAILED) return;
    start_ = start;
    size_ = size;
}

MappedFile::~MappedFile() {
    if (start_ != nullptr) ::munmap(start_, size_);
}

}  // namespace kelvaro
