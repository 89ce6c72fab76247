// How one object's strings and stream data change between input and output when either is
// encrypted: decrypted with the input object's key, encrypted with the output object's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/Security.h"

namespace tamsel {

class TObjectReader;
class TRenderPlan;

class TObjectCrypt {
  public:
    // Input object n, read through `reader`, written as output object `number`.
    TObjectCrypt(TObjectReader& reader, const TRenderPlan& plan, int32_t n, uint32_t number);

    // False when the bytes go out as they came: neither side encrypts, or both use one key.
    bool Changes() const { return changes_; }
    std::string Transform(std::string_view bytes, TCryptUse use) const;

  private:
    const TSecurityHandler* input_ = nullptr;
    const TSecurityHandler* output_ = nullptr;
    int32_t n_ = 0;
    int32_t generation_ = 0;
    int32_t number_ = 0;
    bool changes_ = false;
};

}  // namespace tamsel
