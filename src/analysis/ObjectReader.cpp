#include "analysis/ObjectReader.h"

#include "analysis/ObjectStreams.h"
#include "analysis/PDFAnalyst.h"
#include "analysis/TokenReader.h"
#include "platform/Conversions.h"
#include "platform/Exceptions.h"

namespace tamsel {

TObjectReader::TObjectReader(const TPDFAnalyst& analyst)
    : TObjectReader(analyst, std::make_shared<TObjectStreamCache>(analyst)) {}

TObjectReader::TObjectReader(const TPDFAnalyst& analyst,
                             std::shared_ptr<TObjectStreamCache> streams)
    : analyst_(analyst), file_(analyst.Stream->OpenView()), streams_(std::move(streams)) {}

TObjectReader::~TObjectReader() = default;

TObjectReader& TObjectReader::Nested() {
    if (!nested_) nested_.reset(new TObjectReader(analyst_, streams_));
    return *nested_;
}

TFileStream* TObjectReader::Open(int32_t n) {
    const TObjectLocation at = analyst_.Locate(n);
    if (at.Kind == TObjectLocation::TKind::InStream) {
        // Its bytes are encrypted with the object stream, which only a security handler opens.
        if (analyst_.Encrypted && !analyst_.Security) return nullptr;
        std::shared_ptr<const TDecodedObjectStream> decoded = streams_->Get(at.Container, *this);
        if (at.Index >= decoded->Numbers.size() || decoded->Numbers[at.Index] != n) return nullptr;
        if (decoded != viewed_) {
            view_ = TFileStream::OverShared(decoded->Data, analyst_.FileName);
            viewed_ = std::move(decoded);
        }
        view_->Seek(viewed_->Headers[at.Index]);
        ReadObjectHeader(*view_);  // as the cache laid it out
        return view_.get();
    }
    if (at.Kind != TObjectLocation::TKind::InFile) return nullptr;
    TFileStream& file = *file_;
    try {
        file.Seek(at.Offset);
        // The number as a writer spells it: no sign, no leading zeros.
        const std::optional<std::string> number = ReadObjectHeader(file);
        return number && *number == std::to_string(n) ? &file : nullptr;
    } catch (const EReadError&) {
        return nullptr;  // an offset at or past the end of the file
    }
}

int32_t TObjectReader::ReadObjectInteger(int32_t n) {
    // An object that is not where the cross-reference data says holds no integer.
    TFileStream* in = Nested().Open(n);
    if (!in) return 0;
    std::string token;
    for (;;) {
        ReadValueToken(*in, token);
        if (token == "endobj") return 0;
        if (token[0] >= '1' && token[0] <= '9') return StrToIntDef(token, 0);
    }
}

int32_t TObjectReader::Generation(int32_t n) {
    const TObjectLocation at = analyst_.Locate(n);
    if (at.Kind != TObjectLocation::TKind::InFile) return 0;
    TFileStream& file = Nested().File();
    try {
        file.Seek(at.Offset);
        ReadToken(file);
        return StrToIntDef(ReadToken(file), 0);
    } catch (const EReadError&) {
        return 0;
    }
}

int32_t TObjectReader::ReadIntegerValue(TFileStream& in) {
    const int64_t position = in.Position();
    int32_t result = 0;
    try {
        const std::string first = ReadValueToken(in);
        const std::string second = ReadValueToken(in);
        const std::string third = ReadValueToken(in);
        if (StrToIntDef(second, -1) != -1 && third == "R") {
            const int32_t n = StrToIntDef(first, -1);
            result = analyst_.IsValidID(n) ? ReadObjectInteger(n) : 0;
        } else {
            result = StrToIntDef(first, 0);
        }
    } catch (const std::exception&) {
        // A value that cannot be read, the end of the file included, counts as 0.
        result = 0;
    }
    in.Seek(position);
    return result;
}

}  // namespace tamsel
