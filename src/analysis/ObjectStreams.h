// Object streams decoded on demand. The objects of a decoded stream are laid out as if they
// stood in a file ("n 0 obj … endobj"), so that every reader reads them with the same token
// rules as objects in the file. The last few streams stay decoded: readers go through the
// objects in number order, and a stream holds a run of consecutive numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileStream.h"

namespace tamsel {

class TPDFAnalyst;
class TObjectReader;

struct TDecodedObjectStream {
    std::shared_ptr<const std::string> Data;  // each reader reads it through a view of its own
    std::vector<int32_t> Numbers;             // the object at each index
    std::vector<int64_t> Headers;             // where its header stands in Data
};

class TObjectStreamCache {
  public:
    explicit TObjectStreamCache(const TPDFAnalyst& analyst) : analyst_(analyst) {}

    // Object stream `container`, decoded; `reader` reads it from the file. Raises Exception
    // naming it when it is no object stream, cannot be decoded, or its header does not list its
    // objects in order.
    std::shared_ptr<const TDecodedObjectStream> Get(int32_t container, TObjectReader& reader);

  private:
    std::shared_ptr<const TDecodedObjectStream> Decode(int32_t container, TObjectReader& reader);

    struct TEntry {
        int32_t Container;
        uint64_t LastUse;
        std::shared_ptr<const TDecodedObjectStream> Stream;
    };
    static constexpr size_t kKept = 4;
    const TPDFAnalyst& analyst_;
    std::vector<TEntry> entries_;
    std::vector<int32_t> decoding_;  // streams being decoded: a /Length inside one must not loop
    uint64_t uses_ = 0;
};

}  // namespace tamsel
