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

class TObjectStreamCache;

// How a cross-reference section is written.
enum class TXRefKind { Table, Stream, Hybrid };

// Where an object lives, as the cross-reference data says.
struct TObjectLocation {
    enum class TKind { None, Free, InFile, InStream };
    TKind Kind = TKind::None;
    int64_t Offset = -1;     // InFile: where "n g obj" should stand
    int32_t Container = -1;  // InStream: the object stream's number
    uint32_t Index = 0;      // InStream: the object's place in that stream
};

class TPDFAnalyst {
  public:
    TPDFAnalyst();
    virtual ~TPDFAnalyst();
    TPDFAnalyst(const TPDFAnalyst&) = delete;
    TPDFAnalyst& operator=(const TPDFAnalyst&) = delete;

    // The document summary. Other units read these fields directly.
    std::unique_ptr<TFileStream> Stream;  // the open input; null when no file is open
    // ObjectCount entries; -1 where no section lists n. For an object in an object stream
    // (CompressedObjects) the container's number << 32 | the index: use Locate.
    TLargeVector<int64_t> Offsets;
    std::unique_ptr<TBits> FreeObjects;        // bit n set when the entry for n has type "f"
    std::unique_ptr<TBits> CompressedObjects;  // bit n set when n lives in an object stream
    // Object streams that hold objects, and cross-reference streams: the file's structure,
    // which a rewrite replaces and never copies as objects.
    TBits StructureObjects;
    int32_t ObjectStreamCount = 0;  // object streams that hold an object in use
    std::string TrailerID;          // the newest /ID as written, empty when there is none
    std::string Version;            // the token after "%PDF-"
    std::string FileName;           // the path given to LoadFromFile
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
    // A signature field whose value has /ByteRange, or /Perms naming a DocMDP signature: a
    // rewrite would invalidate the signature.
    bool Signed = false;
    // The PDF/A claim of the catalogue's metadata ("1B", "2U", "4"; see XmpPdfA.h), "" for none.
    std::string PdfA;
    std::array<int32_t, 4> MediaBox{};
    std::vector<int64_t> XRefList;     // section offsets, newest first
    std::vector<TXRefKind> XRefKinds;  // parallel to XRefList
    // The stream that the object being read comes from: the file, or a decoded object stream.
    TFileStream* Reader = nullptr;
    // How many data bytes the last stream that ScanObjectBody passed over had; from a /Length
    // on, the value that this key gives, which the scan's handlers may read as it reports it.
    int64_t StreamLength = -1;
    // The last stream that ScanObjectBody passed over had a /Length that ran past its
    // "endstream" into other objects: StreamLength ends the data before that "endstream".
    bool StreamLengthCut = false;
    // The last stream that ScanObjectBody passed over had a CR alone after "stream".
    bool StreamAfterLoneCR = false;
    // While ScanObjectBody reports a token: the value of the /Length that it follows directly
    // (comments aside), else 0. A reference reported there is that length's own.
    int64_t LengthBeforeToken = 0;
    std::function<void(TPDFAnalyst&)> OnError;

    // Puts Reader back (object and position) however the scope ends, so that a lookup of
    // another object can happen in the middle of reading one.
    class TReaderKeeper {
      public:
        explicit TReaderKeeper(TPDFAnalyst& analyst);
        ~TReaderKeeper();
        TReaderKeeper(const TReaderKeeper&) = delete;
        TReaderKeeper& operator=(const TReaderKeeper&) = delete;

      private:
        TPDFAnalyst& analyst_;
        TFileStream* reader_;
        std::shared_ptr<TFileStream> owner_;
        int64_t position_;
    };

    void Clear();
    // True when the file uses cross-reference streams or object streams.
    bool IsModern() const;
    TObjectLocation Locate(int32_t n) const;
    // The one test of "object n is where the cross-reference data says": makes Reader the
    // stream n lives in, positioned on n's header "n g obj", and returns true when the header
    // names n. False for a number without an object or a header that names another; an object
    // stream that cannot be decoded raises an Exception naming it.
    bool SeekObject(int32_t n);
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
    // Called after the key /MediaBox: its value's text up to the "]" that ends the array.
    void ReadMediaBoxText(std::string& boxText);
    int32_t ReadObjectInteger(int32_t n);
    int32_t ReadIntegerValue(TFileStream& stream);
    bool ReadArrayObject(int32_t n, std::vector<int32_t>& kids);
    void ReadKids(TFileStream& stream, std::vector<int32_t>& kids);
    // Signed and PdfA, read once the catalogue is known. What cannot be read claims nothing:
    // these never make a file fail.
    void ReadDocumentClaims();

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
    // Sets Reader to object n and checks that its header stands there.
    void CheckObjectNumber(int32_t n);
    // Reads the cross-reference stream object at `offset`; `fillIn` holds the entries of a
    // classic table before it that may be replaced (hybrid files). Returns its /Prev.
    int64_t ReadXRefStream(int64_t offset, const std::vector<int32_t>* fillIn);
    void StoreStreamEntry(int32_t n, uint64_t type, uint64_t field2, uint64_t field3,
                          const std::vector<int32_t>* fillIn);
    // /Root, /Info, /Prev and /ID of a trailer or a cross-reference stream's dictionary.
    void TakeTrailerID(const std::string& idText);
    void FinishObjectStreams();
    // The length of the stream data from `start` on, which /Length gives as `length`: cut at
    // the stream's "endstream" when that length runs into the next object of the file.
    int64_t EndStreamLength(TFileStream& stream, int64_t start, int64_t length);

    std::unique_ptr<TObjectStreamCache> objectStreams_;
    std::shared_ptr<TFileStream> readerOwner_;  // keeps a decoded object stream alive
    std::vector<int32_t> freedHere_;            // free entries of the table being read
    // Where objects in use begin, as the cross-reference data lists them; when a stream is
    // first scanned, the sections and the file's end join them and they are sorted.
    std::vector<int64_t> objectStarts_;
    bool objectStartsSorted_ = false;
};

// Turns the first four numbers of a /MediaBox text into integers (see the analyser's notes).
std::array<int32_t, 4>& ParseRect(const std::string& boxText, std::array<int32_t, 4>& rect);

}  // namespace tamsel
