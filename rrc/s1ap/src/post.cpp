// Re-working the codec's print: re-indentation, identifier names, IE texts
// placed after the braces of their fields, failure blocks.

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "s1ap.h"

namespace rrc::s1ap {

// Builds and edits the printed text as growing strings. TextWork collects re-indented pieces in
// ieText, then moves them into result, either at its end or just after a chosen closing brace;
// each move empties ieText for the next piece. Placing text by brace needs RecordBracePositions to
// have run on the current result, because the recorded offsets go stale when result is changed by
// other means. The free functions keep no state: each takes a printed text and returns a new
// string, with indentation, identifier names or dotted octets worked in.
std::string Reindent(const std::string& text, int level, bool titled) {
  // A titled text gets an apostrophe on a line of its own before and after it. These frame lines
  // go through the loop below, so they are indented like the body.
  const std::string framed = titled ? "\n'\n" + text + "\n'\n" : "\n" + text;
  // The indent grows faster than the level: level 1 gives 4 spaces, level 2 gives 10 and level 3
  // gives 18. Level must not be negative, since it is converted to size_t before the
  // multiplication.
  const size_t width = size_t(level) * size_t(level + 3);
  std::string out;
  // Room for eight indents is only a starting estimate; a text with more runs makes the string
  // grow.
  out.reserve(framed.size() + width * 8);
  bool startRun = true;
  for (char c : framed) {
    // The indent is written only when another character follows, so a text ending in a newline
    // gets no trailing spaces. The leading newline of the frame is itself preceded by one indent.
    if (startRun) out.append(width, ' ');
    out += c;
    // A '|' opens a new run just as a newline does. At level 1 an untitled "a|b" comes out as a
    // newline, then "a|" and "b", each of the three preceded by 4 spaces.
    startRun = c == '\n' || c == '|';
  }
  return out;
}

void TextWork::AppendReindented(const std::string& text, int level, bool titled) {
  ieText += Reindent(text, level, titled);
}

void TextWork::FlushIeText() {
  // Clearing here keeps the same IE text from being placed twice by a later flush or insertion.
  result += ieText;
  ieText.clear();
}

// Takes a snapshot of the offset of each '}' in result, in ascending order. Braces that
// InsertIeText brings in later are not added, so an index keeps meaning the n-th brace of the text
// as it stood at this call.
void TextWork::RecordBracePositions() {
  braces.clear();
  for (size_t i = 0; i < result.size(); ++i)
    if (result[i] == '}') braces.push_back(i);
}

// Places the pending IE text right after the n-th recorded brace, counting from 0, and empties it.
// A second insertion at the same n lands directly after the brace, ahead of the text put there
// first.
void TextWork::InsertIeText(size_t n) {
  // A body printed with fewer braces than its fields imply: the text goes
  // to the end rather than nowhere.
  if (n >= braces.size()) {
    // Appending at the end leaves the recorded offsets valid, as all of them lie before the new
    // text.
    FlushIeText();
    return;
  }
  const size_t p = braces[n];
  // A comma directly after the brace is overwritten with a space, not erased, so no recorded
  // offset moves. The third brace from the end is exempt: with 5 recorded braces, n = 2 keeps its
  // comma.
  if (n + 3 != braces.size() && p + 1 < result.size() && result[p + 1] == ',') result[p + 1] = ' ';
  result.insert(p + 1, ieText);
  // Later braces move right by the length of the inserted text. With braces at 10, 20 and 30,
  // inserting 7 characters at n = 0 leaves 10, 27 and 37. This must run before ieText is cleared,
  // or the shift would be zero.
  for (size_t i = n + 1; i < braces.size(); ++i) braces[i] += ieText.size();
  ieText.clear();
}

void TextWork::AppendValueParsingError(int64_t id, const char* name, int level) {
  char block[300];
  // snprintf cuts the block to 299 characters. The fixed wording and the longest int take 41 of
  // them, so a name of up to 258 characters fits whole. The name must be a terminated string, and
  // the id is narrowed to int for printing.
  snprintf(block, sizeof block, "value Parsing Error ::=\nid %d , %s", int(id), name);
  AppendReindented(block, level, true);
}

void TextWork::AppendValueParsingError(int64_t id, int level) {
  // The range test comes before the lookup because the id may come from decoded data and the name
  // array has only kIeNameCount entries. An id outside it still gets a block with its number.
  AppendValueParsingError(id, id >= 0 && id < kIeNameCount ? ProtocolIeIdNames[id] : "", level);
}

// Copies the text piecewise and writes the identifier's name in parentheses before the comma that
// follows its number: "id 8," becomes "id 8 (id-eNB-UE-S1AP-ID),". Numbers outside the name array
// pass through unchanged.
std::string AnnotateProtocolIeIds(const std::string& text) {
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t at = text.find("id", start);
    // Only "id" followed by a space and a digit names an identifier; a
    // private IE's "id local : 5" does not.
    while (at != std::string::npos &&
           !(at + 3 < text.size() && text[at + 2] == ' ' && isdigit(uint8_t(text[at + 3]))))
      at = text.find("id", at + 2);
    if (at == std::string::npos) break;
    const size_t comma = text.find(',', at);
    // With no comma left there is no place for a name, so the loop ends and the remaining text is
    // copied as it is.
    if (comma == std::string::npos) break;
    // The test above guarantees a digit at at + 3, so the comma lies beyond it and the subtraction
    // cannot wrap. strtol stops at the first character that is not a digit, so blanks before the
    // comma do no harm.
    const std::string digits = text.substr(at + 3, std::min<size_t>(10, comma - (at + 3)));
    const long number = strtol(digits.c_str(), nullptr, 10);
    out.append(text, start, comma - start);
    if (number >= 0 && number < kIeNameCount) {
      out += " (";
      out += ProtocolIeIdNames[number];
      out += ')';
    }
    // The search resumes at the comma in the input, so the "id" within an added name is never
    // scanned, and the comma is copied with the next piece.
    start = comma;
  }
  out.append(text, start, std::string::npos);
  return out;
}

