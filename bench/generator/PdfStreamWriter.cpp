#include "PdfStreamWriter.h"

#include <cstdio>
#include <stdexcept>

#include "Text.h"

namespace tamsel::bench {

namespace {
constexpr size_t kBufferSize = 1 << 20;

// "%010lld %05d n" + eol: exactly 20 bytes when eol has two.
void AppendEntry(std::string& out, int64_t offsetOrNext, int generation, char type,
                 std::string_view eol) {
    char line[32];
    std::snprintf(line, sizeof line, "%010lld %05d %c", static_cast<long long>(offsetOrNext),
                  generation, type);
    out += line;
    out += eol;
}
}  // namespace

PdfStreamWriter::PdfStreamWriter(const std::filesystem::path& path, std::string_view version,
                                 Layout layout)
    : path_(path), buffer_(kBufferSize), layout_(layout) {
    file_.reset(std::fopen(path.c_str(), "wb"));
    if (!file_) throw std::runtime_error("cannot create " + path.string());
    // A large buffer keeps the many small writes of object-heavy files cheap.
    std::setvbuf(file_.get(), buffer_.data(), _IOFBF, buffer_.size());
    Write(Concat("%PDF-", version, "\n%\xE2\xE3\xCF\xD3\n"));
}

void PdfStreamWriter::Write(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
        throw std::runtime_error("cannot write " + path_.string());
    offset_ += static_cast<int64_t>(bytes.size());
}

void PdfStreamWriter::Object(int number, std::string_view body) {
    if (layout_ == Layout::ObjectStreams) {
        AddToObjectStream(number, body);
        return;
    }
    pending_[number] = {offset_, 0, 'n'};
    std::string text;
    text.reserve(body.size() + 32);
    Append(text, number, " 0 obj\n", body, "\nendobj\n");
    Write(text);
}

void PdfStreamWriter::StreamObject(int number, std::string_view dictionaryEntries,
                                   std::string_view data, int lengthObject) {
    pending_[number] = {offset_, 0, 'n'};
    std::string head = Concat(number, " 0 obj\n<< /Length ");
    if (lengthObject != 0)
        Append(head, Ref(lengthObject));
    else
        Append(head, data.size());
    if (!dictionaryEntries.empty()) Append(head, ' ', dictionaryEntries);
    Append(head, " >>\nstream\n");
    Write(head);
    Write(data);
    Write("\nendstream\nendobj\n");
    if (lengthObject != 0) Object(lengthObject, Concat(data.size()));
}

void PdfStreamWriter::Comment(std::string_view text) {
    Write(Concat("% ", text, "\n"));
}

void PdfStreamWriter::Free(int number, int generation) {
    pending_[number] = {freeHead_, generation, 'f'};
    freeHead_ = number;
    pending_[0] = {freeHead_, 65535, 'f'};
}

void PdfStreamWriter::XRefSection(std::string_view trailerEntries, std::string_view eol) {
    if (layout_ != Layout::Classic)
        throw std::logic_error("a table cannot list objects in object streams");
    if (sectionOffsets_.empty()) pending_[0] = {freeHead_, 65535, 'f'};
    const int64_t sectionOffset = offset_;
    std::string text = "xref\n";
    for (auto run = pending_.begin(); run != pending_.end();) {
        auto end = run;
        int count = 0;
        while (end != pending_.end() && end->first == run->first + count) {
            ++end;
            ++count;
        }
        Append(text, run->first, ' ', count, '\n');
        for (; run != end; ++run)
            AppendEntry(text, run->second.offsetOrNext, run->second.generation, run->second.type,
                        eol);
        if (text.size() > kBufferSize) {
            Write(text);
            text.clear();
        }
    }
    Append(text, "trailer\n<< /Size ", Size(), ' ', trailerEntries);
    if (!sectionOffsets_.empty()) Append(text, " /Prev ", sectionOffsets_.back());
    Append(text, " >>\nstartxref\n", sectionOffset, "\n%%EOF\n");
    Write(text);
    sectionOffsets_.push_back(sectionOffset);
    pending_.clear();
}

void PdfStreamWriter::EndSection(std::string_view trailerEntries) {
    if (layout_ == Layout::Classic)
        XRefSection(trailerEntries);
    else
        XRefStream(trailerEntries);
}

void PdfStreamWriter::Close() {
    if (!file_) return;
    const bool flushed = std::fflush(file_.get()) == 0;
    const bool closed = std::fclose(file_.release()) == 0;
    if (!flushed || !closed) throw std::runtime_error("cannot write " + path_.string());
}

}  // namespace tamsel::bench
