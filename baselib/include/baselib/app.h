#pragma once

// Start-up and shut-down of UI programs, assertions, the locale answers, a
// bitmap's size and starting other programs. The parts that need the Qt
// widgets live in the companion library (baselib/qtui.h).

#include <stdint.h>

#include "platform/export.h"

// What the locale answers are computed from: the country code (the telephone
// country code, 81 for Japan) and the user-interface language (a Windows
// language id, 1042 for Korean, 1033 for English).
struct bl_locale_info {
  int32_t country;
  int32_t ui_language;
};
typedef void (*bl_locale_provider)(bl_locale_info* out);

// Replaces where the locale answers come from (null: the process locale) and
// forgets the answers kept so far. Answers the previous provider.
TOVAN_EXPORT bl_locale_provider set_locale_provider(bl_locale_provider provider);
TOVAN_EXPORT int32_t is_japanese(void);
TOVAN_EXPORT int32_t is_chinese(void);
TOVAN_EXPORT int32_t is_english(void);
// 128 Shift-JIS, 129 Hangul, 134 GB2312, 1 the default character set.
TOVAN_EXPORT int32_t get_default_charset(void);

// With a zero condition: reports the message and where through the message
// handler, ends the object layer and exits with code 1.
TOVAN_EXPORT void pwx_assert(int32_t condition, const char* message, const char* file,
                             uint32_t line);

// Width and height of a Windows bitmap file; 0 and 0 when it cannot be read.
TOVAN_EXPORT void get_bitmap_size(const char* path, int32_t* width, int32_t* height);
// Starts the program named by the first word of the line with the other words
// as its arguments (double quotes group words; no shell ever sees the line).
// flags 2 waits and answers the exit code; else 0 at once. Flag 1 (hide the
// window) has nothing to hide here. 0 also when the program cannot be started.
TOVAN_EXPORT int32_t launch_command(const char* command_line, int32_t flags);