// Walks the text word by word, split at spaces only, until a word equals name, then swaps the next
// quoted value for decimal octets. If the name or an opening apostrophe is not found, the input is
// returned unchanged.
std::string PrintTransportLayerAddress(const char* name, const std::string& text, uint32_t bitCount,
                                       const uint8_t* octets) {
  std::string out;
  size_t i = 0;
  std::string word;
  bool found = false;
  for (; i < text.size() && !found; ++i) {
    if (text[i] != ' ') {
      word += text[i];
      continue;
    }
    found = word == name;
    out += word;
    out += ' ';
    word.clear();
  }
  if (!found) return text;
  // The loop's increment has already moved i past the space after the name, so the copy below does
  // not repeat that space.
  const size_t quote = text.find('\'', i);
  if (quote == std::string::npos) return text;
  out.append(text, i, quote - i);
  // The bit count is cut to 16 bits and rounded up to whole octets: 32 bits give 4 and 33 give 5.
  // The octets buffer must hold at least that many bytes; a null pointer prints none.
  const size_t count = (size_t(uint16_t(bitCount)) + 7) / 8;
  for (size_t k = 0; k < count && octets != nullptr; ++k) {
    char piece[8];
    // The first octet has no dot before it, so octets 1, 2 and 3 print as "1.2.3". The longest
    // piece, a dot and three digits, fits the buffer with its terminator.
    snprintf(piece, sizeof piece, k == 0 ? "%d" : ".%d", int(octets[k]));
    out += piece;
  }
  size_t close = text.find('\'', quote + 1);
  if (close == std::string::npos) return out;
  // The closing apostrophe, the radix letter and the character after it.
  size_t rest = std::min(text.size(), close + 3);
  // Capping rest at the text size matters when the value ends the text, since append throws if its
  // start lies beyond the end.
  out.append(text, rest, std::string::npos);
  return out;
}

}  // namespace rrc::s1ap
