// The fixed layout of the output's cross-reference table and trailer.
#include <cstring>

#include "optimiser/Tamsel.h"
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
}  // namespace

void TTamsel::WriteXRef(TFileStream& output) {
    const int64_t tableOffset = output.Position();
    const uint32_t count = Manager->Count;
    int64_t* items = Manager->Items();
    items[count] = tableOffset;
    output.Write("xref\n0 " + std::to_string(uint64_t{count} + 1) + "\n");
    output.Write("0000000000 65535 f \n");

    char block[kEntrySize * 1024];
    size_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i] < 0 || items[i] > kLargestEntryOffset) {
            throw EWriteError("The output is too large for a cross-reference table: object " +
                              std::to_string(uint64_t{i} + 1) + " would start at offset " +
                              std::to_string(items[i]));
        }
        FormatEntry(items[i], block + used);
        used += kEntrySize;
        if (used == sizeof block) {
            output.Write(block, used);
            used = 0;
        }
    }
    output.Write(block, used);
}

void TTamsel::WriteTrailer(TFileStream& output) {
    std::string text = "trailer\n<<\n/Size " + std::to_string(uint64_t{Manager->Count} + 1) + "\n";
    if (Analyst->InfoID != -1) {
        // An information dictionary that did not survive (a free or missing entry) is left out:
        // a reference to it could only be null.
        const int32_t info = NewNumber(Analyst->InfoID);
        if (info > 0) text += "/Info " + std::to_string(info) + " 0 R\n";
    }
    text += "/Root " + std::to_string(NewNumber(Analyst->RootID)) + " 0 R\n";
    // The file identifier stays: encryption, PDF/A and PDF 2.0 rely on it.
    if (!Analyst->TrailerID.empty()) text += "/ID " + Analyst->TrailerID + "\n";
    text += ">>\n";
    text += "startxref\n" + std::to_string(Manager->Items()[Manager->Count]) + "\n%%EOF\n";
    output.Write(text);
}

}  // namespace tamsel
