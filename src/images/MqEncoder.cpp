#include "images/MqEncoder.h"

#include <array>

namespace tamsel {

namespace {

// The probability estimation table (T.88 table E.1): the less probable symbol's estimate, the
// next state after a more or less probable symbol, and whether the latter swaps the symbols.
struct TQe {
    uint16_t Qe;
    uint8_t NextMps;
    uint8_t NextLps;
    bool Switch;
};
constexpr std::array<TQe, 47> kQe{{
    {0x5601, 1, 1, true},    {0x3401, 2, 6, false},   {0x1801, 3, 9, false},
    {0x0AC1, 4, 12, false},  {0x0521, 5, 29, false},  {0x0221, 38, 33, false},
    {0x5601, 7, 6, true},    {0x5401, 8, 14, false},  {0x4801, 9, 14, false},
    {0x3801, 10, 14, false}, {0x3001, 11, 17, false}, {0x2401, 12, 18, false},
    {0x1C01, 13, 20, false}, {0x1601, 29, 21, false}, {0x5601, 15, 14, true},
    {0x5401, 16, 14, false}, {0x5101, 17, 15, false}, {0x4801, 18, 16, false},
    {0x3801, 19, 17, false}, {0x3401, 20, 18, false}, {0x3001, 21, 19, false},
    {0x2801, 22, 19, false}, {0x2401, 23, 20, false}, {0x2201, 24, 21, false},
    {0x1C01, 25, 22, false}, {0x1801, 26, 23, false}, {0x1601, 27, 24, false},
    {0x1401, 28, 25, false}, {0x1201, 29, 26, false}, {0x1101, 30, 27, false},
    {0x0AC1, 31, 28, false}, {0x09C1, 32, 29, false}, {0x08A1, 33, 30, false},
    {0x0521, 34, 31, false}, {0x0441, 35, 32, false}, {0x02A1, 36, 33, false},
    {0x0221, 37, 34, false}, {0x0141, 38, 35, false}, {0x0111, 39, 36, false},
    {0x0085, 40, 37, false}, {0x0049, 41, 38, false}, {0x0025, 42, 39, false},
    {0x0015, 43, 40, false}, {0x0009, 44, 41, false}, {0x0005, 45, 42, false},
    {0x0001, 45, 43, false}, {0x5601, 46, 46, false},
}};

}  // namespace

TMqEncoder::TMqEncoder(size_t contexts) : state_(contexts, 0), mps_(contexts, 0) {}

void TMqEncoder::Encode(uint32_t context, int bit) {
    uint8_t& state = state_[context];
    uint8_t& mps = mps_[context];
    const TQe& entry = kQe[state];
    const uint32_t qe = entry.Qe;
    a_ -= qe;
    if (bit == mps) {
        if ((a_ & 0x8000) != 0) {
            c_ += qe;
            return;
        }
        // The interval shrank below half: the symbols' sub-intervals may swap (conditional
        // exchange) so that the larger goes to the more probable symbol.
        if (a_ < qe) {
            a_ = qe;
        } else {
            c_ += qe;
        }
        state = entry.NextMps;
    } else {
        if (a_ < qe) {
            c_ += qe;
        } else {
            a_ = qe;
        }
        if (entry.Switch) mps = static_cast<uint8_t>(1 - mps);
        state = entry.NextLps;
    }
    RenormaliseAndEmit();
}

void TMqEncoder::RenormaliseAndEmit() {
    do {
        a_ <<= 1;
        c_ <<= 1;
        if (--ct_ == 0) ByteOut();
    } while ((a_ & 0x8000) == 0);
}

void TMqEncoder::ByteOut() {
    // After a 0xFF only seven bits follow, so that a carry never runs into a marker code.
    auto emit = [this](int shift, uint32_t keep, int bits) {
        if (pending_ >= 0) out_.push_back(static_cast<char>(pending_));
        pending_ = static_cast<int>(c_ >> shift);
        c_ &= keep;
        ct_ = bits;
    };
    if (pending_ == 0xFF) {
        emit(20, 0xFFFFF, 7);
    } else if (c_ < 0x8000000) {
        emit(19, 0x7FFFF, 8);
    } else {
        ++pending_;
        if (pending_ == 0xFF) {
            c_ &= 0x7FFFFFF;
            emit(20, 0xFFFFF, 7);
        } else {
            emit(19, 0x7FFFF, 8);
        }
    }
}

std::string TMqEncoder::Finish() {
    // The code value with as many trailing ones as the interval allows, then its bytes.
    const uint32_t top = c_ + a_;
    c_ |= 0xFFFF;
    if (c_ >= top) c_ -= 0x8000;
    c_ <<= ct_;
    ByteOut();
    c_ <<= ct_;
    ByteOut();
    if (pending_ >= 0) out_.push_back(static_cast<char>(pending_));
    if (pending_ != 0xFF) out_.push_back(static_cast<char>(0xFF));
    out_.push_back(static_cast<char>(0xAC));
    pending_ = -1;
    return std::move(out_);
}

}  // namespace tamsel
