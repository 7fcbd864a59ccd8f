/*
 * Keeps record sets in process memory and journals the calls that open, fill and close them.
 * Fields gathered by AppendField enter a store when Open creates it; AddNew then adds a row, and
 * PutValue fills the last row. Stores sit in a process-wide map, so a set opened for reading
 * shares its rows with the set that writes them. One mutex guards the map and the stores'
 * contents, but not a record set's own members.
 */
#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "hoststub/host.h"
#include "journal.h"

using hoststub::JournalLine;

struct CDaRecordSet::Store {
  struct Field {
    CString name;
    int type, size, decimals;
  };
  struct Row {
    uint16_t tag = 0;
    // One map per value type, so a put replaces only a value of its own type in that column.
    std::map<int, CString> texts;
    std::map<int, int64_t> numbers;
    std::map<int, double> reals;
  };
  std::vector<Field> fields;
  std::vector<Row> rows;
  std::map<std::pair<int, int>, double> subValues;  // (kind, column) -> value
};

namespace {

std::mutex& StoreMutex() {
  static std::mutex mu;
  return mu;
}

// Every record set written in this process, by (folder, name).
std::map<std::pair<std::string, std::string>, std::shared_ptr<CDaRecordSet::Store>>& Stores() {
  static std::map<std::pair<std::string, std::string>, std::shared_ptr<CDaRecordSet::Store>> stores;
  return stores;
}

// Atomic because it is set and read without holding the store mutex.
std::atomic<bool>& KeepRows() {
  static std::atomic<bool> keep{true};
  return keep;
}

JournalLine Call(const char* member) {
  // Returned without a copy, so the line is written once, in the caller, after its arguments have
  // been chained on.
  return JournalLine(std::string("CDaRecordSet::") + member);
}

}  // namespace

CDaRecordSet::CDaRecordSet() = default;
CDaRecordSet::~CDaRecordSet() = default;

void CDaRecordSet::SetKeepRows(bool keep) {
  KeepRows() = keep;
}

std::shared_ptr<CDaRecordSet> CDaRecordSet::MakeShared() {
  Call("MakeShared");
  return std::make_shared<CDaRecordSet>();
}

bool CDaRecordSet::IsOpen() const {
  Call("IsOpen");
  return m_pStore != nullptr;
}

void CDaRecordSet::AppendField(const char* name, int type, int size, int decimals) {
  Call("AppendField").Text(name).Number(type).Number(size).Number(decimals);
  m_PendingFields.push_back({CString(name), type, size, decimals});
}

void CDaRecordSet::SetRound(short factor, double offset) {
  Call("SetRound").Number(factor).Real(offset);
  m_RoundFactor = factor;
  m_RoundOffset = offset;
}

bool CDaRecordSet::Open(const char* folder, const char* name, int mode) {
  Call("Open").Text(folder).Text(name).Number(mode);
  if (name == nullptr || *name == '\0') return false;
  // A null folder is filed as "", so both open the same store.
  const auto key = std::make_pair(std::string(folder ? folder : ""), std::string(name));
  std::lock_guard<std::mutex> lock(StoreMutex());
  auto& stores = Stores();
  if (mode == kOpenCreate) {
    auto store = std::make_shared<Store>();
    // The pending fields are copied and stay in place until Close, so another create before then
    // starts with them too.
    for (const PendingField& f : m_PendingFields) {
      store->fields.push_back({f.name, f.type, f.size, f.decimals});
    }
    // Replaces an earlier store of the same key; sets that still hold the old one keep it alive
    // through their shared_ptr.
    stores[key] = store;
    m_pStore = store;
  } else if (mode == kOpenRead) {
    auto it = stores.find(key);
    // Returns before m_pStore changes, so a set that was already open stays on its earlier store.
    if (it == stores.end()) return false;
    m_pStore = it->second;
  } else {
    return false;
  }
  m_Folder = folder;
  m_Name = name;
  m_TotalRowCnt = static_cast<int>(m_pStore->rows.size());
  return true;
}

void CDaRecordSet::SetFileMergeCount(int count) {
  Call("SetFileMergeCount").Number(count);
  m_FileMergeCount = count;
}
void CDaRecordSet::SetSubTotal(int subTotal) {
  Call("SetSubTotal").Number(subTotal);
  m_SubTotal = subTotal;
}
void CDaRecordSet::SetVersion(double version) {
  Call("SetVersion").Real(version);
  m_Version = version;
}

