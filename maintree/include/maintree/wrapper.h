#pragma once

// The live result record set of one parameter (or of one virtual node
// instance): the host record set, the columns with their statistics and the
// column cursor.

#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hoststub/host.h"
#include "maintree/api.h"
#include "maintree/builder.h"

namespace maintree_manager {

class MAINTREE_API RecordsetWrapper : public uncopyable {
 public:
  explicit RecordsetWrapper(const std::shared_ptr<RecordsetBuilder>& builder);
  explicit RecordsetWrapper(const RecordsetBuilder& builder);
  ~RecordsetWrapper() override;

  void SetAnalyzerAndModel(CDaAnalyzer** analyzer, CDaModel** model, CWorkParameter* work);
  std::shared_ptr<CDaRecordSet> GetRealRecordset();

  bool CreateRecordset(const std::deque<int>& keys);
  bool OpenRecordset(const std::deque<int>& keys);
  bool OpenReadableRecordset();
  bool CloseRecordset();

  // False when the record set was not open to take the sub-values.
  bool SaveResultset();
  void PutAverageWithCase();
  bool Count(short column);

  // Text values: written to the present column and counted.
  template <typename T>
  bool AddRecord(const T& value);
  template <typename T>
  bool CalculateStat(const T& value);

  // A valid number: written to the present column and accumulated. The
  // cursor is not moved (the manager does that).
  template <typename T>
  void AddNumber(const T& value) {
    const std::shared_ptr<Column>& column = m_Columns.at(static_cast<size_t>(m_PresentColumn));
    if (m_pRecordSet) {
      // An unsigned value past 64 signed bits goes in as the real it is:
      // the 64-bit form would make it a negative number.
      bool real = std::is_floating_point_v<T>;
      if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t))
        real = value > static_cast<T>(std::numeric_limits<int64_t>::max());
      if (real)
        m_pRecordSet->PutValue(m_PresentColumn, static_cast<double>(value));
      else
        m_pRecordSet->PutValue(m_PresentColumn, static_cast<int64_t>(value));
    }
    AccumulateValue(*column->Statistics(), value);
  }

  CString GetFormattedString(CString nameTemplate, const std::deque<int>& keys);
  // The name CreateRecordset would give the record set for `keys`, or empty
  // when it cannot name one.
  CString NameFor(const std::deque<int>& keys) { return RecordsetName(keys); }
  CString ModelFolder() const { return ModelPath(); }

  void SetRawRecordset(bool raw);
  bool GetRawRecordset();
  bool IsSettingBasicColumns() const;
  void IsSettingBasicColumns(bool basic);
  bool IsCreatedResultset() const;
  void IsCreatedResultset(bool created);
  short StartingColumnNumber() const;
  void StartingColumnNumber(short column);
  short PresentColumnumber() const;
  void PresentColumnumber(short column);
  unsigned int ParamCode() const;
  void ParamCode(unsigned int code);
  unsigned int GetParamcode();
  void ShirinkToFitColumns();

  const std::vector<std::shared_ptr<Column>>& Columns() const { return m_Columns; }
  const CString& Name() const { return m_Name; }

 private:
  void InitFrom(const RecordsetBuilder& builder);
  // The name for `keys`, or empty when it cannot name a record set.
  CString RecordsetName(const std::deque<int>& keys);
  CString ModelPath() const;
  std::pair<CString, CString> _GetSplitedString(CString text, unsigned int keyCount);

  bool m_Created = false;
  bool m_BasicColumns = false;
  bool m_Raw = false;
  short m_StartingColumn = 0;
  short m_PresentColumn = 0;
  unsigned int m_RawParamCode = 0;
  unsigned int m_ParamCode = 0;
  short m_RoundFactor = 1;
  double m_RoundOffset = 0.5;
  std::vector<std::shared_ptr<Column>> m_Columns;
  StatisticMap m_StatisticMap;
  std::shared_ptr<CDaRecordSet> m_pRecordSet;
  CString m_Name;
  CDaAnalyzer** m_ppAnalyzer = nullptr;
  CDaModel** m_ppModel = nullptr;
  CWorkParameter* m_pWork = nullptr;
};

template <>
MAINTREE_API bool RecordsetWrapper::AddRecord<std::string>(const std::string& value);
template <>
MAINTREE_API bool RecordsetWrapper::AddRecord<CString>(const CString& value);
template <>
MAINTREE_API bool RecordsetWrapper::CalculateStat<std::string>(const std::string& value);
template <>
MAINTREE_API bool RecordsetWrapper::CalculateStat<CString>(const CString& value);

}  // namespace maintree_manager
