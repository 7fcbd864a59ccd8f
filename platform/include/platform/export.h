#pragma once

// Marks a function that a shared library hands to its callers. Everything else
// is hidden by the build's default visibility and by each library's export map.
#define TOVAN_EXPORT extern "C" __attribute__((visibility("default")))
