// Inputs for the encoder tests, made on the spot and the same on every run: each kind of data
// that drives an encoder down a different road (text, program-like binary, noise, long runs,
// the escape byte 144, the smallest sizes, and a multi-megabyte mix that fills dictionaries
// and windows many times over).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace samples {

struct Input {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Prose(size_t size, uint32_t seed);
std::vector<uint8_t> ProgramLike(size_t size, uint32_t seed);
std::vector<uint8_t> Noise(size_t size, uint32_t seed);
// Runs of one byte value, from single bytes to thousands, often of 0 and 144.
std::vector<uint8_t> Runs(size_t size, uint32_t seed);

// The whole set, the multi-megabyte mix last.
const std::vector<Input>& All();

// A file from the shared fixtures, empty when it is missing.
std::vector<uint8_t> Fixture(const std::string& relativePath);

}  // namespace samples
