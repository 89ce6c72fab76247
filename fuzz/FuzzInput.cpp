/*
 * Gives file-reading code a name for each fuzz input and a scratch folder for a run's output, on
 * Linux. The input lives in an anonymous memory file, made once and rewritten by Reset, and is
 * opened through its /proc/self/fd name. The folder is emptied between runs and removed when
 * destroyed. A failed system call ends the process through Fail.
 */
#include "FuzzInput.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace tamsel::fuzz {

FuzzInput::FuzzInput() {
    fd_ = ::memfd_create("tamsel-fuzz-input", MFD_CLOEXEC);
    if (fd_ < 0) Fail("memfd_create failed");
    // Opening this name gives a fresh descriptor of the same file, as a path on disk would.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

FuzzInput::~FuzzInput() {
    ::close(fd_);
}

void FuzzInput::Reset(const uint8_t* data, size_t size) {
    // Truncating first keeps a shorter input from keeping the old tail: 10 bytes written over 30
    // would leave bytes 10 to 29.
    if (::ftruncate(fd_, 0) != 0) Fail("ftruncate failed");
    size_t done = 0;
    while (done < size) {
        // pwrite may write fewer bytes than asked, so the loop resumes at offset done.
        ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) Fail("pwrite failed");
        done += static_cast<size_t>(n);
    }
}

FuzzOutputDir::FuzzOutputDir() {
    // Memory-backed when possible: every iteration creates, renames and removes a file.
    std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string pattern = (base / "tamsel-fuzz-XXXXXX").string();
    // mkdtemp rewrites the six X's in place, so it needs the string's writable buffer.
    if (!::mkdtemp(pattern.data())) Fail("mkdtemp failed");
    path_ = pattern;
}

FuzzOutputDir::~FuzzOutputDir() {
    // The error_code overload keeps the destructor from throwing; a removal that fails is ignored.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string FuzzOutputDir::Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so names are sorted for a stable comparison.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
}

void FuzzOutputDir::Empty() const {
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        std::filesystem::remove_all(entry.path());
    }
}

void Fail(const std::string& why) {
    std::fprintf(stderr, "tamsel fuzz: %s\n", why.c_str());
    std::abort();
}

}  // namespace tamsel::fuzz
