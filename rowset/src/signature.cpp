/*
 * Tells file kinds apart by their first three bytes, giving 0, 1 or 2; unreadable, shorter or
 * unknown files all give -9.
 */
#include <string.h>

#include "baselib/io.h"
#include "rowset/rowset.h"

int32_t rsConfirmSignature(const char* path) {
  if (!path) return -9;
  iodesc d{};
  d.read = read_file_w32;
  d.seek = seek_file_w32;
  if (open_file_w32(&d, path, IO_MODE_READ) != 0) return -9;
  char sig[3];
  const int32_t n = io_read(&d, sig, 3, 0);
  close_file_w32(&d);
  if (n != 3) return -9;
  if (memcmp(sig, "RSF", 3) == 0) return 0;
  if (memcmp(sig, "VBF", 3) == 0) return 1;
  if (memcmp(sig, "RSB", 3) == 0) return 2;
  return -9;
}
