/*
 * Builds shell link files as byte strings from a ShellLinkContent so that tests can feed them to
 * the window. BuildShellLink writes the fixed header, an optional item list, an optional LinkInfo
 * and the string fields, in that order. Every integer is appended little-endian. LinkInfo and its
 * network part compute their offsets from the size of their own header, so each one is built whole
 * before its size is known. PutU16 and PutU32 overwrite bytes that are already present.
 */
#include "ShellLinkBuilder.h"

#include <QString>

namespace tamsel::test {

namespace {

// Low byte first, so 0x1234 appends 0x34 and then 0x12.
void AppendU16(std::string& bytes, uint16_t value) {
    bytes += static_cast<char>(value & 0xff);
    bytes += static_cast<char>(value >> 8);
}

void AppendU32(std::string& bytes, uint32_t value) {
    AppendU16(bytes, static_cast<uint16_t>(value & 0xffff));
    AppendU16(bytes, static_cast<uint16_t>(value >> 16));
}

// Goes through QString to get UTF-16 code units; a character outside the basic plane takes two
// units, so four bytes.
std::string Utf16(const std::string& utf8) {
    std::string bytes;
    for (char16_t unit : QString::fromStdString(utf8).toStdU16String()) AppendU16(bytes, unit);
    return bytes;
}

std::string Terminated(const std::string& text) {
    return text + '\0';
}
// A UTF-16 terminator is one zero unit, so two zero bytes.
std::string TerminatedUtf16(const std::string& utf8) {
    return Utf16(utf8) + std::string(2, '\0');
}

// The caller must have set netName, since it is dereferenced. Offsets count from the start of this
// structure. For example, netName "ab" with no device and no Unicode name gives netNameAt 0x14,
// then deviceNameAt 0x17 and a total size of 0x18.
std::string NetworkLink(const ShellLinkContent& content) {
    const bool withUnicode = content.netNameUnicode.has_value();
    // Five u32 fields make 0x14; the two Unicode fields add eight bytes, which gives 0x1c.
    const uint32_t headerSize = withUnicode ? 0x1c : 0x14;
    std::string body;
    const uint32_t netNameAt = headerSize;
    body += Terminated(*content.netName);
    const uint32_t deviceNameAt = headerSize + static_cast<uint32_t>(body.size());
    // An empty device name is still written, but its offset is given only when a device name is
    // set.
    body += Terminated(content.deviceName.value_or(""));
    uint32_t netNameUnicodeAt = 0;
    if (withUnicode) {
        netNameUnicodeAt = headerSize + static_cast<uint32_t>(body.size());
        body += TerminatedUtf16(*content.netNameUnicode);
    }
    std::string link;
    AppendU32(link, headerSize + static_cast<uint32_t>(body.size()));
    AppendU32(link, content.deviceName ? 1u : 0u);  // ValidDevice
    AppendU32(link, netNameAt);
    AppendU32(link, content.deviceName ? deviceNameAt : 0);
    AppendU32(link, 0x00020000);  // WNNC_NET_LANMAN
    if (withUnicode) {
        AppendU32(link, netNameUnicodeAt);
        AppendU32(link, 0);
    }
    return link + body;
}

// The local parts are placed first, then the network link, then the suffixes. Placement order
// fixes each offset, so reordering the calls moves them. A Unicode base path alone still marks the
// link local and writes an empty ANSI path.
std::string LinkInfo(const ShellLinkContent& content) {
    const bool local =
        content.localBasePath.has_value() || content.localBasePathUnicode.has_value();
    const bool network = content.netName.has_value();
    const bool withUnicode =
        content.localBasePathUnicode.has_value() || content.commonPathSuffixUnicode.has_value();
    // Seven u32 fields make 0x1c; the two Unicode offsets raise it to 0x24.
    const uint32_t headerSize = withUnicode ? 0x24 : 0x1c;
    std::string body;
    // Returns the offset from the start of LinkInfo at which the part begins, then appends the
    // part.
    auto place = [&](const std::string& part) {
        const uint32_t at = headerSize + static_cast<uint32_t>(body.size());
        body += part;
        return at;
    };
    uint32_t volumeAt = 0, localAt = 0, networkAt = 0, localUnicodeAt = 0, suffixUnicodeAt = 0;
    if (local) {
        std::string volume;
        // Four u32 fields end at 0x10, where the label starts, and the one-byte empty label brings
        // the size to 0x11.
        AppendU32(volume, 0x11);        // size
        AppendU32(volume, 3);           // DRIVE_FIXED
        AppendU32(volume, 0x1234abcd);  // serial number
        AppendU32(volume, 0x10);        // label offset
        volume += '\0';                 // empty label
        volumeAt = place(volume);
        localAt = place(Terminated(content.localBasePath.value_or("")));
    }
    if (network) networkAt = place(NetworkLink(content));
    // The suffix is always placed, even when it is empty.
    const uint32_t suffixAt = place(Terminated(content.commonPathSuffix));
    if (content.localBasePathUnicode)
        localUnicodeAt = place(TerminatedUtf16(*content.localBasePathUnicode));
    if (content.commonPathSuffixUnicode) {
        suffixUnicodeAt = place(TerminatedUtf16(*content.commonPathSuffixUnicode));
    }
    std::string info;
    AppendU32(info, headerSize + static_cast<uint32_t>(body.size()));
    AppendU32(info, headerSize);
    // Bit 1 marks the volume and local path, and bit 2 marks the network link.
    AppendU32(info, (local ? 1u : 0u) | (network ? 2u : 0u));
    AppendU32(info, volumeAt);
    AppendU32(info, localAt);
    AppendU32(info, networkAt);
    AppendU32(info, suffixAt);
    if (withUnicode) {
        AppendU32(info, localUnicodeAt);
        AppendU32(info, suffixUnicodeAt);
    }
    return info + body;
}

}  // namespace

// Bytes at, at+1 (and at+2, at+3 for PutU32) must already exist; nothing is appended.
void PutU16(std::string& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xff);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void PutU32(std::string& bytes, size_t at, uint32_t value) {
    PutU16(bytes, at, static_cast<uint16_t>(value & 0xffff));
    PutU16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

std::string BuildShellLink(const ShellLinkContent& content) {
    // LinkInfo follows from a local or network path.
    const bool hasLinkInfo =
        content.localBasePath || content.localBasePathUnicode || content.netName;
    uint32_t flags = 0;
    if (!content.idListItems.empty()) flags |= 1u << 0;
    if (hasLinkInfo) flags |= 1u << 1;
    if (content.name) flags |= 1u << 2;
    if (content.relativePath) flags |= 1u << 3;
    if (content.workingDir) flags |= 1u << 4;
    if (content.arguments) flags |= 1u << 5;
    if (content.unicode) flags |= 1u << 7;
    // This bit is set independently of hasLinkInfo, so a link can carry both.
    if (content.forceNoLinkInfo) flags |= 1u << 8;

    std::string bytes;
    AppendU32(bytes, 0x4c);
    bytes += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xc0\x00\x00\x00\x00\x00\x00\x46", 16);
    AppendU32(bytes, flags);
    AppendU32(bytes, 0x20);                     // FILE_ATTRIBUTE_ARCHIVE
    bytes += std::string(24, '\0');             // creation, access and write times
    AppendU32(bytes, 4096);                     // file size
    AppendU32(bytes, 0);                        // icon index
    AppendU32(bytes, 1);                        // SW_SHOWNORMAL
    bytes += std::string(2 + 2 + 4 + 4, '\0');  // hot key and reserved fields
    if (!content.idListItems.empty()) {
        // The stored size counts the items and the two-byte terminator but not the size field
        // itself.
        AppendU16(bytes, static_cast<uint16_t>(content.idListItems.size() + 2));
        bytes += content.idListItems + std::string(2, '\0');
    }
    if (hasLinkInfo) bytes += LinkInfo(content);
    // The order matches flag bits 2 to 5, and absent fields are skipped.
    for (const auto& field :
         {content.name, content.relativePath, content.workingDir, content.arguments}) {
        if (!field) continue;
        const std::string text = content.unicode ? Utf16(*field) : *field;
        // The count is in characters with no terminator: UTF-16 bytes are halved, so "ab" gives 2
        // either way.
        AppendU16(bytes, static_cast<uint16_t>(content.unicode ? text.size() / 2 : text.size()));
        bytes += text;
    }
    AppendU32(bytes, 0);  // terminal block of the extra data
    return bytes;
}

}  // namespace tamsel::test
