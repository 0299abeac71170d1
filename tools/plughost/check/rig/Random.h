// The one random source of the checks: a seeded splitmix64 stream. The same seed and check name
// give the same values on every platform, so a failure found with --seed N comes back with it.
#pragma once

#include <cstdint>
#include <string>

namespace plughost::check {

class Random {
 public:
  // A stream of its own for each check: the run's seed mixed with the check's name.
  Random(std::uint64_t seed, const std::string& stream) : state(seed) {
    for (const char c : stream) state = (state ^ static_cast<unsigned char>(c)) * kPrime;
  }

  std::uint64_t Next() {
    used = true;
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, count); 0 when count is 0.
  std::uint32_t Below(std::uint32_t count) {
    return count == 0 ? 0 : static_cast<std::uint32_t>(Next() % count);
  }
  // Uniform in [low, high].
  float Between(float low, float high) {
    const double unit = static_cast<double>(Next() >> 11) / 9007199254740992.0;  // 2^53
    return static_cast<float>(low + (static_cast<double>(high) - low) * unit);
  }
  // Whether any value was drawn: the result then names the seed.
  bool Used() const { return used; }

 private:
  static constexpr std::uint64_t kPrime = 0x100000001B3ull;
  std::uint64_t state;
  bool used = false;
};

}  // namespace plughost::check
