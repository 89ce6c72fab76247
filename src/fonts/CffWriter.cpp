/*
 * Writes a CFF font in one fixed order: header, Name INDEX, a one-entry INDEX holding the Top
 * DICT, String INDEX, global subroutine INDEX, charset, Encoding, FDSelect, CharStrings INDEX, the
 * FDArray for a CID-keyed font, then each Private DICT followed directly by its own local
 * subroutine INDEX. Every offset a DICT carries takes five bytes whatever its value. So
 * WriteCffFont can size each DICT before any offset is known, add up where every part starts, and
 * only then write the DICTs with the real offsets.
 */
#include "fonts/CffWriter.h"

#include <cstdint>
#include <map>

#include "fonts/CffData.h"
#include "fonts/FontError.h"

namespace tamsel {

namespace {

// Operators whose operands become the given offsets (five bytes each, so that a DICT's size
// does not depend on where the parts land); an empty list drops the entry.
using TNewOffsets = std::map<int, std::vector<int64_t>>;

// Entries keep their order and operators, and only the operands of an operator found in `offsets`
// are replaced. An empty replacement skips the operator as well, so the whole entry vanishes.
std::string WriteDict(const std::vector<TCffDictEntry>& entries, const TNewOffsets& offsets) {
    TCffDict dict;
    for (const TCffDictEntry& entry : entries) {
        const auto replaced = offsets.find(entry.Operator);
        if (replaced == offsets.end()) {
            dict.Encoded(entry.Operands);
        } else if (replaced->second.empty()) {
            continue;
        } else {
            for (int64_t value : replaced->second) dict.Offset(static_cast<int32_t>(value));
        }
        dict.Operator(entry.Operator);
    }
    return dict.Bytes();
}

struct TLayout {
    int64_t Charset = 0;
    int64_t Encoding = 0;
    int64_t FdSelect = 0;
    int64_t CharStrings = 0;
    int64_t FdArray = 0;
    std::vector<int64_t> PrivateAt;
    std::vector<int64_t> PrivateSize;
};

// The Private operator takes the DICT's size first and its offset second.
TNewOffsets PrivateOffsets(const TLayout& layout, size_t privateIndex) {
    return {{kCffPrivate, {layout.PrivateSize[privateIndex], layout.PrivateAt[privateIndex]}}};
}

// A non-CID font points at its single Private DICT, the one PrivateOf[0] names, from the Top DICT.
// A CID-keyed font reaches its Private DICTs through the FDArray instead.
std::string TopDict(const TCffFont& font, const TLayout& layout) {
    TNewOffsets offsets{{kCffCharStrings, {layout.CharStrings}}};
    if (!font.Charset.empty()) offsets[kCffCharset] = {layout.Charset};
    if (!font.Encoding.empty()) offsets[kCffEncoding] = {layout.Encoding};
    if (font.CidKeyed) {
        offsets[kCffFdSelect] = {layout.FdSelect};
        offsets[kCffFdArray] = {layout.FdArray};
    } else if (!font.PrivateOf.empty()) {
        offsets.merge(PrivateOffsets(layout, font.PrivateOf[0]));
    }
    return CffIndex({WriteDict(font.Top, offsets)});
}

std::string FdArray(const TCffFont& font, const TLayout& layout) {
    std::vector<std::string> dicts;
    for (size_t fd = 0; fd < font.FontDicts.size(); ++fd) {
        dicts.push_back(WriteDict(font.FontDicts[fd], PrivateOffsets(layout, font.PrivateOf[fd])));
    }
    return CffIndex(dicts);
}

// Subrs is dropped unless there are local subroutines. Its offset counts from the start of the
// Private DICT, so the INDEX placed right after the DICT sits at the DICT's own size.
std::string PrivateDict(const TCffPrivate& read, const std::vector<std::string>& subrs,
                        int64_t size) {
    TNewOffsets offsets{{kCffSubrs, {}}};
    if (!subrs.empty()) offsets[kCffSubrs] = {size};  // the subroutines follow the DICT
    return WriteDict(read.Entries, offsets);
}

}  // namespace

std::string WriteCffFont(const TCffFont& font, const TCffParts& parts) {
    TLayout layout;
    layout.PrivateAt.assign(font.Privates.size(), 0);
    layout.PrivateSize.assign(font.Privates.size(), 0);
    // Each Private DICT is measured with 0 as its Subrs operand. Because offsets take five bytes
    // whatever their value, the DICT written later with its real size as that operand has the same
    // length.
    for (size_t p = 0; p < font.Privates.size(); ++p) {
        layout.PrivateSize[p] =
            static_cast<int64_t>(PrivateDict(font.Privates[p], parts.LocalSubrs[p], 0).size());
    }
    const std::string globalSubrs = CffIndex(parts.GlobalSubrs);
    const std::string charStrings = CffIndex(parts.CharStrings);
    // The sizes of the DICTs do not depend on the offsets in them.
    auto at = static_cast<int64_t>(font.Header.size() + font.NameIndex.size() +
                                   TopDict(font, layout).size() + font.StringIndex.size() +
                                   globalSubrs.size());
    layout.Charset = at;
    at += static_cast<int64_t>(font.Charset.size());
    layout.Encoding = at;
    at += static_cast<int64_t>(font.Encoding.size());
    layout.FdSelect = at;
    at += static_cast<int64_t>(font.FdSelect.size());
    layout.CharStrings = at;
    at += static_cast<int64_t>(charStrings.size());
    layout.FdArray = at;
    // The FDArray is sized while PrivateAt still holds zeros, which the five-byte offsets make
    // harmless.
    if (font.CidKeyed) at += static_cast<int64_t>(FdArray(font, layout).size());
    for (size_t p = 0; p < font.Privates.size(); ++p) {
        layout.PrivateAt[p] = at;
        at += layout.PrivateSize[p];
        if (!parts.LocalSubrs[p].empty()) {
            at += static_cast<int64_t>(CffIndex(parts.LocalSubrs[p]).size());
        }
    }

    // Offsets are written in five bytes as 32-bit integers: every one must fit.
    if (at > INT32_MAX) throw EFontNotConverted("a CFF font beyond 2 GiB");
    std::string out;
    out.reserve(static_cast<size_t>(at));
    // Written in the same order as the sums above, so each part lands at the offset the DICTs
    // name.
    out.append(font.Header).append(font.NameIndex).append(TopDict(font, layout));
    out.append(font.StringIndex).append(globalSubrs).append(font.Charset).append(font.Encoding);
    out.append(font.FdSelect).append(charStrings);
    if (font.CidKeyed) out += FdArray(font, layout);
    for (size_t p = 0; p < font.Privates.size(); ++p) {
        out += PrivateDict(font.Privates[p], parts.LocalSubrs[p], layout.PrivateSize[p]);
        if (!parts.LocalSubrs[p].empty()) out += CffIndex(parts.LocalSubrs[p]);
    }
    return out;
}

}  // namespace tamsel
