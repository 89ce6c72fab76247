/*
 * Decodes compressed object streams and keeps the few most recently used ones. Get answers from
 * the cache when it can, refuses a container that is already being decoded, bounds how deeply
 * decodes can nest, and otherwise calls Decode. Decode finds the container in the file and reads
 * its stream, looking up an indirect /Length through the reader. It checks /Type, /N and /First,
 * reads the header's number and offset pairs, and rewrites each object as "n 0 obj … endobj" text.
 */
#include "analysis/ObjectStreams.h"

#include <algorithm>

#include "analysis/ObjectReader.h"
#include "analysis/PDFAnalyst.h"
#include "analysis/Security.h"
#include "analysis/StreamObject.h"
#include "analysis/TokenReader.h"
#include "platform/Conversions.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {

// Decoding one object stream may need a /Length stored in another, which may need a third:
// real files go one or two streams deep. The bound keeps a crafted chain off the stack.
constexpr size_t kMaxNestedStreams = 32;

TMessage BadStreamMessage(int32_t container) {
    return ObjectMessage(TMessageId::BadObjectStream, container);
}

// The header's pairs "number offset", read from the decoded data itself.
std::vector<std::pair<int64_t, int64_t>> ReadPairs(TFileStream& data, int64_t count, int64_t first,
                                                   int32_t container) {
    std::vector<std::pair<int64_t, int64_t>> pairs;
    std::string token;
    try {
        for (int64_t i = 0; i < count; ++i) {
            ReadValueToken(data, token);
            const auto number = TryStrToInt64(token);
            ReadValueToken(data, token);
            const auto offset = TryStrToInt64(token);
            // The number and offset tokens are read in pairs, so a missing token or a negative
            // value rejects the whole stream rather than shifting every later pair.
            if (!number || !offset || *number < 0 || *offset < 0) {
                throw Exception(BadStreamMessage(container));
            }
            // Offsets ascend and stay inside the data after /First.
            if ((!pairs.empty() && *offset < pairs.back().second) ||
                first + *offset > data.Size()) {
                throw Exception(BadStreamMessage(container));
            }
            pairs.emplace_back(*number, *offset);
        }
    } catch (const EReadError&) {
        throw Exception(BadStreamMessage(container));
    }
    // The header must end at or before /First; if it runs past, the pairs overlap the object bytes
    // they point into.
    if (data.Position() > first) throw Exception(BadStreamMessage(container));
    return pairs;
}

}  // namespace

std::shared_ptr<const TDecodedObjectStream> TObjectStreamCache::Get(int32_t container,
                                                                    TObjectReader& reader) {
    // The counter advances on every call, hits included, so LastUse orders the entries by how
    // recently they were used.
    ++uses_;
    for (TEntry& entry : entries_) {
        if (entry.Container == container) {
            entry.LastUse = uses_;
            return entry.Stream;
        }
    }
    // If this container is still being decoded further up the call chain, a /Length inside it has
    // led back to it, and decoding it again would never end.
    if (std::find(decoding_.begin(), decoding_.end(), container) != decoding_.end()) {
        throw Exception(BadStreamMessage(container));
    }
    if (decoding_.size() >= kMaxNestedStreams)
        throw Exception(ObjectMessage(TMessageId::ObjectStreamsTooDeep, decoding_.front()));
    decoding_.push_back(container);
    std::shared_ptr<const TDecodedObjectStream> decoded;
    try {
        decoded = Decode(container, reader);
    } catch (...) {
        // Popping here keeps decoding_ limited to decodes still in progress; a stale entry would
        // make a later Get for this container look like a loop.
        decoding_.pop_back();
        throw;
    }
    decoding_.pop_back();
    // With kKept (4) entries held, the one with the smallest LastUse is dropped before the new one
    // is added.
    if (entries_.size() == kKept) {
        entries_.erase(std::min_element(
            entries_.begin(), entries_.end(),
            [](const TEntry& a, const TEntry& b) { return a.LastUse < b.LastUse; }));
    }
    entries_.push_back({container, uses_, decoded});
    return decoded;
}

std::shared_ptr<const TDecodedObjectStream> TObjectStreamCache::Decode(int32_t container,
                                                                       TObjectReader& reader) {
    const TPDFAnalyst& analyst = analyst_;
    const TObjectLocation at = analyst.Locate(container);
    if (at.Kind != TObjectLocation::TKind::InFile || at.Offset <= 0) {
        throw Exception(BadStreamMessage(container));
    }
    TFileStream& file = reader.File();
    file.Seek(at.Offset);
    const TMessage notThere = BadStreamMessage(container);
    TStreamObject object = ReadStreamObject(
        file,
        [&](int32_t n) {
            const int64_t length = reader.ReadObjectInteger(n);
            return length > 0 ? length : -1;
        },
        // Object streams are written with generation 0.
        notThere, StreamDecryption(analyst.Security.get(), 0),
        [&analyst](TFileStream& in, int64_t start, int64_t length) {
            return analyst.StreamDataLength(in, start, length);
        });
    const TDirectValue& dictionary = object.Dictionary;
    const TDirectValue* type = dictionary.Find("/Type");
    const TDirectValue* count = dictionary.Find("/N");
    const TDirectValue* first = dictionary.Find("/First");
    // A header pair takes at least one byte, so /N above the data size cannot be honest, and the
    // check stops a huge count from driving the pair loop.
    if (object.Number != container || !type || !type->IsName("/ObjStm") || !count ||
        !count->Integer() || !first || !first->Integer() || *count->Integer() < 0 ||
        *first->Integer() < 0 || *first->Integer() > static_cast<int64_t>(object.Data.size()) ||
        *count->Integer() > static_cast<int64_t>(object.Data.size())) {
        throw Exception(notThere);
    }
    const int64_t objects = *count->Integer();
    const int64_t start = *first->Integer();
    const std::string data = std::move(object.Data);
    auto pairsReader = TFileStream::OverMemory(data, analyst.FileName);
    const auto pairs = ReadPairs(*pairsReader, objects, start, container);

    // Each object becomes "n 0 obj\n<its bytes>\nendobj\n".
    auto decoded = std::make_shared<TDecodedObjectStream>();
    std::string laidOut;
    // Reserves the object bytes plus about 24 bytes per object for its "n 0 obj" line and "endobj"
    // line.
    laidOut.reserve(data.size() - static_cast<size_t>(start) + pairs.size() * 24);
    for (size_t i = 0; i < pairs.size(); ++i) {
        const int64_t begin = start + pairs[i].second;
        // Each object ends where the next one begins, and the last runs to the end of the data.
        // For example, with /First 20, offsets 0 and 15, and 50 bytes, the objects span 20–35 and
        // 35–50.
        const int64_t end =
            i + 1 < pairs.size() ? start + pairs[i + 1].second : static_cast<int64_t>(data.size());
        // An object number that does not fit in 32 bits is recorded and laid out as -1.
        const int32_t number =
            pairs[i].first < (int64_t{1} << 31) ? static_cast<int32_t>(pairs[i].first) : -1;
        decoded->Numbers.push_back(number);
        // Headers runs parallel to Numbers and records where each "n 0 obj" line begins in the
        // laid-out text.
        decoded->Headers.push_back(static_cast<int64_t>(laidOut.size()));
        laidOut += std::to_string(number) + " 0 obj\n";
        laidOut.append(data, static_cast<size_t>(begin), static_cast<size_t>(end - begin));
        laidOut += "\nendobj\n";
    }
    decoded->Data = std::make_shared<const std::string>(std::move(laidOut));
    return decoded;
}

}  // namespace tamsel
