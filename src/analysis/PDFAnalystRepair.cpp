// TPDFAnalyst: the table of objects rebuilt from the file itself, for a file whose own
// cross-reference data cannot be used.
#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "analysis/AnalystRules.h"
#include "analysis/DirectValue.h"
#include "analysis/ObjectReader.h"
#include "analysis/ObjectStreams.h"
#include "analysis/PDFAnalyst.h"
#include "analysis/TokenReader.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {

using namespace analysis;

bool IsDigit(uint8_t byte) {
    return byte >= '0' && byte <= '9';
}

// Looks for keywords through a window of the file, so that a scan of a large file reads each
// byte once and holds no more than the window.
class TFileSearch {
  public:
    explicit TFileSearch(TFileStream& stream) : stream_(stream), size_(stream.Size()) {}

    int64_t Size() const { return size_; }

    // Where `keyword` next stands as a token of its own at or after `from`; -1 when nowhere.
    int64_t FindKeyword(std::string_view keyword, int64_t from) {
        while (from + static_cast<int64_t>(keyword.size()) <= size_) {
            Load(from, keyword.size());
            const size_t at = std::string_view(window_).find(keyword, Index(from));
            if (at == std::string_view::npos) {
                from = start_ + static_cast<int64_t>(window_.size() - keyword.size()) + 1;
                continue;
            }
            const int64_t found = start_ + static_cast<int64_t>(at);
            const int64_t after = found + static_cast<int64_t>(keyword.size());
            if ((found == 0 || !IsRegular(At(found - 1))) &&
                (after >= size_ || !IsRegular(At(after)))) {
                return found;
            }
            from = found + 1;
        }
        return -1;
    }

    uint8_t At(int64_t position) {
        if (position >= start_ + static_cast<int64_t>(window_.size())) {
            Load(position, 1);
        } else if (position < start_) {
            // Walking back (over the blanks before a header) reloads once per window, not once
            // per byte.
            Load(std::max<int64_t>(0, position + 1 + kBehind - kWindow), kWindow - kBehind);
        }
        return static_cast<uint8_t>(window_[Index(position)]);
    }

    // The bytes from `from` up to `end`.
    std::string Bytes(int64_t from, int64_t end) {
        if (end - from <= kWindow - kBehind) {
            // Most values are short: taken from the window, they cost no read of the file.
            Load(from, static_cast<size_t>(end - from));
            return window_.substr(Index(from), static_cast<size_t>(end - from));
        }
        std::string bytes(static_cast<size_t>(end - from), '\0');
        stream_.Seek(from);
        stream_.ReadBuffer(bytes.data(), bytes.size());
        return bytes;
    }

  private:
    static constexpr int64_t kWindow = int64_t{1} << 20;
    static constexpr int64_t kBehind = 64;  // what the tests before a keyword look back on

    size_t Index(int64_t position) const { return static_cast<size_t>(position - start_); }

    // Makes the window hold `from` and the `needed` bytes after it.
    void Load(int64_t from, size_t needed) {
        if (from >= start_ &&
            from + static_cast<int64_t>(needed) <= start_ + static_cast<int64_t>(window_.size())) {
            return;
        }
        start_ = std::max<int64_t>(0, std::min(from - kBehind, size_ - kWindow));
        window_.resize(static_cast<size_t>(std::min(kWindow, size_ - start_)));
        stream_.Seek(start_);
        stream_.ReadBuffer(window_.data(), window_.size());
    }

    TFileStream& stream_;
    int64_t size_;
    std::string window_;
    int64_t start_ = 0;
};

