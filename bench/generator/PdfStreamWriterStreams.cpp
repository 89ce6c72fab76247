// The object-stream layout of PdfStreamWriter: object streams and cross-reference streams.
#include <algorithm>
#include <stdexcept>

#include "Deflate.h"
#include "PdfStreamWriter.h"
#include "Text.h"

namespace tamsel::bench {

namespace {
// As many as qpdf and pdfTeX put in one stream: a reader that wants one object decodes at most
// this many.
constexpr int kObjectsPerStream = 100;

int BytesFor(int64_t value) {
    int bytes = 1;
    while (bytes < 8 && (value >> (8 * bytes)) != 0) ++bytes;
    return bytes;
}

void AppendBigEndian(std::string& out, int64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}
}  // namespace

void PdfStreamWriter::AddToObjectStream(int number, std::string_view body) {
    if (openStreamCount_ == 0) openStream_ = Reserve();
    pending_[number] = {openStream_, openStreamCount_, 'c'};
    Append(openStreamIndex_, openStreamCount_ > 0 ? " " : "", number, ' ',
           openStreamBodies_.size());
    openStreamBodies_.append(body);
    openStreamBodies_ += '\n';
    if (++openStreamCount_ == kObjectsPerStream) FlushObjectStream();
}

void PdfStreamWriter::FlushObjectStream() {
    if (openStreamCount_ == 0) return;
    openStreamIndex_ += '\n';
    const std::string entries = Concat("/Type /ObjStm /N ", openStreamCount_, " /First ",
                                       openStreamIndex_.size(), " /Filter /FlateDecode");
    const std::string data = Deflate(openStreamIndex_ + openStreamBodies_);
    openStreamIndex_.clear();
    openStreamBodies_.clear();
    openStreamCount_ = 0;
    ++objectStreams_;
    StreamObject(openStream_, entries, data);
}

void PdfStreamWriter::XRefStream(std::string_view trailerEntries) {
    if (layout_ != Layout::ObjectStreams)
        throw std::logic_error("cross-reference streams belong to the object-stream layout");
    FlushObjectStream();
    const int self = Reserve();
    const int64_t sectionOffset = offset_;
    pending_[self] = {sectionOffset, 0, 'n'};
    if (sectionOffsets_.empty()) pending_[0] = {freeHead_, 65535, 'f'};

    int64_t widest = 0;
    int widestLast = 0;
    for (const auto& [number, entry] : pending_) {
        widest = std::max(widest, entry.offsetOrNext);
        widestLast = std::max(widestLast, entry.generation);
    }
    const int middle = BytesFor(widest);
    const int last = BytesFor(widestLast);
    const int columns = 1 + middle + last;

    std::string index;
    std::string rows;
    rows.reserve(pending_.size() * (columns + 1));
    std::string above(columns, '\0');
    std::string row;
    for (auto run = pending_.begin(); run != pending_.end();) {
        int count = 0;
        const int first = run->first;
        for (; run != pending_.end() && run->first == first + count; ++run, ++count) {
            const Entry& entry = run->second;
            row.clear();
            row += static_cast<char>(entry.type == 'f' ? 0 : entry.type == 'n' ? 1 : 2);
            AppendBigEndian(row, entry.offsetOrNext, middle);
            AppendBigEndian(row, entry.generation, last);
            // PNG Up: each byte minus the one above it.
            rows += '\x02';
            for (int column = 0; column < columns; ++column)
                rows += static_cast<char>(row[column] - above[column]);
            above = row;
        }
        Append(index, index.empty() ? "" : " ", first, ' ', count);
    }

    std::string entries = Concat("/Type /XRef /Size ", Size(), " /W [1 ", middle, ' ', last,
                                 "] /Index [", index,
                                 "] /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns ",
                                 columns, " >>");
    if (!sectionOffsets_.empty()) Append(entries, " /Prev ", sectionOffsets_.back());
    Append(entries, ' ', trailerEntries);
    StreamObject(self, entries, Deflate(rows));
    Write(Concat("startxref\n", sectionOffset, "\n%%EOF\n"));
    sectionOffsets_.push_back(sectionOffset);
    pending_.clear();
}

}  // namespace tamsel::bench
