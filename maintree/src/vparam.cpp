/*
 * Turns node trees and the keys recorded in them into parameters of the analyzer.
 * AddVirtualNodeset puts node sets under a section's root, and PushPrivateKey and PopPrivateKey
 * move through the key branches of the selected section. InsertVirtualParameterAll then walks the
 * trees: for a child or a list key it copies the analyzer's parameter, fills the names from the
 * keys on the path, and adds the copy if it is forced or its record set shows data. Parent nodes
 * add a level but no parameter. Record sets must be open during the walk, so it opens the closed
 * ones first and closes them afterwards.
 */
#include "maintree/vparam.h"

#include <algorithm>
#include <vector>

#include "maintree/format.h"

namespace maintree_manager {

namespace {

constexpr int kNoKey = 2147483647;

// Occurrences of "%d" at or after `from`.
int CountD(const CString& text, int from) {
  int n = 0;
  for (int p = text.Find("%d", from); p >= 0; p = text.Find("%d", p + 2)) ++n;
  return n;
}

}  // namespace

VirtualParameterManager::VirtualParameterManager(CDaAnalyzer** analyzer, CDaModel** model)
    : m_ppAnalyzer(analyzer), m_ppModel(model) {}

// Takes over the analyzer and model pointers alone; trees, record sets and the selected section
// are not copied.
VirtualParameterManager::VirtualParameterManager(VirtualParameterManager& other)
    : uncopyable(), m_ppAnalyzer(other.m_ppAnalyzer), m_ppModel(other.m_ppModel) {}

VirtualParameterManager::~VirtualParameterManager() = default;

unsigned int VirtualParameterManager::GetCurrentParamCode() {
  return m_SectionCode;
}

const std::deque<int> VirtualParameterManager::GetAccumulationKeys() {
  return m_Tree.GetAccumulationKeys();
}

NodeHeader* VirtualParameterManager::GetCurrentHeader() const {
  return m_Tree.GetCurrentHeader();
}

NodeHeader* VirtualParameterManager::GetCurrentHeader(unsigned int code) const {
  return m_Tree.GetHeader(code);
}

BNode* VirtualParameterManager::GetCurrentNode() const {
  return m_Tree.GetCurrentNode();
}

BNode* VirtualParameterManager::GetNode(unsigned int code) const {
  return m_Tree.GetNode(code);
}

void VirtualParameterManager::SetAdjustValue(int value) {
  m_AdjustValue = value;
}

void VirtualParameterManager::ReplaceColName(CString from, CString to) {
  m_ReplaceFrom = from;
  m_ReplaceTo = to;
}

bool VirtualParameterManager::IsSectionValid() const {
  return m_SectionCode != kNoSection && m_SectionCode != kReleasedSection;
}

void VirtualParameterManager::SetSeciton(unsigned int code) {
  m_SectionCode = code;
  m_Tree.Set(static_cast<int>(code));
}

// The trees stay in place for InsertVirtualParameterAll. A second call does nothing, because the
// section code is no longer valid.
void VirtualParameterManager::ReleaseSection() {
  if (!IsSectionValid()) return;
  m_Tree.Release();
  m_SectionCode = kReleasedSection;
}

void VirtualParameterManager::PushPrivateKey(unsigned int code, int key) {
  m_Tree.PushKey(code, key);
}

void VirtualParameterManager::PopPrivateKey() {
  m_Tree.PopKey();
}

// The root is selected first because a set whose parent code is not in the tree lands in the
// current header. The nodes pass to the tree, so the same sets must not be added twice: the second
// pass would delete nodes the tree still uses.
void VirtualParameterManager::AddVirtualNodeset(unsigned int sectionCode,
                                                const VirtualNodeSets& sets) {
  m_Tree.Set(static_cast<int>(sectionCode));
  for (const auto& set : sets) m_Tree.InsertNode(set->m_ParentCode, set.get());
}

void VirtualParameterManager::AddVirtualRecordset(std::shared_ptr<RecordsetWrapper> recordset) {
  m_Recordsets.push_back(std::move(recordset));
}

bool VirtualParameterManager::SaveResultsetAll() {
  bool saved = true;
  // SaveResultset stands before the && so that one failure does not keep later record sets from
  // being saved.
  for (const auto& r : m_Recordsets)
    if (!r->GetRawRecordset()) saved = r->SaveResultset() && saved;
  return saved;
}

// Without keys the text comes back with its %d fields unfilled; more than eight keys give an empty
// string.
CString VirtualParameterManager::GetFormattedString(CString format, const std::deque<int>& keys) {
  if (keys.empty()) return format;
  if (keys.size() > 8) return CString();
  return FormatWithKeys(format, keys);
}

CString VirtualParameterManager::_GetFormattedString(CString format, const int& key) {
  return FormatWithKeys(format, &key, 1);
}

// "ABC" with keys {3, 1} becomes "ABC_3_1".
CString VirtualParameterManager::_GetAppendedString(CString text, const std::deque<int>& keys) {
  // The keys are appended as they are; the text is never a format.
  for (int key : keys) text.AppendFormat("_%d", key);
  return text;
}

// Fills the fields from the front of the keys: a single field with keys {3, 1} takes 3, not 1. A
// %f counts as a field too and becomes %d, since keys are integers.
CString VirtualParameterManager::_GetFormattedStringLast(CString format,
                                                         const std::deque<int>& keys) {
  format.Replace("%f", "%d");
  const size_t n = std::min<size_t>(static_cast<size_t>(CountD(format, 0)), keys.size());
  if (n == 0) return format;
  if (n > 8) return CString();
  std::deque<int> first(keys.begin(), keys.begin() + static_cast<long>(n));
  return FormatWithKeys(format, first);
}

// The node's own function runs first and may rewrite the name; a %d still left then gets the key.
void VirtualParameterManager::SetParamname(const BNode* node, int key, CString& name) {
  if (node->m_pNode->m_ParamNameFunction) node->m_pNode->m_ParamNameFunction(key, name);
  if (name.Find("%d") >= 0) name = _GetFormattedString(name, key);
}

void VirtualParameterManager::SetColName(const BNode* node, std::deque<int> keys, CString& name) {
  // Tested here because the node's function may change the name further down.
  const bool secondaryCell = name.Find("SCell Idx%d") >= 1 || name.Find("SCell [%d]") > 0;
  int unitPos = name.Find("[%]");
  CString unit = "[%]";
  if (unitPos < 0) {
    unitPos = name.Find("(%)");
    unit = "(%)";
  }
  // The unit is cut out because its % would be read as the start of a format field, and it returns
  // at the same offset. "Rate[%] %d" with key 3 goes through "Rate %d" and "Rate 3" to "Rate[%]
  // 3".
  if (unitPos >= 0) name.Delete(unitPos, 3);
  if (node->m_pNode->m_ColumnNameFunction) node->m_pNode->m_ColumnNameFunction(keys, name);
  if (secondaryCell) {
    // Drops outer keys until the rest fit the fields: one field with keys {0, 2, 1} leaves {1}.
    // Without this the field would not get the innermost key. The keys are a by-value copy, so the
    // caller's stay whole.
    const size_t fields = static_cast<size_t>(CountD(name, 1));
    if (fields >= 1 && fields < keys.size())
      while (keys.size() > fields) keys.pop_front();
  }
  if (name.Find("%d") >= 0) name = GetFormattedString(name, keys);
  if (unitPos >= 0) name.Insert(unitPos, unit);
  // Runs last, so the text to replace is matched against the finished name, with numbers and unit
  // in place.
  if (!m_ReplaceFrom.IsEmpty()) name.Replace(m_ReplaceFrom, m_ReplaceTo);
}

void VirtualParameterManager::InsertParameter(Kind kind, const BNode* node,
                                              const std::deque<int>& keys, int sequence) {
  CDaAnalyzer* analyzer = Analyzer();
  if (analyzer == nullptr) return;
  const VirtualNode& d = *node->m_pNode;
  CDaParam* p = analyzer->GetParam(d.m_ParamCode, nullptr);
  if (p == nullptr) return;
  // Just the outermost key is shifted: keys {5, 2} with an adjust value of 1 become {4, 2}. The
  // parameter string below still uses the unshifted keys.
  std::deque<int> adjusted = keys;
  // Keys come from the log; the difference wraps as the host's 32-bit one did.
  if (!adjusted.empty())
    adjusted.front() = static_cast<int>(static_cast<unsigned int>(adjusted.front()) -
                                        static_cast<unsigned int>(m_AdjustValue));

  // The edits go to a copy, because the analyzer's own parameter serves as the pattern for the
  // following keys too.
  CDaParam c = *p;
  CString tag;
  tag.Format("%d", sequence);
  c.SetParamTag(tag);
  c.SetParamString(_GetAppendedString(p->GetParamString(), keys));

  int last = kNoKey;
  // The choice matters with a single key, which is both first and last: for {5} and an adjust
  // value of 1, a child's name gets 5 and a list's gets 4.
  const std::deque<int>& lastFrom = kind == Kind::child ? keys : adjusted;
  if (!lastFrom.empty()) last = lastFrom.back();
  CString name = p->GetParamName();
  SetParamname(node, last, name);
  c.SetParamName(name);

  const CString rsName = p->GetRSName();
  CString colName = p->GetColName();
  switch (kind) {
    case Kind::child:
      // The field count must equal the number of keys, or the name is left empty: "RS_%d" fits {3}
      // but not {3, 1}.
      c.SetRSName(CountD(rsName, 0) == static_cast<int>(keys.size())
                      ? GetFormattedString(rsName, keys)
                      : CString());
      SetColName(node, adjusted, colName);
      c.SetColName(colName);
      break;
    case Kind::list:
      c.SetRSName(GetFormattedString(rsName, adjusted));
      // Child-list instances also arrive as Kind::list, but their type is eChildList, so they do
      // get a column name.
      if (d.m_Type == eList) {
        c.SetColName("");
      } else {
        SetColName(node, adjusted, colName);
        c.SetColName(colName);
      }
      break;
    case Kind::parent:
      c.SetRSName(GetFormattedString(rsName, adjusted));
      c.SetColName(_GetFormattedStringLast(colName, adjusted));
      return;  // a parent names its children only
  }

  bool insert = d.m_ForceEnable;
  if (!insert && node->m_pRecordset) {
    std::shared_ptr<CDaRecordSet> rs = node->m_pRecordset->GetRealRecordset();
    if (rs && rs->IsOpen()) {
      // The negative start value means that a call that leaves count unset does not cause an
      // insert.
      double count = -9999.0;
      rs->GetSubValue(0, d.m_Column, count, -1);
      insert = count > 0.0;
    }
  }
  if (insert) analyzer->AddParam(c, true);
}

void VirtualParameterManager::InsertParameterChild(const BNode* node, const std::deque<int>& keys,
                                                   int sequence, CString&) {
  InsertParameter(Kind::child, node, keys, sequence);
}

void VirtualParameterManager::InsertParameterParent(const BNode* node, const std::deque<int>& keys,
                                                    int sequence, CString&) {
  InsertParameter(Kind::parent, node, keys, sequence);
}

void VirtualParameterManager::InsertParameterList(const BNode* node, const std::deque<int>& keys,
                                                  int sequence, CString&) {
  InsertParameter(Kind::list, node, keys, sequence);
}

// Takes the same path as InsertParameterList; the name and the integer are ignored.
void VirtualParameterManager::InsertParameterListAlone(const CString&, const BNode* node, int,
                                                       const std::deque<int>& keys, int sequence) {
  InsertParameter(Kind::list, node, keys, sequence);
}

// Walks one header depth first. The sequence s restarts at 0 in each header and counts siblings,
// with every key of a list counted separately. A list is walked through its key headers, not its
// template, so a list without keys adds nothing.
void VirtualParameterManager::InsertVirtualParameterRecursive(unsigned int code, CString name,
                                                              const NodeHeader* header,
                                                              std::deque<int>& keys) {
  if (header == nullptr || header->m_pHead == nullptr) return;
  int s = 0;
  CString scratch;
  auto sortedChildren = [](const BNode* n) {
    // Sorts a copy, so the node keeps its headers in the order they were pushed. Keys pushed as 4,
    // 1 are handled as 1 with sequence s and 4 with s + 1.
    std::vector<NodeHeader*> children = n->m_ChildHeaders;
    std::stable_sort(children.begin(), children.end(),
                     [](const NodeHeader* a, const NodeHeader* b) { return a->m_Key < b->m_Key; });
    return children;
  };
  for (const BNode* n = header->m_pHead; n != nullptr; n = n->m_pNext) {
    switch (n->m_pNode->m_Type) {
      case eParent:
        InsertParameterParent(n, keys, s, scratch);
        InsertVirtualParameterRecursive(code, name, n->m_pTemplateHeader, keys);
        ++s;
        break;
      case eList:
        for (NodeHeader* h : sortedChildren(n)) {
          // The keys are shared by the whole recursion, so each push needs its pop before the next
          // key; otherwise later names would carry keys from another branch.
          keys.push_back(h->m_Key);
          if (n->m_pNode->m_InsertAlone)
            InsertParameterListAlone(name, n, 0, keys, s);
          else
            InsertParameterList(n, keys, s, scratch);
          ++s;
          InsertVirtualParameterRecursive(code, name, h, keys);
          keys.pop_back();
        }
        break;
      case eChildList:
        for (NodeHeader* h : sortedChildren(n)) {
          keys.push_back(h->m_Key);
          if (h->m_pHead != nullptr) InsertParameterList(h->m_pHead, keys, s, scratch);
          keys.pop_back();
          ++s;
        }
        break;
      case eChild:
        InsertParameterChild(n, keys, s, scratch);
        ++s;
        break;
      default:
        break;
    }
  }
}

// A record set that was already open belongs to whoever opened it (a
// record set not saved yet is still open for writing): it is read, but
// left open.
void VirtualParameterManager::_SetOpendRecordsetAll(bool open) {
  if (open) {
    for (const auto& r : m_Recordsets) {
      const std::shared_ptr<CDaRecordSet> rs = r->GetRealRecordset();
      if (!rs || rs->IsOpen()) continue;
      // Just the record sets opened here are remembered, so the closing pass leaves the others
      // alone.
      if (r->OpenReadableRecordset()) m_OpenedForReading.push_back(r);
    }
  } else {
    for (const auto& r : m_OpenedForReading) r->CloseRecordset();
    m_OpenedForReading.clear();
  }
}

// Opening comes before the walk because InsertParameter reads data from open record sets alone;
// with them closed, only nodes with m_ForceEnable would be added.
void VirtualParameterManager::InsertVirtualParameterAll() {
  _SetOpendRecordsetAll(true);
  CDaAnalyzer* analyzer = Analyzer();
  for (int code : m_Tree.GetRootParams()) {
    CString name;
    if (analyzer != nullptr) {
      if (CDaParam* p = analyzer->GetParam(static_cast<unsigned int>(code), nullptr))
        name = p->GetParamString();
    }
    // Each root starts with an empty key path, since its name fields are filled from the lists
    // below it.
    std::deque<int> keys;
    InsertVirtualParameterRecursive(static_cast<unsigned int>(code), name, m_Tree.GetRoot(code),
                                    keys);
  }
  _SetOpendRecordsetAll(false);
}

}  // namespace maintree_manager
