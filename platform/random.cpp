#include "platform/random.h"

#include "platform/system.h"

#include <unistd.h>

namespace platform {

// xoshiro128** (Blackman and Vigna): four 32-bit words of state, period 2^128 - 1, good
// equidistribution of the upper bits that make the single-precision value.
namespace {

std::uint32_t g_state[4];

inline std::uint32_t rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

std::uint32_t next() {
  const std::uint32_t result = rotl(g_state[1] * 5u, 7) * 9u;
  const std::uint32_t t = g_state[1] << 9;
  g_state[2] ^= g_state[0];
  g_state[3] ^= g_state[1];
  g_state[1] ^= g_state[2];
  g_state[0] ^= g_state[3];
  g_state[2] ^= t;
  g_state[3] = rotl(g_state[3], 11);
  return result;
}

// splitmix32-style scrambling so that small or similar seeds give unrelated states.
std::uint32_t mix(std::uint32_t z) {
  z += 0x9E3779B9u;
  z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
  z = (z ^ (z >> 13)) * 0xC2B2AE35u;
  return z ^ (z >> 16);
}

// The seed is two words (what the seeding dialogue asks for); they are spread over the four
// words of state.
constexpr int kSeedWords = 2;
std::vector<std::int32_t> g_seed(kSeedWords, 0);

}  // namespace

int Random_Seed_Size() { return kSeedWords; }

void Random_Seed_Put(std::span<const std::int32_t> seed) {
  for (int i = 0; i < kSeedWords; ++i) {
    g_seed[std::size_t(i)] = std::size_t(i) < seed.size() ? seed[std::size_t(i)] : 0;
  }
  std::uint32_t acc = 0x6A09E667u;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t word = i < kSeedWords ? std::uint32_t(g_seed[std::size_t(i)]) : 0u;
    acc = mix(acc ^ word ^ std::uint32_t(i) * 0x3C6EF372u);
    g_state[i] = acc;
  }
  if ((g_state[0] | g_state[1] | g_state[2] | g_state[3]) == 0) g_state[0] = 1;  // never the all-zero state
}

std::vector<std::int32_t> Random_Seed_Get() { return g_seed; }

namespace {
// The process starts from the all-zero seed, so runs that never seed are repeatable.
const bool g_started = [] {
  const std::int32_t zero[2] = {0, 0};
  Random_Seed_Put(zero);
  return true;
}();
}  // namespace

void Random_Seed_From_Clock() {
  const auto d = Now();
  const std::int32_t s[2] = {std::int32_t(Clock_Ticks()) ^ (std::int32_t(getpid()) << 16),
                             d.millisecond + 1000 * (d.second + 60 * d.minute) + 3600000 * d.hour};
  Random_Seed_Put(s);
}

float Random_Number() {
  // 24 random bits: every value is exactly representable and below 1.
  return float(next() >> 8) * (1.0f / 16777216.0f);
}

double Random_Number_Dp() {
  const std::uint64_t hi = next() >> 5, lo = next() >> 6;  // 27 + 26 = 53 bits
  return double(hi * 67108864u + lo) * (1.0 / 9007199254740992.0);
}

}  // namespace platform
