// Whether this build runs under AddressSanitizer, told by the compiler itself (GCC defines
// __SANITIZE_ADDRESS__, Clang answers __has_feature), so that it holds however the flag was
// given.  Under the sanitizer an allocation that cannot be had stops the process with a
// report instead of failing, so a test that forces one cannot run there and says so.
#pragma once

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define HELVORIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HELVORIN_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef HELVORIN_ADDRESS_SANITIZER
#define SKIP_WHERE_FAILED_ALLOCATIONS_STOP() \
  GTEST_SKIP() << "under AddressSanitizer an allocation that cannot be had stops the process"
#else
#define SKIP_WHERE_FAILED_ALLOCATIONS_STOP() static_cast<void>(0)
#endif
