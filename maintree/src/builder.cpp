/*
 * Collects the description of a record set, with its columns, rounding and host handles, before a
 * live wrapper is made from it. The setters return the builder so that calls can be chained, and
 * the order of the AddColumn calls fixes the column indexes. Each column gets a statistics object
 * picked from its two type codes. Copying a builder makes new columns with new statistics, so
 * separate copies do not add to each other's totals.
 */
#include "maintree/builder.h"

namespace maintree_manager {

uncopyable::~uncopyable() = default;

namespace {

// The variable type codes depend on the group: 1 and 2 select the integer forms for minimum and
// maximum, 4 and 5 those for sums. A code from the wrong group falls back to double, so stat 3
// with variable type 1 gives statistics_sumsum2_double.
std::shared_ptr<statistics_basic> MakeStatistics(statisticsType stat, statisticsVarType statVar) {
  const int s = stat;
  const int v = statVar;
  if (s == 0) return std::make_shared<statistics_basic>();
  if (s == 1 || s == 2) {
    if (v == 1) return std::make_shared<statistics_minmax_long>();
    if (v == 2) return std::make_shared<statistics_minmax_longlong>();
    return std::make_shared<statistics_minmax_double>();
  }
  if (s >= 3 && s <= 6) {
    if (v == 4) return std::make_shared<statistics_sumsum2_long>();
    if (v == 5) return std::make_shared<statistics_sumsum2_longlong>();
  }
  return std::make_shared<statistics_sumsum2_double>();
}

struct BasicColumn {
  const char* name;
  int type;
  unsigned decimals;
};
// The order is fixed: BeginRecord writes the time stamp to column 0, so TIME_STAMP must stay
// first.
constexpr BasicColumn kBasicColumns[] = {{"TIME_STAMP", 5, 3}, {"LON", 3, 6}, {"LAT", 3, 6}};

}  // namespace

Column::Column(short index, const CString& name, unsigned int columnParamCode, variableType type,
               statisticsType stat, statisticsVarType statVar, unsigned int decimals)
    : m_VariableType(type),
      m_Index(index),
      m_Name(name),
      m_ColumnParamCode(columnParamCode),
      m_DecimalPlaces(decimals),
      m_StatType(stat),
      m_StatVarType(statVar),
      m_Statistics(MakeStatistics(stat, statVar)) {}

// Basic columns take indexes 0 to 2, so the first AddColumn then gets 3. They carry parameter code
// 0 and are not entered in m_StatisticMap.
RecordsetBuilder::RecordsetBuilder(unsigned int code, bool basicColumns)
    : m_BasicColumns(basicColumns), m_ParamCode(code) {
  m_Columns.reserve(10);
  if (basicColumns) {
    for (const BasicColumn& c : kBasicColumns) {
      m_Columns.push_back(std::make_shared<Column>(static_cast<short>(m_ColumnCount), c.name, 0,
                                                   variableType{c.type}, statisticsType{0},
                                                   statisticsVarType{0}, c.decimals));
      ++m_ColumnCount;
    }
  }
  m_StatisticKinds = {0, 1, 2, 3, 4, 5, 6};
}

RecordsetBuilder::RecordsetBuilder(const RecordsetBuilder& other)
    : uncopyable(), m_BasicColumns(other.m_BasicColumns), m_ParamCode(other.m_ParamCode) {
  CopyFrom(other);
}

// Returns a further full copy by value, not a reference, so chained calls on the result do not
// change this builder.
RecordsetBuilder RecordsetBuilder::operator=(const RecordsetBuilder& other) {
  if (this != &other) CopyFrom(other);
  return RecordsetBuilder(*this);
}

RecordsetBuilder::~RecordsetBuilder() = default;

// The handles are shared with the source, but the columns are rebuilt. The statistic map can be
// copied as it stands because it holds column indexes, which the new columns keep.
void RecordsetBuilder::CopyFrom(const RecordsetBuilder& other) {
  m_ppAnalyzer = other.m_ppAnalyzer;
  m_ppModel = other.m_ppModel;
  m_BasicColumns = other.m_BasicColumns;
  m_Raw = other.m_Raw;
  m_ColumnCount = other.m_ColumnCount;
  m_ParamCode = other.m_ParamCode;
  m_RawParamCode = other.m_RawParamCode;
  m_RoundFactor = other.m_RoundFactor;
  m_RoundOffset = other.m_RoundOffset;
  m_StatisticKinds = other.m_StatisticKinds;
  m_StatisticMap = other.m_StatisticMap;
  std::vector<std::shared_ptr<Column>> columns;
  columns.reserve(std::max<size_t>(other.m_Columns.size(), 10));
  for (const auto& c : other.m_Columns) {
    auto copy =
        std::make_shared<Column>(c->Index(), c->Name(), c->ColumnParamCode(), c->VariableType(),
                                 c->StatType(), c->StatVarType(), c->DecimalPlaces());
    // The copy is the same column, so it keeps its linear mark.
    copy->SetLinear(c->IsLinear());
    columns.push_back(std::move(copy));
  }
  m_Columns = std::move(columns);
}

RecordsetBuilder* RecordsetBuilder::SetAnalyzer(CDaAnalyzer** analyzer) {
  m_ppAnalyzer = analyzer;
  return this;
}

RecordsetBuilder* RecordsetBuilder::SetModel(CDaModel** model) {
  m_ppModel = model;
  return this;
}

RecordsetBuilder* RecordsetBuilder::SetRound(short factor, double offset) {
  m_RoundFactor = factor;
  m_RoundOffset = offset;
  return this;
}

RecordsetBuilder* RecordsetBuilder::AddColumn(const CString& name, unsigned int columnParamCode,
                                              variableType type, statisticsType stat,
                                              statisticsVarType statVar, unsigned int decimals) {
  const short index = static_cast<short>(m_ColumnCount);
  m_Columns.push_back(
      std::make_shared<Column>(index, name, columnParamCode, type, stat, statVar, decimals));
  // A column is listed under its own kind and the lower ones: with stat 2 its index goes into the
  // sets for 0, 1 and 2, but not 3.
  for (unsigned int kind : m_StatisticKinds) {
    if (static_cast<int>(kind) <= static_cast<int>(stat))
      m_StatisticMap[static_cast<int>(kind)].insert(index);
  }
  ++m_ColumnCount;
  return this;
}

// Applies to the last column added, so call it right after that AddColumn. With no columns it does
// nothing.
RecordsetBuilder* RecordsetBuilder::SetLinear() {
  if (!m_Columns.empty()) m_Columns.back()->SetLinear(true);
  return this;
}

RecordsetBuilder* RecordsetBuilder::SetRawRecordset(unsigned int rawCode) {
  m_RawParamCode = rawCode;
  m_Raw = true;
  return this;
}

}  // namespace maintree_manager
