#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ini {

// Profile-file access with the semantics programs written against the Windows
// profile functions expect:
// - section and key names compare case-insensitively (ASCII) and are trimmed;
// - the first occurrence of a section or key wins;
// - a value is trimmed, and one pair of matching surrounding quotes (" or ')
//   is removed; the rest of the line is the value (no inline comments); a
//   write puts a value with a blank at either end, or one wrapped in matching
//   quotes, inside double quotes, so that it reads back as written;
// - a UTF-8 byte-order mark at the start of the file is no part of its first
//   line, and a rewrite keeps it;
// - lines starting with ';' are comments; a line without '=' is no entry
//   (it is kept, but never read as a key);
// - lines end in "\n", "\r\n" or a lone "\r", each kept on write;
// - a write through a symbolic link goes to the link's target;
// - a write rewrites only the one line it concerns and keeps every other line
//   (comments, blank lines, unknown keys, line endings) as it stands; a missing
//   section is appended at the end, a missing key after the section's last
//   non-blank line;
// - nothing is cached: every call reads the file afresh.
// A missing or unreadable file reads as empty; a file that exists but cannot
// be read (a folder, a device, over 1 MiB, no permission, UTF-16 text or NUL
// bytes) is never rewritten: the writes below fail on it.

// Why the file cannot be read as a profile, empty when it can (a missing
// file can: it reads as empty). For callers that must say so.
std::string ReadProblem(const std::string& path);

// The value, or nullopt when the file, section or key is missing.
std::optional<std::string> Read(const std::string& path, std::string_view section,
                                std::string_view key);

// Read() with a default for a missing key.
std::string GetString(const std::string& path, std::string_view section, std::string_view key,
                      std::string_view defaultValue);

// Writes key=value; returns false when the file cannot be written (a missing
// folder is not created).
bool WriteString(const std::string& path, std::string_view section, std::string_view key,
                 std::string_view value);

// Writes several keys of one section in one replacement of the file: a
// reader, or a crash, sees all of them or none. False, with errno when the
// system refused, when the file cannot be written.
bool WriteStrings(const std::string& path, std::string_view section,
                  const std::vector<std::pair<std::string_view, std::string_view>>& entries);

// Removes one key (true also when it was not there).
bool DeleteKey(const std::string& path, std::string_view section, std::string_view key);

// Removes a section with all its lines.
bool DeleteSection(const std::string& path, std::string_view section);

// Section names in file order, first spelling of each.
std::vector<std::string> SectionNames(const std::string& path);

// Key names of a section in file order.
std::vector<std::string> KeyNames(const std::string& path, std::string_view section);

}  // namespace platform::ini
