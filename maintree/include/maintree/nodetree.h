#pragma once

// The tree of virtual parameters: per section (a root parameter code) the
// node descriptions, and per key met in the log a header of node instances
// under the node that depends on the key.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hoststub/cstring.h"
#include "maintree/api.h"

namespace maintree_manager {

class RecordsetWrapper;
class VirtualNodeSet;

enum eNodeType : int32_t { eParent = 0, eList = 1, eChildList = 2, eChild = 4 };

// The description of one virtual parameter.
class MAINTREE_API VirtualNode {
 public:
  using ParamNameFunction = std::function<void(int key, CString& name)>;
  using ColumnNameFunction = std::function<void(const std::deque<int>& keys, CString& name)>;

  VirtualNode(unsigned int code, eNodeType type, short column)
      : m_ParamCode(code), m_Type(type), m_Column(column) {}

  unsigned int m_ParamCode;
  eNodeType m_Type;
  short m_Column;
  short m_UseKeyToSeq = 1;
  int m_ForceSeq = -1;
  bool m_ForceEnable = false;
  bool m_InsertAlone = false;
  bool m_OnlyDebug = false;
  std::deque<int> m_Keys;
  int m_ForceInsertKey = 2147483647;
  ParamNameFunction m_ParamNameFunction;
  ColumnNameFunction m_ColumnNameFunction;
};

}  // namespace maintree_manager

class NodeHeader;

// One node instance in a header's list.
class MAINTREE_API BNode {
 public:
  bool IsList() const;
  bool IsParent() const;
  bool IsChild() const;
  bool IsChildList() const;

  // The child header of `key`, or null.
  NodeHeader* Find(const int& key);
  // A new child header for `key`.
  NodeHeader* PushKey(const int& key);
  static BNode* GetNewBNode(NodeHeader* header, maintree_manager::VirtualNode* node, bool owns);
  BNode(const BNode&) = default;
  BNode& operator=(const BNode&) = default;
  ~BNode() = default;
  std::deque<int> getKeys();

  NodeHeader* m_pHeader;
  maintree_manager::VirtualNode* m_pNode;
  NodeHeader* m_pTemplateHeader = nullptr;
  std::vector<NodeHeader*> m_ChildHeaders;
  std::shared_ptr<maintree_manager::RecordsetWrapper> m_pRecordset;
  bool m_OwnsNode;
  BNode* m_pPrev = nullptr;
  BNode* m_pNext = nullptr;

 private:
  BNode(NodeHeader* header, maintree_manager::VirtualNode* node, bool owns);
};

// A doubly linked list of node instances.
class MAINTREE_API NodeHeader {
 public:
  NodeHeader() = default;
  ~NodeHeader() {}
  NodeHeader(const NodeHeader&) = default;
  NodeHeader& operator=(const NodeHeader&) = default;

  BNode* FindNode(unsigned int code) const;
  // A new header with the same owner, flags and key, whose nodes refer to
  // the same descriptions and whose template headers are cloned too.
  NodeHeader* Clone();
  BNode* AppendNode(maintree_manager::VirtualNode* node, bool owns);
  void SetRecordsetToAllNodes(std::shared_ptr<maintree_manager::RecordsetWrapper> recordset);
  bool HasList() const;
  int Count(unsigned int type) const;

  int m_Key = 2147483647;
  BNode* m_pOwner = nullptr;
  BNode* m_pHead = nullptr;
  BNode* m_pTail = nullptr;
  int m_Count = 0;
  bool m_Root = false;
  bool m_ChildList = false;
};

namespace maintree_manager {

class MAINTREE_API BNodeTree {
 public:
  BNodeTree();
  // The tree owns its headers and nodes; a copy would release them twice.
  BNodeTree(const BNodeTree&) = delete;
  BNodeTree& operator=(const BNodeTree&) = delete;
  ~BNodeTree();

  void Set(int code);
  void Release();
  std::vector<int> GetRootParams();
  NodeHeader* GetRoot(int code);
  void AppendNode(VirtualNode* const node);
  // Takes over the set's descriptions; those the tree cannot place are
  // deleted.
  void InsertNode(unsigned int code, const VirtualNodeSet* set);
  void PushKey(const unsigned int& code, const int& key);
  void PopKey();
  bool Count(unsigned int code, int key);
  std::deque<int>& GetAccumulationKeys();
  BNode* FindNode(unsigned int code, std::deque<int> keys) const;
  BNode* GetNode(unsigned int code) const;
  NodeHeader* GetCurrentHeader() const;
  BNode* GetCurrentNode() const;
  // std::out_of_range when there are no keys and `code` has no node.
  NodeHeader* GetHeader(unsigned int code) const;
  int GetCurrentRootCode() const;

 private:
  struct PairHash {
    size_t operator()(const std::pair<unsigned int, int>& p) const {
      return static_cast<uint32_t>(13u * static_cast<uint32_t>(std::hash<unsigned int>()(p.first)) +
                                   17u * static_cast<uint32_t>(std::hash<int>()(p.second)));
    }
  };

  BNode* _FindNode(unsigned int code, NodeHeader* header, std::deque<int> keys) const;
  NodeHeader* _CreateNewHeader(BNode* node, int key);
  BNode* _CreateNewNodehead(NodeHeader* const header, VirtualNode* node);
  void _releaseMemory(NodeHeader* header);
  // Appends `node` to the current header; false when it was not taken.
  bool TakeNode(VirtualNode* node);

  std::deque<int> m_AccumulationKeys;
  std::unordered_map<int, NodeHeader*> m_Roots;
  std::unordered_map<std::pair<unsigned int, int>, uint32_t, PairHash> m_Pairs;
  std::unordered_map<unsigned int, BNode*> m_NodeIndex;
  NodeHeader* m_pCurrentHeader = nullptr;
  BNode* m_pCurrentNode = nullptr;
  int m_CurrentRootCode = 0;
};

}  // namespace maintree_manager
