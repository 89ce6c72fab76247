// Where the output's objects go. One interface, three layouts: the classic one (every object
// at an offset, a cross-reference table and a trailer), object streams with one cross-reference
// stream, and the linearized one (either form, ordered page by page). A layout alone owns the
// output's table of entries and records an entry when it places an object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "optimiser/OutputTable.h"
#include "platform/FileStream.h"

namespace tamsel {

struct TLinearPlan;

// What the end of the file names: the new numbers of the catalogue and of the information
// dictionary (0 for none), and the file identifier as written ("" for none).
struct TTrailerFacts {
    uint32_t Root = 0;
    uint32_t Info = 0;
    std::string ID;
    uint32_t Encrypt = 0;  // the /Encrypt dictionary's new number, 0 for an output in the clear
};

class TLayout {
  public:
    // Writes one object, "number 0 obj" to "endobj", into the stream it is given.
    using TRender = std::function<void(TFileStream& sink)>;

    virtual ~TLayout() = default;
    TLayout(const TLayout&) = delete;
    TLayout& operator=(const TLayout&) = delete;

    // Places output object `number`, which `render` writes. Objects with stream data are
    // written at the output's end in either layout.
    virtual void Place(uint32_t number, bool hasStreamData, const TRender& render) = 0;
    // Places an object already written to memory (a stream compressed anew) at the output's end.
    virtual void PlaceWritten(uint32_t number, std::string_view bytes);
    // Writes what waits, the cross-reference section and the end of the file.
    virtual void Finish(const TTrailerFacts& trailer) = 0;
    // Encrypts the data of object stream `number` as the output's encryption asks.
    using TSeal = std::function<std::string(std::string_view data, uint32_t number)>;
    void SealObjectStreams(TSeal seal) { seal_ = std::move(seal); }

    // The classic layout, or object streams and a cross-reference stream, for `objects` output
    // objects numbered 1 to `objects`.
    static std::unique_ptr<TLayout> Classic(TFileStream& output, uint32_t objects);
    static std::unique_ptr<TLayout> ObjectStreams(TFileStream& output, uint32_t objects);
    // The linearized layout of `plan` (which must outlive it), with classic tables or object
    // streams as the plan says. It holds the objects in a temporary file until Finish.
    static std::unique_ptr<TLayout> Linearized(TFileStream& output, const TLinearPlan& plan);

  protected:
    TLayout(TFileStream& output, uint32_t objects);
    // Writes the object at the output's end and records its offset.
    void PlaceInFile(uint32_t number, const TRender& render);

    TFileStream& output_;
    TPDFObjMemManager table_;
    const uint32_t objects_;
    TSeal seal_;
};

}  // namespace tamsel
