/*
 * Parses the bytes of a Windows shortcut into the few path fields that TShellLinkTarget keeps.
 * ByteView bounds every read and throws EShellLinkError when a size or offset points outside its
 * bytes; ReadShellLink turns that into an empty result. ReadShellLinkOrThrow checks the header,
 * steps over the ID list, hands the link info to ReadLinkInfo and ReadNetworkLink, then walks the
 * string data, each section found at the end of the one before. Text becomes UTF-8 through
 * Utf16ToUtf8, or through AnsiToUtf8 for code-page text.
 */
#include "ui/m_LinkFormat.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/Exceptions.h"

namespace tamsel {

namespace {

// The header is 76 bytes, and its own first field must say so.
constexpr uint32_t kHeaderSize = 0x4c;
constexpr std::string_view kLinkClsid{
    "\x01\x14\x02\x00\x00\x00\x00\x00\xc0\x00\x00\x00\x00\x00\x00\x46", 16};
// The flags word follows the 4-byte size and the 16-byte class identifier, at byte 20.
constexpr size_t kFlagsAt = 0x14;

// LinkFlags of the header.
constexpr uint32_t kHasLinkTargetIdList = 1u << 0;
constexpr uint32_t kHasLinkInfo = 1u << 1;
constexpr uint32_t kHasName = 1u << 2;
constexpr uint32_t kHasRelativePath = 1u << 3;
constexpr uint32_t kHasWorkingDir = 1u << 4;
constexpr uint32_t kHasArguments = 1u << 5;
constexpr uint32_t kHasIconLocation = 1u << 6;
constexpr uint32_t kIsUnicode = 1u << 7;
constexpr uint32_t kForceNoLinkInfo = 1u << 8;

// LinkInfoFlags, and the CommonNetworkRelativeLink's flag for a valid device name.
constexpr uint32_t kVolumeIdAndLocalBasePath = 1u << 0;
constexpr uint32_t kCommonNetworkRelativeLinkAndPathSuffix = 1u << 1;
constexpr uint32_t kValidDevice = 1u << 0;

// A link info header this long or longer holds the offsets of the Unicode paths.
constexpr uint32_t kLinkInfoHeaderWithUnicode = 0x24;
// The header fields ReadLinkInfo reads end at byte 28, so a shorter link info is refused before
// any is read.
constexpr uint32_t kLinkInfoHeaderMinimum = 0x1c;
// A network link whose name offset lies beyond this holds the offsets of the Unicode names.
constexpr uint32_t kNetworkLinkHeaderMinimum = 0x14;

class EShellLinkError : public Exception {
    using Exception::Exception;
};

// Little-endian reads that refuse to leave the bytes they were given.
class ByteView {
  public:
    explicit ByteView(std::string_view bytes) : bytes_(bytes) {}

    std::string_view Slice(size_t at, size_t size) const {
        // Written as a subtraction so that a huge `at` or `size` cannot overflow a sum and pass
        // the check.
        if (at > bytes_.size() || bytes_.size() - at < size) {
            throw EShellLinkError("shortcut structure runs past its end");
        }
        return bytes_.substr(at, size);
    }
    // A sub-view's offsets count from its own start, as the offsets inside the link info and
    // network link do.
    ByteView View(size_t at, size_t size) const { return ByteView(Slice(at, size)); }
    uint16_t U16(size_t at) const {
        std::string_view b = Slice(at, 2);
        return static_cast<uint16_t>(Byte(b, 0) | Byte(b, 1) << 8);
    }
    uint32_t U32(size_t at) const {
        std::string_view b = Slice(at, 4);
        return Byte(b, 0) | Byte(b, 1) << 8 | Byte(b, 2) << 16 |
               static_cast<uint32_t>(Byte(b, 3)) << 24;
    }
    // The bytes from `at` up to the first NUL, which must be inside the view.
    std::string_view NulTerminated(size_t at) const {
        // An `at` past the end makes Slice throw; an `at` exactly at the end gives an empty rest,
        // where no NUL is found.
        std::string_view rest = Slice(at, bytes_.size() - std::min(at, bytes_.size()));
        const size_t end = rest.find('\0');
        if (end == std::string_view::npos) throw EShellLinkError("unterminated shortcut text");
        return rest.substr(0, end);
    }
    // The UTF-16 units from `at` up to the first NUL unit, as bytes.
    std::string_view WideNulTerminated(size_t at) const {
        // Steps one unit at a time; with no zero unit before the end, U16 throws from Slice, so
        // the loop cannot run past the bytes. The terminator is left out of the result.
        for (size_t end = at;; end += 2) {
            if (U16(end) == 0) return Slice(at, end - at);
        }
    }
    size_t Size() const { return bytes_.size(); }

