#include "cli/StandardStreams.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "cli/Translate.h"

namespace fs = std::filesystem;

namespace tamsel::cli {

namespace {

constexpr size_t kBlock = 1 << 20;

std::runtime_error SystemError(const std::string& what) {
    return std::runtime_error(Tr("{1}: {2}", {what, Cause(errno)}));
}

}  // namespace

SpoolFolder::SpoolFolder() {
    std::string pattern = (fs::temp_directory_path() / "tamsel-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw SystemError(Tr("cannot create a folder in TMPDIR"));
    path_ = pattern;
}

SpoolFolder::~SpoolFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string SpoolFolder::File(const std::string& name) const {
    return (fs::path(path_) / name).string();
}

bool SpoolDescriptor(int descriptor, const std::string& path, const std::atomic<bool>& cancel) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) throw SystemError(Tr("cannot create {1}", {path}));
    std::vector<char> block(kBlock);
    for (;;) {
        if (cancel) return false;
        const ssize_t count = ::read(descriptor, block.data(), block.size());
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            throw SystemError(Tr("cannot read standard input"));
        }
        file.write(block.data(), count);
        if (!file) throw SystemError(Tr("cannot write {1}", {path}));
    }
    file.close();
    if (!file) throw SystemError(Tr("cannot write {1}", {path}));
    return true;
}

bool CopyFileTo(const std::string& path, std::ostream& out, const std::atomic<bool>& cancel) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw SystemError(Tr("cannot read {1}", {path}));
    std::vector<char> block(kBlock);
    while (file && out) {
        if (cancel) return false;
        file.read(block.data(), static_cast<std::streamsize>(block.size()));
        out.write(block.data(), file.gcount());
    }
    out.flush();
    // A closed pipe raises SIGPIPE before the write fails, unless SIGPIPE is ignored.
    if (cancel) return false;
    if (!out) throw std::runtime_error(Tr("cannot write standard output"));
    return true;
}

}  // namespace tamsel::cli
