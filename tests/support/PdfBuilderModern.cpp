// PdfBuilder: object streams, cross-reference streams and hybrid sections.
#include <algorithm>
#include <stdexcept>

#include "support/PdfBuilder.h"
#include "support/StreamEncoding.h"

namespace tamsel::test {

namespace {

// The fields of an entry as a cross-reference stream stores them.
struct Row {
    uint64_t type;
    uint64_t field2;
    uint64_t field3;
};

Row RowOf(const PdfBuilder::XRefEntry& entry) {
    const uint64_t field2 = static_cast<uint64_t>(entry.offset);
    const uint64_t field3 = static_cast<uint64_t>(entry.generation);
    if (entry.streamType >= 0) return {static_cast<uint64_t>(entry.streamType), field2, field3};
    switch (entry.type) {
        case 'n':
            return {1, field2, field3};
        case 'c':
            return {2, field2, field3};
        default:
            return {0, field2, field3};
    }
}

// Appends `value` big-endian in `width` bytes. A free entry's fields may be cut short (the
// head of the free list has generation 65535 whatever the widths); any other value must fit.
void PutField(std::string& rows, uint64_t value, int width, bool mayCut) {
    if (width < 8 && value >> (8 * width) != 0 && !mayCut) {
        throw std::logic_error("PdfBuilder: " + std::to_string(value) + " does not fit in " +
                               std::to_string(width) + " bytes");
    }
    for (int i = width - 1; i >= 0; --i) rows += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

PdfBuilder& PdfBuilder::CompressedEntry(int n, int container, int index) {
    return Entry(n, container, index, 'c');
}

PdfBuilder& PdfBuilder::StreamEntry(int n, int type, int64_t field2, int field3) {
    pending_[n] = XRefEntry{field2, field3, 'n', type};
    return *this;
}

PdfBuilder& PdfBuilder::Stream(int n, const std::string& dictionaryEntries, const std::string& data,
                               bool flate) {
    const std::string encoded = flate ? Deflate(data) : data;
    std::string body = "<< " + dictionaryEntries + " /Length " + std::to_string(encoded.size());
    if (flate) body += " /Filter /FlateDecode";
    return Object(n, body + " >>\nstream\n" + encoded + "\nendstream");
}

PdfBuilder& PdfBuilder::Compressed(int n, const std::string& body) {
    queued_.emplace_back(n, body);
    return *this;
}

PdfBuilder& PdfBuilder::ObjectStream(int n, const std::string& dictionaryEntries, bool flate) {
    std::string header;
    std::string objects;
    for (const auto& [number, body] : queued_) {
        header += std::to_string(number) + " " + std::to_string(objects.size()) + " ";
        objects += body + "\n";
    }
    header += "\n";
    const std::string entries = "/Type /ObjStm /N " + std::to_string(queued_.size()) + " /First " +
                                std::to_string(header.size()) + " " + dictionaryEntries;
    Stream(n, entries, header + objects, flate);
    for (size_t i = 0; i < queued_.size(); ++i) {
        CompressedEntry(queued_[i].first, n, static_cast<int>(i));
    }
    queued_.clear();
    return *this;
}

void PdfBuilder::AppendXRefStream(int n, const std::map<int, XRefEntry>& entries,
                                  const std::string& dictionaryEntries,
                                  const StreamLayout& layout) {
    const std::vector<Subsection> runs = layout.index.empty() ? RunsOf(entries) : layout.index;
    const auto& [w1, w2, w3] = layout.widths;
    std::string rows;
    std::string index;
    for (const Subsection& run : runs) {
        index += (index.empty() ? "" : " ") + std::to_string(run.first) + " " +
                 std::to_string(run.count);
        for (int i = run.first; i < run.first + run.count; ++i) {
            const auto it = entries.find(i);
            const XRefEntry entry = it != entries.end() ? it->second : XRefEntry{0, 0, 'f'};
            const Row row = RowOf(entry);
            const bool free = row.type != 1 && row.type != 2;
            PutField(rows, row.type, w1, w1 == 0);  // no type field: readers take type 1
            PutField(rows, row.field2, w2, free);
            PutField(rows, row.field3, w3, free);
        }
        size_ = std::max(size_, run.first + run.count);
    }
    size_ = std::max(size_, n + 1);

    std::string dictionary = "/Type /XRef /Size " + std::to_string(size_) + " /W [" +
                             std::to_string(w1) + " " + std::to_string(w2) + " " +
                             std::to_string(w3) + "]";
    const bool wholeRange = layout.index.empty() && runs.size() == 1 && runs[0].first == 0;
    if (!wholeRange) dictionary += " /Index [" + index + "]";
    const size_t columns =
        static_cast<size_t>(w1) + static_cast<size_t>(w2) + static_cast<size_t>(w3);
    if (layout.predictor != Predictor::None) {
        // Readers apply /DecodeParms only with the filter they belong to.
        if (!layout.flate) throw std::logic_error("PdfBuilder: a PNG predictor needs Flate");
        const bool up = layout.predictor == Predictor::PngUp;
        rows = PngEncode(rows, columns, up ? PngRows::Up : PngRows::Mixed);
        dictionary += " /DecodeParms << /Predictor " + std::string(up ? "12" : "15") +
                      " /Columns " + std::to_string(columns) + " >>";
    }
    // Stream lists n at the offset where both callers list it too.
    Stream(n, dictionary + " " + dictionaryEntries, rows, layout.flate);
}

PdfBuilder& PdfBuilder::XRefStream(int n, const std::string& dictionaryEntries,
                                   const StreamLayout& layout) {
    if (xrefOffsets_.empty() && !pending_.count(0)) pending_[0] = XRefEntry{0, 65535, 'f'};
    const int64_t offset = Size();
    Entry(n, offset);
    const std::map<int, XRefEntry> entries = pending_;
    AppendXRefStream(n, entries, dictionaryEntries + PrevEntry(), layout);
    data_ += "startxref\n" + std::to_string(offset) + "\n%%EOF\n";
    xrefOffsets_.push_back(offset);
    pending_.clear();
    return *this;
}

PdfBuilder& PdfBuilder::XRefStream(int n, const std::string& dictionaryEntries) {
    return XRefStream(n, dictionaryEntries, StreamLayout{});
}

PdfBuilder& PdfBuilder::HybridStreamEntry(int n, const XRefEntry& entry) {
    hybridStream_[n] = entry;
    return *this;
}

PdfBuilder& PdfBuilder::HybridXRef(int n, const std::string& trailerEntries,
                                   const StreamLayout& layout, bool compressedListedFree) {
    std::map<int, XRefEntry> streamEntries = std::move(hybridStream_);
    hybridStream_.clear();
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.type != 'c' && it->second.streamType < 0) {
            ++it;
            continue;
        }
        streamEntries[it->first] = it->second;
        if (compressedListedFree) {
            it->second = XRefEntry{0, 0, 'f'};
            ++it;
        } else {
            it = pending_.erase(it);
        }
    }
    const int64_t streamOffset = Size();
    AppendXRefStream(n, streamEntries, "", layout);
    Entry(n, streamOffset);
    return XRef(trailerEntries + " /XRefStm " + std::to_string(streamOffset));
}

PdfBuilder& PdfBuilder::HybridXRef(int n, const std::string& trailerEntries) {
    return HybridXRef(n, trailerEntries, StreamLayout{});
}

}  // namespace tamsel::test
