// TPDFAnalyst: the table of objects rebuilt from the file itself, for a file whose own
// cross-reference data cannot be used.
#include <algorithm>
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

bool IsRegularByte(uint8_t byte) {
    return !IsWhiteSpace(byte) && !IsDelimiter(byte);
}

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
            if ((found == 0 || !IsRegularByte(At(found - 1))) &&
                (after >= size_ || !IsRegularByte(At(after)))) {
                return found;
            }
            from = found + 1;
        }
        return -1;
    }

    uint8_t At(int64_t position) {
        if (position < start_ || position >= start_ + static_cast<int64_t>(window_.size())) {
            Load(std::max<int64_t>(0, position - kBehind), 1);
        }
        return static_cast<uint8_t>(window_[Index(position)]);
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
    if (at >= 0 && IsRegularByte(search.At(at))) return std::nullopt;
    int64_t number = 0;
    for (int64_t i = at + 1; i <= numberEnd; ++i) number = number * 10 + (search.At(i) - '0');
    if (number < 1 || number >= kMaxObjectCount) return std::nullopt;
    return std::make_pair(static_cast<int32_t>(number), at + 1);
}

struct TFoundObject {
    int32_t Number;
    int64_t Offset;
};

}  // namespace

void TPDFAnalyst::RebuildByScanning(TFileStream& stream) {
    TFileSearch search(stream);
    std::vector<TFoundObject> objects;
    std::vector<TFoundObject> objectStreams;
    std::vector<int32_t> catalogues;
    // Trailers and cross-reference streams' dictionaries, in the order of the file.
    std::vector<std::pair<int64_t, TDirectValue>> trailers;

    for (int64_t at = search.FindKeyword("obj", 0); at >= 0; at = search.FindKeyword("obj", at)) {
        const auto header = HeaderBefore(search, at);
        at += 3;
        if (!header) continue;
        objects.push_back({header->first, header->second});
        try {
            stream.Seek(at);
            const TDirectValue value = ReadDirectValue(stream);
            if (value.Kind != TDirectValue::TKind::Dictionary) continue;
            const TDirectValue* type = value.Find("/Type");
            if (type && type->IsName("/Catalog")) catalogues.push_back(header->first);
            if (type && type->IsName("/ObjStm")) objectStreams.push_back(objects.back());
            if (type && type->IsName("/XRef")) {
                XRefList.push_back(header->second);
                XRefKinds.push_back(TXRefKind::Stream);
                trailers.emplace_back(header->second, value);
            }
            // Stream data is passed over where a direct /Length leads to its end: an object
            // header inside the data of an embedded file is none of this file's.
            if (ReadToken(stream) != "stream") continue;
            SkipStreamLineEnd(stream);
            const TDirectValue* length = value.Find("/Length");
            const std::optional<int64_t> bytes = length ? length->Integer() : std::nullopt;
            if (!bytes || *bytes < 0 || *bytes > search.Size() - stream.Position()) continue;
            stream.Seek(stream.Position() + *bytes);
            SkipWhiteSpace(stream);
            if (ReadToken(stream) == "endstream") at = stream.Position();
        } catch (const Exception&) {
            // Whatever follows the header is read no further: the scan goes on after it.
        }
    }
    for (int64_t at = search.FindKeyword("xref", 0); at >= 0; at = search.FindKeyword("xref", at)) {
        XRefList.push_back(at);
        XRefKinds.push_back(TXRefKind::Table);
        at += 4;
    }
    for (int64_t at = search.FindKeyword("trailer", 0); at >= 0;
         at = search.FindKeyword("trailer", at)) {
        at += 7;
        try {
            stream.Seek(at);
            TDirectValue value = ReadDirectValue(stream);
            if (value.Kind == TDirectValue::TKind::Dictionary) {
                trailers.emplace_back(at, std::move(value));
            }
        } catch (const Exception&) {
            // A trailer that cannot be read gives nothing.
        }
    }

    // The table: the last definition of each number in the file wins.
    int32_t end = 0;
    for (const TFoundObject& found : objects) end = std::max(end, found.Number + 1);
    FreeObjects = std::make_unique<TBits>();
    CompressedObjects = std::make_unique<TBits>();
    GrowObjectSpace(end);
    std::vector<int64_t> definedAt(static_cast<size_t>(end), -1);
    for (const TFoundObject& found : objects) {
        Offsets[static_cast<size_t>(found.Number)] = found.Offset;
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
                    (int64_t{container.Number} << 32) | static_cast<int64_t>(index);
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
