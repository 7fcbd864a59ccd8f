#pragma once

// Marks what libhoststub.so hands to its callers: the host classes keep their
// C++ names, the host's plain functions are C names. Everything else stays
// hidden by the build's default visibility.
#define HOSTSTUB_CLASS __attribute__((visibility("default")))
#define HOSTSTUB_C extern "C" __attribute__((visibility("default")))
#define HOSTSTUB_CXX __attribute__((visibility("default")))

// The host's Windows-style truth values.
using BOOL = int;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
