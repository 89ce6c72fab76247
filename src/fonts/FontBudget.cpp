/*
 * Draws work units from the file's shared counter in chunks of at least kChunk, retrying the
 * compare-exchange whenever another thread changed it first. Whatever a font drew but never spent
 * is given back when its budget is destroyed.
 */
#include "fonts/FontBudget.h"

#include <algorithm>

namespace tamsel {

namespace {
constexpr uint64_t kChunk = uint64_t{1} << 20;
}  // namespace

TFontBudget::~TFontBudget() {
    if (file_ && drawn_ > 0) file_->fetch_add(drawn_, std::memory_order_relaxed);
}

void TFontBudget::Draw(uint64_t units) {
    const uint64_t needed = units - drawn_;
    uint64_t left = file_->load(std::memory_order_relaxed);
    uint64_t taken = 0;
    do {
        if (left < needed) throw EFontBudgetExhausted("the file's font work budget ran out");
        taken = std::min(left, std::max(needed, kChunk));
    } while (!file_->compare_exchange_weak(left, left - taken, std::memory_order_relaxed));
    drawn_ += taken;
}

}  // namespace tamsel
