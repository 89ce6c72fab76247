// The MQ encoder against the test sequence of T.88 annex H.2: 256 decisions in one context,
// and the 30 bytes (with the closing 0xFF 0xAC) that the annex states the encoder makes.
#include "images/MqEncoder.h"

#include <gtest/gtest.h>

#include <string>

namespace tamsel {
namespace {

TEST(MqEncoder, CodesTheAnnexTestSequence) {
    const unsigned char decisions[] = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0,
                                       0x03, 0x52, 0x87, 0x2A, 0xAA, 0xAA, 0xAA, 0xAA,
                                       0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7, 0x9E, 0xF6,
                                       0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
    const unsigned char coded[] = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20,
                                   0x00, 0x00, 0x41, 0x0D, 0xBB, 0x86, 0xF4, 0x31, 0x7F, 0xFF,
                                   0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};
    TMqEncoder encoder(1);
    for (const unsigned char byte : decisions) {
        for (int bit = 7; bit >= 0; --bit) encoder.Encode(0, (byte >> bit) & 1);
    }
    const std::string expected(reinterpret_cast<const char*>(coded), sizeof coded);
    EXPECT_EQ(encoder.Finish(), expected);
}

}  // namespace
}  // namespace tamsel