// The object number of a header "n g obj" whose keyword stands at `keyword`, and where the
// header begins; nothing when the bytes before the keyword are no header.
std::optional<std::pair<int32_t, int64_t>> HeaderBefore(TFileSearch& search, int64_t keyword) {
    int64_t at = keyword - 1;
    auto skipSpace = [&] {
        const int64_t before = at;
        while (at >= 0 && IsWhiteSpace(search.At(at))) --at;
        return at < before;
    };
    auto skipDigits = [&](int64_t most) {
        const int64_t end = at;
        while (at >= 0 && end - at < most && IsDigit(search.At(at))) --at;
        return at < end && (at < 0 || !IsDigit(search.At(at)));
    };
    if (!skipSpace() || !skipDigits(5) || !skipSpace()) return std::nullopt;
    const int64_t numberEnd = at;
    if (!skipDigits(7)) return std::nullopt;
    if (at >= 0 && IsRegular(search.At(at))) return std::nullopt;
    int64_t number = 0;
    for (int64_t i = at + 1; i <= numberEnd; ++i) number = number * 10 + (search.At(i) - '0');
    if (number < 1 || number >= kMaxObjectCount) return std::nullopt;
    return std::make_pair(static_cast<int32_t>(number), at + 1);
}

struct TFoundObject {
    int32_t Number;
    int64_t Offset;
};

struct THeader {
    int32_t Number;
    int64_t Start;       // where "n" begins
    int64_t KeywordEnd;  // right after "obj"
};

// The next object header whose keyword stands at or after `from`.
std::optional<THeader> NextHeader(TFileSearch& search, int64_t from) {
    for (int64_t at = search.FindKeyword("obj", from); at >= 0;
         at = search.FindKeyword("obj", at + 3)) {
        if (const auto header = HeaderBefore(search, at)) {
            return THeader{header->first, header->second, at + 3};
        }
    }
    return std::nullopt;
}

// A value is read from the bytes up to the next landmark the scan trusts (an object header, a
// trailer) and never more than this: an unclosed string, array or comment then ends there,
// and each byte of the file is read a bounded number of times however the file is made.
constexpr int64_t kMaxValueBytes = int64_t{8} << 20;

// Whether `bytes` may begin with a dictionary (blanks and comments before it): "<<" first, and
// a ">>" somewhere. Most values the scan meets are no dictionary, and telling so before reading
// them spares the cost of a failed read for each header of a hostile file.
bool MayHoldDictionary(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const auto byte = static_cast<uint8_t>(bytes[at]);
        if (byte == '%') {
            at = bytes.find_first_of("\r\n", at);
        } else if (IsWhiteSpace(byte)) {
            ++at;
        } else {
            break;
        }
    }
    return at < bytes.size() && bytes.compare(at, 2, "<<") == 0 &&
           bytes.find(">>", at + 2) != std::string::npos;
}

// The dictionary that starts at `from`, read from no byte at or past `end`; nothing when none
// stands there. `region` is left standing after it.
std::optional<TDirectValue> ReadDictionaryBefore(TFileSearch& search, int64_t from, int64_t end,
                                                 std::unique_ptr<TFileStream>& region) {
    end = std::min(end, from + kMaxValueBytes);
    std::string bytes = search.Bytes(from, std::max(from, end));
    if (!MayHoldDictionary(bytes)) return std::nullopt;
    region = TFileStream::OverMemory(std::move(bytes), "");
    TDirectValue value = ReadDirectValue(*region);
    if (value.Kind != TDirectValue::TKind::Dictionary) return std::nullopt;
    return value;
}

// Whether "endstream" follows the data that ends at `dataEnd`, blanks between; where it ends.
std::optional<int64_t> EndStreamAfter(TFileSearch& search, int64_t dataEnd) {
    // A look at a few bytes only: a long run of blanks is no stream's end.
    static constexpr std::string_view kKeyword = "endstream";
    static constexpr int64_t kLook = 64;
    const std::string bytes = search.Bytes(dataEnd, std::min(search.Size(), dataEnd + kLook));
    size_t at = 0;
    while (at < bytes.size() && IsWhiteSpace(static_cast<uint8_t>(bytes[at]))) ++at;
    if (bytes.compare(at, kKeyword.size(), kKeyword) != 0) return std::nullopt;
    const size_t after = at + kKeyword.size();
    if (after < bytes.size() && IsRegular(static_cast<uint8_t>(bytes[after]))) return std::nullopt;
    return dataEnd + static_cast<int64_t>(after);
}

}  // namespace

