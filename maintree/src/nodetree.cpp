/*
 * Keeps node descriptions in trees, one per root code, and grows a branch for each key pushed. A
 * header is a linked list of sibling nodes; a node can hold a template header, the pattern for
 * what lies below it, and one child header per key. InsertNode fills roots and templates, and
 * PushKey later copies a list's template for a new key, so sets belong in the tree before keys are
 * pushed. PushKey and PopKey update the current header and the accumulated keys, which steer the
 * lookups. Descriptions are owned by the nodes first made for them, and copies borrow them.
 */
#include "maintree/nodetree.h"

#include <algorithm>
#include <stdexcept>

#include "maintree/nodeset.h"
#include "maintree/wrapper.h"

using maintree_manager::VirtualNode;

bool BNode::IsList() const {
  return m_pNode->m_Type == maintree_manager::eList;
}

bool BNode::IsParent() const {
  return m_pNode->m_Type == maintree_manager::eParent;
}

bool BNode::IsChild() const {
  return m_pNode->m_Type == maintree_manager::eChild;
}

bool BNode::IsChildList() const {
  return m_pNode->m_Type == maintree_manager::eChildList;
}

BNode::BNode(NodeHeader* header, VirtualNode* node, bool owns)
    : m_pHeader(header), m_pNode(node), m_OwnsNode(owns) {
  m_ChildHeaders.reserve(10);
}

namespace {

// Frees a header, its nodes (and the descriptions they own), their key
// headers and their templates, depth first.
void ReleaseHeader(NodeHeader* header) {
  if (header == nullptr) return;
  BNode* n = header->m_pHead;
  while (n != nullptr) {
    // The link must be read before n is deleted at the end of the pass.
    BNode* next = n->m_pNext;
    for (NodeHeader* child : n->m_ChildHeaders) ReleaseHeader(child);
    // A child list's template header is one of its child headers, except
    // in a clone, whose template was copied on its own.
    const auto& children = n->m_ChildHeaders;
    if (std::find(children.begin(), children.end(), n->m_pTemplateHeader) == children.end())
      ReleaseHeader(n->m_pTemplateHeader);
    // Clones and child-list instances point at the same description, so just the owning node may
    // delete it.
    if (n->m_OwnsNode) delete n->m_pNode;
    delete n;
    n = next;
  }
  delete header;
}

}  // namespace

BNode* BNode::GetNewBNode(NodeHeader* header, VirtualNode* node, bool owns) {
  return new BNode(header, node, owns);
}

NodeHeader* BNode::Find(const int& key) {
  for (NodeHeader* h : m_ChildHeaders)
    if (h->m_Key == key) return h;
  return nullptr;
}

// Adds a header without looking for an equal key, so a caller tries Find first, as
// BNodeTree::PushKey does. A list copies its template, or gets an empty header if it has none.
NodeHeader* BNode::PushKey(const int& key) {
  NodeHeader* header;
  if (!IsChildList()) {
    header = m_pTemplateHeader != nullptr ? m_pTemplateHeader->Clone() : new NodeHeader();
  } else {
    // Every key of a child list holds one instance of the same description,
    // sharing this node's record set.
    header = new NodeHeader();
    header->AppendNode(m_pNode, false)->m_pRecordset = m_pRecordset;
    header->m_ChildList = true;
    // The template is normally one of the key headers, released with them;
    // a cloned node's template is its own copy, and replacing it would lose
    // that copy and every node under it.
    if (m_pTemplateHeader != nullptr && std::find(m_ChildHeaders.begin(), m_ChildHeaders.end(),
                                                  m_pTemplateHeader) == m_ChildHeaders.end())
      ReleaseHeader(m_pTemplateHeader);
    m_pTemplateHeader = header;
  }
  // A cloned header still names the template's owner. PopKey climbs through this pointer, so it
  // must lead back to this node.
  header->m_pOwner = this;
  header->m_Key = key;
  m_ChildHeaders.push_back(header);
  return header;
}

// Keys come in the order they were pushed, not sorted.
std::deque<int> BNode::getKeys() {
  std::deque<int> keys;
  for (NodeHeader* h : m_ChildHeaders) keys.push_back(h->m_Key);
  return keys;
}

BNode* NodeHeader::FindNode(unsigned int code) const {
  for (BNode* n = m_pHead; n != nullptr; n = n->m_pNext)
    if (n->m_pNode->m_ParamCode == code) return n;
  return nullptr;
}

// Copies the siblings and, recursively, their templates, but neither key headers nor record sets,
// so a branch made for a new key starts without the data of others.
NodeHeader* NodeHeader::Clone() {
  NodeHeader* clone = new NodeHeader();
  clone->m_Key = m_Key;
  clone->m_pOwner = m_pOwner;
  clone->m_Root = m_Root;
  clone->m_ChildList = m_ChildList;
  for (BNode* n = m_pHead; n != nullptr; n = n->m_pNext) {
    BNode* copy = clone->AppendNode(n->m_pNode, false);
    if (n->m_pTemplateHeader != nullptr) {
      copy->m_pTemplateHeader = n->m_pTemplateHeader->Clone();
      // The inner clone took over the original template's owner, so it is pointed at the new node
      // here.
      copy->m_pTemplateHeader->m_pOwner = copy;
    }
  }
  return clone;
}

