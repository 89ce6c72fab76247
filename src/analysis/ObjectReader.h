// TObjectReader: one pass's reader of the objects of an analysed file. It reads through its own
// view of the file and its own decoded object streams, so that readers over one document
// summary never disturb each other and may run on different threads.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "analysis/ObjectScan.h"
#include "platform/FileStream.h"

namespace tamsel {

class TPDFAnalyst;
class TObjectStreamCache;
struct TDecodedObjectStream;

class TObjectReader {
  public:
    // The analyst must have loaded its file and outlive the reader.
    explicit TObjectReader(const TPDFAnalyst& analyst);
    ~TObjectReader();
    TObjectReader(const TObjectReader&) = delete;
    TObjectReader& operator=(const TObjectReader&) = delete;

    const TPDFAnalyst& Analyst() const { return analyst_; }
    // This reader's own view of the file.
    TFileStream& File() { return *file_; }

    // The one test of "object n is where the cross-reference data says": returns the stream n
    // lives in (the file or a decoded object stream), positioned just after n's header
    // "n g obj", or null for a number without an object or a header that names another. An
    // object stream that cannot be decoded raises an Exception naming it. The stream stays
    // valid until the next Open.
    TFileStream* Open(int32_t n);

    // Scans from the position of `in` (the stream that Open gave) to the end of the object,
    // reporting every token to the handler (see ObjectScan.h).
    void Scan(TFileStream& in, TScanHandler& handler);
    // The same, with a table of keys: every other token is passed over.
    void Scan(TFileStream& in, std::initializer_list<TScanKey> keys);

    // The first token of object n's body that begins with a digit 1–9, as an integer; 0 when n
    // is not where the cross-reference data says or holds none. `in` keeps its position.
    int32_t ReadObjectInteger(int32_t n);
    // The value at the position of `in`: an integer, or a reference "n g R" to an object
    // holding one; 0 for anything else. `in` keeps its position.
    int32_t ReadIntegerValue(TFileStream& in);
    // The generation that the header of object n gives where n stands in the file; 0 for an
    // object in an object stream or a header that cannot be read. Positions stay as they were.
    int32_t Generation(int32_t n);

    // A reader for a lookup in the middle of reading an object: it shares the decoded object
    // streams but not the position.
    TObjectReader& Nested();

  private:
    TObjectReader(const TPDFAnalyst& analyst, std::shared_ptr<TObjectStreamCache> streams);

    const TPDFAnalyst& analyst_;
    std::unique_ptr<TFileStream> file_;
    std::shared_ptr<TObjectStreamCache> streams_;
    // The decoded object stream that `view_` reads.
    std::shared_ptr<const TDecodedObjectStream> viewed_;
    std::unique_ptr<TFileStream> view_;
    std::unique_ptr<TObjectReader> nested_;
};

}  // namespace tamsel
