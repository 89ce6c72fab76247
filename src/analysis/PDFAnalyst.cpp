// TPDFAnalyst: lifecycle, header and end marker, and the chain of cross-reference sections.
#include "analysis/PDFAnalyst.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>

#include "analysis/AnalystRules.h"
#include "analysis/Damage.h"
#include "analysis/DirectValue.h"
#include "analysis/ObjectReader.h"
#include "analysis/Security.h"
#include "analysis/TokenReader.h"
#include "platform/Conversions.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {

using namespace analysis;

constexpr TMessageId kMsgNotPdf = TMessageId::NotPdf;
constexpr TMessageId kMsgUnsupported = TMessageId::UnsupportedFile;
constexpr TMessageId kMsgNoEof = TMessageId::NoEof;
constexpr TMessageId kMsgNoXRefOffset = TMessageId::NoXRefOffset;
constexpr TMessageId kMsgBadFirstNumber = TMessageId::BadFirstNumber;
constexpr TMessageId kMsgBadEntryCount = TMessageId::BadEntryCount;
constexpr TMessageId kMsgBadTrailer = TMessageId::BadTrailer;
constexpr TMessageId kMsgNoRoot = TMessageId::NoRoot;
constexpr TMessageId kMsgNoPages = TMessageId::NoPages;
constexpr TMessageId kMsgNothingToRepair = TMessageId::NothingToRepair;

// The shortest cross-reference entry: 10 offset bytes, 8 more, one end-of-line byte. A
// subsection needs at least this many bytes per entry, so its count is bounded by the bytes
// left in the file and a tiny file cannot make the analyser allocate a huge table.
constexpr int64_t kMinEntrySize = 19;

// Longer than any decimal 64-bit offset, even with a few leading zeros.
constexpr size_t kMaxOffsetText = 32;

