// Linearized output ("Fast Web View"): which objects each page needs, the order in which they
// are written, and the numbers they get, decided before any object is rendered (an encrypted
// object's key depends on its number). The parts are those of the PDF reference's annex on
// linearization: the catalogue and the objects needed to open the document (part 4), the first
// page with everything it uses (part 6), each further page with its own objects (part 7), the
// objects that several later pages share (part 8), and the rest (part 9). Objects are grouped
// the way qpdf's checker groups them, so that its hint tables and ours agree.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tamsel {

// One unit of the linearized file: an object written at an offset, or an object stream holding
// `Members` (their output numbers, in the stream's order).
struct TLinearUnit {
    uint32_t Number = 0;
    std::vector<uint32_t> Members;
};

// Where the output's objects go and what its hint tables say; every number is an output number.
struct TLinearPlan {
    // The units in the order of the file: part 4, then (after the hint stream) part 6, part 7
    // page by page, part 8, part 9.
    std::vector<TLinearUnit> Units;
    size_t Part4Units = 0;  // Units[0 .. Part4Units) form part 4
    size_t Part6Units = 0;  // the next Part6Units form part 6
    // Page i (from 1) owns the units [PageStart[i], PageStart[i] + PageUnits[i]) of part 7;
    // page 0 owns part 6.
    std::vector<size_t> PageStart;
    std::vector<size_t> PageUnits;
    size_t Part8Start = 0;  // part 8 is Units[Part8Start .. Part8Start + Part8Units)
    size_t Part8Units = 0;
    // The shared object table lists part 6's units and then part 8's; for each page after the
    // first, the indexes into that table of the shared units it uses.
    std::vector<std::vector<uint32_t>> SharedUsed;
    // The outline hint table: the first of OutlineUnits units, 0 units when there are none.
    size_t OutlineStart = 0;
    size_t OutlineUnits = 0;

    uint32_t FirstPage = 0;  // the first page's object
    uint32_t PageCount = 0;
    // The objects that the layout writes itself.
    uint32_t LinearizationDictionary = 0;
    uint32_t HintStream = 0;
    uint32_t FirstXRefStream = 0;  // 0 with classic tables
    uint32_t MainXRefStream = 0;   // 0 with classic tables
    // The main cross-reference section covers 0 .. SecondHalfEnd; the first page's covers
    // LinearizationDictionary .. Total.
    uint32_t SecondHalfEnd = 0;
    uint32_t Total = 0;
    bool ObjectStreams = false;
    // Page tree nodes that pass attributes (/Resources, /MediaBox, /CropBox, /Rotate) down to
    // their pages, as (kid, its node): the layout writes these attributes into each page and
    // takes them out of the nodes, since a first page must not need a node outside its part.
    // Empty when no node passes any down.
    std::vector<std::pair<uint32_t, uint32_t>> TreeParents;
};

class TFileStream;

// The file's first object, within its first 1,024 bytes, is a linearization parameter
// dictionary: the file was written for Fast Web View.
bool StartsLinearized(const TFileStream& input);

}  // namespace tamsel
