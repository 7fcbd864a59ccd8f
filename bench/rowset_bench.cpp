// Record sets against SQLite 3 on the same work: append 1,000,000 rows of 8
// numeric columns to a new file, then scan every cell back. SQLite inserts
// them in one transaction through a prepared statement and scans them with
// one SELECT. Neither side syncs to disk (SQLite runs with synchronous=OFF).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ratio.h"
#include "rowset/rowset.h"

namespace {

constexpr int32_t kRows = 1000000;
constexpr int kColumns = 8;

// Four unsigned 32-bit columns, two signed 64-bit, two doubles.
constexpr struct {
  const char* name;
  int32_t type, size;
} kLayout[kColumns] = {
    {"time", 0x1009, 4}, {"cell", 0x1009, 4}, {"rssi", 0x1009, 4}, {"snr", 0x1009, 4},
    {"id", 0x1006, 8},   {"seq", 0x1006, 8},  {"lat", 0x100C, 8},  {"lon", 0x100C, 8},
};

// One row grouped by type in column order: u holds columns 0 to 3, i holds 4 and 5, d holds 6 and
// 7. kLayout, the SQL table and the read and write loops all depend on this order.
struct Row {
  uint32_t u[4];
  int64_t i[2];
  double d[2];
};

// Derives each cell from the row number, so both stores get identical data. Row 100 gives u =
// {100, 700, 3, 7}, i = {100000300, -100} and d = {37.5001, 126.9999}. The product with 1000003 is
// formed in 64 bits because it passes the 32-bit range from row 2148 on.
Row MakeRow(int32_t r) {
  return {{static_cast<uint32_t>(r), static_cast<uint32_t>(r * 7u), static_cast<uint32_t>(r % 97),
           static_cast<uint32_t>(r % 31)},
          {int64_t{r} * 1000003, -int64_t{r}},
          {37.5 + r * 1e-6, 127.0 - r * 1e-6}};
}

// One directory for the whole process, made on the first call, so the files of both stores lie on
// the same file system.
const std::string& Dir() {
  static const std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "rsbenchXXXXXX").string();
    // mkdtemp overwrites the six X's in place, hence the writable string.
    std::string d = mkdtemp(tmpl.data());
    atexit([] { std::filesystem::remove_all(Dir()); });
    return d;
  }();
  return dir;
}

// Writes a complete new file of kRows rows. The state may be null, as in the scan's preparation; a
// failed open is then not reported here but shows up when the scan tries to open the file.
void FillRowset(const std::string& path, benchmark::State* state) {
  // Starting without a file keeps the row index r equal to the row just appended; rows left from
  // an earlier iteration would shift it.
  std::filesystem::remove(path);
  RsParamBlock* b = rsAllocParam(1, kColumns, 0, 0);
  for (int k = 0; k < kColumns; ++k)
    rsSetColumnParam(b, k, kLayout[k].name, nullptr, kLayout[k].type, kLayout[k].size);
  RsOpenRequest req{b, nullptr, nullptr};
  RsContext* c = nullptr;
  if (rsOpen(&c, path.c_str(), &req, nullptr) != 0) {
    if (state) state->SkipWithError("rsOpen failed");
    rsFreeParam(b);
    return;
  }
  // The column description is needed only up to the open, so it is released on both the failing
  // and the successful path.
  rsFreeParam(b);
  for (int32_t r = 0; r < kRows; ++r) {
    const Row row = MakeRow(r);
    rsAppendRow(c);
    for (int k = 0; k < 4; ++k) rsWriteValue(c, r, k, &row.u[k]);
    for (int k = 0; k < 2; ++k) rsWriteValue(c, r, 4 + k, &row.i[k]);
    for (int k = 0; k < 2; ++k) rsWriteValue(c, r, 6 + k, &row.d[k]);
  }
  // The close falls inside the timed iteration, as sqlite3_close does on the other side.
  rsClose(c);
}

void BM_RowsetAppend(benchmark::State& state) {
  const std::string path = Dir() + "/append.rsf";
  for (auto _ : state) FillRowset(path, &state);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RowsetAppend)->Unit(benchmark::kMillisecond);

