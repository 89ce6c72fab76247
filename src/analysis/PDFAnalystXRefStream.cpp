// TPDFAnalyst: cross-reference streams, alone or filling in a classic table (hybrid files),
// and the lookup of objects wherever they live.
#include <algorithm>

#include "analysis/AnalystRules.h"
#include "analysis/ObjectStreams.h"
#include "analysis/PDFAnalyst.h"
#include "analysis/StreamObject.h"
#include "analysis/TokenReader.h"
#include "platform/Conversions.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {

using namespace analysis;

constexpr int kMaxFieldWidth = 8;

uint64_t ReadField(const uint8_t* bytes, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

bool TPDFAnalyst::IsModern() const {
    return ObjectStreamCount > 0 ||
           std::any_of(XRefKinds.begin(), XRefKinds.end(),
                       [](TXRefKind kind) { return kind != TXRefKind::Table; });
}

TObjectLocation TPDFAnalyst::Locate(int32_t n) const {
    TObjectLocation at;
    if (!IsValidID(n)) return at;
    const TInputEntry entry = Offsets[static_cast<size_t>(n)];
    if (FreeObjects && FreeObjects->Get(n)) {
        at.Kind = TObjectLocation::TKind::Free;
    } else if (CompressedObjects && n < CompressedObjects->Size() && CompressedObjects->Get(n)) {
        at.Kind = TObjectLocation::TKind::InStream;
        at.Container = entry.Container();
        at.Index = entry.Index();
    } else if (entry.Offset() >= 0) {
        at.Kind = TObjectLocation::TKind::InFile;
        at.Offset = entry.Offset();
    }
    return at;
}

int64_t TPDFAnalyst::ReadXRefStream(int64_t offset, const std::vector<int32_t>* fillIn) {
    TFileStream& file = *Stream;
    file.Seek(offset);
    TStreamObject object;
    try {
        // The /Length of a cross-reference stream must be direct: nothing can be looked up yet.
        object = ReadStreamObject(
            file, [](int32_t) { return -1; }, TMessage{kMsgBadXRefOffset, {}, 0});
    } catch (const Exception& error) {
        Damaged(error.Message());
    } catch (const std::exception& error) {
        Damaged(error.what());
    }
    const int32_t self = object.Number;
    if (self >= kMaxObjectCount) Damaged(kMsgBadXRefOffset);
    const TDirectValue& dictionary = object.Dictionary;
    const TDirectValue* type = dictionary.Find("/Type");
    if (!type || !type->IsName("/XRef")) Damaged(kMsgBadXRefOffset);
    auto fail = [&](TMessageId what) { Damaged(ObjectMessage(what, self)); };

    const TDirectValue* sizeValue = dictionary.Find("/Size");
    const auto size = sizeValue ? sizeValue->Integer() : std::nullopt;
    if (!size || *size < 0 || *size > kMaxObjectCount) fail(TMessageId::XRefStreamSize);

    const TDirectValue* w = dictionary.Find("/W");
    int widths[3] = {0, 0, 0};
    if (!w || w->Kind != TDirectValue::TKind::Array || w->Items.size() != 3)
        fail(TMessageId::XRefStreamWidths);
    for (int i = 0; i < 3; ++i) {
        const auto width = w->Items[static_cast<size_t>(i)].Integer();
        if (!width || *width < 0 || *width > kMaxFieldWidth) fail(TMessageId::XRefStreamWidths);
        widths[i] = static_cast<int>(*width);
    }
    const size_t rowSize = static_cast<size_t>(widths[0]) + static_cast<size_t>(widths[1]) +
                           static_cast<size_t>(widths[2]);

    std::vector<std::pair<int64_t, int64_t>> ranges;
    const TDirectValue* index = dictionary.Find("/Index");
    if (!index) {
        ranges.emplace_back(0, *size);
    } else {
        if (index->Kind != TDirectValue::TKind::Array || index->Items.size() % 2 != 0) {
            fail(TMessageId::XRefStreamIndex);
        }
        for (size_t i = 0; i < index->Items.size(); i += 2) {
            const auto first = index->Items[i].Integer();
            const auto count = index->Items[i + 1].Integer();
            if (!first || !count || *first < 0 || *count < 0 || *first + *count > kMaxObjectCount) {
                fail(TMessageId::XRefStreamIndex);
            }
            ranges.emplace_back(*first, *count);
        }
    }
    uint64_t entries = 0;
    for (const auto& range : ranges) entries += static_cast<uint64_t>(range.second);
    // Rows beyond the ones /Index names are left unread: some producers (pdfTeX 1.40.3) list the
    // cross-reference stream's own row without counting it, and every reader opens such files.
    if (entries * rowSize > object.Data.size()) fail(TMessageId::XRefStreamData);

    const auto* row = reinterpret_cast<const uint8_t*>(object.Data.data());
    for (const auto& [first, count] : ranges) {
        GrowObjectSpace(static_cast<int32_t>(first + count));
        for (int64_t i = 0; i < count; ++i, row += rowSize) {
            const uint64_t kind = widths[0] == 0 ? 1 : ReadField(row, widths[0]);
            const uint64_t field2 = ReadField(row + widths[0], widths[1]);
            const uint64_t field3 = ReadField(row + widths[0] + widths[1], widths[2]);
            StoreStreamEntry(static_cast<int32_t>(first + i), kind, field2, field3, fillIn);
        }
    }
    // The tables hold the entries the data holds, not what /Size claims: a few hundred bytes
    // that say /Size 8388608 must not cost the memory of eight million objects. A number
    // between the last entry and /Size names no object either way.
    GrowObjectSpace(self + 1);
    StructureObjects.SetSize(ObjectCount);
    StructureObjects.Set(self);
    if (fillIn) return -1;  // a hybrid file's chain goes on through its classic trailers

    auto reference = [&](const char* key, int32_t& field, TMessageId message) {
        const TDirectValue* value = dictionary.Find(key);
        if (!value || field != -1) return;
        if (value->Kind != TDirectValue::TKind::Reference) Damaged(message);
        field = value->ReferenceNumber;
    };
    reference("/Root", RootID, kMsgBadRoot);
    reference("/Info", InfoID, kMsgBadInfo);
    if (const TDirectValue* encrypt = dictionary.Find("/Encrypt")) {
        Encrypted = true;
        if (EncryptID == -1) EncryptID = encrypt->ReferenceNumber;
    }
    if (const TDirectValue* id = dictionary.Find("/ID")) TakeTrailerID(id->Write());
    const TDirectValue* prev = dictionary.Find("/Prev");
    if (!prev) return -1;
    if (!prev->Integer() || *prev->Integer() < 0) Damaged(kMsgBadPrev);
    return *prev->Integer();
}

void TPDFAnalyst::StoreStreamEntry(int32_t n, uint64_t type, uint64_t field2, uint64_t field3,
                                   const std::vector<int32_t>* fillIn) {
    TInputEntry& entry = Offsets[static_cast<size_t>(n)];
    if (entry.Listed()) {
        // A newer section has listed n; in a hybrid file the stream still fills in what the
        // table beside it lists as free.
        if (!fillIn || !std::binary_search(fillIn->begin(), fillIn->end(), n) || type == 0 ||
            type > 2) {
            return;
        }
        FreeObjects->Clear(n);
    }
    if (type == 1) {
        entry = TInputEntry::InFile(
            field2 > static_cast<uint64_t>(INT64_MAX) ? 0 : static_cast<int64_t>(field2));
        objectStarts_.push_back(entry.Offset());
    } else if (type == 2) {
        if (field2 >= static_cast<uint64_t>(kMaxObjectCount) || field3 > UINT32_MAX) {
            entry = TInputEntry();  // names no stream that can exist: no object
            return;
        }
        entry = TInputEntry::InStream(static_cast<int32_t>(field2), static_cast<uint32_t>(field3));
        CompressedObjects->Set(n);
    } else {
        entry = TInputEntry::InFile(0);
        FreeObjects->Set(n);
    }
}

void TPDFAnalyst::TakeTrailerID(const std::string& idText) {
    // Only an array is an /ID: anything else, written out again, could run into the next key.
    if (TrailerID.empty() && idText.starts_with('[')) TrailerID = idText;
}

void TPDFAnalyst::FinishObjectStreams() {
    // The streams that hold objects in use are structure, as are the cross-reference streams.
    StructureObjects.SetSize(ObjectCount);
    TBits containers(ObjectCount);
    // Only the compressed entries matter; a sparse table is passed 64 entries at a time.
    for (int64_t n = CompressedObjects->NextSet(0); n >= 0; n = CompressedObjects->NextSet(n + 1)) {
        const TObjectLocation at = Locate(static_cast<int32_t>(n));
        if (at.Kind != TObjectLocation::TKind::InStream || !IsValidID(at.Container)) continue;
        if (!containers.Get(at.Container)) {
            containers.Set(at.Container);
            ++ObjectStreamCount;
        }
        StructureObjects.Set(at.Container);
    }
}

}  // namespace tamsel
