// TPDFAnalyst: opens one PDF file and reads its structure into the document summary.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/ObjectScan.h"
#include "platform/Bits.h"
#include "platform/FileStream.h"
#include "platform/LargeBlock.h"

namespace tamsel {

class TPDFAnalyst {
  public:
    TPDFAnalyst();
    virtual ~TPDFAnalyst();
    TPDFAnalyst(const TPDFAnalyst&) = delete;
    TPDFAnalyst& operator=(const TPDFAnalyst&) = delete;

    // The document summary. Other units read these fields directly.
    std::unique_ptr<TFileStream> Stream;  // the open input; null when no file is open
    TLargeVector<int64_t> Offsets;        // ObjectCount entries; -1 where no section lists n
    std::unique_ptr<TBits> FreeObjects;   // bit n set when the entry for n has type "f"
    std::string Version;                  // the token after "%PDF-"
    std::string FileName;                 // the path given to LoadFromFile
    int32_t ObjectCount = -1;
    int32_t PageCount = -1;
    int32_t RootID = -1;
    int32_t InfoID = -1;
    int32_t MetadataID = -1;
    int32_t FirstPageID = -1;
    int32_t FirstPagesID = -1;
    int32_t OutlinesID = -1;
    bool Encrypted = false;
    bool Failed = false;
    bool HasStructTree = false;
    bool HasXRefStm = false;  // some trailer holds /XRefStm (a hybrid file)
    std::array<int32_t, 4> MediaBox{};
    std::vector<std::string> XRefList;  // section offsets as decimal text, newest first
    std::function<void(TPDFAnalyst&)> OnError;

    void Clear();
    [[noreturn]] void RaiseError(const std::string& message);
    bool IsValidID(int32_t n) const { return n >= 0 && n <= ObjectCount - 1; }
    bool IsValidIDText(std::string_view text) const;
    TLargeVector<int64_t>& GetOffsets() { return Offsets; }

    void LoadFromFile(const std::string& path);
    void ReadStructure(TFileStream& stream);
    // Reads the section at `offset` and its trailer, then each older section that /Prev names;
    // a chain that comes back to a section already read is refused.
    void ReadXRef(int64_t offset);

    // Catalogue and page-tree inspection.
    void ReadCatalog();
    void ReadPageCount();
    void ReadFirstPage();
    void FindFirstPage(int32_t n);
    std::string& FindMediaBox(int32_t n, std::string& boxText);
    int32_t ReadObjectInteger(int32_t n);
    int32_t ReadIntegerValue(TFileStream& stream);
    bool ReadArrayObject(int32_t n, std::vector<int32_t>& kids);
    void ReadKids(TFileStream& stream, std::vector<int32_t>& kids);

    // Scans from the current position of Stream to the end of the object, reporting every
    // token to the handler (see ObjectScan.h).
    void ScanObjectBody(TScanHandler& handler);
    // The same, with a table of keys: every other token is passed over.
    void ScanObjectBody(std::initializer_list<TScanKey> keys);

  private:
    // Reads one section and its trailer; returns the trailer's /Prev, -1 when it has none.
    int64_t ReadXRefSection(int64_t offset);
    // Reads `count` entries for the numbers from `first` on; the entry for n is kept only
    // where no newer section has listed n.
    void ReadXRefEntries(TFileStream& stream, int32_t first, int32_t count);
    void ReadXRefEntry(TFileStream& stream, int32_t n);
    // Keeps the entry whose fields start at `fields` for n; false when its offset is no number.
    bool StoreXRefEntry(int32_t n, const char* fields);
    int64_t ReadTrailer(TFileStream& stream);
    void GrowObjectSpace(int32_t end);
    // The "n g R" entries of an array up to its "]"; true when one entry was complete.
    bool ReadReferenceTriplets(TFileStream& stream, std::vector<int32_t>& kids);
    // Sets the position to object n and checks that its number stands there.
    void CheckObjectNumber(int32_t n);
};

// Turns the first four numbers of a /MediaBox text into integers (see the analyser's notes).
std::array<int32_t, 4>& ParseRect(const std::string& boxText, std::array<int32_t, 4>& rect);

}  // namespace tamsel