void BM_RowsetScan(benchmark::State& state) {
  const std::string path = Dir() + "/scan.rsf";
  // Filled before the loop, so the writing is not part of the scan's time.
  FillRowset(path, nullptr);
  for (auto _ : state) {
    RsContext* c = nullptr;
    // A scan opens as readers do: for reading, under a shared lock.
    if (rsOpenReadOnly(&c, path.c_str(), nullptr) != 0) {
      state.SkipWithError("rsOpenReadOnly failed");
      break;
    }
    const int32_t rows = rsGetRowCount(c);
    double sum = 0;
    for (int32_t r = 0; r < rows; ++r) {
      Row row;
      for (int k = 0; k < 4; ++k) rsReadValue(c, r, k, &row.u[k]);
      for (int k = 0; k < 2; ++k) rsReadValue(c, r, 4 + k, &row.i[k]);
      for (int k = 0; k < 2; ++k) rsReadValue(c, r, 6 + k, &row.d[k]);
      // Adding up every cell gives each read a use, so the compiler can't drop it; the SQLite scan
      // forms the same sum to keep the work equal.
      sum += row.u[0] + row.u[1] + row.u[2] + row.u[3] + static_cast<double>(row.i[0] + row.i[1]) +
             row.d[0] + row.d[1];
    }
    benchmark::DoNotOptimize(sum);
    rsClose(c);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RowsetScan)->Unit(benchmark::kMillisecond);

sqlite3* OpenDb(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    // sqlite3_open usually hands back a handle even when it fails, and that handle still has to be
    // closed.
    sqlite3_close(db);
    return nullptr;
  }
  // This setting belongs to the connection and is not stored in the file, so it is made again at
  // every open.
  sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  return db;
}

// Each step runs only while ok holds, so the first failure skips the rest, COMMIT included, but
// the statement and the connection are still released. Closing with the transaction open rolls it
// back.
bool FillSqlite(const std::string& path) {
  std::filesystem::remove(path);
  sqlite3* db = OpenDb(path);
  if (!db) return false;
  // BEGIN comes last in the same string as the table's creation; without it each INSERT would be a
  // transaction of its own.
  bool ok = sqlite3_exec(db,
                         "CREATE TABLE t(time INTEGER, cell INTEGER, rssi INTEGER, snr INTEGER, "
                         "id INTEGER, seq INTEGER, lat REAL, lon REAL);"
                         "BEGIN",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?)", -1, &st, nullptr) ==
                 SQLITE_OK;
  for (int32_t r = 0; ok && r < kRows; ++r) {
    const Row row = MakeRow(r);
    // Bind positions count from 1, so the groups start at 1, 5 and 7, while the column reads in
    // the scan count from 0 and start at 0, 4 and 6. The unsigned values go in as 64-bit integers
    // to keep their full range.
    for (int k = 0; k < 4; ++k) sqlite3_bind_int64(st, k + 1, row.u[k]);
    for (int k = 0; k < 2; ++k) sqlite3_bind_int64(st, 5 + k, row.i[k]);
    for (int k = 0; k < 2; ++k) sqlite3_bind_double(st, 7 + k, row.d[k]);
    // An INSERT returns no rows, so success is SQLITE_DONE. The statement must be reset before new
    // values can be bound for the next row.
    ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_reset(st) == SQLITE_OK;
  }
  // Comes before the close, which would refuse with SQLITE_BUSY while a statement is still alive;
  // a null statement from a failed prepare is accepted.
  sqlite3_finalize(st);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

void BM_SqliteInsert(benchmark::State& state) {
  const std::string path = Dir() + "/append.db";
  for (auto _ : state) {
    if (!FillSqlite(path)) {
      state.SkipWithError("sqlite insert failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SqliteInsert)->Unit(benchmark::kMillisecond);

void BM_SqliteScan(benchmark::State& state) {
  const std::string path = Dir() + "/scan.db";
  if (!FillSqlite(path)) {
    state.SkipWithError("sqlite fill failed");
    return;
  }
  for (auto _ : state) {
    // Opening, preparing and closing are timed in each iteration, to match the open and close in
    // the record set scan.
    sqlite3* db = OpenDb(path);
    sqlite3_stmt* st = nullptr;
    if (!db || sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &st, nullptr) != SQLITE_OK) {
      // Also reached with a null handle when the open failed, which sqlite3_close takes as a
      // no-op.
      sqlite3_close(db);
      state.SkipWithError("sqlite select failed");
      break;
    }
    double sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      Row row;
      for (int k = 0; k < 4; ++k) row.u[k] = static_cast<uint32_t>(sqlite3_column_int64(st, k));
      for (int k = 0; k < 2; ++k) row.i[k] = sqlite3_column_int64(st, 4 + k);
      for (int k = 0; k < 2; ++k) row.d[k] = sqlite3_column_double(st, 6 + k);
      sum += row.u[0] + row.u[1] + row.u[2] + row.u[3] + static_cast<double>(row.i[0] + row.i[1]) +
             row.d[0] + row.d[1];
    }
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SqliteScan)->Unit(benchmark::kMillisecond);

// Runs before main, so the ratios are declared by the time the results are printed. They compare
// times, so a rate three times as high is a ratio of 1/3: 200 ms against 900 ms gives 0.222 and
// meets the 0.333 target.
const bool registered = [] {
  // Appends at least 3 times and scans at least 1.5 times SQLite's rate,
  // the file locks included.
  bench::ReportRatio("BM_RowsetAppend", "BM_SqliteInsert", 1.0 / 3.0);
  bench::ReportRatio("BM_RowsetScan", "BM_SqliteScan", 1.0 / 1.5);
  return true;
}();

}  // namespace
