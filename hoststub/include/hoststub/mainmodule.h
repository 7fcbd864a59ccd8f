#pragma once

#include "hoststub/api.h"

// The host's parsing and report-creation entry points. Here they parse and
// create nothing: each writes one journal line with its arguments and
// returns 0 at once.
HOSTSTUB_C int VelkSetProductName(const char* name);
HOSTSTUB_C int VelkSetVisable(int visible);
HOSTSTUB_C int VelkParsing(const char* path, int a, int b, int c, int d);
HOSTSTUB_C int VelkCreateReport(const char* argument);
HOSTSTUB_C int VelkViewFiles(const char* argument);
HOSTSTUB_C int VelkCloseAllModel(int flag);
