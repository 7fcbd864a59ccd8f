/*
 * Each function here journals its name and arguments and returns 0 whatever it was given. The
 * JournalLine temporary is destroyed at the end of its statement, so the line is handed over
 * before the function returns.
 */
#include "hoststub/mainmodule.h"

#include "journal.h"

using hoststub::JournalLine;

int VelkSetProductName(const char* name) {
  JournalLine("VelkSetProductName").Text(name);
  return 0;
}

int VelkSetVisable(int visible) {
  JournalLine("VelkSetVisable").Number(visible);
  return 0;
}

int VelkParsing(const char* path, int a, int b, int c, int d) {
  JournalLine("VelkParsing").Text(path).Number(a).Number(b).Number(c).Number(d);
  return 0;
}

int VelkCreateReport(const char* argument) {
  JournalLine("VelkCreateReport").Text(argument);
  return 0;
}

int VelkViewFiles(const char* argument) {
  JournalLine("VelkViewFiles").Text(argument);
  return 0;
}

int VelkCloseAllModel(int flag) {
  JournalLine("VelkCloseAllModel").Number(flag);
  return 0;
}
