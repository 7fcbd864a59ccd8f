/*
 * Holds the state that turns keyed log records into tree parameters: a node tree, the code of the
 * current section and the record sets collected for node instances. The manager adds node sets
 * before it selects a section, then pushes and pops keys to move through the tree, and the
 * accumulated keys go into the name of a new record set. Insertion is declared as a recursion over
 * headers that carries the key path along to the child, list and parent forms.
 */
#pragma once

// The virtual parameters of a log: the node tree, the record sets of the
// node instances, and the derived parameters inserted into the analyzer's
// main tree at the end.

#include <deque>
#include <memory>
#include <vector>

#include "hoststub/host.h"
#include "maintree/api.h"
#include "maintree/nodeset.h"
#include "maintree/nodetree.h"
#include "maintree/wrapper.h"

namespace maintree_manager {

class MAINTREE_API VirtualParameterManager : public uncopyable {
 public:
  // As an unsigned int this is 4294957297. m_SectionCode starts with it, so it marks the state
  // before a section has been set.
  static constexpr unsigned int kNoSection = static_cast<unsigned int>(-9999);
  static constexpr unsigned int kReleasedSection = 2147483647;

  VirtualParameterManager(CDaAnalyzer** analyzer, CDaModel** model);
  // Takes over the two handles only.
  VirtualParameterManager(VirtualParameterManager& other);
  ~VirtualParameterManager() override;

  void SetSeciton(unsigned int code);
  void ReleaseSection();
  void PushPrivateKey(unsigned int code, int key);
  void PopPrivateKey();
  unsigned int GetCurrentParamCode();
  const std::deque<int> GetAccumulationKeys();
  bool IsSectionValid() const;

  NodeHeader* GetCurrentHeader() const;
  BNode* GetCurrentNode() const;
  NodeHeader* GetCurrentHeader(unsigned int code) const;
  BNode* GetNode(unsigned int code) const;
  // The reference is mutable: the manager looks up nodes, pushes forced keys and releases the tree
  // through it.
  BNodeTree& GetTree() { return m_Tree; }

  // The tree takes over the nodes in the sets and may free one it cannot place, so read what is
  // needed from them before this call.
  void AddVirtualNodeset(unsigned int sectionCode, const VirtualNodeSets& sets);
  void AddVirtualRecordset(std::shared_ptr<RecordsetWrapper> recordset);
  const std::deque<std::shared_ptr<RecordsetWrapper>>& VirtualRecordsets() const {
    return m_Recordsets;
  }
  // False when a record set could not take its sub-values.
  bool SaveResultsetAll();
  void InsertVirtualParameterAll();

  void SetAdjustValue(int value);
  void ReplaceColName(CString from, CString to);

  static CString GetFormattedString(CString format, const std::deque<int>& keys);
  CString _GetFormattedString(CString format, const int& key);
  CString _GetAppendedString(CString text, const std::deque<int>& keys);
  CString _GetFormattedStringLast(CString format, const std::deque<int>& keys);
  void SetParamname(const BNode* node, int key, CString& name);
  void SetColName(const BNode* node, std::deque<int> keys, CString& name);

 private:
  void _SetOpendRecordsetAll(bool open);
  void InsertVirtualParameterRecursive(unsigned int code, CString name, const NodeHeader* header,
                                       std::deque<int>& keys);
  void InsertParameterChild(const BNode* node, const std::deque<int>& keys, int sequence,
                            CString& scratch);
  void InsertParameterParent(const BNode* node, const std::deque<int>& keys, int sequence,
                             CString& scratch);
  void InsertParameterList(const BNode* node, const std::deque<int>& keys, int sequence,
                           CString& scratch);
  void InsertParameterListAlone(const CString& text, const BNode* node, int ignored,
                                const std::deque<int>& keys, int sequence);

  enum class Kind { child, list, parent };
  void InsertParameter(Kind kind, const BNode* node, const std::deque<int>& keys, int sequence);
  // The handle is followed anew at each call, so a change of the analyzer behind it is seen. The
  // result is null both for a null handle and for a handle that points to a null analyzer.
  CDaAnalyzer* Analyzer() const { return m_ppAnalyzer != nullptr ? *m_ppAnalyzer : nullptr; }

  BNodeTree m_Tree;
  unsigned int m_SectionCode = kNoSection;
  // Ownership is shared: a node's m_pRecordset and the manager's current record set can point to
  // the same wrapper.
  std::deque<std::shared_ptr<RecordsetWrapper>> m_Recordsets;
  // The record sets that inserting opened for reading, and only those, are
  // closed again.
  std::vector<std::shared_ptr<RecordsetWrapper>> m_OpenedForReading;
  CDaAnalyzer** m_ppAnalyzer;
  CDaModel** m_ppModel;
  int m_AdjustValue = 0;
  CString m_ReplaceFrom;
  CString m_ReplaceTo;
};

}  // namespace maintree_manager