void TPDFAnalyst::RebuildByScanning(TFileStream& stream) {
    TFileSearch search(stream);
    std::vector<TFoundObject> objects;
    std::vector<TFoundObject> objectStreams;
    std::vector<int32_t> catalogues;
    // Trailers and cross-reference streams' dictionaries, in the order of the file.
    std::vector<std::pair<int64_t, TDirectValue>> trailers;

    std::optional<THeader> header = NextHeader(search, 0);
    while (header) {
        std::optional<THeader> next = NextHeader(search, header->KeywordEnd);
        objects.push_back({header->Number, header->Start});
        try {
            std::unique_ptr<TFileStream> region;
            const int64_t bound = next ? next->Start : search.Size();
            const std::optional<TDirectValue> dictionary =
                ReadDictionaryBefore(search, header->KeywordEnd, bound, region);
            if (!dictionary) {
                header = next;
                continue;
            }
            const TDirectValue& value = *dictionary;
            const TDirectValue* type = value.Find("/Type");
            if (type && type->IsName("/Catalog")) catalogues.push_back(header->Number);
            if (type && type->IsName("/ObjStm")) objectStreams.push_back(objects.back());
            if (type && type->IsName("/XRef")) {
                XRefList.push_back(header->Start);
                XRefKinds.push_back(TXRefKind::Stream);
                trailers.emplace_back(header->Start, value);
            }
            // Stream data is passed over where a direct /Length leads to its end: an object
            // header inside the data of an embedded file is none of this file's.
            const TDirectValue* length = value.Find("/Length");
            const std::optional<int64_t> bytes = length ? length->Integer() : std::nullopt;
            if (bytes && *bytes >= 0 && ReadToken(*region) == "stream") {
                SkipStreamLineEnd(*region);
                const int64_t dataStart = header->KeywordEnd + region->Position();
                if (*bytes <= search.Size() - dataStart) {
                    const auto end = EndStreamAfter(search, dataStart + *bytes);
                    if (end && next && *end > next->Start) next = NextHeader(search, *end);
                }
            }
        } catch (const Exception&) {
            // Whatever follows the header is read no further: the scan goes on after it.
        }
        header = next;
    }
    for (int64_t at = search.FindKeyword("xref", 0); at >= 0; at = search.FindKeyword("xref", at)) {
        XRefList.push_back(at);
        XRefKinds.push_back(TXRefKind::Table);
        at += 4;
    }
    // A trailer's dictionary ends at the latest where the next trailer or object begins.
    std::vector<int64_t> landmarks;
    landmarks.reserve(objects.size());
    for (const TFoundObject& found : objects) landmarks.push_back(found.Offset);
    std::sort(landmarks.begin(), landmarks.end());
    int64_t at = search.FindKeyword("trailer", 0);
    while (at >= 0) {
        at += 7;
        const int64_t next = search.FindKeyword("trailer", at);
        int64_t bound = next >= 0 ? next : search.Size();
        const auto object = std::upper_bound(landmarks.begin(), landmarks.end(), at);
        if (object != landmarks.end()) bound = std::min(bound, *object);
        try {
            std::unique_ptr<TFileStream> region;
            std::optional<TDirectValue> value = ReadDictionaryBefore(search, at, bound, region);
            if (value) trailers.emplace_back(at, std::move(*value));
        } catch (const Exception&) {
            // A trailer that cannot be read gives nothing.
        }
        at = next;
    }

    // The table: the last definition of each number in the file wins.
    int32_t end = 0;
    for (const TFoundObject& found : objects) end = std::max(end, found.Number + 1);
    FreeObjects = std::make_unique<TBits>();
    CompressedObjects = std::make_unique<TBits>();
    GrowObjectSpace(end);
    std::vector<int64_t> definedAt(static_cast<size_t>(end), -1);
    for (const TFoundObject& found : objects) {
        Offsets[static_cast<size_t>(found.Number)] = TInputEntry::InFile(found.Offset);
        definedAt[static_cast<size_t>(found.Number)] = found.Offset;
        objectStarts_.push_back(found.Offset);
    }
    // The objects of an object stream count as defined where the stream stands.
    TObjectReader reader(*this);
    TObjectStreamCache cache(*this);
    for (const TFoundObject& container : objectStreams) {
        if (definedAt[static_cast<size_t>(container.Number)] != container.Offset) continue;
        try {
            const auto decoded = cache.Get(container.Number, reader);
            for (size_t index = 0; index < decoded->Numbers.size(); ++index) {
                const int32_t n = decoded->Numbers[index];
                if (n < 1 || n >= end || definedAt[static_cast<size_t>(n)] > container.Offset) {
                    continue;
                }
                definedAt[static_cast<size_t>(n)] = container.Offset;
                Offsets[static_cast<size_t>(n)] =
                    TInputEntry::InStream(container.Number, static_cast<uint32_t>(index));
                CompressedObjects->Set(n);
            }
        } catch (const Exception&) {
            // An object stream that cannot be decoded defines nothing.
        }
    }
    FinishObjectStreams();
    objectStarts_.insert(objectStarts_.end(), XRefList.begin(), XRefList.end());
    objectStarts_.push_back(search.Size());
    std::sort(objectStarts_.begin(), objectStarts_.end());
    // Newest first, as a cross-reference chain lists its sections.
    std::vector<size_t> order(XRefList.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [this](size_t a, size_t b) { return XRefList[a] > XRefList[b]; });
    std::vector<int64_t> sections;
    std::vector<TXRefKind> kinds;
    for (size_t i : order) {
        sections.push_back(XRefList[i]);
        kinds.push_back(XRefKinds[i]);
    }
    XRefList = std::move(sections);
    XRefKinds = std::move(kinds);

    // The trailer's facts: each from the last trailer that holds it.
    std::sort(trailers.begin(), trailers.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    auto referenceIn = [](const TDirectValue& trailer, std::string_view key) {
        const TDirectValue* value = trailer.Find(key);
        return value && value->Kind == TDirectValue::TKind::Reference ? value->ReferenceNumber : -1;
    };
    for (const auto& [offset, trailer] : trailers) {
        const int32_t root = referenceIn(trailer, "/Root");
        if (RootID == -1 && IsValidID(root)) RootID = root;
        const int32_t info = referenceIn(trailer, "/Info");
        if (InfoID == -1 && IsValidID(info)) InfoID = info;
        if (const TDirectValue* id = trailer.Find("/ID")) TakeTrailerID(id->Write());
        if (trailer.Find("/Encrypt")) {
            Encrypted = true;
            if (EncryptID == -1) EncryptID = referenceIn(trailer, "/Encrypt");
        }
    }
    // A trailer may name a catalogue that is gone; then the last one in the file serves.
    auto isCatalogue = [&reader](int32_t n) {
        try {
            TFileStream* in = reader.Open(n);
            if (!in) return false;
            const TDirectValue value = ReadDirectValue(*in);
            const TDirectValue* type = value.Find("/Type");
            return type && type->IsName("/Catalog");
        } catch (const Exception&) {
            return false;
        }
    };
    if (RootID == -1 || !isCatalogue(RootID)) {
        // The last catalogue defined: in the file, or in an object stream (which counts as
        // defined where the stream stands).
        int64_t newest = -1;
        if (!catalogues.empty()) {
            RootID = catalogues.back();
            newest = definedAt[static_cast<size_t>(RootID)];
        }
        for (int64_t n = CompressedObjects->NextSet(0); n >= 0;
             n = CompressedObjects->NextSet(n + 1)) {
            const auto number = static_cast<int32_t>(n);
            if (definedAt[static_cast<size_t>(n)] > newest && isCatalogue(number)) {
                RootID = number;
                newest = definedAt[static_cast<size_t>(n)];
            }
        }
    }
    if (RootID == -1) Damaged(kMsgBadRoot);
}

}  // namespace tamsel