void CDaRecordSet::AddNew(uint16_t tag) {
  Call("AddNew").Number(tag);
  // With row keeping off the call is still journaled but adds nothing; while the store has no
  // rows, PutValue drops its values.
  if (m_pStore == nullptr || !KeepRows()) return;
  std::lock_guard<std::mutex> lock(StoreMutex());
  m_pStore->rows.push_back(Store::Row{.tag = tag});
  // Updates this set's count only; other sets on the same store keep the count they last took.
  m_TotalRowCnt = static_cast<int>(m_pStore->rows.size());
}

void CDaRecordSet::PutValue(int column, int64_t value) {
  Call("PutValue").Number(column).Number(value);
  std::lock_guard<std::mutex> lock(StoreMutex());
  if (m_pStore != nullptr && !m_pStore->rows.empty()) m_pStore->rows.back().numbers[column] = value;
}

void CDaRecordSet::PutValue(int column, double value) {
  Call("PutValue").Number(column).Real(value);
  std::lock_guard<std::mutex> lock(StoreMutex());
  if (m_pStore != nullptr && !m_pStore->rows.empty()) m_pStore->rows.back().reals[column] = value;
}

void CDaRecordSet::PutValue(int column, const char* text, int length) {
  Call("PutValue").Number(column).Text(text).Number(length);
  std::lock_guard<std::mutex> lock(StoreMutex());
  if (m_pStore != nullptr && !m_pStore->rows.empty()) {
    m_pStore->rows.back().texts[column] =
        length >= 0 && text ? CString(text, length) : CString(text);
  }
}

void CDaRecordSet::PutSubValue(int kind, int column, double value, int row) {
  Call("PutSubValue").Number(kind).Number(column).Real(value).Number(row);
  std::lock_guard<std::mutex> lock(StoreMutex());
  // The row is journaled but is not part of the key: a later value for the same kind and column
  // replaces this one, also when it comes through PutSubValue2.
  if (m_pStore != nullptr) m_pStore->subValues[{kind, column}] = value;
}

void CDaRecordSet::PutSubValue2(int kind, int column, double value, int row) {
  Call("PutSubValue2").Number(kind).Number(column).Real(value).Number(row);
  std::lock_guard<std::mutex> lock(StoreMutex());
  if (m_pStore != nullptr) m_pStore->subValues[{kind, column}] = value;
}

// Leaves value untouched when the set is closed or nothing was put for this kind and column, so
// the caller should preset it.
void CDaRecordSet::GetSubValue(int kind, int column, double& value, int row) const {
  Call("GetSubValue").Number(kind).Number(column).Number(row);
  std::lock_guard<std::mutex> lock(StoreMutex());
  if (m_pStore == nullptr) return;
  auto it = m_pStore->subValues.find({kind, column});
  if (it != m_pStore->subValues.end()) value = it->second;
}

void CDaRecordSet::Close() {
  Call("Close");
  // Gives up this set's reference only; the map still holds the store, so kOpenRead can find it
  // again. The row count, name and rounding stay as they were.
  m_pStore.reset();
  m_PendingFields.clear();
}

CDaRecordSet::operator RsContext*() const {
  return m_pContext;
}
bool CDaRecordSet::IsNewMergeModel() const {
  return m_NewMergeModel;
}
void CDaRecordSet::SetCheckNewMergeModel(bool value) {
  m_NewMergeModel = value;
}
void CDaRecordSet::SetAbnormalExit(bool value) {
  m_AbnormalExit = value;
}
void CDaRecordSet::AddRefCol(int column) {
  m_RefCols.push_back(column);
}
int CDaRecordSet::GetRefCol(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_RefCols.size()) {
    throw std::invalid_argument("CDaRecordSet::GetRefCol: index outside the array");
  }
  return m_RefCols[static_cast<size_t>(index)];
}
const std::vector<int>& CDaRecordSet::GetRefColArray() const {
  return m_RefCols;
}
std::vector<CString>* CDaRecordSet::GetLegendInfoList() {
  // The caller gets the set's own list and can change it in place; the pointer is good only while
  // this object lives.
  return &m_LegendInfo;
}
int CDaRecordSet::GetTotalRowCnt() const {
  return m_TotalRowCnt;
}
