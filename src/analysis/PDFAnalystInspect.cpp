// TPDFAnalyst: the catalogue, the page tree, the first page's media box, and the readers of
// integer values. Every lookup reads the file again from the object's offset.
#include <algorithm>
#include <cstring>
#include <vector>

#include "analysis/DirectValue.h"
#include "analysis/ObjectReader.h"
#include "analysis/PDFAnalyst.h"
#include "analysis/TokenReader.h"
#include "platform/Conversions.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {

constexpr TMessageId kMsgBadObjectID = TMessageId::BadObjectID;

// Real page trees are a few levels deep; a deeper one is not walked further, so that the walk's
// memory stays bounded whatever the file holds.
constexpr size_t kMaxPageTreeDepth = 256;

// Appends the bytes from the current position up to and including the first "]", or to the end
// of the data.
void CopyUpToBracket(TFileStream& stream, std::string& text) {
    for (;;) {
        if (stream.Available() == 0 && !stream.Fill()) return;
        const auto* bytes = reinterpret_cast<const char*>(stream.Peek());
        const size_t available = stream.Available();
        const void* bracket = std::memchr(bytes, ']', available);
        const size_t take = bracket
                                ? static_cast<size_t>(static_cast<const char*>(bracket) - bytes) + 1
                                : available;
        text.append(bytes, take);
        stream.Skip(take);
        if (bracket) return;
    }
}

// Reads tokens up to "endobj", passing over comments. Strings and stream data are not passed
// over: their contents come out as tokens like the rest. `onToken` returns false to stop.
template <typename Handler>
void ReadTokensToEndObj(TFileStream& stream, Handler onToken) {
    std::string token;
    for (;;) {
        ReadValueToken(stream, token);
        if (token == "endobj" || !onToken(token)) return;
    }
}

}  // namespace

TFileStream& TPDFAnalyst::CheckObjectNumber(TObjectReader& reader, int32_t n) {
    // A number outside the table, or one that no section gave a place, names no object.
    TFileStream* in = reader.Open(n);
    if (!in) throw Exception(kMsgBadObjectID);
    return *in;
}

void TPDFAnalyst::ReadCatalog(TObjectReader& reader) {
    TFileStream& in = CheckObjectNumber(reader, RootID);
    auto readNumber = [&in](int32_t& field) {
        field = StrToIntDef(ReadValueToken(in), -1);
        return true;
    };
    reader.Scan(in, {
                        {"/StructTreeRoot", [this] { return HasStructTree = true; }},
                        {"/Outlines", [&] { return readNumber(OutlinesID); }},
                        {"/Pages", [&] { return readNumber(FirstPagesID); }},
                        {"/Metadata", [&] { return readNumber(MetadataID); }},
                    });
}

void TPDFAnalyst::ReadPageCount(TObjectReader& reader) {
    TFileStream& in = CheckObjectNumber(reader, FirstPagesID);
    ReadTokensToEndObj(in, [&](const std::string& token) {
        if (token == "/Count") PageCount = reader.ReadIntegerValue(in);
        return true;
    });
}

void TPDFAnalyst::ReadFirstPage(TObjectReader& reader) {
    FirstPageID = -1;
    FindFirstPage(reader, FirstPagesID);
    if (FirstPageID == -1) return;
    std::string boxText;
    std::array<int32_t, 4> rect{};
    MediaBox = ParseRect(FindMediaBox(reader, FirstPageID, boxText), rect);
}

void TPDFAnalyst::FindFirstPage(TObjectReader& reader, int32_t n) {
    // Depth first, each node before its kids, on a heap stack of the nodes being visited.
    // Every node is visited once at most, so a /Kids loop ends the walk.
    struct TVisit {
        std::vector<int32_t> Kids;
        size_t Next = 0;
    };
    std::vector<TVisit> path;
    std::vector<bool> visited(static_cast<size_t>(std::max(ObjectCount, 0)));
    auto enter = [&](int32_t node) {
        TFileStream& in = CheckObjectNumber(reader, node);
        visited[static_cast<size_t>(node)] = true;
        TVisit visit;
        reader.Scan(in, {
                            {"/Kids",
                             [&] {
                                 ReadKids(reader, in, visit.Kids);
                                 return true;
                             }},
                            {"/Page",
                             [&] {
                                 if (FirstPageID == -1) FirstPageID = node;
                                 return false;
                             }},
                        });
        path.push_back(std::move(visit));
    };

    enter(n);
    while (!path.empty() && FirstPageID == -1) {
        TVisit& top = path.back();
        if (top.Next == top.Kids.size()) {
            path.pop_back();
            continue;
        }
        const int32_t kid = top.Kids[top.Next++];
        if (visited[static_cast<size_t>(kid)] || path.size() >= kMaxPageTreeDepth) continue;
        enter(kid);
    }
}