// The 10-byte offset field of a cross-reference entry as a number, -1 when it is none. Ten
// digits, the usual form, are read at once; anything else goes through the general conversion.
int64_t ParseOffsetField(const char* field) {
    if constexpr (std::endian::native == std::endian::little) {
        // The first eight digits as one word: every byte must lie in '0'..'9', then pairs,
        // fours and eights of digits are combined by three multiplications.
        uint64_t word;
        std::memcpy(&word, field, sizeof word);
        const uint64_t high = word & 0xF0F0F0F0F0F0F0F0;
        const uint64_t carried = (word + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0;
        const unsigned last0 = static_cast<unsigned char>(field[8]) - '0';
        const unsigned last1 = static_cast<unsigned char>(field[9]) - '0';
        if (high == 0x3030303030303030 && carried == 0x3030303030303030 && last0 <= 9 &&
            last1 <= 9) {
            uint64_t digits = word - 0x3030303030303030;
            digits = (digits * 10) + (digits >> 8);
            digits = (((digits & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
                      (((digits >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
                     32;
            return static_cast<int64_t>(digits * 100 + uint64_t{last0} * 10 + last1);
        }
        return StrToInt64Def(std::string_view(field, 10), -1);
    }
    int64_t value = 0;
    for (int i = 0; i < 10; ++i) {
        const unsigned digit = static_cast<unsigned char>(field[i]) - '0';
        if (digit > 9) return StrToInt64Def(std::string_view(field, 10), -1);
        value = value * 10 + digit;
    }
    return value;
}

// Other readers accept a header that stands anywhere in the first 1,024 bytes, after a
// MacBinary wrapper or a few lines a writer put first.
constexpr int64_t kHeaderReach = 1024;

// Whether a cross-reference section ("xref" or "n g obj") begins at `offset`.
bool StartsSection(TFileStream& stream, int64_t offset) {
    if (offset < 0 || offset >= stream.Size()) return false;
    std::string bytes(static_cast<size_t>(std::min<int64_t>(32, stream.Size() - offset)), '\0');
    stream.Seek(offset);
    stream.ReadBuffer(bytes.data(), bytes.size());
    if (bytes.starts_with("xref")) return true;
    size_t at = 0;
    for (int field = 0; field < 2; ++field) {
        const size_t digits = at;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') ++at;
        if (at == digits) return false;
        const size_t blanks = at;
        while (at < bytes.size() && IsWhiteSpace(static_cast<uint8_t>(bytes[at]))) ++at;
        if (at == blanks) return false;
    }
    return bytes.compare(at, 3, "obj") == 0;
}

bool IsLineSpace(uint8_t byte) {
    return byte == '\r' || byte == '\n' || byte == ' ';
}

// Reads single bytes backwards from the end of a file through a small window, so that walking
// back over the tail costs one read per window, not one per byte.
class TBackwardReader {
  public:
    explicit TBackwardReader(TFileStream& stream) : stream_(stream) {}

    uint8_t At(int64_t position) {
        if (position < start_ || position >= start_ + static_cast<int64_t>(window_.size())) {
            start_ = std::max<int64_t>(0, position + 1 - kWindow);
            window_.resize(static_cast<size_t>(position + 1 - start_));
            stream_.Seek(start_);
            stream_.ReadBuffer(window_.data(), window_.size());
        }
        return window_[static_cast<size_t>(position - start_)];
    }

  private:
    static constexpr int64_t kWindow = 4096;
    TFileStream& stream_;
    std::string window_;
    int64_t start_ = 0;
};

}  // namespace

TPDFAnalyst::TPDFAnalyst() {
    Clear();
}

TPDFAnalyst::~TPDFAnalyst() = default;

void TPDFAnalyst::Clear() {
    ClearTable();
    Stream.reset();
    Version.clear();
    FileName.clear();
    Failed = false;
    Repaired = false;
    RepairReason = {};
    PageCount = FirstPageID = FirstPagesID = OutlinesID = -1;
    MediaBox = {0, 0, 0, 0};
}

void TPDFAnalyst::ClearTable() {
    Offsets = {};
    FreeObjects.reset();
    CompressedObjects.reset();
    StructureObjects = TBits();
    ObjectStreamCount = 0;
    TrailerID.clear();
    XRefKinds.clear();
    freedHere_.clear();
    objectStarts_.clear();
    Encrypted = false;
    EncryptID = -1;
    Security.reset();
    HasStructTree = false;
    HasXRefStm = false;
    Signed = false;
    PdfA.clear();
    RootID = InfoID = MetadataID = ObjectCount = -1;
    PageCount = FirstPageID = FirstPagesID = OutlinesID = -1;
    XRefList.clear();
}

void TPDFAnalyst::RaiseError(const std::string& message) {
    RaiseError(TMessage{TMessageId::Text, {message}, 0});
}

void TPDFAnalyst::RaiseError(TMessageId message) {
    RaiseError(TMessage{message, {}, 0});
}

void TPDFAnalyst::RaiseError(const TMessage& message) {
    if (OnError) OnError(*this);
    Clear();
    Failed = true;
    throw Exception(message);
}

void TPDFAnalyst::Damaged(const TMessage& message) {
    throw EDamagedFile(message);
}

void TPDFAnalyst::Damaged(TMessageId message) {
    throw EDamagedFile(message);
}

void TPDFAnalyst::Damaged(const std::string& text) {
    throw EDamagedFile(text);
}

void TPDFAnalyst::RaiseDamage(const TMessage& message) {
    if (OnError) OnError(*this);
    Clear();
    Failed = true;
    throw EDamagedFile(message);
}

bool TPDFAnalyst::IsValidIDText(std::string_view text) const {
    return IsValidID(StrToIntDef(text, -1));
}

void TPDFAnalyst::LoadFromFile(const std::string& path, const TLoadOptions& options) {
    Clear();
    loadOptions_ = options;
    Stream = TFileStream::OpenRead(path);
    FileName = path;
    ReadStructure(*Stream);
}

void TPDFAnalyst::ReadStructure(TFileStream& stream) {
    const int64_t header = ReadHeader(stream);
    if (header > 0) ChooseOrigin(stream, header);
    try {
        try {
            ReadCrossReferences(stream);
            ReadDocument();
            if (loadOptions_.Repair) CheckEveryObject();
            return;
        } catch (const EDamagedFile&) {
            throw;
        } catch (const EPasswordError&) {
            throw;  // no damage: the file opens with the right password
        } catch (const EStreamError& error) {
            // A failing disk is no damage to the file: only data that runs out is.
            if (error.ErrorNumber() != 0) throw;
            Damaged(error.Message());
        } catch (const Exception& error) {
            Damaged(error.Message());
        }
    } catch (const EDamagedFile& damage) {
        if (!loadOptions_.Repair) RaiseDamage(damage.Message());
        RepairReason = damage.Message();
    }
    ClearTable();
    // The scan finds objects where they are; what stands before the header is none of them.
    if (header > 0) stream.SetOrigin(header);
    try {
        RebuildByScanning(stream);
        ReadDocument();
    } catch (const EPasswordError&) {
        throw;
    } catch (const Exception&) {
        RaiseDamage(TMessage{kMsgNothingToRepair, {}, 0});
    }
    Repaired = true;
}

int64_t TPDFAnalyst::ReadHeader(TFileStream& stream) {
    std::string start(static_cast<size_t>(std::min(stream.Size(), kHeaderReach + 5)), '\0');
    stream.ReadBuffer(start.data(), start.size());
    const size_t header = start.find("%PDF-");
    if (header == std::string::npos) RaiseError(kMsgNotPdf);
    stream.Seek(static_cast<int64_t>(header) + 5);
    Version = ReadToken(stream);
    if (Version.size() < 3) RaiseError(kMsgNotPdf);
    // 1.0–1.7 and 2.0 (and the 0.x that early writers put there); the point is not looked at.
    const char versionDigits[2] = {Version[0], Version[2]};
    const int32_t version = StrToIntDef(std::string_view(versionDigits, 2), -1);
    if (version < 0 || (version > 17 && version != 20)) RaiseError(kMsgUnsupported);
    return static_cast<int64_t>(header);
}

void TPDFAnalyst::ChooseOrigin(TFileStream& stream, int64_t header) {
    try {
        const int64_t newest = ReadStartXRef(stream);
        if (StartsSection(stream, header + newest)) stream.SetOrigin(header);
    } catch (const Exception&) {
        // The reading of the cross-reference data finds the same fault and says so.
    }
}

int64_t TPDFAnalyst::ReadStartXRef(TFileStream& stream) {
    const int64_t size = stream.Size();
    // The end marker is the last thing in the file but for line ends and blanks.
    TBackwardReader tail(stream);
    int64_t last = size - 1;
    while (last >= 0 && IsLineSpace(tail.At(last))) --last;
    std::string marker;
    for (int64_t i = last - 4; i >= 0 && i <= last; ++i) marker += static_cast<char>(tail.At(i));
    if (marker != "%%EOF") Damaged(kMsgNoEof);

    // The offset text stands before the marker, on the same line or an earlier one.
    int64_t cursor = last - 5;
    while (cursor >= 0 && IsLineSpace(tail.At(cursor))) --cursor;
    std::string offsetText;
    while (cursor >= 0 && !IsLineSpace(tail.At(cursor)) && offsetText.size() <= kMaxOffsetText) {
        offsetText.insert(offsetText.begin(), static_cast<char>(tail.At(cursor)));
        --cursor;
    }
    const int64_t newest = StrToInt64Def(offsetText, -1);
    if (offsetText.size() > kMaxOffsetText || newest == -1) Damaged(kMsgNoXRefOffset);
    return newest;
}

void TPDFAnalyst::ReadCrossReferences(TFileStream& stream) {
    const int64_t size = stream.Size();
    const int64_t newest = ReadStartXRef(stream);

    FreeObjects = std::make_unique<TBits>();
    CompressedObjects = std::make_unique<TBits>();
    ReadXRef(newest);
    FinishObjectStreams();
    // The data of a stream ends at the latest where the next object or section begins.
    objectStarts_.insert(objectStarts_.end(), XRefList.begin(), XRefList.end());
    objectStarts_.push_back(size);
    std::sort(objectStarts_.begin(), objectStarts_.end());
    if (RootID == -1) Damaged(kMsgNoRoot);
}

void TPDFAnalyst::ReadDocument() {
    TObjectReader reader(*this);
    if (Encrypted) ReadSecurity(reader);
    if (Encrypted && !Security && ObjectStreamCount > 0) {
        // The objects of an encrypted file's object streams are encrypted with them: where the
        // catalogue or the page tree lies there, the page count stays unknown.
        try {
            ReadCatalog(reader);
            if (FirstPagesID == -1) return;
            ReadPageCount(reader);
            ReadFirstPage(reader);
        } catch (const Exception&) {
            PageCount = -1;
        }
        return;
    }

    ReadCatalog(reader);
    if (FirstPagesID == -1) Damaged(kMsgNoPages);
    ReadPageCount(reader);
    ReadFirstPage(reader);
    ReadDocumentClaims(reader);
}

void TPDFAnalyst::CheckEveryObject() {
    TObjectReader reader(*this);
    for (int32_t n = 1; n < ObjectCount; ++n) {
        if (Locate(n).Kind != TObjectLocation::TKind::InFile) continue;
        if (!reader.Open(n)) Damaged(BrokenEntryMessage(n));
    }
}

void TPDFAnalyst::ReadXRef(int64_t offset) {
    // The chain is walked in a loop rather than by recursion, so that a file with very many
    // updates cannot exhaust the stack; a /Prev that leads back to a section already read
    // would otherwise never end.
    std::unordered_set<int64_t> read(XRefList.begin(), XRefList.end());
    while (offset != -1) {
        if (!read.insert(offset).second) Damaged(kMsgBadXRefOffset);
        offset = ReadXRefSection(offset);
    }
}

int64_t TPDFAnalyst::ReadXRefSection(int64_t offset) {
    TFileStream& stream = *Stream;
    XRefList.push_back(offset);
    if (offset < 0 || offset >= stream.Size()) Damaged(kMsgBadXRefOffset);
    stream.Seek(offset);
    char keyword[4];
    stream.ReadBuffer(keyword, sizeof keyword);
    if (std::memcmp(keyword, "xref", 4) != 0) {
        XRefKinds.push_back(TXRefKind::Stream);
        return ReadXRefStream(offset, nullptr);
    }
    XRefKinds.push_back(TXRefKind::Table);
    freedHere_.clear();

    std::string token;
    for (;;) {
        ReadToken(stream, token);
        const int32_t first = StrToIntDef(token, -1);
        if (first < 0 || first >= kMaxObjectCount) Damaged(kMsgBadFirstNumber);
        ReadToken(stream, token);
        const int32_t count = StrToIntDef(token, -1);
        if (count < 0) Damaged(kMsgBadEntryCount);
        const int64_t end = int64_t{first} + count;
        const int64_t room = (stream.Size() - stream.Position()) / kMinEntrySize;
        if (end > kMaxObjectCount || count > room) Damaged(kMsgBadEntryCount);
        GrowObjectSpace(static_cast<int32_t>(end));

        SkipWhiteSpace(stream);
        ReadXRefEntries(stream, first, count);

        const int64_t afterEntries = stream.Position();
        ReadToken(stream, token);
        if (token == "trailer") break;
        stream.Seek(afterEntries);
    }
    return ReadTrailer(stream);
}

void TPDFAnalyst::GrowObjectSpace(int32_t end) {
    if (end <= ObjectCount) return;
    Offsets.resize(static_cast<size_t>(end));
    FreeObjects->SetSize(end);
    CompressedObjects->SetSize(end);
    ObjectCount = end;
}

// Entries are fixed-width: 10 offset bytes, then a blank, five generation digits, a blank and
// the type letter, and a line end of one or two bytes; only the offset and the letter are used.
void TPDFAnalyst::ReadXRefEntries(TFileStream& stream, int32_t first, int32_t count) {
    const int32_t end = first + count;
    int32_t n = first;
    while (n < end) {
        // A table holds an entry per object, so whole runs of entries are read in place from
        // the stream's buffer; an entry that crosses the buffer's end takes the general path.
        const char* bytes = reinterpret_cast<const char*>(stream.Peek());
        const size_t available = stream.Available();
        size_t used = 0;
        while (n < end && available - used >= 20) {
            const char* fields = bytes + used;
            const char lineEnd = fields[18];
            const bool pair =
                (lineEnd == '\r' || lineEnd == ' ') && (fields[19] == '\n' || fields[19] == '\r');
            used += pair ? 20 : 19;
            if (!StoreXRefEntry(n++, fields)) {
                stream.Skip(used);
                Damaged(kMsgBadEntryCount);
            }
        }
        stream.Skip(used);
        if (n < end) ReadXRefEntry(stream, n++);
    }
}

void TPDFAnalyst::ReadXRefEntry(TFileStream& stream, int32_t n) {
    char fields[18];
    stream.ReadBuffer(fields, sizeof fields);
    const uint8_t lineEnd = stream.ReadByteExact();
    if (lineEnd == '\r' || lineEnd == ' ') {
        const uint8_t next = stream.ReadByteExact();
        if (next != '\n' && next != '\r') stream.StepBack();
    }
    if (!StoreXRefEntry(n, fields)) Damaged(kMsgBadEntryCount);
}

bool TPDFAnalyst::StoreXRefEntry(int32_t n, const char* fields) {
    TInputEntry& entry = Offsets[static_cast<size_t>(n)];
    if (entry.Listed()) return true;  // a newer section has listed n already
    const int64_t offset = ParseOffsetField(fields);
    if (offset == -1) return false;
    entry = TInputEntry::InFile(offset);
    if (fields[17] == 'f') {
        FreeObjects->Set(n);
        freedHere_.push_back(n);  // a hybrid file's stream may fill it in
    } else {
        objectStarts_.push_back(offset);
    }
    return true;
}

int64_t TPDFAnalyst::ReadTrailer(TFileStream& stream) {
    SkipWhiteSpace(stream);
    char open[2];
    stream.ReadBuffer(open, sizeof open);
    if (open[0] != '<' || open[1] != '<') Damaged(kMsgBadTrailer);

    int64_t previous = -1;
    int64_t hybridStream = -1;
    std::string token;
    for (;;) {
        ReadValueToken(stream, token);
        if (token == "startxref") break;
        if (token == "/ID") {
            try {
                TakeTrailerID(ReadDirectValue(stream).Write());
            } catch (const EReadError&) {
                throw;
            } catch (const std::exception&) {
                // An /ID that is not well formed is not carried over.
            }
            continue;
        }
        if (token == "/Root") {
            ReadValueToken(stream, token);
            if (RootID == -1) {
                RootID = StrToIntDef(token, -1);
                if (RootID == -1) Damaged(kMsgBadRoot);
            }
        } else if (token == "/Prev") {
            ReadValueToken(stream, token);
            previous = StrToInt64Def(token, -1);
            if (previous == -1) Damaged(kMsgBadPrev);
        } else if (token == "/Info") {
            ReadValueToken(stream, token);
            if (InfoID == -1) {
                InfoID = StrToIntDef(token, -1);
                if (InfoID == -1) Damaged(kMsgBadInfo);
            }
        } else if (token == "/Encrypt") {
            Encrypted = true;
            ReadValueToken(stream, token);
            if (EncryptID == -1) EncryptID = StrToIntDef(token, -1);
        } else if (token == "/XRefStm") {
            ReadValueToken(stream, token);
            hybridStream = StrToInt64Def(token, -1);
            if (hybridStream < 0) Damaged(kMsgBadXRefOffset);
            HasXRefStm = true;
        }
    }
    if (hybridStream != -1) {
        // The stream's entries fill in what this table lists as free, before older sections.
        XRefKinds.back() = TXRefKind::Hybrid;
        std::sort(freedHere_.begin(), freedHere_.end());
        const std::vector<int32_t> fillIn = std::move(freedHere_);
        freedHere_.clear();
        ReadXRefStream(hybridStream, &fillIn);
    }
    return previous;
}

}  // namespace tamsel
