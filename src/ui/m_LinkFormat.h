// Reads the Windows shortcut file format (the shell link binary file format): the header, the
// link target ID list, the link info with its local and network paths, and the string data.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamsel {

// What a shortcut says about its target, as UTF-8 text in Windows' own conventions.
struct TShellLinkTarget {
    std::string LocalBasePath;     // "C:\docs\" for a target on a local volume
    std::string NetName;           // "\\server\share" for a target on a network share
    std::string DeviceName;        // "Z:" when the share was mapped to a drive letter
    std::string CommonPathSuffix;  // the rest of the path after either of them
    std::string RelativePath;      // the target relative to the shortcut's folder

    // The target's full path as Windows gives it; empty when the shortcut holds no link info.
    std::string StoredPath() const;
};

// The target of the shortcut whose whole content is `bytes`; nothing when the content is not a
// well-formed shortcut.
std::optional<TShellLinkTarget> ReadShellLink(std::string_view bytes);

// Text in the system code page of the Windows that wrote the shortcut (which the file does not
// record) as UTF-8: Shift_JIS when the bytes are valid Shift_JIS, else Windows-1252.
std::string AnsiToUtf8(std::string_view text);

// Little-endian UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes);

}  // namespace tamsel
