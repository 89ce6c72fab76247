#include "optimiser/Layout.h"

#include <algorithm>

namespace tamsel {

namespace {
constexpr uint32_t kTableStep = 1000;
}  // namespace

TLayout::TLayout(TFileStream& output, uint32_t objects)
    : output_(output), table_(std::max(objects, 1u), kTableStep), objects_(objects) {}

void TLayout::PlaceInFile(uint32_t number, const TRender& render) {
    table_.Record(number, TOutputEntry::InFile(output_.Position()));
    render(output_);
}

void TLayout::PlaceWritten(uint32_t number, std::string_view bytes) {
    table_.Record(number, TOutputEntry::InFile(output_.Position()));
    output_.Write(bytes.data(), bytes.size());
}

}  // namespace tamsel
