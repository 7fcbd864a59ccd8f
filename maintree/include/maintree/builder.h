/*
 * Collects a record set's settings and columns in a builder whose setters return a builder
 * pointer, so that calls can be chained, and exposes the result through const getters. Each column
 * carries its fixed attributes and a shared pointer to the statistics object that gathers its
 * values.
 */
#pragma once

// The description of one parameter's result record set before any record
// exists: its columns, their statistics and the sub-values they want saved.

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "hoststub/host.h"
#include "maintree/api.h"
#include "maintree/statistics.h"

namespace maintree_manager {

// After construction only the linear mark can be changed; the other attributes have no setter.
class MAINTREE_API Column : public uncopyable {
 public:
  Column(short index, const CString& name, unsigned int columnParamCode, variableType type,
         statisticsType stat, statisticsVarType statVar, unsigned int decimals);

  variableType VariableType() const { return m_VariableType; }
  short Index() const { return m_Index; }
  const CString& Name() const { return m_Name; }
  unsigned int ColumnParamCode() const { return m_ColumnParamCode; }
  unsigned int DecimalPlaces() const { return m_DecimalPlaces; }
  bool IsLinear() const { return m_Linear; }
  void SetLinear(bool linear) { m_Linear = linear; }
  statisticsType StatType() const { return m_StatType; }
  statisticsVarType StatVarType() const { return m_StatVarType; }
  // Const covers the pointer, not the object behind it: values can be accumulated through a const
  // Column.
  const std::shared_ptr<statistics_basic>& Statistics() const { return m_Statistics; }

 private:
  // Members are initialised in the order declared here, not in the order of the constructor's
  // parameters. m_Statistics comes last, so its initialiser may read the two statistic types above
  // it.
  variableType m_VariableType;
  short m_Index;
  CString m_Name;
  unsigned int m_ColumnParamCode;
  unsigned int m_DecimalPlaces;
  bool m_Linear = false;
  statisticsType m_StatType;
  statisticsVarType m_StatVarType;
  std::shared_ptr<statistics_basic> m_Statistics;
};

using StatisticMap = std::map<int, std::set<short>>;

// The base deletes its copy operations, so defaulted ones here would be deleted too; that is why
// both are declared by hand.
class MAINTREE_API RecordsetBuilder : public uncopyable {
 public:
  RecordsetBuilder(unsigned int code, bool basicColumns);
  // Copies rebuild every column, so a copy has statistics of its own.
  RecordsetBuilder(const RecordsetBuilder& other);
  // Assigns, and returns a copy of the result (the exported form returns by
  // value).
  RecordsetBuilder operator=(const RecordsetBuilder& other);
  ~RecordsetBuilder() override;

  RecordsetBuilder* SetAnalyzer(CDaAnalyzer** analyzer);
  RecordsetBuilder* SetModel(CDaModel** model);
  RecordsetBuilder* SetRound(short factor, double offset);
  RecordsetBuilder* AddColumn(const CString& name, unsigned int columnParamCode, variableType type,
                              statisticsType stat, statisticsVarType statVar,
                              unsigned int decimals);
  RecordsetBuilder* SetLinear();
  RecordsetBuilder* SetRawRecordset(unsigned int rawCode);

  CDaAnalyzer** GetAnalyzer() const { return m_ppAnalyzer; }
  CDaModel** GetModel() const { return m_ppModel; }
  bool HasBasicColumns() const { return m_BasicColumns; }
  bool IsRaw() const { return m_Raw; }
  unsigned short ColumnCount() const { return m_ColumnCount; }
  unsigned int ParamCode() const { return m_ParamCode; }
  unsigned int RawParamCode() const { return m_RawParamCode; }
  short RoundFactor() const { return m_RoundFactor; }
  double RoundOffset() const { return m_RoundOffset; }
  // This is the builder's own vector: adding a column while looping over it may move the storage
  // and invalidate the iterators.
  const std::vector<std::shared_ptr<Column>>& Columns() const { return m_Columns; }
  const StatisticMap& GetStatisticMap() const { return m_StatisticMap; }

 private:
  void CopyFrom(const RecordsetBuilder& other);
  void AppendColumn(const CString& name, unsigned int columnParamCode, variableType type,
                    statisticsType stat, statisticsVarType statVar, unsigned int decimals);

  // Points at a pointer variable, not at the analyzer itself, so that variable must stay alive for
  // as long as it is read through here.
  CDaAnalyzer** m_ppAnalyzer = nullptr;
  CDaModel** m_ppModel = nullptr;
  // This flag and m_ParamCode have no default, so each constructor, the copying one included, has
  // to set both.
  bool m_BasicColumns;
  bool m_Raw = false;
  unsigned short m_ColumnCount = 0;
  unsigned int m_ParamCode;
  unsigned int m_RawParamCode = 0;
  // Without SetRound: the host's rounding to whole numbers.
  short m_RoundFactor = 1;
  double m_RoundOffset = 0.5;
  // Copying this vector as it stands would share the Column objects, and two builders would then
  // count into the same statistics.
  std::vector<std::shared_ptr<Column>> m_Columns;
  // The sets drop repeated numbers, and both keys and numbers are walked in ascending order.
  StatisticMap m_StatisticMap;
  std::vector<unsigned int> m_StatisticKinds;
};

}  // namespace maintree_manager
