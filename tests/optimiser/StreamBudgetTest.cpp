// No stream can fail the run: the work on a stream that would pass the run's budget of decoded
// bytes, or that throws anything at all, writes the object as it came, byte for byte, and says
// that it kept it.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "optimiser/StreamShrinker.h"
#include "support/ReferenceCodecs.h"
#include "support/StreamEncoding.h"

namespace tamsel {
namespace {

// A Flate stream object of `size` bytes of a grey ramp, deflated weakly so that the work can
// make it smaller.
TShrinkRequest FlateRequest(size_t size) {
    const std::string data = test::ZlibDeflate(test::NoisyGreyRows(size / 64, 64), 1);
    TShrinkRequest request;
    request.Object = "7 0 obj\n<</Filter/FlateDecode/Length " + std::to_string(data.size()) +
                     ">>\nstream\n" + data + "\nendstream\nendobj\n";
    request.DataLength = static_cast<int64_t>(data.size());
    return request;
}

TEST(StreamBudget, StreamsPastTheRunsBudgetAreKeptAndSoAreAllAfter) {
    constexpr size_t kSize = size_t{600} << 10;
    TDecodeBudget budget(size_t{1} << 20);
    for (const bool fits : {true, false, false}) {
        TShrinkRequest request = FlateRequest(kSize);
        request.Budget = &budget;
        const std::string original = request.Object;
        const TShrinkResult result = ShrinkStream(request);
        EXPECT_EQ(result.KeptUnchanged, !fits);
        EXPECT_EQ(result.Recompressed, fits);
        if (!fits) {
            EXPECT_EQ(result.Object, original);
        }
    }
    EXPECT_TRUE(budget.Spent());
}

// The fault the next stream's work throws.
std::exception_ptr nextFault;
void ThrowNextFault(const TShrinkRequest& /*request*/) {
    std::rethrow_exception(nextFault);
}

TEST(StreamBudget, WhateverTheWorkThrowsKeepsTheObjectByteForByte) {
    SetShrinkFault(ThrowNextFault);
    const std::exception_ptr faults[] = {
        std::make_exception_ptr(std::bad_alloc()),
        std::make_exception_ptr(std::out_of_range("index")),
        std::make_exception_ptr(std::length_error("length")),
        std::make_exception_ptr(42),
    };
    for (const std::exception_ptr& fault : faults) {
        nextFault = fault;
        for (const bool sealed : {false, true}) {
            TShrinkRequest request = FlateRequest(size_t{64} << 10);
            const std::string original = request.Object;
            if (sealed) {
                request.Seal = [](std::string_view data, const TDirectValue&) {
                    return "sealed:" + std::string(data);
                };
            }
            const TShrinkResult result = ShrinkStream(request);
            EXPECT_TRUE(result.KeptUnchanged);
            EXPECT_FALSE(result.Recompressed);
            if (sealed) {
                // The object as it came goes out through the seal like any other.
                EXPECT_NE(result.Object.find("\nstream\nsealed:"), std::string::npos);
            } else {
                EXPECT_EQ(result.Object, original);
            }
        }
    }
    SetShrinkFault(nullptr);
    const TShrinkResult result = ShrinkStream(FlateRequest(size_t{64} << 10));
    EXPECT_FALSE(result.KeptUnchanged);
    EXPECT_TRUE(result.Recompressed);
}

}  // namespace
}  // namespace tamsel
