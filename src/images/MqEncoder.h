// The MQ arithmetic coder's encoder, as JBIG2 (ITU-T T.88, annex E) codes bits in contexts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tamsel {

class TMqEncoder {
  public:
    // `contexts`: how many context labels the caller codes with (0 … contexts-1), each with its
    // own adaptive probability state, all starting at state 0 with a more probable symbol of 0.
    explicit TMqEncoder(size_t contexts);

    void Encode(uint32_t context, int bit);
    // Ends the code (the two bytes 0xFF 0xAC mark its end, as JBIG2 asks) and gives it.
    std::string Finish();

  private:
    void RenormaliseAndEmit();
    void ByteOut();

    std::vector<uint8_t> state_;  // per context: probability state index
    std::vector<uint8_t> mps_;    // per context: the more probable symbol
    uint32_t a_ = 0x8000;
    uint32_t c_ = 0;
    int ct_ = 12;
    // The byte not yet written, which a carry may still raise; none before the first.
    int pending_ = -1;
    std::string out_;
};

}  // namespace tamsel
