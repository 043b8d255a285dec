/* asan.h: ORVEL_ASAN is defined when AddressSanitizer is on, which gcc
** tells with a macro and clang with a feature test. */
#ifndef ORVEL_ASAN_H
#define ORVEL_ASAN_H

#if defined(__SANITIZE_ADDRESS__)
#define ORVEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEL_ASAN 1
#endif
#endif

#endif
