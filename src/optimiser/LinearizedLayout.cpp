// The linearized layout: objects come in any order and wait in a spill file; at the end they are
// written in the plan's order behind the linearization parameter dictionary and the first
// page's cross-reference section, with the hint stream before the first page's objects and the
// main cross-reference section last. Every offset is known before the first byte goes out: the
// dictionary and the first section have fixed widths, and the hint tables count offsets as if
// the hint stream were not there.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/TokenReader.h"
#include "filters/Flate.h"
#include "filters/Predictor.h"
#include "optimiser/Layout.h"
#include "optimiser/Linearization.h"
#include "optimiser/RenderedBytes.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {

constexpr size_t kDictionaryWidth = 160;  // the parameter dictionary, padded
constexpr size_t kPrevWidth = 20;         // digits kept for the first trailer's /Prev
// The strongest level: structure is a small part of the bytes, and every byte of it counts in
// the first page's share.
constexpr int kStructureLevel = 12;

// A temporary file beside the output, gone from the folder as soon as it is open.
class TSpill {
  public:
    explicit TSpill(const std::string& besides) {
        const size_t slash = besides.rfind('/');
        std::string name =
            (slash == std::string::npos ? std::string() : besides.substr(0, slash + 1)) +
            ".tamsel-linearize-XXXXXX";
        fd_ = mkstemp(name.data());
        if (fd_ < 0)
            throw EWriteError("cannot create a temporary file: " +
                              std::string(std::strerror(errno)));
        unlink(name.c_str());
    }
    ~TSpill() {
        if (fd_ >= 0) close(fd_);
    }
    TSpill(const TSpill&) = delete;
    TSpill& operator=(const TSpill&) = delete;

