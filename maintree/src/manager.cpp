/*
 * Routes log values into record sets, one per parameter code or one per virtual node instance.
 * SetRecordset or SetVirtualRecordset picks the current wrapper and starts a row; the AddRecord
 * and Jump calls then fill it from left to right, and ReleaseRecordset lets it go. Host record
 * sets are created only when their first row arrives, because a name may depend on the keys pushed
 * by then. Node set factories wait in a list until a section is set or the virtual parameters are
 * inserted.
 */
#include "maintree/manager.h"

#include <cmath>
#include <stdexcept>

namespace maintree_manager {

namespace {
constexpr float kLargestFloat = 3.4028235e38f;
// The largest float widened to double, so that a float marker stored in a double is still
// recognised. The largest double is a different value and passes.
constexpr double kLargestFloatAsDouble = 3.4028234663852886e38;
}  // namespace

MaintreeManager::MaintreeManager(CDaAnalyzer** analyzer, CDaModel** model, CWorkParameter* work)
    : m_pWork(work),
      m_ppAnalyzer(analyzer),
      m_ppModel(model),
      m_VirtualParameters(analyzer, model) {}

MaintreeManager::~MaintreeManager() = default;

// The first builder for a code wins; later ones are dropped. The handles go in before the wrapper
// is made, since the wrapper is constructed from the builder.
void MaintreeManager::AddRecordset(std::shared_ptr<RecordsetBuilder> builder) {
  if (!builder || m_Recordsets.count(builder->ParamCode()) != 0) return;
  builder->SetAnalyzer(m_ppAnalyzer)->SetModel(m_ppModel);
  m_Recordsets.emplace(builder->ParamCode(), std::make_shared<RecordsetWrapper>(builder));
}

void MaintreeManager::AddRecordset(BuilderFactory factory) {
  AddRecordset(factory());
}

// Stores the builder instead of a wrapper, because SetVirtualRecordset makes a new wrapper from a
// copy of it for a node instance. As emplace keeps an existing entry, the first builder for a code
// stays.
void MaintreeManager::AddVirtualRecordset(std::shared_ptr<RecordsetBuilder> builder) {
  if (!builder) return;
  builder->SetAnalyzer(m_ppAnalyzer)->SetModel(m_ppModel);
  m_VirtualBuilders.emplace(builder->ParamCode(), builder);
}

void MaintreeManager::AddVirtualRecordset(BuilderFactory factory) {
  AddVirtualRecordset(factory());
}

void MaintreeManager::AddVirtualNodesetBuilder(NodesetFactory factory) {
  m_NodesetFactories.push_back(std::move(factory));
}

bool MaintreeManager::IsAddedRecordset(unsigned int code) const {
  return m_Recordsets.count(code) != 0;
}

void MaintreeManager::SetAdjustValue(int value) {
  m_VirtualParameters.SetAdjustValue(value);
}

void MaintreeManager::ReplaceColName(CString from, CString to) {
  m_VirtualParameters.ReplaceColName(from, to);
}

// Clearing the list afterwards makes each factory run once, so a later SetSeciton does not add the
// same node sets again.
void MaintreeManager::BuildPendingNodesets() {
  for (NodesetFactory& factory : m_NodesetFactories) {
    std::shared_ptr<VirtualnodeSetBuilder> builder = factory();
    if (!builder) continue;
    auto [root, sets] = builder->build();
    m_VirtualParameters.AddVirtualNodeset(root, sets);
  }
  m_NodesetFactories.clear();
}

// Pending node sets must be in the tree before the section is chosen. If a section is still valid,
// the tree is released first, so the old section's state does not carry over into the new one.
void MaintreeManager::SetSeciton(unsigned int code) {
  BuildPendingNodesets();
  if (m_VirtualParameters.IsSectionValid()) m_VirtualParameters.GetTree().Release();
  m_VirtualParameters.SetSeciton(code);
}

void MaintreeManager::ReleaseSection() {
  m_VirtualParameters.ReleaseSection();
}

// For example, key 2147483647 with offset 1 is pushed as -2147483648; a signed addition would be
// undefined there.
void MaintreeManager::PushPrivateKey(unsigned int code, int key, int offset) {
  // Keys come from the log; the sum wraps as the host's 32-bit sum did.
  m_VirtualParameters.PushPrivateKey(
      code, static_cast<int>(static_cast<unsigned int>(key) + static_cast<unsigned int>(offset)));
}

void MaintreeManager::PopPrivateKey() {
  m_VirtualParameters.PopPrivateKey();
}

// The wrapper outlives this call in its map or node, so its cursor is put back to the starting
// column for the next row.
void MaintreeManager::LeaveCurrent() {
  if (m_pCurrent) m_pCurrent->PresentColumnumber(m_pCurrent->StartingColumnNumber());
  m_pCurrent.reset();
}

// Needs m_pCurrent to be set. Returns false when there is no open host record set, and then no row
// has been added.
bool MaintreeManager::BeginRecord(const sPreHead* head, unsigned int column) {
  RecordsetWrapper& w = *m_pCurrent;
  w.ShirinkToFitColumns();
  if (!w.IsCreatedResultset()) {
    w.SetAnalyzerAndModel(m_ppAnalyzer, m_ppModel, m_pWork);
    const std::deque<int> keys(m_VirtualParameters.GetTree().GetAccumulationKeys());
    // Creating replaces a record set of the same name. One that another
    // wrapper made (two parameters with one name, or keys the name template
    // has no field for) is that wrapper's, so this one is not created.
    const std::pair<std::string, std::string> name(w.ModelFolder().str(), w.NameFor(keys).str());
    if (m_CreatedNames.count(name) == 0 && w.CreateRecordset(keys)) m_CreatedNames.insert(name);
    // Set even when creation failed or was skipped, so it is tried once per wrapper. Later rows
    // are then turned away by the open check below.
    w.IsCreatedResultset(true);
  }
  std::shared_ptr<CDaRecordSet> rs = w.GetRealRecordset();
  if (!rs || !rs->IsOpen()) return false;
  rs->AddNew(head != nullptr ? head->RecordTag() : 0);
  if (w.IsSettingBasicColumns())
    rs->PutValue(0, static_cast<int64_t>(head != nullptr ? head->TimeStamp() : 0));
  w.PresentColumnumber(static_cast<short>(column));
  return true;
}

bool MaintreeManager::SetRecordset(unsigned int code, const sPreHead* head, unsigned int column) {
  LeaveCurrent();
  auto found = m_Recordsets.find(code);
  if (found == m_Recordsets.end()) return false;
  m_pCurrent = found->second;
  // A record set that cannot take the row is not left current, so the
  // values that follow go nowhere.
  if (!BeginRecord(head, column)) {
    LeaveCurrent();
    return false;
  }
  return true;
}

bool MaintreeManager::SetVirtualRecordset(unsigned int code, const sPreHead* head,
                                          unsigned int column) {
  LeaveCurrent();
  BNodeTree& tree = m_VirtualParameters.GetTree();
  BNode* node = tree.GetNode(code);
  if (node == nullptr) return false;
  // A node that already has a record set gets another row in it; only a node without one needs a
  // builder.
  if (node->m_pRecordset) {
    m_pCurrent = node->m_pRecordset;
  } else {
    auto builder = m_VirtualBuilders.find(code);
    if (builder == m_VirtualBuilders.end()) return false;
    // The copy has its own columns and statistics, so instances of the same parameter do not
    // accumulate into one another.
    RecordsetBuilder copy(*builder->second);
    m_pCurrent = std::make_shared<RecordsetWrapper>(copy);
    m_VirtualParameters.AddVirtualRecordset(m_pCurrent);
    for (const auto& c : m_pCurrent->Columns()) {
      // Code 0 belongs to no parameter, as with the basic columns, so there is no node to attach.
      if (c->ColumnParamCode() == 0) continue;
      if (node->IsChildList()) {
        node->m_pRecordset = m_pCurrent;
      } else if (node->IsChild()) {
        // A child's record set is hung on the node of each column's parameter. If columns carry
        // codes 10 and 11, a later call for either finds this same wrapper and does not build a
        // second.
        if (BNode* target = tree.GetNode(c->ColumnParamCode())) target->m_pRecordset = m_pCurrent;
      }
    }
  }
  if (!BeginRecord(head, column)) {
    LeaveCurrent();
    return false;
  }
  return true;
}

// Empty text writes and counts nothing, but the cursor still moves on, so the values after it land
// in their own columns.
template <>
void MaintreeManager::AddRecord<std::string>(const std::string& value) {
  if (!m_pCurrent) return;
  if (!value.empty()) m_pCurrent->AddRecord(value);
  m_pCurrent->PresentColumnumber(static_cast<short>(m_pCurrent->PresentColumnumber() + 1));
}

template <>
void MaintreeManager::AddRecord<CString>(const CString& value) {
  if (!m_pCurrent) return;
  if (!value.IsEmpty()) m_pCurrent->AddRecord(value);
  m_pCurrent->PresentColumnumber(static_cast<short>(m_pCurrent->PresentColumnumber() + 1));
}

// Leaves the present column of this row unwritten and moves to the next.
void MaintreeManager::Jump() {
  if (m_pCurrent)
    m_pCurrent->PresentColumnumber(static_cast<short>(m_pCurrent->PresentColumnumber() + 1));
}

void MaintreeManager::ReleaseRecordset() {
  LeaveCurrent();
}

bool MaintreeManager::Count(unsigned int code, short column) const {
  auto found = m_Recordsets.find(code);
  return found != m_Recordsets.end() && found->second->Count(column);
}

std::shared_ptr<RecordsetWrapper> MaintreeManager::GetRecordset(unsigned int code) const {
  auto found = m_Recordsets.find(code);
  return found != m_Recordsets.end() ? found->second : nullptr;
}

bool MaintreeManager::SaveResultsetAll() {
  bool saved = true;
  // SaveResultset stands before "&& saved" so that one failure does not stop the remaining record
  // sets from being saved. Raw ones and those that got no row are passed over.
  for (auto& [code, w] : m_Recordsets)
    if (w->IsCreatedResultset() && !w->GetRawRecordset()) saved = w->SaveResultset() && saved;
  return m_VirtualParameters.SaveResultsetAll() && saved;
}

// Handles factories that no SetSeciton call has built. Those marked for forced insertion are built
// and given their keys here, so their parameters can appear without log records; the others are
// released unbuilt.
void MaintreeManager::InsertVirtualParameterAll() {
  BNodeTree& tree = m_VirtualParameters.GetTree();
  for (NodesetFactory& factory : m_NodesetFactories) {
    std::shared_ptr<VirtualnodeSetBuilder> builder = factory();
    if (!builder) continue;
    if (!builder->IsForceInsert()) {
      builder->release();
      continue;
    }
    auto [root, sets] = builder->build();
    // The forced keys are read before the tree takes the nodes over (a
    // node it cannot place is freed).
    std::vector<std::pair<unsigned int, int>> forced;
    for (const auto& set : sets)
      for (const VirtualNode* n : set->m_Nodes)
        if (n->m_ForceInsertKey != 2147483647)
          forced.emplace_back(n->m_ParamCode, n->m_ForceInsertKey);
    m_VirtualParameters.AddVirtualNodeset(root, sets);
    // This goes to the virtual parameters directly, not through the manager's SetSeciton, which
    // could release the tree. The section has to be set before the forced keys are pushed.
    m_VirtualParameters.SetSeciton(root);
    for (const auto& [code, key] : forced) tree.PushKey(code, key);
  }
  m_NodesetFactories.clear();
  m_VirtualParameters.InsertVirtualParameterAll();
}

// The _Validator overloads return false for the values that mean "no value" in their type. For
// short that is just -9999, as 2147483647 does not fit.
bool MaintreeManager::_Validator(short value) const {
  return value != -9999;
}
bool MaintreeManager::_Validator(int value) const {
  return value != 2147483647 && value != -9999;
}
bool MaintreeManager::_Validator(long value) const {
  return value != 2147483647L && value != -9999L;
}
bool MaintreeManager::_Validator(long long value) const {
  return value != 2147483647LL && value != -9999LL;
}
bool MaintreeManager::_Validator(unsigned long value) const {
  return value != 2147483647UL && value != static_cast<unsigned long>(-9999L);
}
// The cast turns -9999 into 18446744073709541617, the form a negative marker takes once it is
// converted to this type.
bool MaintreeManager::_Validator(unsigned long long value) const {
  return value != 2147483647ULL && value != static_cast<unsigned long long>(-9999LL);
}
bool MaintreeManager::_Validator(float value) const {
  return value != kLargestFloat && value != -9999.0f;
}
bool MaintreeManager::_Validator(double value) const {
  return value != kLargestFloatAsDouble && value != -9999.0;
}
// Where char is signed, the byte 0xFF reads as -1 and would not equal 255, hence the cast before
// comparing.
bool MaintreeManager::_Validator(char value) const {
  return static_cast<unsigned char>(value) != 0xFF;
}
bool MaintreeManager::_Validator(unsigned char value) const {
  return value != 0xFF;
}
bool MaintreeManager::_Validator(const CString& value) const {
  return !value.IsEmpty();
}
bool MaintreeManager::_Validator(const std::string& value) const {
  return !value.empty();
}
bool MaintreeManager::_Validator(const char* value) const {
  return value != nullptr && value[0] != '\0';
}

}  // namespace maintree_manager
