// Builds Windows shortcut files (the shell link binary file format) for the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tamsel::test {

struct ShellLinkContent {
    // Raw item bytes of the link target ID list (its terminating 0 is added); none when empty.
    std::string idListItems = std::string("\x14\x00\x1f\x50", 4) + std::string(16, '\x11');
    // Link info. ANSI texts are taken as bytes; Unicode ones are UTF-8 and written as UTF-16.
    std::optional<std::string> localBasePath;
    std::optional<std::string> localBasePathUnicode;
    std::optional<std::string> netName;
    std::optional<std::string> netNameUnicode;
    std::optional<std::string> deviceName;
    std::string commonPathSuffix;
    std::optional<std::string> commonPathSuffixUnicode;
    bool forceNoLinkInfo = false;
    // String data, UTF-8; written as UTF-16 when `unicode`, else as bytes.
    std::optional<std::string> name;
    std::optional<std::string> relativePath;
    std::optional<std::string> workingDir;
    std::optional<std::string> arguments;
    bool unicode = true;
};

std::string BuildShellLink(const ShellLinkContent& content);

// Little-endian helpers, exposed for tests that corrupt files.
void PutU16(std::string& bytes, size_t at, uint16_t value);
void PutU32(std::string& bytes, size_t at, uint32_t value);

}  // namespace tamsel::test
