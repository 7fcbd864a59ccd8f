#pragma once

// The symbol table's own definition of `name` (never the environment's), or
// null. The caller holds the library lock.
const char* baselib_table_symbol(const char* name);
