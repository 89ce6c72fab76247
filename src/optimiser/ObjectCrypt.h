// How one object's strings and stream data change between input and output when either is
// encrypted: decrypted with the input object's key, encrypted with the output object's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/Security.h"
#include "platform/FileStream.h"

namespace tamsel {

class TObjectReader;
class TRenderPlan;

class TObjectCrypt {
  public:
    // Input object n, read through `reader`, written as output object `number`.
    TObjectCrypt(TObjectReader& reader, const TRenderPlan& plan, int32_t n, uint32_t number);

    // False when the strings, or the stream data, go out as they came: neither side encrypts,
    // or both use one key.
    bool ChangesStrings() const { return changesStrings_; }
    bool ChangesStreams() const { return changesStreams_; }
    std::string TransformString(std::string_view bytes) const;
    std::string TransformStream(std::string_view bytes, bool metadata) const;

    // The object's dictionary names a crypt filter or an embedded file (`name` is one of its
    // name tokens): both change which filter applies to its stream, which is read from the
    // whole dictionary then. Raises Exception for a crypt filter that the input's handler does
    // not define, or that is not the first filter. Nothing changes for an input in the clear.
    void Note(std::string_view name) {
        if (input_ && !streamCrypt_ && (name == "/Crypt" || name == "/EmbeddedFile")) {
            ReadStreamCrypt();
        }
    }

  private:
    bool SameKey(const TSecurityHandler* output) const;
    void ReadStreamCrypt();

    TObjectReader& reader_;
    std::optional<TStreamCrypt> streamCrypt_;
    const TSecurityHandler* input_ = nullptr;
    const TSecurityHandler* output_ = nullptr;
    const TSecurityHandler* streamOutput_ = nullptr;
    int32_t n_ = 0;
    int32_t generation_ = 0;
    int32_t number_ = 0;
    bool changesStrings_ = false;
    bool changesStreams_ = false;
};

// What follows the /Length key of a stream object, read ahead from the position of `in` (which
// keeps it): where its data begins (-1 when no "stream" follows) and whether the dictionary says
// /Type /Metadata. `crypt` notes the names on the way.
struct TStreamAhead {
    int64_t DataStart = -1;
    bool Metadata = false;
};
TStreamAhead ReadStreamAhead(TFileStream& in, TObjectCrypt& crypt);

}  // namespace tamsel
