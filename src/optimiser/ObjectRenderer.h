// Rendering: turns one input object into its output form, "number 0 obj" to "endobj", written
// into a sink. References are renumbered (or written as null when their object goes), the
// catalogue's "/Metadata" references and every comment are left out, a /Length that ran past
// its "endstream" is written as the length the data has, and the strongest run writes a
// /Length given by reference as its number and hexadecimal strings without white space.
#pragma once

#include <cstdint>
#include <optional>

#include "analysis/ObjectReader.h"
#include "platform/FileStream.h"

namespace tamsel {

class TSecurityHandler;

// What rendering asks of the run's plan.
class TRenderPlan {
  public:
    virtual ~TRenderPlan() = default;
    // The output number of input object n, or -1 when n is not written.
    virtual int32_t NewNumber(int32_t n) const = 0;
    // n is listed in use but does not stand where listed: a reference to it is refused, since
    // writing null there would silently drop what it names.
    virtual bool IsBrokenEntry(int32_t n) const = 0;
    // True when a /Length given as a reference to `target`, through which `length` was read, is
    // written as that number.
    virtual bool WritesLengthDirectly(int32_t target, int32_t length) const = 0;
    // "/Metadata" references are kept as any other.
    virtual bool KeepsMetadata() const = 0;
    // The length that the data of stream object n has when its /Length ran past "endstream".
    virtual std::optional<int64_t> CutLength(int32_t n) const = 0;
    // The handler whose keys encrypt the strings and stream data of input object n in the
    // output; null where they are written as they read once decrypted. Without encryption by
    // default.
    virtual const TSecurityHandler* OutputSecurity(int32_t /*n*/) const { return nullptr; }
    // Stream data is written decrypted, to be encrypted once the shrink stage has done its work.
    virtual bool SealsStreamDataLater() const { return false; }
    // Hexadecimal strings (palettes, IDs) are written without the white space inside them.
    virtual bool CompactsHexStrings() const = 0;
    // The font program n is written as CFF: a /FontFile key naming it becomes /FontFile3.
    virtual bool ConvertsFont(int32_t n) const = 0;
};

// What rendering learnt of the object it wrote.
struct TRenderedObject {
    bool IsStream = false;
    // Where the stream's data stands in what was written, from the object's first byte; how many
    // bytes it has. -1 without a stream.
    int64_t DataStart = -1;
    int64_t DataLength = -1;
};

// Renders input object n, read through `reader`, as output object `number` at the sink's end.
// Raises an Exception naming n when it is not where the cross-reference data says, when a
// reference names a broken entry, or when its stream does not end where its length says.
TRenderedObject RenderObject(TObjectReader& reader, const TRenderPlan& plan, int32_t n,
                             uint32_t number, TFileStream& sink);

}  // namespace tamsel