std::string& TPDFAnalyst::FindMediaBox(TObjectReader& reader, int32_t n,
                                       std::string& boxText) const {
    boxText.clear();
    if (!IsValidID(n)) return boxText;
    // The climb remembers the nodes it has read, so a /Parent loop ends with no box.
    std::vector<bool> climbed(static_cast<size_t>(ObjectCount));
    while (IsValidID(n) && !climbed[static_cast<size_t>(n)]) {
        TFileStream* in = reader.Open(n);
        if (!in) break;
        climbed[static_cast<size_t>(n)] = true;
        boxText.clear();
        int32_t parent = -1;
        bool found = false;
        reader.Scan(*in, {
                             {"/Parent",
                              [&] {
                                  parent = StrToIntDef(ReadValueToken(*in), -1);
                                  return true;
                              }},
                             {"/MediaBox",
                              [&] {
                                  ReadMediaBoxText(reader, *in, boxText);
                                  found = true;
                                  return false;
                              }},
                         });
        if (found) break;
        n = parent;
    }
    return boxText;
}

void TPDFAnalyst::ReadMediaBoxText(TObjectReader& reader, TFileStream& in,
                                   std::string& boxText) const {
    // A box kept in an object of its own is read there; the reference itself holds no numbers.
    const int64_t afterKey = in.Position();
    std::string scratch[3];
    try {
        for (std::string& token : scratch) ReadValueToken(in, token);
    } catch (const EReadError&) {
        scratch[2].clear();
    }
    const int32_t target = StrToIntDef(scratch[0], -1);
    if (scratch[2] == "R" && StrToIntDef(scratch[1], -1) >= 0) {
        // Only an array there is a box; bytes beyond that object belong to others.
        if (!IsValidID(target)) return;
        TFileStream* box = reader.Nested().Open(target);
        if (!box) return;
        try {
            const TDirectValue value = ReadDirectValue(*box);
            if (value.Kind == TDirectValue::TKind::Array) boxText = value.Write();
        } catch (const std::exception&) {
            boxText.clear();
        }
        return;
    }
    in.Seek(afterKey);
    CopyUpToBracket(in, boxText);
}

bool TPDFAnalyst::ReadReferenceTriplets(TFileStream& stream, std::vector<int32_t>& kids) const {
    bool complete = false;
    std::string token;
    auto next = [&] {
        ReadValueToken(stream, token);
        return token != "]" && token != "endobj";
    };
    // Each entry is "n g R"; only n is used, the other two keep the reading in step.
    while (next()) {
        const int32_t n = StrToIntDef(token, -1);
        if (IsValidID(n)) kids.push_back(n);
        if (!next()) break;  // the generation
        if (!next()) break;  // "R"
        complete = true;
    }
    return complete;
}

bool TPDFAnalyst::ReadArrayObject(TObjectReader& reader, int32_t n,
                                  std::vector<int32_t>& kids) const {
    TFileStream* in = reader.Open(n);
    if (!in) return false;
    bool result = false;
    if (ReadValueToken(*in) == "[") result = ReadReferenceTriplets(*in, kids);
    return result;
}

void TPDFAnalyst::ReadKids(TObjectReader& reader, TFileStream& in,
                           std::vector<int32_t>& kids) const {
    const int64_t position = in.Position();
    const std::string token = ReadValueToken(in);
    if (token == "[") {
        ReadReferenceTriplets(in, kids);
    } else {
        // A reference to an array object, or to a single node that stands for a list of one.
        const int32_t n = StrToIntDef(token, -1);
        if (IsValidID(n) && !ReadArrayObject(reader.Nested(), n, kids)) kids.push_back(n);
    }
    in.Seek(position);
}

}  // namespace tamsel
