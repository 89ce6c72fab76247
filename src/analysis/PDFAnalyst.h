// TPDFAnalyst: opens one PDF file and reads its structure into the document summary.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/InputEntry.h"
#include "platform/Bits.h"
#include "platform/FileStream.h"
#include "platform/LargeBlock.h"
#include "platform/Message.h"

namespace tamsel {

class TObjectReader;
class TSecurityHandler;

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

// How a file is to be loaded.
struct TLoadOptions {
    // The password tried (as the user's, then the owner's); "" for the empty user password.
    std::string Password;
    // A file whose cross-reference data cannot be used, or whose objects are not where it says,
    // gets its table of objects rebuilt by scanning the file instead of being refused.
    bool Repair = false;
};

class TPDFAnalyst {
  public:
    TPDFAnalyst();
    virtual ~TPDFAnalyst();
    TPDFAnalyst(const TPDFAnalyst&) = delete;
    TPDFAnalyst& operator=(const TPDFAnalyst&) = delete;

    // The document summary. Other units read these fields directly.
    std::unique_ptr<TFileStream> Stream;  // the open input; null when no file is open
    // ObjectCount entries, unlisted where no section lists n: use Locate, which also reads the
    // bit sets below.
    TLargeVector<TInputEntry> Offsets;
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
    bool Encrypted = false;  // the trailer names /Encrypt
    int32_t EncryptID = -1;  // the object that holds the /Encrypt dictionary
    // The standard security handler that opened an encrypted file; null for a file without
    // encryption, and for one whose encryption is not supported.
    std::shared_ptr<const TSecurityHandler> Security;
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
    std::function<void(TPDFAnalyst&)> OnError;
    // The table was rebuilt; RepairReason says what was wrong with the file's own.
    bool Repaired = false;
    TMessage RepairReason;

    void Clear();
    // True when the file uses cross-reference streams or object streams.
    bool IsModern() const;
    TObjectLocation Locate(int32_t n) const;
    // The length of the stream data from `start` on in `in` (a reader's view of the file, or a
    // decoded object stream), which /Length gives as `length`: cut at the stream's "endstream"
    // when that length runs into the next object of the file.
    int64_t StreamDataLength(TFileStream& in, int64_t start, int64_t length) const;
    // Refuses the file: clears the summary and raises an Exception with `message`.
    [[noreturn]] void RaiseError(const std::string& message);
    [[noreturn]] void RaiseError(TMessageId message);
    [[noreturn]] void RaiseError(const TMessage& message);
    bool IsValidID(int32_t n) const { return n >= 0 && n <= ObjectCount - 1; }
    bool IsValidIDText(std::string_view text) const;
    TLargeVector<TInputEntry>& GetOffsets() { return Offsets; }

    // Reads the file's structure into the summary with `options`, which stay until the next
    // load (a repair also decides how later reads take stream data).
    void LoadFromFile(const std::string& path, const TLoadOptions& options = {});
    const TLoadOptions& LoadOptions() const { return loadOptions_; }
    void ReadStructure(TFileStream& stream);
    // Reads the section at `offset` and its trailer, then each older section that /Prev names;
    // a chain that comes back to a section already read is refused.
    void ReadXRef(int64_t offset);

    // Catalogue and page-tree inspection, through a reader over this analyst.
    void ReadCatalog(TObjectReader& reader);
    void ReadPageCount(TObjectReader& reader);
    void ReadFirstPage(TObjectReader& reader);
    void FindFirstPage(TObjectReader& reader, int32_t n);
    std::string& FindMediaBox(TObjectReader& reader, int32_t n, std::string& boxText) const;
    // Called with `in` after the key /MediaBox: its value's text up to the "]" that ends the
    // array.
    void ReadMediaBoxText(TObjectReader& reader, TFileStream& in, std::string& boxText) const;
    bool ReadArrayObject(TObjectReader& reader, int32_t n, std::vector<int32_t>& kids) const;
    void ReadKids(TObjectReader& reader, TFileStream& in, std::vector<int32_t>& kids) const;
    // Signed and PdfA, read once the catalogue is known. What cannot be read claims nothing:
    // these never make a file fail.
    void ReadDocumentClaims(TObjectReader& reader);

  private:
    // Damage to the structure: raises EDamagedFile, which a repair may get past.
    [[noreturn]] static void Damaged(const TMessage& message);
    [[noreturn]] static void Damaged(TMessageId message);
    [[noreturn]] static void Damaged(const std::string& text);
    // Refuses a damaged file: as RaiseError, with an EDamagedFile.
    [[noreturn]] void RaiseDamage(const TMessage& message);
    // The header's version; refuses a file that is no PDF or of a version not supported.
    // Returns where the header begins: other bytes may stand before it.
    int64_t ReadHeader(TFileStream& stream);
    // Where the newest cross-reference section begins, as the file's end says.
    static int64_t ReadStartXRef(TFileStream& stream);
    // For a file with bytes before its header: counts positions from the header when the file's
    // offsets do so (a wrapper put before a whole file), else leaves them counted from the file's
    // first byte (a writer that put bytes first).
    static void ChooseOrigin(TFileStream& stream, int64_t header);
    // The end marker, the cross-reference chain, the catalogue and the page tree.
    void ReadCrossReferences(TFileStream& stream);
    void ReadDocument();
    // A repair's test that every object the cross-reference data places in the file is there.
    void CheckEveryObject();
    // Rebuilds the table of objects by scanning the file (PDFAnalystRepair.cpp): the last
    // definition of a number wins, objects in object streams included; the trailer facts come
    // from the last trailer that holds them, or the catalogue is found by its /Type.
    void RebuildByScanning(TFileStream& stream);
    // The table's state as a cross-reference reading left it, dropped before a rebuild.
    void ClearTable();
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
    bool ReadReferenceTriplets(TFileStream& stream, std::vector<int32_t>& kids) const;
    // Opens object n, raising an Exception when its header does not stand there.
    static TFileStream& CheckObjectNumber(TObjectReader& reader, int32_t n);
    // Reads the cross-reference stream object at `offset`; `fillIn` holds the entries of a
    // classic table before it that may be replaced (hybrid files). Returns its /Prev.
    int64_t ReadXRefStream(int64_t offset, const std::vector<int32_t>* fillIn);
    void StoreStreamEntry(int32_t n, uint64_t type, uint64_t field2, uint64_t field3,
                          const std::vector<int32_t>* fillIn);
    // /Root, /Info, /Prev and /ID of a trailer or a cross-reference stream's dictionary.
    void TakeTrailerID(const std::string& idText);
    void FinishObjectStreams();
    // Opens the /Encrypt dictionary with Password; raises EPasswordError when it opens nothing.
    void ReadSecurity(TObjectReader& reader);

    TLoadOptions loadOptions_;
    std::vector<int32_t> freedHere_;  // free entries of the table being read
    // Where objects in use begin, as the cross-reference data lists them, the sections and the
    // file's end: sorted once the cross-reference data has been read.
    std::vector<int64_t> objectStarts_;
};

// Turns the first four numbers of a /MediaBox text into integers (see the analyser's notes).
std::array<int32_t, 4>& ParseRect(const std::string& boxText, std::array<int32_t, 4>& rect);

}  // namespace tamsel
