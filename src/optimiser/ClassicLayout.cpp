// The classic layout: every object at an offset, one cross-reference table with one subsection
// for objects 0 to n, a trailer.
#include <cstring>

#include "optimiser/Layout.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {

constexpr size_t kEntrySize = 20;
constexpr int64_t kLargestEntryOffset = 9999999999;  // ten digits

// "%0.10d 00000 n \n" for one offset.
void FormatEntry(int64_t offset, char* entry) {
    std::memcpy(entry, "0000000000 00000 n \n", kEntrySize);
    for (int digit = 9; offset > 0; --digit, offset /= 10) {
        entry[digit] = static_cast<char>('0' + offset % 10);
    }
}

class TClassicLayout final : public TLayout {
  public:
    TClassicLayout(TFileStream& output, uint32_t objects) : TLayout(output, objects) {}

    void Place(uint32_t number, bool, const TRender& render) override {
        PlaceInFile(number, render);
    }

    void Finish(const TTrailerFacts& trailer) override {
        const int64_t tableOffset = output_.Position();
        WriteTable();
        std::string text =
            "trailer\n<<\n/Size " + std::to_string(uint64_t{table_.Count} + 1) + "\n";
        // An information dictionary that did not survive (a free or missing entry) is left
        // out: a reference to it could only be null.
        if (trailer.Info > 0) text += "/Info " + std::to_string(trailer.Info) + " 0 R\n";
        text += "/Root " + std::to_string(trailer.Root) + " 0 R\n";
        // The file identifier stays: encryption, PDF/A and PDF 2.0 rely on it.
        if (!trailer.ID.empty()) text += "/ID " + trailer.ID + "\n";
        if (trailer.Encrypt > 0) text += "/Encrypt " + std::to_string(trailer.Encrypt) + " 0 R\n";
        text += ">>\n";
        text += "startxref\n" + std::to_string(tableOffset) + "\n%%EOF\n";
        output_.Write(text);
    }

  private:
    void WriteTable() {
        const uint32_t count = table_.Count;
        const TOutputEntry* items = table_.Items();
        output_.Write("xref\n0 " + std::to_string(uint64_t{count} + 1) + "\n");
        output_.Write("0000000000 65535 f \n");

        char block[kEntrySize * 1024];
        size_t used = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const int64_t offset = items[i].Offset();
            if (items[i].Kind() != TOutputEntry::TKind::InFile || offset > kLargestEntryOffset) {
                throw EWriteError("The output is too large for a cross-reference table: object " +
                                  std::to_string(uint64_t{i} + 1) + " would start at offset " +
                                  std::to_string(offset));
            }
            FormatEntry(offset, block + used);
            used += kEntrySize;
            if (used == sizeof block) {
                output_.Write(block, used);
                used = 0;
            }
        }
        output_.Write(block, used);
    }
};

}  // namespace

std::unique_ptr<TLayout> TLayout::Classic(TFileStream& output, uint32_t objects) {
    return std::make_unique<TClassicLayout>(output, objects);
}

}  // namespace tamsel
