// PNG predictors as PDF uses them on Flate data (/Predictor 10–15): every row starts with a
// byte that names its filter.
#pragma once

#include <cstddef>
#include <string>

namespace tamsel {

// Undoes the PNG filters of rows of `rowBytes` bytes whose pixels take `pixelBytes` bytes
// (at least 1). False when the data is not whole rows or a row names no known filter.
bool PngPredictorDecode(std::string& data, size_t rowBytes, size_t pixelBytes = 1);

// Filters rows of `rowBytes` bytes, choosing for each row the PNG filter whose output looks
// most compressible (the smallest sum of the bytes taken as signed), as PNG encoders do.
std::string PngAdaptiveEncode(const std::string& data, size_t rowBytes, size_t pixelBytes);

// Tags rows of `rowBytes` bytes with PNG "None": the data as it is, under a predictor.
std::string PngNoneEncode(std::string data, size_t rowBytes);

// Filters rows of `columns` bytes with PNG "Up" (each byte minus the one above it).
std::string PngUpEncode(const std::string& data, size_t columns);

}  // namespace tamsel
