#pragma once

// The fluent description of a section's virtual parameters: nested node
// sets, built into the sets the node tree takes over.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "hoststub/host.h"
#include "maintree/api.h"
#include "maintree/nodetree.h"

namespace maintree_manager {

class MAINTREE_API VirtualNodeSet : public uncopyable {
 public:
  VirtualNodeSet(unsigned int parentCode, std::deque<VirtualNode*> nodes)
      : m_ParentCode(parentCode), m_Nodes(std::move(nodes)) {}
  ~VirtualNodeSet() override;

  bool m_Built = true;
  unsigned int m_ParentCode;
  std::deque<VirtualNode*> m_Nodes;
};

using VirtualNodeSets = std::deque<std::shared_ptr<VirtualNodeSet>>;

class MAINTREE_API VirtualnodeSetBuilder : public uncopyable {
 public:
  VirtualnodeSetBuilder(unsigned int code, bool flag);
  ~VirtualnodeSetBuilder() override;

  VirtualnodeSetBuilder* SetAnalyzer(CDaAnalyzer** analyzer);
  VirtualnodeSetBuilder* NewNodeset();
  VirtualnodeSetBuilder* AddSibling(unsigned int code, eNodeType type, short column);
  VirtualnodeSetBuilder* EndSiblings();
  VirtualnodeSetBuilder* SetParamName(VirtualNode::ParamNameFunction f);
  VirtualnodeSetBuilder* SetColumnNameBegin(VirtualNode::ColumnNameFunction f);
  VirtualnodeSetBuilder* SetColumnNameEnd();
  VirtualnodeSetBuilder* SetForceEnable();
  VirtualnodeSetBuilder* SetForceInsert(int key);
  VirtualnodeSetBuilder* SetForceSeq(int seq);
  VirtualnodeSetBuilder* SetOnlyDebugParam();
  VirtualnodeSetBuilder* InsertAlone();
  VirtualnodeSetBuilder* DontUseKeyToSeq();
  VirtualnodeSetBuilder* DontSorting();

  // (section code, closed sets by ascending id); the tree takes the nodes.
  std::pair<unsigned int, VirtualNodeSets> build();
  // Deletes the nodes of sets that will not be inserted.
  void release();

  bool IsForceInsert() const { return m_ForceInsert; }
  bool IsSorting() const { return m_Sorting; }

 private:
  struct NodesetRecord {
    int id;
    std::deque<VirtualNode*> nodes;
    unsigned int parentCode;
    short nextColumn = 3;
    bool flag = true;
    bool builderFlag;
    VirtualNode::ParamNameFunction paramName;
    VirtualNode::ColumnNameFunction columnName;
  };
  // The last node of the open set, or null.
  VirtualNode* LastNode();
  // Sets that were opened and never closed: their nodes are freed with the
  // builder, since no tree will take them.
  void FreeOpenSets();

  // The builder's state keeps its full field set; the first code, the
  // second flag and the value are written but never consulted.
  [[maybe_unused]] unsigned int m_Code;
  unsigned int m_CurrentCode;
  unsigned int m_LastSiblingCode;
  VirtualNode::ColumnNameFunction m_ColumnName;
  bool m_ForceInsert = false;
  bool m_Sorting = true;
  bool m_Flag;
  [[maybe_unused]] bool m_Flag2 = true;
  std::string m_Text;
  [[maybe_unused]] int m_Value = 2147483647;
  int m_SetCounter = 0;
  std::deque<NodesetRecord> m_OpenSets;
  std::map<int, NodesetRecord> m_ClosedSets;
  CDaAnalyzer** m_ppAnalyzer = nullptr;
};

}  // namespace maintree_manager