    int64_t Append(std::string_view bytes) {
        const int64_t at = size_;
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(size_ + static_cast<int64_t>(done)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                throw EWriteError("cannot write a temporary file: " +
                                  std::string(std::strerror(errno)));
            done += static_cast<size_t>(n);
        }
        size_ += static_cast<int64_t>(bytes.size());
        return at;
    }
    std::string Read(int64_t at, size_t length) const {
        std::string bytes(length, '\0');
        size_t done = 0;
        while (done < length) {
            const ssize_t n = pread(fd_, bytes.data() + done, length - done,
                                    static_cast<off_t>(at + static_cast<int64_t>(done)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw EReadError("cannot read a temporary file back");
            done += static_cast<size_t>(n);
        }
        return bytes;
    }

  private:
    int fd_ = -1;
    int64_t size_ = 0;
};

// Bits written most significant first, each table starting on a byte.
class TBitWriter {
  public:
    void Put(uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            current_ = static_cast<uint8_t>((current_ << 1) | ((value >> i) & 1));
            if (++used_ == 8) Flush();
        }
    }
    void Flush() {
        if (used_ == 0) return;
        bytes_ += static_cast<char>(current_ << (8 - used_));
        current_ = 0;
        used_ = 0;
    }
    const std::string& Bytes() const { return bytes_; }

  private:
    std::string bytes_;
    uint8_t current_ = 0;
    int used_ = 0;
};

int BitsFor(uint64_t value) {
    int bits = 0;
    for (; value > 0; value >>= 1) ++bits;
    return bits;
}

std::string Padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// One key of a dictionary's outermost level in rendered text: where the key begins, where its
// value begins and ends.
struct TTopEntry {
    std::string Key;
    size_t KeyStart = 0;
    size_t ValueStart = 0;
    size_t ValueEnd = 0;
};

bool IsDelimiterOrSpace(char c) {
    return IsWhiteSpace(static_cast<uint8_t>(c)) || std::strchr("()<>[]{}/%", c) != nullptr;
}

// Past one value starting at `i`: containers by counting brackets (no recursion, whatever the
// depth), strings with their escapes, "n g R" as one value.
size_t SkipValue(const std::string& text, size_t i) {
    const size_t size = text.size();
    auto skipString = [&](size_t at) {
        int depth = 0;
        for (; at < size; ++at) {
            if (text[at] == '\\') {
                ++at;
            } else if (text[at] == '(') {
                ++depth;
            } else if (text[at] == ')' && --depth == 0) {
                return at + 1;
            }
        }
        return size;
    };
    auto skipToken = [&](size_t at) {
        while (at < size && !IsDelimiterOrSpace(text[at])) ++at;
        return at;
    };
    if (i >= size) return size;
    if (text[i] == '(') return skipString(i);
    if (text[i] == '/') return skipToken(i + 1);
    if (text[i] == '<' && (i + 1 >= size || text[i + 1] != '<')) {
        const size_t end = text.find('>', i);
        return end == std::string::npos ? size : end + 1;
    }
    if (text[i] == '[' || text[i] == '<') {
        int depth = 0;
        while (i < size) {
            const char c = text[i];
            if (c == '(') {
                i = skipString(i);
                continue;
            }
            if (c == '<' && i + 1 < size && text[i + 1] == '<') {
                ++depth;
                i += 2;
            } else if (c == '>' && i + 1 < size && text[i + 1] == '>') {
                i += 2;
                if (--depth == 0) return i;
            } else if (c == '<') {
                const size_t end = text.find('>', i);
                i = end == std::string::npos ? size : end + 1;
            } else if (c == '[') {
                ++depth;
                ++i;
            } else if (c == ']') {
                ++i;
                if (--depth == 0) return i;
            } else {
                ++i;
            }
        }
        return size;
    }
    size_t end = skipToken(i);
    // "n g R"
    size_t j = end;
    while (j < size && IsWhiteSpace(static_cast<uint8_t>(text[j]))) ++j;
    const size_t generation = j;
    while (j < size && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    if (j > generation) {
        while (j < size && IsWhiteSpace(static_cast<uint8_t>(text[j]))) ++j;
        if (j < size && text[j] == 'R' && (j + 1 == size || IsDelimiterOrSpace(text[j + 1]))) {
            end = j + 1;
        }
    }
    return end;
}

// The outermost dictionary's entries of a rendered object, and where its "<<" ends (npos when
// the object is no dictionary).
std::vector<TTopEntry> TopLevelEntries(const std::string& text, size_t& opened) {
    std::vector<TTopEntry> entries;
    opened = text.find("<<", text.find('\n'));
    if (opened == std::string::npos) return entries;
    opened += 2;
    size_t i = opened;
    const size_t size = text.size();
    for (;;) {
        while (i < size && IsWhiteSpace(static_cast<uint8_t>(text[i]))) ++i;
        if (i >= size || text[i] != '/') break;
        TTopEntry entry;
        entry.KeyStart = i;
        size_t keyEnd = i + 1;
        while (keyEnd < size && !IsDelimiterOrSpace(text[keyEnd])) ++keyEnd;
        entry.Key = text.substr(i, keyEnd - i);
        i = keyEnd;
        while (i < size && IsWhiteSpace(static_cast<uint8_t>(text[i]))) ++i;
        entry.ValueStart = i;
        i = SkipValue(text, i);
        entry.ValueEnd = i;
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool IsInheritable(const std::string& key) {
    return key == "/Resources" || key == "/MediaBox" || key == "/CropBox" || key == "/Rotate";
}

// A unit's size in the output.
struct TUnitSize {
    size_t bytes = 0;
    size_t size() const { return bytes; }
};

class TLinearizedLayout final : public TLayout {
  public:
    TLinearizedLayout(TFileStream& output, const TLinearPlan& plan)
        : TLayout(output, plan.Total),
          plan_(plan),
          spill_(output.FileName()),
          scratch_(TFileStream::CreateInMemory("object")),
          spilled_(size_t{plan.Total} + 1) {}

    void Place(uint32_t number, bool, const TRender& render) override {
        render(*scratch_);
        Keep(number, scratch_->TakeMemory());
    }
    void PlaceWritten(uint32_t number, std::string_view bytes) override {
        Keep(number, std::string(bytes));
    }

    void Finish(const TTrailerFacts& trailer) override {
        if (!plan_.TreeParents.empty()) PushAttributesDown();
        BuildUnits();
        const int64_t start = output_.Position();
        // The first page's cross-reference section: classic entries, or an uncompressed
        // stream of fixed widths; either way its size is known now.
        const uint32_t firstCount = plan_.Total - plan_.LinearizationDictionary + 1;
        const int64_t sizeBound = start + 4096 + static_cast<int64_t>(firstCount) * 40 + unitBytes_;
        fieldWidth_ = std::max(1, BytesFor(static_cast<uint64_t>(sizeBound) * 2));
        const std::string trailerKeys = TrailerKeys(trailer);
        const size_t firstSectionSize = FirstSection(firstCount, trailerKeys, 0, {}).size();

        // Offsets as if there were no hint stream.
        std::vector<int64_t> offsets(units_.size());
        int64_t position =
            start + static_cast<int64_t>(kDictionaryWidth) + static_cast<int64_t>(firstSectionSize);
        int64_t hintAt = 0;
        for (size_t u = 0; u < units_.size(); ++u) {
            if (u == plan_.Part4Units) hintAt = position;
            offsets[u] = position;
            position += static_cast<int64_t>(units_[u].size());
        }
        const std::string hint = HintStream(offsets);
        const auto hintLength = static_cast<int64_t>(hint.size());
        for (size_t u = plan_.Part4Units; u < units_.size(); ++u) offsets[u] += hintLength;
        const int64_t mainAt = position + hintLength;

        std::vector<int64_t> byNumber(size_t{plan_.Total} + 1, 0);
        for (size_t u = 0; u < units_.size(); ++u) byNumber[plan_.Units[u].Number] = offsets[u];
        byNumber[plan_.LinearizationDictionary] = start;
        if (plan_.FirstXRefStream) {
            byNumber[plan_.FirstXRefStream] = start + static_cast<int64_t>(kDictionaryWidth);
        }
        byNumber[plan_.HintStream] = hintAt;
        if (plan_.MainXRefStream) byNumber[plan_.MainXRefStream] = mainAt;

        int64_t zeroSpace = 0;
        const std::string main =
            MainSection(byNumber, trailerKeys, mainAt,
                        start + static_cast<int64_t>(kDictionaryWidth), zeroSpace);
        const int64_t fileSize = mainAt + static_cast<int64_t>(main.size());
        const size_t lastFirstPage = plan_.Part4Units + plan_.Part6Units - 1;
        const int64_t firstPageEnd =
            offsets[lastFirstPage] + static_cast<int64_t>(units_[lastFirstPage].size());

        std::string dictionary =
            std::to_string(plan_.LinearizationDictionary) + " 0 obj\n<</Linearized 1/L " +
            std::to_string(fileSize) + "/H[" + std::to_string(hintAt) + " " +
            std::to_string(hintLength) + "]/O " + std::to_string(plan_.FirstPage) + "/E " +
            std::to_string(firstPageEnd) + "/N " + std::to_string(plan_.PageCount) + "/T " +
            std::to_string(zeroSpace) + ">>\nendobj\n";
        if (dictionary.size() >= kDictionaryWidth) {
            throw EWriteError("the linearization dictionary does not fit its room");
        }
        dictionary =
            Padded(dictionary.substr(0, dictionary.size() - 1), kDictionaryWidth - 1) + "\n";
        output_.Write(dictionary);
        const std::string first = FirstSection(firstCount, trailerKeys, mainAt, byNumber);
        if (first.size() != firstSectionSize) {
            throw EWriteError("the first page's cross-reference section changed its size");
        }
        output_.Write(first);
        for (size_t u = 0; u < units_.size(); ++u) {
            if (u == plan_.Part4Units) output_.Write(hint);
            WriteUnit(u);
        }
        if (plan_.Part4Units == units_.size()) output_.Write(hint);
        output_.Write(main);
    }

  private:
    struct TSpilled {
        int64_t At = -1;
        uint32_t Length = 0;
    };

    void Keep(uint32_t number, std::string bytes) {
        if (number == 0 || number > plan_.Total) {
            throw EInvalidOperation("object " + std::to_string(number) + " is not in the plan");
        }
        if (bytes.empty() || !IsWhiteSpace(static_cast<uint8_t>(bytes.back()))) bytes += '\n';
        spilled_[number] = {spill_.Append(bytes), static_cast<uint32_t>(bytes.size())};
    }

    std::string Spilled(uint32_t number) const {
        const TSpilled& place = spilled_[number];
        if (place.At < 0) {
            throw EInvalidOperation("object " + std::to_string(number) + " was never placed");
        }
        return spill_.Read(place.At, place.Length);
    }

    // Writes the attributes that page tree nodes pass down into each page that does not set
    // them itself, and takes them out of the nodes.
    void PushAttributesDown() {
        std::unordered_map<uint32_t, uint32_t> parentOf;
        std::unordered_map<uint32_t, std::vector<TTopEntry>> nodeEntries;
        std::unordered_map<uint32_t, std::string> nodeTexts;
        std::vector<uint32_t> kids;
        for (const auto& [kid, node] : plan_.TreeParents) {
            parentOf[kid] = node;
            kids.push_back(kid);
            if (nodeTexts.count(node) == 0) {
                size_t opened = 0;
                nodeTexts[node] = Spilled(node);
                nodeEntries[node] = TopLevelEntries(nodeTexts[node], opened);
            }
        }
        for (uint32_t kid : kids) {
            if (nodeTexts.count(kid) != 0) continue;  // a node, not a page
            std::string text = Spilled(kid);
            size_t opened = 0;
            const std::vector<TTopEntry> own = TopLevelEntries(text, opened);
            if (opened == std::string::npos) continue;
            std::string added;
            for (const char* key : {"/Resources", "/MediaBox", "/CropBox", "/Rotate"}) {
                if (std::any_of(own.begin(), own.end(),
                                [&](const TTopEntry& e) { return e.Key == key; })) {
                    continue;
                }
                // The nearest node up the tree that sets it; the walk ends however the tree
                // loops.
                uint32_t node = parentOf.count(kid) ? parentOf[kid] : 0;
                for (size_t steps = 0; node != 0 && steps <= plan_.TreeParents.size(); ++steps) {
                    const auto& entries = nodeEntries[node];
                    const auto found =
                        std::find_if(entries.begin(), entries.end(),
                                     [&](const TTopEntry& e) { return e.Key == key; });
                    if (found != entries.end()) {
                        added += key;
                        added += ' ';
                        added += nodeTexts[node].substr(found->ValueStart,
                                                        found->ValueEnd - found->ValueStart);
                        break;
                    }
                    node = parentOf.count(node) ? parentOf[node] : 0;
                }
            }
            if (added.empty()) continue;
            text.insert(opened, added);
            Keep(kid, std::move(text));
        }
        for (auto& [node, text] : nodeTexts) {
            const auto& entries = nodeEntries[node];
            bool changed = false;
            for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
                if (!IsInheritable(e->Key)) continue;
                text.erase(e->KeyStart, e->ValueEnd - e->KeyStart);
                changed = true;
            }
            if (changed) Keep(node, std::move(text));
        }
    }

    // Object streams are made now, from their members' spilled text; plain objects stay in the
    // spill and only their sizes are noted.
    void BuildUnits() {
        units_.assign(plan_.Units.size(), {});
        built_.assign(plan_.Units.size(), {});
        streamOf_.assign(size_t{plan_.Total} + 1, {0, 0});
        for (size_t u = 0; u < plan_.Units.size(); ++u) {
            const TLinearUnit& unit = plan_.Units[u];
            if (unit.Members.empty()) {
                units_[u] = TUnitSize{spilled_[unit.Number].Length};
                if (spilled_[unit.Number].At < 0) {
                    throw EInvalidOperation("object " + std::to_string(unit.Number) +
                                            " was never placed");
                }
                unitBytes_ += spilled_[unit.Number].Length;
                continue;
            }
            std::string header;
            std::string content;
            for (size_t i = 0; i < unit.Members.size(); ++i) {
                const uint32_t member = unit.Members[i];
                streamOf_[member] = {unit.Number, static_cast<uint32_t>(i)};
                if (i > 0) header += ' ';
                header += std::to_string(member) + ' ' + std::to_string(content.size());
                content.append(BodyOf(Spilled(member)));
                content += '\n';
            }
            header += '\n';
            std::string data = FlateEncode(header + content, kStructureLevel);
            if (seal_) data = seal_(data, unit.Number);
            built_[u] = std::to_string(unit.Number) + " 0 obj\n<</Type/ObjStm/N " +
                        std::to_string(unit.Members.size()) + "/First " +
                        std::to_string(header.size()) + "/Filter/FlateDecode/Length " +
                        std::to_string(data.size()) + ">>\nstream\n" + data +
                        "\nendstream\nendobj\n";
            units_[u] = TUnitSize{built_[u].size()};
            unitBytes_ += static_cast<int64_t>(built_[u].size());
        }
    }

    void WriteUnit(size_t u) {
        if (!built_[u].empty()) {
            output_.Write(built_[u]);
            built_[u].clear();
            built_[u].shrink_to_fit();
        } else {
            output_.Write(Spilled(plan_.Units[u].Number));
        }
    }

    std::string TrailerKeys(const TTrailerFacts& trailer) const {
        std::string keys = "/Root " + std::to_string(trailer.Root) + " 0 R";
        if (trailer.Info > 0) keys += "/Info " + std::to_string(trailer.Info) + " 0 R";
        if (!trailer.ID.empty()) keys += "/ID" + trailer.ID;
        if (trailer.Encrypt > 0) keys += "/Encrypt " + std::to_string(trailer.Encrypt) + " 0 R";
        return keys;
    }

    // The first page's section, for objects LinearizationDictionary .. Total; its /Prev names
    // the main section. Its size does not depend on the offsets.
    std::string FirstSection(uint32_t count, const std::string& keys, int64_t prev,
                             const std::vector<int64_t>& byNumber) const {
        const std::string prevText = Padded(std::to_string(prev), kPrevWidth);
        const uint32_t first = plan_.LinearizationDictionary;
        if (!plan_.ObjectStreams) {
            std::string text =
                "xref\n" + std::to_string(first) + " " + std::to_string(count) + "\n";
            for (uint32_t n = first; n <= plan_.Total; ++n) {
                char entry[21];
                const int64_t offset = byNumber.empty() ? 0 : byNumber[n];
                std::snprintf(entry, sizeof entry, "%010lld 00000 n \n",
                              static_cast<long long>(offset));
                text.append(entry, 20);
            }
            text += "trailer\n<</Size " + std::to_string(uint64_t{plan_.Total} + 1) + "/Prev " +
                    prevText + keys + ">>\nstartxref\n0\n%%EOF\n";
            return text;
        }
        const int w3 = std::max(1, BytesFor(99));
        std::string rows;
        for (uint32_t n = first; n <= plan_.Total; ++n) {
            PutRow(rows, n, byNumber.empty() ? 0 : byNumber[n], fieldWidth_, w3);
        }
        return std::to_string(plan_.FirstXRefStream) + " 0 obj\n<</Type/XRef/Index[" +
               std::to_string(first) + " " + std::to_string(count) + "]/Size " +
               std::to_string(uint64_t{plan_.Total} + 1) + "/W[1 " + std::to_string(fieldWidth_) +
               " " + std::to_string(w3) + "]/Prev " + prevText + keys + "/Length " +
               std::to_string(rows.size()) + ">>\nstream\n" + rows + "\nendstream\nendobj\n";
    }

    // Object n's row of a cross-reference stream: in an object stream, or at `offset`.
    void PutRow(std::string& rows, uint32_t n, int64_t offset, int w2, int w3) const {
        if (n < streamOf_.size() && streamOf_[n].first != 0) {
            rows += '\2';
            PutField(rows, streamOf_[n].first, w2);
            PutField(rows, streamOf_[n].second, w3);
        } else {
            rows += '\1';
            PutField(rows, static_cast<uint64_t>(offset), w2);
            PutField(rows, 0, w3);
        }
    }

    // The main section for objects 0 .. SecondHalfEnd, ending the file; `zeroSpace` is where
    // the white space before object 0's entry stands.
    std::string MainSection(const std::vector<int64_t>& byNumber, const std::string& keys,
                            int64_t at, int64_t firstSection, int64_t& zeroSpace) const {
        const uint32_t last = plan_.SecondHalfEnd;
        const std::string end = "startxref\n" + std::to_string(firstSection) + "\n%%EOF\n";
        if (!plan_.ObjectStreams) {
            std::string text = "xref\n0 " + std::to_string(uint64_t{last} + 1);
            zeroSpace = at + static_cast<int64_t>(text.size());
            text += "\n0000000000 65535 f \n";
            for (uint32_t n = 1; n <= last; ++n) {
                char entry[21];
                std::snprintf(entry, sizeof entry, "%010lld 00000 n \n",
                              static_cast<long long>(byNumber[n]));
                text.append(entry, 20);
            }
            return text + "trailer\n<</Size " + std::to_string(uint64_t{last} + 1) + keys + ">>\n" +
                   end;
        }
        zeroSpace = at - 1;
        uint32_t widestIndex = 0;
        uint64_t widest = std::max<uint64_t>(static_cast<uint64_t>(at), plan_.Total);
        for (uint32_t n = 1; n <= last && n < streamOf_.size(); ++n) {
            widestIndex = std::max(widestIndex, streamOf_[n].second);
        }
        const int w2 = std::max(1, BytesFor(widest));
        const int w3 = std::max(1, BytesFor(widestIndex));
        const size_t rowSize = 1 + static_cast<size_t>(w2) + static_cast<size_t>(w3);
        std::string rows;
        rows += '\0';
        PutField(rows, 0, w2);
        PutField(rows, 0, w3);
        for (uint32_t n = 1; n <= last; ++n) PutRow(rows, n, byNumber[n], w2, w3);
        const std::string data = FlateEncode(PngUpEncode(rows, rowSize), kStructureLevel);
        return std::to_string(plan_.MainXRefStream) + " 0 obj\n<</Type/XRef/Size " +
               std::to_string(uint64_t{last} + 1) + "/W[1 " + std::to_string(w2) + " " +
               std::to_string(w3) + "]" + keys + "/Filter/FlateDecode/DecodeParms<</Columns " +
               std::to_string(rowSize) + "/Predictor 12>>/Length " + std::to_string(data.size()) +
               ">>\nstream\n" + data + "\nendstream\nendobj\n" + end;
    }

    // The hint stream: the page offset table, the shared object table and, with outlines, the
    // outline table. `offsets` are the units' offsets without the hint stream.
    std::string HintStream(const std::vector<int64_t>& offsets) const {
        const size_t pages = plan_.PageCount;
        auto lengthOf = [&](size_t from, size_t count) {
            uint64_t length = 0;
            for (size_t u = from; u < from + count; ++u) length += units_[u].size();
            return length;
        };
        std::vector<uint64_t> objects(pages);
        std::vector<uint64_t> lengths(pages);
        objects[0] = plan_.Part6Units;
        lengths[0] = lengthOf(plan_.Part4Units, plan_.Part6Units);
        for (size_t i = 1; i < pages; ++i) {
            objects[i] = plan_.PageUnits[i];
            lengths[i] = lengthOf(plan_.PageStart[i], plan_.PageUnits[i]);
        }
        const uint64_t minObjects = *std::min_element(objects.begin(), objects.end());
        const uint64_t maxObjects = *std::max_element(objects.begin(), objects.end());
        const uint64_t minLength = *std::min_element(lengths.begin(), lengths.end());
        const uint64_t maxLength = *std::max_element(lengths.begin(), lengths.end());
        size_t maxShared = 0;
        for (const auto& used : plan_.SharedUsed) maxShared = std::max(maxShared, used.size());
        const size_t sharedTotal = plan_.Part6Units + plan_.Part8Units;
        const int objectBits = BitsFor(maxObjects - minObjects);
        const int lengthBits = BitsFor(maxLength - minLength);
        const int sharedCountBits = BitsFor(maxShared);
        const int sharedIdBits = BitsFor(sharedTotal);

        TBitWriter bits;
        bits.Put(minObjects, 32);
        bits.Put(static_cast<uint64_t>(offsets[plan_.Part4Units]), 32);
        bits.Put(static_cast<uint64_t>(objectBits), 16);
        bits.Put(minLength, 32);
        bits.Put(static_cast<uint64_t>(lengthBits), 16);
        bits.Put(0, 32);  // content offsets: 0, as Acrobat writes them
        bits.Put(0, 16);
        bits.Put(minLength, 32);  // content lengths: the page lengths
        bits.Put(static_cast<uint64_t>(lengthBits), 16);
        bits.Put(static_cast<uint64_t>(sharedCountBits), 16);
        bits.Put(static_cast<uint64_t>(sharedIdBits), 16);
        bits.Put(0, 16);  // numerators
        bits.Put(4, 16);  // denominator
        for (size_t i = 0; i < pages; ++i) bits.Put(objects[i] - minObjects, objectBits);
        bits.Flush();
        for (size_t i = 0; i < pages; ++i) bits.Put(lengths[i] - minLength, lengthBits);
        bits.Flush();
        for (size_t i = 0; i < pages; ++i) bits.Put(plan_.SharedUsed[i].size(), sharedCountBits);
        bits.Flush();
        for (size_t i = 0; i < pages; ++i) {
            for (uint32_t id : plan_.SharedUsed[i]) bits.Put(id, sharedIdBits);
        }
        bits.Flush();
        bits.Flush();  // numerators of 0 bits
        for (size_t i = 0; i < pages; ++i) bits.Put(0, 0);
        bits.Flush();
        for (size_t i = 0; i < pages; ++i) bits.Put(lengths[i] - minLength, lengthBits);
        bits.Flush();
        const size_t sharedAt = bits.Bytes().size();

        // The shared object table: part 6's units, then part 8's, one object to a group.
        std::vector<uint64_t> groups;
        for (size_t u = plan_.Part4Units; u < plan_.Part4Units + plan_.Part6Units; ++u) {
            groups.push_back(units_[u].size());
        }
        for (size_t u = plan_.Part8Start; u < plan_.Part8Start + plan_.Part8Units; ++u) {
            groups.push_back(units_[u].size());
        }
        const uint64_t minGroup = *std::min_element(groups.begin(), groups.end());
        const uint64_t maxGroup = *std::max_element(groups.begin(), groups.end());
        const int groupBits = BitsFor(maxGroup - minGroup);
        const bool shared = plan_.Part8Units > 0;
        bits.Put(shared ? plan_.Units[plan_.Part8Start].Number : 0, 32);
        bits.Put(shared ? static_cast<uint64_t>(offsets[plan_.Part8Start]) : 0, 32);
        bits.Put(plan_.Part6Units, 32);
        bits.Put(sharedTotal, 32);
        bits.Put(0, 16);
        bits.Put(minGroup, 32);
        bits.Put(static_cast<uint64_t>(groupBits), 16);
        for (uint64_t group : groups) bits.Put(group - minGroup, groupBits);
        bits.Flush();
        for (size_t i = 0; i < groups.size(); ++i) bits.Put(0, 1);  // no signatures
        bits.Flush();
        bits.Flush();  // object counts of 0 bits: one object to a group

        std::string outlineKey;
        if (plan_.OutlineUnits > 0) {
            outlineKey = "/O " + std::to_string(bits.Bytes().size());
            bits.Put(plan_.Units[plan_.OutlineStart].Number, 32);
            bits.Put(static_cast<uint64_t>(offsets[plan_.OutlineStart]), 32);
            bits.Put(plan_.OutlineUnits, 32);
            bits.Put(lengthOf(plan_.OutlineStart, plan_.OutlineUnits), 32);
        }
        std::string data = FlateEncode(bits.Bytes(), kStructureLevel);
        if (seal_) data = seal_(data, plan_.HintStream);
        return std::to_string(plan_.HintStream) + " 0 obj\n<</S " + std::to_string(sharedAt) +
               outlineKey + "/Filter/FlateDecode/Length " + std::to_string(data.size()) +
               ">>\nstream\n" + data + "\nendstream\nendobj\n";
    }

    const TLinearPlan& plan_;
    TSpill spill_;
    std::unique_ptr<TFileStream> scratch_;
    std::vector<TSpilled> spilled_;
    std::vector<TUnitSize> units_;
    std::vector<std::string> built_;
    // A compressed object's stream and index, by its number.
    std::vector<std::pair<uint32_t, uint32_t>> streamOf_;
    int64_t unitBytes_ = 0;
    int fieldWidth_ = 4;
};

}  // namespace

std::unique_ptr<TLayout> TLayout::Linearized(TFileStream& output, const TLinearPlan& plan) {
    return std::make_unique<TLinearizedLayout>(output, plan);
}

}  // namespace tamsel
