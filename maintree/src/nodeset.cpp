/*
 * Collects node descriptions through chained calls and hands them out as sets, each tagged with
 * the code of the node it hangs under. Sets still being filled sit on a stack, so a set opened
 * inside another nests under the node added last. Closing a set moves it to the closed ones, and
 * build turns those into shared sets. Nodes are raw pointers that the builder holds until build
 * passes them on or release deletes them.
 */
#include "maintree/nodeset.h"

namespace maintree_manager {

VirtualNodeSet::~VirtualNodeSet() = default;

VirtualnodeSetBuilder::VirtualnodeSetBuilder(unsigned int code, bool flag)
    : m_Code(code), m_CurrentCode(code), m_LastSiblingCode(code), m_Flag(flag) {}

// Covers the sets still open; nodes of closed sets leave through build or release.
VirtualnodeSetBuilder::~VirtualnodeSetBuilder() {
  FreeOpenSets();
}

void VirtualnodeSetBuilder::FreeOpenSets() {
  for (NodesetRecord& record : m_OpenSets)
    for (VirtualNode* node : record.nodes) delete node;
  m_OpenSets.clear();
}

VirtualnodeSetBuilder* VirtualnodeSetBuilder::SetAnalyzer(CDaAnalyzer** analyzer) {
  m_ppAnalyzer = analyzer;
  return this;
}

// The parent is the node added last at whatever depth, or the constructor's code if there is none
// yet. With code 5, the first set gets parent 5; after node 7 is added, a nested set gets parent
// 7.
VirtualnodeSetBuilder* VirtualnodeSetBuilder::NewNodeset() {
  ++m_SetCounter;
  NodesetRecord record{.id = m_SetCounter, .parentCode = m_LastSiblingCode, .builderFlag = m_Flag};
  m_OpenSets.push_back(std::move(record));
  m_CurrentCode = m_LastSiblingCode;
  return this;
}

// A column of -1 draws from the set's counter, and an explicit one leaves the counter alone:
// unknown codes added with -1, 8, -1 get n, 8, n+1.
VirtualnodeSetBuilder* VirtualnodeSetBuilder::AddSibling(unsigned int code, eNodeType type,
                                                         short column) {
  // Without an open set there is nowhere to put the node.
  if (m_OpenSets.empty()) return this;
  NodesetRecord& set = m_OpenSets.back();
  CDaAnalyzer* analyzer = m_ppAnalyzer != nullptr ? *m_ppAnalyzer : nullptr;
  CDaParam* param = analyzer != nullptr ? analyzer->GetParam(code, nullptr) : nullptr;
  // A code the analyzer does not know takes the given column.
  if (param != nullptr)
    column = static_cast<short>(param->GetRCol());
  else if (column == -1)
    column = set.nextColumn++;
  VirtualNode* node = new VirtualNode(code, type, column);
  node->m_ColumnNameFunction = m_ColumnName;
  set.nodes.push_back(node);
  m_LastSiblingCode = code;
  return this;
}

// Once the set is popped, LastNode refers to the enclosing set again, so later setters change that
// set's last node.
VirtualnodeSetBuilder* VirtualnodeSetBuilder::EndSiblings() {
  if (m_OpenSets.empty()) return this;
  NodesetRecord record = std::move(m_OpenSets.back());
  m_OpenSets.pop_back();
  m_CurrentCode = record.parentCode;
  m_ClosedSets.emplace(record.id, std::move(record));
  return this;
}

// The setters act on this node and skip it when it is null.
VirtualNode* VirtualnodeSetBuilder::LastNode() {
  if (m_OpenSets.empty() || m_OpenSets.back().nodes.empty()) return nullptr;
  return m_OpenSets.back().nodes.back();
}

VirtualnodeSetBuilder* VirtualnodeSetBuilder::SetParamName(VirtualNode::ParamNameFunction f) {
  if (VirtualNode* node = LastNode()) node->m_ParamNameFunction = std::move(f);
  return this;
}

// Covers the last node and those added until SetColumnNameEnd. The node's copy is made before the
// move empties f.
VirtualnodeSetBuilder* VirtualnodeSetBuilder::SetColumnNameBegin(
    VirtualNode::ColumnNameFunction f) {
  if (VirtualNode* node = LastNode()) node->m_ColumnNameFunction = f;
  m_ColumnName = std::move(f);
  return this;
}

VirtualnodeSetBuilder* VirtualnodeSetBuilder::SetColumnNameEnd() {
  if (VirtualNode* node = LastNode()) node->m_ColumnNameFunction = m_ColumnName;
  m_ColumnName = nullptr;
  return this;
}

VirtualnodeSetBuilder* VirtualnodeSetBuilder::SetForceEnable() {
  if (VirtualNode* node = LastNode()) node->m_ForceEnable = true;
  return this;
}

VirtualnodeSetBuilder* VirtualnodeSetBuilder::SetForceInsert(int key) {
  if (VirtualNode* node = LastNode()) node->m_ForceInsertKey = key;
  m_ForceInsert = true;
  return this;
}

VirtualnodeSetBuilder* VirtualnodeSetBuilder::SetForceSeq(int seq) {
  if (VirtualNode* node = LastNode()) node->m_ForceSeq = seq;
  return this;
}

VirtualnodeSetBuilder* VirtualnodeSetBuilder::SetOnlyDebugParam() {
  if (VirtualNode* node = LastNode()) node->m_OnlyDebug = true;
  return this;
}

VirtualnodeSetBuilder* VirtualnodeSetBuilder::InsertAlone() {
  if (VirtualNode* node = LastNode()) node->m_InsertAlone = true;
  return this;
}

VirtualnodeSetBuilder* VirtualnodeSetBuilder::DontUseKeyToSeq() {
  if (VirtualNode* node = LastNode()) node->m_UseKeyToSeq = 0;
  return this;
}

VirtualnodeSetBuilder* VirtualnodeSetBuilder::DontSorting() {
  m_Sorting = false;
  return this;
}

// Once all sets are closed, the code returned is the parent of the set closed last: closing the
// set under 7 and then the one under 5 gives 5. Sets still open are left out.
std::pair<unsigned int, VirtualNodeSets> VirtualnodeSetBuilder::build() {
  VirtualNodeSets sets;
  for (auto& [id, record] : m_ClosedSets)
    sets.push_back(std::make_shared<VirtualNodeSet>(record.parentCode, record.nodes));
  // The nodes now belong to whoever inserts the sets; building again or
  // releasing must not hand them out or free them a second time.
  m_ClosedSets.clear();
  return {m_CurrentCode, std::move(sets)};
}

void VirtualnodeSetBuilder::release() {
  for (auto& [id, record] : m_ClosedSets)
    for (VirtualNode* node : record.nodes) delete node;
  m_ClosedSets.clear();
}

}  // namespace maintree_manager
