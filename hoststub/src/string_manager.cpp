/*
 * Splits text into pieces at a separator, optionally with quoted fields, and gives them back by
 * index or joined. Each split begins with Clear and adds pieces through Store, which keeps pieces_
 * and separatorCounts_ the same length, so one index check serves both. Only the split by a text
 * separator sets separatorText_, which Clear leaves alone and GetSourceString puts between pieces.
 */
#include "hoststub/string_manager.h"

CStringManager::CStringManager(CString text, char separator) {
  SetSplit(text, separator);
}
CStringManager::CStringManager(CString text, char separator, char quote) {
  SetSplitQuestionMark(text, separator, quote);
}
CStringManager::CStringManager(CString text, const char* separator) {
  SetSplit(text, separator);
}
CStringManager::CStringManager(std::string& text, char separator)
    : CStringManager(CString(text), separator) {}
CStringManager::CStringManager(std::string& text, char separator, char quote)
    : CStringManager(CString(text), separator, quote) {}
CStringManager::CStringManager(std::string& text, const char* separator)
    : CStringManager(CString(text), separator) {}

CStringManager::~CStringManager() {
  Clear();
}

void CStringManager::Clear() {
  pieces_.clear();
  separatorCounts_.clear();
}

void CStringManager::Store(const CString& piece, unsigned int separators) {
  pieces_.push_back(piece);
  separatorCounts_.push_back(separators);
}

int CStringManager::SetSplit(CString text, char separator) {
  Clear();
  if (text.IsEmpty()) return 0;
  // Empty pieces are kept: "a,,b" at ',' gives "a", "" and "b", and "a," gives "a" and "".
  for (int p = text.Find(separator); p >= 0; p = text.Find(separator)) {
    Store(text.Left(p), 1);
    text = text.Mid(p + 1);
  }
  Store(text, 1);
  return GetCount();
}

int CStringManager::SetSplit(CString text, const char* separator) {
  Clear();
  separatorText_ = separator;
  if (text.IsEmpty()) return 0;
  const int width = separatorText_.GetLength();
  // With an empty separator, cutting would not shorten the text, so the search is skipped and the
  // text becomes one piece.
  if (width > 0) {
    for (int p = text.Find(separatorText_); p >= 0; p = text.Find(separatorText_)) {
      Store(text.Left(p), 1);
      text = text.Mid(p + width);
    }
  }
  Store(text, 1);
  return GetCount();
}

int CStringManager::SetSplit(std::string& text, char separator) {
  return SetSplit(CString(text), separator);
}
int CStringManager::SetSplit(std::string& text, const char* separator) {
  return SetSplit(CString(text), separator);
}

// Cuts at each separator and puts quoted fields back together in field until the closing quote.
// For a,"b,c",d with ',' and '"', a is stored first, "b, opens a field, and c" closes it as b,c; d
// is the rest. The separator counts are 1, 2 and 1, since the second field used up two.
int CStringManager::SetSplitQuestionMark(CString text, char separator, char quote) {
  Clear();
  if (text.IsEmpty()) return 0;
  CString field;  // an open quoted field, up to and including its last separator
  bool open = false;
  bool lineBreaksDone = false;
  unsigned int count = 0;
  auto unquote = [quote](CString s) {
    int q = s.Find(quote);
    if (q >= 0) s.Delete(q);
    return s;
  };
  for (;;) {
    const int p = text.Find(separator);
    if (p < 0) {
      // The rest after the last separator: line breaks end fields too.
      if (!lineBreaksDone && text.Find('\n') >= 0) {
        lineBreaksDone = true;
        // With ',' as the separator the loop goes on over the new commas: "a,b\nc" gives "a", "b"
        // and "c".
        text.Replace('\n', ',');
        if (text.Find(separator) >= 0) continue;
      }
      // The last field is kept, closing a quoted field left open.
      CString last = open ? unquote(field + text) : text;
      // unquote took out only the first quote, so the closing one is removed here: "x,y" in quotes
      // ends as x,y.
      if (open && !last.IsEmpty() && last[last.GetLength() - 1] == quote) {
        last.Delete(last.GetLength() - 1);
      }
      // The end of the text counts as one more separator.
      Store(last, count + 1);
      break;
    }
    ++count;
    const CString before = text.Left(p);
    const char previous = p > 0 ? text[p - 1] : '\0';
    if (p == 0 || previous == ',') {
      Store(before, count);
      count = 0;
    } else if (!open && before.Find('"') < 0) {
      Store(before, count);
      count = 0;
    } else if (previous == quote) {
      Store(unquote(field + text.Left(p - 1)), count);
      count = 0;
      field.Empty();
      open = false;
    } else {
      field += text.Left(p + 1);
      open = true;
    }
    text = text.Mid(p + 1);
  }
  return GetCount();
}

// Changes the piece only; its separator count stays as the split left it.
int CStringManager::SetSplitString(CString piece, int index) {
  if (index < 0 || index >= GetCount()) return FALSE;
  pieces_[static_cast<size_t>(index)] = piece;
  return TRUE;
}

CString CStringManager::GetSourceString() {
  joined_.Empty();
  for (const CString& piece : pieces_) {
    if (joined_.IsEmpty()) {
      joined_ += piece;
    } else {
      joined_ += separatorText_;
      joined_ += piece;
    }
  }
  return joined_;
}

int CStringManager::GetCount() const {
  return static_cast<int>(pieces_.size());
}

CString CStringManager::GetAt(int index) const {
  if (index < 0 || index >= GetCount()) return CString();
  return pieces_[static_cast<size_t>(index)];
}

unsigned int CStringManager::GetSeparatorCount(int index) const {
  if (index < 0 || index >= GetCount()) return 0;
  return separatorCounts_[static_cast<size_t>(index)];
}

CString CStringManager::InsertString(CString source, const char* find, const char* insert) {
  if (find == nullptr || *find == '\0') return source;
  const int p = source.Find(find);
  if (p < 0) return source;
  // Takes out one character at the first match and puts insert in its place: "a#b" with "#" and
  // "xy" gives "axyb".
  source.Delete(p, 1);
  source.Insert(p, insert);
  return source;
}

CString CStringManager::DeleteString(CString source, CString remove) {
  if (remove.IsEmpty()) return source;
  // Searches from the start after each deletion, so a match formed by closing the gap goes too:
  // "aabb" without "ab" becomes "ab", then "".
  for (int p = source.Find(remove); p >= 0; p = source.Find(remove)) {
    source.Delete(p, remove.GetLength());
  }
  return source;
}

int CStringManager::CharCount(const char* text, char c) {
  if (text == nullptr) return 0;
  int n = 0;
  for (; *text; ++text)
    if (*text == c) ++n;
  return n;
}

CString CStringManager::FloatString(double value) {
  CString text;
  // Zeros go first and the point after them, so zeros before the point survive: 100 runs from
  // "100.000000" through "100." to "100", and 2.5 gives "2.5".
  text.Format("%f", value);
  while (!text.IsEmpty() && text[text.GetLength() - 1] == '0') text.Delete(text.GetLength() - 1);
  while (!text.IsEmpty() && text[text.GetLength() - 1] == '.') text.Delete(text.GetLength() - 1);
  return text;
}
