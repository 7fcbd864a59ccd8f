#pragma once

#include <string>
#include <vector>

#include "hoststub/api.h"
#include "hoststub/cstring.h"

// The host's string splitter: splits a text at a separator (one character, a
// separator text, or one character with a quote character) into pieces that
// can be read, replaced and joined again.
class HOSTSTUB_CLASS CStringManager {
 public:
  CStringManager(CString text, char separator);
  CStringManager(CString text, char separator, char quote);
  CStringManager(CString text, const char* separator);
  CStringManager(std::string& text, char separator);
  CStringManager(std::string& text, char separator, char quote);
  CStringManager(std::string& text, const char* separator);
  virtual ~CStringManager();

  // Each returns the number of pieces.
  int SetSplit(CString text, char separator);
  int SetSplit(CString text, const char* separator);
  int SetSplit(std::string& text, char separator);
  int SetSplit(std::string& text, const char* separator);
  // Splits at `separator` outside quoted fields; a field opened by a
  // double quote runs to the separator after the closing `quote`.
  int SetSplitQuestionMark(CString text, char separator, char quote);

  // Replaces the piece at `index`; FALSE when there is no such piece.
  int SetSplitString(CString piece, int index);
  // The pieces joined by the separator text.
  CString GetSourceString();
  int GetCount() const;

  // The piece at `index` ("" outside the pieces) and the number of
  // separators it consumed (0 outside).
  CString GetAt(int index) const;
  unsigned int GetSeparatorCount(int index) const;

  static CString InsertString(CString source, const char* find, const char* insert);
  static CString DeleteString(CString source, CString remove);
  static int CharCount(const char* text, char c);
  static CString FloatString(double value);

 private:
  void Clear();
  void Store(const CString& piece, unsigned int separators);

  std::vector<CString> pieces_;
  CString separatorText_;
  CString joined_;
  std::vector<unsigned int> separatorCounts_;
};