  private:
    static uint32_t Byte(std::string_view b, size_t i) { return static_cast<unsigned char>(b[i]); }
    std::string_view bytes_;
};

// An iconv conversion into UTF-8 that fails on any byte sequence invalid in `from`.
std::optional<std::string> ConvertToUtf8(const char* from, std::string_view text) {
    iconv_t converter = iconv_open("UTF-8", from);
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Each character takes at least one input byte and at most four UTF-8 bytes, so one iconv call
    // has room for the whole text.
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outAt = out.data();
    size_t outLeft = out.size();
    const size_t result = iconv(converter, &in, &inLeft, &outAt, &outLeft);
    iconv_close(converter);
    // An invalid sequence and one cut off at the end both count as failure, letting the caller try
    // the next code page.
    if (result == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
    // outLeft is the unused tail of the buffer; dropping it leaves just the converted text.
    out.resize(out.size() - outLeft);
    return out;
}

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        // For U+00E9 this gives 0xc0 | 0x03 = 0xc3, then 0x80 | 0x29 = 0xa9.
        out += static_cast<char>(0xc0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

std::string Text(const ByteView& view, uint32_t ansiAt, uint32_t unicodeAt) {
    // A nonzero Unicode offset wins over the code-page text at `ansiAt`; both count from the start
    // of `view`.
    if (unicodeAt != 0) return Utf16ToUtf8(view.WideNulTerminated(unicodeAt));
    return AnsiToUtf8(view.NulTerminated(ansiAt));
}

void ReadNetworkLink(const ByteView& linkInfo, uint32_t at, TShellLinkTarget& target) {
    // The network link's first field is its own size, which bounds every read below.
    const ByteView link = linkInfo.View(at, linkInfo.U32(at));
    if (link.Size() < kNetworkLinkHeaderMinimum) throw EShellLinkError("short network link");
    const uint32_t flags = link.U32(4);
    const uint32_t netNameAt = link.U32(8);
    const uint32_t deviceNameAt = link.U32(12);
    uint32_t netNameUnicodeAt = 0;
    uint32_t deviceNameUnicodeAt = 0;
    // The Unicode offsets are present only when the net name starts past the 20-byte basic header.
    if (netNameAt > kNetworkLinkHeaderMinimum) {
        netNameUnicodeAt = link.U32(0x14);
        deviceNameUnicodeAt = link.U32(0x18);
    }
    target.NetName = Text(link, netNameAt, netNameUnicodeAt);
    // Without the valid-device flag DeviceName stays empty.
    if (flags & kValidDevice) target.DeviceName = Text(link, deviceNameAt, deviceNameUnicodeAt);
}

void ReadLinkInfo(const ByteView& linkInfo, TShellLinkTarget& target) {
    if (linkInfo.Size() < kLinkInfoHeaderMinimum) throw EShellLinkError("short link info");
    // After the size come the header size at 4, the flags at 8, then the offsets of the local base
    // path (16), network link (20) and suffix (24); the field at 12 is not read.
    const uint32_t headerSize = linkInfo.U32(4);
    const uint32_t flags = linkInfo.U32(8);
    const uint32_t localBasePathAt = linkInfo.U32(16);
    const uint32_t networkLinkAt = linkInfo.U32(20);
    const uint32_t suffixAt = linkInfo.U32(24);
    uint32_t localBasePathUnicodeAt = 0;
    uint32_t suffixUnicodeAt = 0;
    if (headerSize >= kLinkInfoHeaderWithUnicode) {
        localBasePathUnicodeAt = linkInfo.U32(28);
        suffixUnicodeAt = linkInfo.U32(32);
    }
    if (flags & kVolumeIdAndLocalBasePath) {
        target.LocalBasePath = Text(linkInfo, localBasePathAt, localBasePathUnicodeAt);
    }
    if (flags & kCommonNetworkRelativeLinkAndPathSuffix) {
        ReadNetworkLink(linkInfo, networkLinkAt, target);
    }
    // The suffix is read whenever either offset is nonzero, whatever the flags say.
    if (suffixAt != 0 || suffixUnicodeAt != 0) {
        target.CommonPathSuffix = Text(linkInfo, suffixAt, suffixUnicodeAt);
    }
}

TShellLinkTarget ReadShellLinkOrThrow(const ByteView& file) {
    // Size and class identifier together reject a file that only bears the extension.
    if (file.U32(0) != kHeaderSize || file.Slice(4, kLinkClsid.size()) != kLinkClsid) {
        throw EShellLinkError("not a shortcut");
    }
    const uint32_t flags = file.U32(kFlagsAt);
    TShellLinkTarget target;
    size_t at = kHeaderSize;
    if (flags & kHasLinkTargetIdList) {
        // The ID list describes the target in the shell's own namespace, whose items this
        // system cannot interpret; the link info below names the same target as a path.
        at += 2 + file.U16(at);
    }
    if (flags & kHasLinkInfo) {
        const uint32_t size = file.U32(at);
        const ByteView linkInfo = file.View(at, size);
        // With kForceNoLinkInfo the fields stay empty, but the block is still stepped over, since
        // the string data follows it.
        if (!(flags & kForceNoLinkInfo)) ReadLinkInfo(linkInfo, target);
        at += size;
    }
    const bool unicode = flags & kIsUnicode;
    // The fields stand in this order in the file, so each present one must be stepped over even
    // though only RelativePath is kept.
    for (uint32_t field :
         {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments, kHasIconLocation}) {
        if (!(flags & field)) continue;
        const size_t characters = file.U16(at);
        // The count is of characters, so Unicode text takes two bytes each: a count of 5 spans 10
        // bytes and moves `at` by 12.
        const std::string_view text = file.Slice(at + 2, characters * (unicode ? 2 : 1));
        if (field == kHasRelativePath) {
            target.RelativePath = unicode ? Utf16ToUtf8(text) : AnsiToUtf8(text);
        }
        at += 2 + text.size();
    }
    return target;
}

}  // namespace

std::string TShellLinkTarget::StoredPath() const {
    // A local base path wins over the network name when both are present.
    const std::string& base = !LocalBasePath.empty() ? LocalBasePath : NetName;
    if (base.empty()) return "";
    if (CommonPathSuffix.empty()) return base;
    // A separator is added only where the base lacks one: "\\server\share" and "dir\a.pdf" give
    // "\\server\share\dir\a.pdf", while "C:\docs\" and "a.pdf" give "C:\docs\a.pdf".
    return base.back() == '\\' ? base + CommonPathSuffix : base + '\\' + CommonPathSuffix;
}

std::optional<TShellLinkTarget> ReadShellLink(std::string_view bytes) {
    try {
        return ReadShellLinkOrThrow(ByteView(bytes));
    } catch (const EShellLinkError&) {
        return std::nullopt;
    }
}

std::string AnsiToUtf8(std::string_view text) {
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // Pure ASCII is returned untouched, without iconv.
    if (ascii) return std::string(text);
    // The first code page that converts the whole text wins; the raw bytes come back only when
    // none of the three does.
    for (const char* codePage : {"CP932", "WINDOWS-1252", "ISO-8859-1"}) {
        if (auto converted = ConvertToUtf8(codePage, text)) return *converted;
    }
    return std::string(text);
}

std::string Utf16ToUtf8(std::string_view bytes) {
    constexpr uint32_t kReplacement = 0xfffd;
    std::string out;
    const ByteView units(bytes);
    // A trailing odd byte is ignored.
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const uint32_t unit = units.U16(at);
        // A high surrogate pairs with a following low one: D83D DE00 gives 0x10000 + (0x3d << 10)
        // + 0x200 = 0x1f600.
        if (unit >= 0xd800 && unit < 0xdc00 && at + 3 < bytes.size()) {
            const uint32_t low = units.U16(at + 2);
            if (low >= 0xdc00 && low < 0xe000) {
                AppendUtf8(out, 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
                at += 2;
                continue;
            }
        }
        // Any surrogate left unpaired, high or low, becomes U+FFFD.
        AppendUtf8(out, unit >= 0xd800 && unit < 0xe000 ? kReplacement : unit);
    }
    return out;
}

}  // namespace tamsel