BNode* NodeHeader::AppendNode(VirtualNode* node, bool owns) {
  BNode* n = BNode::GetNewBNode(this, node, owns);
  n->m_pPrev = m_pTail;
  if (m_pTail != nullptr)
    m_pTail->m_pNext = n;
  else
    m_pHead = n;
  m_pTail = n;
  ++m_Count;
  return n;
}

// Reaches just the siblings in this header; templates and key headers below them are not touched.
void NodeHeader::SetRecordsetToAllNodes(
    std::shared_ptr<maintree_manager::RecordsetWrapper> recordset) {
  for (BNode* n = m_pHead; n != nullptr; n = n->m_pNext) n->m_pRecordset = recordset;
}

bool NodeHeader::HasList() const {
  for (BNode* n = m_pHead; n != nullptr; n = n->m_pNext)
    if (n->IsList() || n->IsChildList()) return true;
  return false;
}

int NodeHeader::Count(unsigned int type) const {
  int count = 0;
  for (BNode* n = m_pHead; n != nullptr; n = n->m_pNext)
    if (static_cast<unsigned int>(n->m_pNode->m_Type) == type) ++count;
  return count;
}

namespace maintree_manager {

BNodeTree::BNodeTree() = default;

std::deque<int>& BNodeTree::GetAccumulationKeys() {
  return m_AccumulationKeys;
}

NodeHeader* BNodeTree::GetCurrentHeader() const {
  return m_pCurrentHeader;
}

BNode* BNodeTree::GetCurrentNode() const {
  return m_pCurrentNode;
}

int BNodeTree::GetCurrentRootCode() const {
  return m_CurrentRootCode;
}

BNodeTree::~BNodeTree() {
  for (auto& [code, header] : m_Roots) _releaseMemory(header);
}

// Selecting a code again resumes its existing tree. The accumulated keys are left as they are.
void BNodeTree::Set(int code) {
  auto found = m_Roots.find(code);
  if (found != m_Roots.end()) {
    m_pCurrentHeader = found->second;
  } else {
    NodeHeader* root = new NodeHeader();
    root->m_Root = true;
    m_Roots.emplace(code, root);
    m_pCurrentHeader = root;
  }
  m_CurrentRootCode = code;
}

// Drops the selection, not the trees: roots and index stay until the destructor, and Set can pick
// the same root again.
void BNodeTree::Release() {
  m_pCurrentHeader = nullptr;
  m_AccumulationKeys.clear();
  m_CurrentRootCode = 0;
}

std::vector<int> BNodeTree::GetRootParams() {
  std::vector<int> codes;
  for (const auto& [code, header] : m_Roots) codes.push_back(code);
  return codes;
}

NodeHeader* BNodeTree::GetRoot(int code) {
  auto found = m_Roots.find(code);
  return found != m_Roots.end() ? found->second : nullptr;
}

// Takes ownership of the node on success. A code can occur once across all roots, because they
// share one index; on false the node stays with the caller.
bool BNodeTree::TakeNode(VirtualNode* node) {
  if (m_pCurrentHeader == nullptr || m_NodeIndex.count(node->m_ParamCode) != 0) return false;
  BNode* n = m_pCurrentHeader->AppendNode(node, true);
  m_pCurrentNode = n;
  m_NodeIndex.emplace(node->m_ParamCode, n);
  return true;
}

void BNodeTree::AppendNode(VirtualNode* const node) {
  TakeNode(node);
}

// Places a set under the indexed node with this code or, if the code is unknown, in the current
// header. A parent must therefore be inserted before the sets below it. The nodes are handed over
// in either case: those that find no place are deleted.
void BNodeTree::InsertNode(unsigned int code, const VirtualNodeSet* set) {
  auto found = m_NodeIndex.find(code);
  if (found != m_NodeIndex.end()) {
    // A second set under the same node joins the first instead of
    // replacing (and losing) it.
    BNode* owner = found->second;
    // A child list holds nothing but its per-key instances, and nothing
    // below it is ever inserted; its template header is replaced by the
    // next key's header, so a set parked there would be lost.
    if (owner->IsChildList()) {
      for (VirtualNode* node : set->m_Nodes) delete node;
      return;
    }
    // The key given here is a placeholder; when a list's template is copied, BNode::PushKey
    // overwrites it with the real key.
    if (owner->m_pTemplateHeader == nullptr) _CreateNewHeader(owner, 2147483647);
    m_pCurrentHeader = owner->m_pTemplateHeader;
  }
  for (VirtualNode* node : set->m_Nodes)
    if (!TakeNode(node)) delete node;
}

// Enters the branch for a key, creating it on first use. With list 7 in the current header,
// pushing 3 makes a header for 3 and selects it; after PopKey, pushing 3 again finds that same
// header.
void BNodeTree::PushKey(const unsigned int& code, const int& key) {
  if (m_pCurrentHeader == nullptr || m_NodeIndex.count(code) == 0) return;
  // The current header is searched first so that a nested list resolves to the copy under the
  // current key, not to the indexed original.
  BNode* node = m_pCurrentHeader->FindNode(code);
  if (node == nullptr) node = GetNode(code);
  m_pCurrentNode = node;
  if (node != nullptr) {
    NodeHeader* header = node->Find(key);
    m_pCurrentHeader = header != nullptr ? header : node->PushKey(key);
  }
  m_AccumulationKeys.push_back(key);
}

// Steps back to the header that holds the list. For a list below a parent node that is the
// parent's template, even if the push started higher up; GetNode copes by searching from the root
// when the code is not there.
void BNodeTree::PopKey() {
  if (m_AccumulationKeys.empty()) return;
  m_AccumulationKeys.pop_back();
  if (m_pCurrentHeader != nullptr && !m_pCurrentHeader->m_Root &&
      m_pCurrentHeader->m_pOwner != nullptr)
    m_pCurrentHeader = m_pCurrentHeader->m_pOwner->m_pHeader;
}

bool BNodeTree::Count(unsigned int code, int key) {
  return m_Pairs.count({code, key}) != 0;
}

BNode* BNodeTree::FindNode(unsigned int code, std::deque<int> keys) const {
  auto found = m_Roots.find(m_CurrentRootCode);
  if (found == m_Roots.end()) return nullptr;
  return _FindNode(code, found->second, std::move(keys));
}

// A node matches by code once the keys are used up at its level. Parents use no key, and a list
// uses the front one. With keys {3, 1}, an outer list enters its header for 3 with {1} left, an
// inner list enters 1 with none left, and a node with the code there is returned.
BNode* BNodeTree::_FindNode(unsigned int code, NodeHeader* header, std::deque<int> keys) const {
  if (header == nullptr || header->m_pHead == nullptr) return nullptr;
  for (BNode* n = header->m_pHead; n != nullptr; n = n->m_pNext) {
    const bool same = n->m_pNode->m_ParamCode == code;
    if (keys.empty() && same) return n;
    if (n->IsParent()) {
      if (BNode* r = _FindNode(code, n->m_pTemplateHeader, keys)) return r;
    } else if (n->IsList() && !keys.empty()) {
      if (NodeHeader* h = n->Find(keys.front())) {
        std::deque<int> rest(keys.begin() + 1, keys.end());
        if (BNode* r = _FindNode(code, h, std::move(rest))) return r;
      }
    } else if (n->IsChildList() && same && n->m_pTemplateHeader != nullptr && keys.size() == 1) {
      // The remaining key is not checked here; GetNode uses it to pick the instance.
      return n;
    }
  }
  return nullptr;
}

// A child list found in the current header is passed over: the search restarts at the root, and
// the last key then selects the instance. If that key has no instance, the child list itself is
// returned.
BNode* BNodeTree::GetNode(unsigned int code) const {
  if (m_pCurrentHeader != nullptr) {
    BNode* n = m_pCurrentHeader->FindNode(code);
    if (n != nullptr && !n->IsChildList()) return n;
  }
  BNode* r = FindNode(code, m_AccumulationKeys);
  if (r == nullptr || !r->IsChildList()) return r;
  if (m_AccumulationKeys.empty()) return r->m_pHeader->m_pHead;
  NodeHeader* h = r->Find(m_AccumulationKeys.back());
  return h != nullptr ? h->m_pHead : r;
}

// An unknown code throws while no key is pushed, but yields the current header otherwise. The
// index leads to the nodes first inserted, not to copies, and a list outside a root header gives
// null if it has no header for the last key.
NodeHeader* BNodeTree::GetHeader(unsigned int code) const {
  if (m_AccumulationKeys.empty()) {
    auto found = m_NodeIndex.find(code);
    if (found == m_NodeIndex.end()) throw std::out_of_range("invalid unordered_map<K, T> key");
    return found->second->m_pHeader;
  }
  auto found = m_NodeIndex.find(code);
  if (found == m_NodeIndex.end()) return m_pCurrentHeader;
  BNode* n = found->second;
  if (n->m_pHeader->m_Root || (!n->IsList() && !n->IsChildList())) return n->m_pHeader;
  return n->Find(m_AccumulationKeys.back());
}

// Overwrites the template pointer without freeing the old header, so InsertNode calls it just when
// the pointer is null.
NodeHeader* BNodeTree::_CreateNewHeader(BNode* node, int key) {
  NodeHeader* header = new NodeHeader();
  header->m_pOwner = node;
  header->m_Key = key;
  node->m_pTemplateHeader = header;
  return header;
}

// If the header already has a head, the given node is not taken and stays with the caller.
BNode* BNodeTree::_CreateNewNodehead(NodeHeader* const header, VirtualNode* node) {
  if (header->m_pHead == nullptr) header->AppendNode(node, true);
  return header->m_pHead;
}

void BNodeTree::_releaseMemory(NodeHeader* header) {
  ReleaseHeader(header);
}

}  // namespace maintree_manager
