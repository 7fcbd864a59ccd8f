#pragma once

// The single entry object a host work module keeps while it parses one log:
// registration, sections and keys, one record set per parameter and record,
// saving and the insertion of virtual parameters at the end.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "hoststub/host.h"
#include "maintree/api.h"
#include "maintree/builder.h"
#include "maintree/nodeset.h"
#include "maintree/vparam.h"
#include "maintree/wrapper.h"

namespace maintree_manager {

class MAINTREE_API MaintreeManager : public uncopyable {
 public:
  using BuilderFactory = std::function<std::shared_ptr<RecordsetBuilder>()>;
  using NodesetFactory = std::function<std::shared_ptr<VirtualnodeSetBuilder>()>;

  MaintreeManager(CDaAnalyzer** analyzer, CDaModel** model, CWorkParameter* work);
  ~MaintreeManager() override;

  void AddRecordset(std::shared_ptr<RecordsetBuilder> builder);
  void AddRecordset(BuilderFactory factory);
  void AddVirtualRecordset(std::shared_ptr<RecordsetBuilder> builder);
  void AddVirtualRecordset(BuilderFactory factory);
  void AddVirtualNodesetBuilder(NodesetFactory factory);
  bool IsAddedRecordset(unsigned int code) const;
  void SetAdjustValue(int value);
  void ReplaceColName(CString from, CString to);

  void SetSeciton(unsigned int code);
  void ReleaseSection();
  void PushPrivateKey(unsigned int code, int key, int offset);
  void PopPrivateKey();

  bool SetRecordset(unsigned int code, const sPreHead* head, unsigned int column);
  bool SetVirtualRecordset(unsigned int code, const sPreHead* head, unsigned int column);

  // A valid value is written to the present column and accumulated; the
  // column advances in every case. Without a current record set nothing
  // happens.
  template <typename T>
  void AddRecord(const T& value) {
    if (!m_pCurrent) return;
    if (_Validator(value)) m_pCurrent->AddNumber(value);
    m_pCurrent->PresentColumnumber(static_cast<short>(m_pCurrent->PresentColumnumber() + 1));
  }
  void Jump();
  void ReleaseRecordset();
  bool Count(unsigned int code, short column) const;
  std::shared_ptr<RecordsetWrapper> GetRecordset(unsigned int code) const;

  // False when a record set could not take its sub-values.
  bool SaveResultsetAll();
  void InsertVirtualParameterAll();

  VirtualParameterManager& GetVirtualParameterManager() { return m_VirtualParameters; }

  bool _Validator(short value) const;
  bool _Validator(int value) const;
  bool _Validator(long value) const;
  bool _Validator(long long value) const;
  bool _Validator(unsigned long value) const;
  bool _Validator(unsigned long long value) const;
  bool _Validator(float value) const;
  bool _Validator(double value) const;
  bool _Validator(char value) const;
  bool _Validator(unsigned char value) const;
  bool _Validator(const CString& value) const;
  bool _Validator(const std::string& value) const;
  bool _Validator(const char* value) const;

 private:
  // Leaves the current record set: its cursor back to the start.
  void LeaveCurrent();
  // Steps 4 to 6 of a record: create on first use, then the new row.
  bool BeginRecord(const sPreHead* head, unsigned int column);
  void BuildPendingNodesets();

  CWorkParameter* m_pWork;
  CDaAnalyzer** m_ppAnalyzer;
  CDaModel** m_ppModel;
  std::unordered_map<unsigned int, std::shared_ptr<RecordsetWrapper>> m_Recordsets;
  // (folder, name) of every record set this manager's wrappers created.
  std::set<std::pair<std::string, std::string>> m_CreatedNames;
  std::shared_ptr<RecordsetWrapper> m_pCurrent;
  VirtualParameterManager m_VirtualParameters;
  std::map<unsigned int, std::shared_ptr<RecordsetBuilder>> m_VirtualBuilders;
  std::deque<NodesetFactory> m_NodesetFactories;
};

template <>
MAINTREE_API void MaintreeManager::AddRecord<std::string>(const std::string& value);
template <>
MAINTREE_API void MaintreeManager::AddRecord<CString>(const CString& value);

}  // namespace maintree_manager
