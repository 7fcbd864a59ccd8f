/*
 * Ties a set of statistics columns to one host record set: it creates or opens the set under a
 * name built from keys, takes values into the current column, and writes the totals as sub-values
 * at the end. InitFrom takes the layout from a builder, and SetAnalyzerAndModel then hands the
 * rounding to the work module. CreateRecordset and OpenRecordset store the name that
 * OpenReadableRecordset uses again later. SaveResultset needs the record set still open and closes
 * it when done, so it comes after the last AddRecord. A stored -9999 marks a result that could not
 * be worked out.
 */
#include "maintree/wrapper.h"

#include <cmath>
#include <optional>

#include "maintree/format.h"

namespace maintree_manager {

namespace {

// Host field types whose averages and deviations are kept as they are;
// the others are stored ×100.
bool IsUnscaledType(variableType type) {
  return type == 3 || type == 4 || type == 7;
}

constexpr double kUnset = -9999.0;

// What a sum-keeping column hands the work module and saves.
struct SumView {
  double sum = kUnset, sum2 = kUnset;  // the saved fields, marks included
  // averageSum means something only when hasAverage is true, squares and scale only when hasSpread
  // is. Average and Deviation test these flags before they use the values.
  bool hasAverage = false;
  double averageSum = 0;
  bool hasSpread = false;
  double squares = 0;
  int scale = 0;
};

// Precondition: S is the class that s.Class() names. The static_cast is unchecked, so a wrong pair
// would be undefined behaviour. A 64-bit sum beyond 2^53 can lose its lowest digits on the way to
// double.
template <typename S>
SumView ViewOf(const statistics_basic& s) {
  const auto& m = static_cast<const S&>(s);
  SumView v;
  v.sum = static_cast<double>(m.sum);
  v.sum2 = static_cast<double>(m.sum2);
  v.hasAverage = m.AverageSum(v.averageSum);
  v.hasSpread = m.CentredSquares(v.squares, v.scale);
  return v;
}

// Empty for a column that keeps no sums. The callers then write nothing for it, not even the -9999
// mark.
std::optional<SumView> Sums(const statistics_basic& s) {
  switch (s.Class()) {
    case StatisticsClass::sumsum2_long:
      return ViewOf<statistics_sumsum2_long>(s);
    case StatisticsClass::sumsum2_longlong:
      return ViewOf<statistics_sumsum2_longlong>(s);
    case StatisticsClass::sumsum2_double:
      return ViewOf<statistics_sumsum2_double>(s);
    default:
      return std::nullopt;
  }
}

// The work module's average, or nothing when it gave none or gave no
// finite number. What it answered is scaled, even an answer of -9999; the
// preset it left is not.
std::optional<double> Average(CWorkParameter* work, const SumView& v, int64_t count) {
  if (work == nullptr || !v.hasAverage) return std::nullopt;
  double result = kUnset;
  if (!work->CalcAverage(v.averageSum, static_cast<double>(count), result, 0) ||
      !std::isfinite(result))
    return std::nullopt;
  return result;
}

// The work module's standard deviation. It is handed the squares about the
// mean with a sum of 0, so its sum2 / n - mean² has nothing to cancel, on
// the power-of-two scale the column chose (see ScaledSquares).
std::optional<double> Deviation(CWorkParameter* work, const SumView& v, int64_t count) {
  if (work == nullptr || !v.hasSpread) return std::nullopt;
  double result = kUnset;
  if (!work->CalcStdev(0.0, v.squares, static_cast<double>(count), result, 0) ||
      !std::isfinite(result))
    return std::nullopt;
  // The root is multiplied by 2 to the power of scale: 0.5 with scale 3 gives 0.5 × 8 = 4. That
  // step can overflow to infinity, hence the second finite check.
  result = std::ldexp(result, v.scale);
  if (!std::isfinite(result)) return std::nullopt;
  return result;
}

// An average or deviation of an integer column as the host keeps it.
double ScaledOrUnset(const std::optional<double>& result, variableType type) {
  // The mark is returned before any scaling, so it stays -9999 and does not become -999900. A
  // result of 12.5 is kept as 12.5 for types 3, 4 and 7 and becomes 1250 for the others.
  if (!result) return kUnset;
  return IsUnscaledType(type) ? *result : *result * 100.0;
}

// A name the host may join to the model folder: no folder parts.
bool IsPlainName(const CString& name) {
  // Two dots are refused anywhere, so "a..b" fails as well as "../escape". The empty name fails
  // too, which lets an empty CString stand for "no name".
  return !name.IsEmpty() && name.Find('/') < 0 && name.Find('\\') < 0 && name.Find("..") < 0;
}

}  // namespace

// The pointer is dereferenced unchecked, so it must hold a builder.
RecordsetWrapper::RecordsetWrapper(const std::shared_ptr<RecordsetBuilder>& builder) {
  InitFrom(*builder);
}

RecordsetWrapper::RecordsetWrapper(const RecordsetBuilder& builder) {
  InitFrom(builder);
}

RecordsetWrapper::~RecordsetWrapper() = default;

void RecordsetWrapper::SetRawRecordset(bool raw) {
  m_Raw = raw;
}
bool RecordsetWrapper::GetRawRecordset() {
  return m_Raw;
}
bool RecordsetWrapper::IsSettingBasicColumns() const {
  return m_BasicColumns;
}
void RecordsetWrapper::IsSettingBasicColumns(bool basic) {
  m_BasicColumns = basic;
}
bool RecordsetWrapper::IsCreatedResultset() const {
  return m_Created;
}
void RecordsetWrapper::IsCreatedResultset(bool created) {
  m_Created = created;
}
short RecordsetWrapper::StartingColumnNumber() const {
  return m_StartingColumn;
}
void RecordsetWrapper::StartingColumnNumber(short column) {
  m_StartingColumn = column;
}
short RecordsetWrapper::PresentColumnumber() const {
  return m_PresentColumn;
}
void RecordsetWrapper::PresentColumnumber(short column) {
  m_PresentColumn = column;
}
unsigned int RecordsetWrapper::ParamCode() const {
  return m_ParamCode;
}
void RecordsetWrapper::ParamCode(unsigned int code) {
  m_ParamCode = code;
}
// Follows the raw flag, unlike ParamCode(). In raw mode the ParamCode setter does not change what
// this returns, but it still changes which parameter RecordsetName looks up.
unsigned int RecordsetWrapper::GetParamcode() {
  return m_Raw ? m_RawParamCode : m_ParamCode;
}
void RecordsetWrapper::ShirinkToFitColumns() {
  m_Columns.shrink_to_fit();
}

void RecordsetWrapper::InitFrom(const RecordsetBuilder& builder) {
  m_BasicColumns = builder.HasBasicColumns();
  m_Raw = builder.IsRaw();
  // Three basic columns come first when the builder has them, so the first column added by a
  // caller then has index 3.
  m_StartingColumn = m_BasicColumns ? 3 : 0;
  // This is a count, not the index of a column in use. Set an existing index through
  // PresentColumnumber before the string forms of AddRecord or CalculateStat, because their at()
  // throws past the end.
  m_PresentColumn = static_cast<short>(builder.ColumnCount());
  m_RawParamCode = builder.RawParamCode();
  m_ParamCode = builder.ParamCode();
  m_RoundFactor = builder.RoundFactor();
  m_RoundOffset = builder.RoundOffset();
  m_Columns = builder.Columns();
  m_StatisticMap = builder.GetStatisticMap();
  m_ppAnalyzer = builder.GetAnalyzer();
  m_ppModel = builder.GetModel();
  // Without both host pointers no record set is made here. Creating, opening and saving then
  // return false, while the string forms of AddRecord still count.
  if (builder.GetAnalyzer() != nullptr && builder.GetModel() != nullptr)
    m_pRecordSet = CDaRecordSet::MakeShared();
}

void RecordsetWrapper::SetAnalyzerAndModel(CDaAnalyzer** analyzer, CDaModel** model,
                                           CWorkParameter* work) {
  m_ppAnalyzer = analyzer;
  m_ppModel = model;
  m_pWork = work;
  // Without a work module the columns still count and sum, but averages and deviations are saved
  // as -9999.
  if (work == nullptr) return;
  work->SetAnalyzer(analyzer);
  work->SetModel(model);
  work->SetRound(m_RoundFactor, m_RoundOffset);
}

std::shared_ptr<CDaRecordSet> RecordsetWrapper::GetRealRecordset() {
  return m_pRecordSet;
}

CString RecordsetWrapper::ModelPath() const {
  // The host passes pointers to its own pointers, so both levels are tested at each use, and an
  // object it swaps later is picked up.
  if (m_ppModel == nullptr || *m_ppModel == nullptr) return CString();
  return (*m_ppModel)->GetModelPath(nullptr);
}

// Fills the parameter's name template with the keys, so "RS_%d" with key 3 gives "RS_3". The
// plain-name check runs on the filled name, the one that is joined to the folder. An empty result
// tells the callers to give up.
CString RecordsetWrapper::RecordsetName(const std::deque<int>& keys) {
  if (m_ppAnalyzer == nullptr || *m_ppAnalyzer == nullptr) return CString();
  CDaParam* param = (*m_ppAnalyzer)->GetParam(m_ParamCode, nullptr);
  if (param == nullptr) return CString();
  CString name = GetFormattedString(param->GetRSName(), keys);
  return IsPlainName(name) ? name : CString();
}

bool RecordsetWrapper::CreateRecordset(const std::deque<int>& keys) {
  if (!m_pRecordSet || m_pRecordSet->IsOpen()) return false;
  // Stored even when empty, so after a failed attempt OpenReadableRecordset refuses too and does
  // not reopen an earlier name.
  m_Name = RecordsetName(keys);
  if (m_Name.IsEmpty()) return false;
  for (const auto& column : m_Columns) {
    const variableType type = column->VariableType();
    // Types 3 and 4 carry the column's own number of decimal places; the other types get fixed
    // values.
    if (type == 3 || type == 4)
      m_pRecordSet->AppendField(column->Name(), type, 4, static_cast<int>(column->DecimalPlaces()));
    else
      m_pRecordSet->AppendField(column->Name(), type, 0, 2);
  }
  // Fields and rounding are set before Open, which creates the record set; the merge count,
  // subtotal and version follow it.
  m_pRecordSet->SetRound(m_RoundFactor, m_RoundOffset);
  m_pRecordSet->Open(ModelPath(), m_Name, CDaRecordSet::kOpenCreate);
  const int logSize =
      (m_ppModel != nullptr && *m_ppModel != nullptr) ? (*m_ppModel)->GetLogSize() : 0;
  m_pRecordSet->SetFileMergeCount(logSize);
  m_pRecordSet->SetSubTotal(1);
  m_pRecordSet->SetVersion(0.0);
  // Open's own answer is not looked at above, so the state is asked for here.
  return m_pRecordSet->IsOpen();
}

// An open record set gives false here, whereas OpenReadableRecordset reports true for it. This
// method also works the name out anew from the keys.
bool RecordsetWrapper::OpenRecordset(const std::deque<int>& keys) {
  if (!m_pRecordSet || m_pRecordSet->IsOpen()) return false;
  m_Name = RecordsetName(keys);
  if (m_Name.IsEmpty()) return false;
  return m_pRecordSet->Open(ModelPath(), m_Name, CDaRecordSet::kOpenRead);
}

bool RecordsetWrapper::OpenReadableRecordset() {
  if (!m_pRecordSet) return false;
  if (m_pRecordSet->IsOpen()) return true;
  if (!IsPlainName(m_Name)) return false;
  return m_pRecordSet->Open(ModelPath(), m_Name, CDaRecordSet::kOpenRead);
}

// True means that nothing is open afterwards, so a missing or already closed record set counts as
// success.
bool RecordsetWrapper::CloseRecordset() {
  if (!m_pRecordSet || !m_pRecordSet->IsOpen()) return true;
  m_pRecordSet->Close();
  return !m_pRecordSet->IsOpen();
}

bool RecordsetWrapper::SaveResultset() {
  // A record set that never opened, or was saved and closed already, takes
  // nothing: say so rather than write into nothing.
  if (!m_pRecordSet || !m_pRecordSet->IsOpen()) return false;
  CDaRecordSet& rs = *m_pRecordSet;
  for (int kind = kCount; kind <= kSumSquares; ++kind) {
    auto found = m_StatisticMap.find(kind);
    // A kind that no column asked for is skipped, so its sub-values are not written.
    if (found == m_StatisticMap.end() || found->second.empty()) continue;
    if (kind == kAverage) {
      PutAverageWithCase();
      continue;
    }
    for (short index : found->second) {
      const Column& column = *m_Columns.at(static_cast<size_t>(index));
      const statistics_basic& s = *column.Statistics();
      const StatisticsClass c = s.Class();
      switch (kind) {
        case kCount:
          rs.PutSubValue(kind, index, static_cast<double>(s.count), -1);
          break;
        case kMinimum:
        case kMaximum: {
          const bool min = kind == kMinimum;
          // The sum-keeping classes are read through the min/max class of the same width. This
          // relies on them deriving from it.
          if (c == StatisticsClass::minmax_long || c == StatisticsClass::sumsum2_long) {
            const auto& m = static_cast<const statistics_minmax_long&>(s);
            rs.PutSubValue(kind, index, static_cast<double>(min ? m.minimum : m.maximum), -1);
          } else if (c == StatisticsClass::minmax_longlong ||
                     c == StatisticsClass::sumsum2_longlong) {
            const auto& m = static_cast<const statistics_minmax_longlong&>(s);
            rs.PutSubValue(kind, index, static_cast<double>(min ? m.minimum : m.maximum), -1);
          } else if (c == StatisticsClass::minmax_double || c == StatisticsClass::sumsum2_double) {
            const auto& m = static_cast<const statistics_minmax_double&>(s);
            rs.PutSubValue(kind, index, min ? m.minimum : m.maximum, -1);
          }
          break;
        }
        case kStdev:
        case kSum:
        case kSumSquares: {
          const std::optional<SumView> v = Sums(s);
          if (!v) break;
          if (kind == kSum) {
            rs.PutSubValue(kind, index, v->sum, -1);
          } else if (kind == kSumSquares) {
            rs.PutSubValue(kind, index, v->sum2, -1);
          } else if (c != StatisticsClass::sumsum2_double) {
            rs.PutSubValue(kind, index,
                           ScaledOrUnset(Deviation(m_pWork, *v, s.count), column.VariableType()),
                           -1);
          } else {
            double result = Deviation(m_pWork, *v, s.count).value_or(kUnset);
            if (result == 0.0) result = 0.0;  // -0.0 is stored as +0.0
            if (column.VariableType() == 5 || column.VariableType() == 2)
              rs.PutSubValue2(kind, index, result, -1);
            else
              rs.PutSubValue(kind, index, result, -1);
          }
          break;
        }
        default:
          break;
      }
    }
  }
  // Closing here is what makes a second SaveResultset return false.
  rs.Close();
  return true;
}

// The statistic map must hold kAverage, or at() throws; SaveResultset has checked this before it
// calls.
void RecordsetWrapper::PutAverageWithCase() {
  const std::set<short>& columns = m_StatisticMap.at(kAverage);
  if (!m_pRecordSet) return;
  for (short index : columns) {
    const Column& column = *m_Columns.at(static_cast<size_t>(index));
    // A linear column gets no average sub-value at all, not even the mark.
    if (column.IsLinear()) continue;
    const statistics_basic& s = *column.Statistics();
    const std::optional<SumView> v = Sums(s);
    if (!v) continue;
    const std::optional<double> average = Average(m_pWork, *v, s.count);
    const double result = s.Class() == StatisticsClass::sumsum2_double
                              ? average.value_or(kUnset)
                              : ScaledOrUnset(average, column.VariableType());
    m_pRecordSet->PutSubValue(kAverage, index, result, -1);
  }
}

// True needs both a column registered for counting and at least one counted value. A column
// outside the kCount set gives false even if it has values.
bool RecordsetWrapper::Count(short column) {
  auto found = m_StatisticMap.find(kCount);
  if (found == m_StatisticMap.end() || found->second.count(column) == 0) return false;
  return m_Columns.at(static_cast<size_t>(column))->Statistics()->count > 0;
}

// Text has no minimum, maximum or sum, so the count is the one statistic kept. It goes up even
// when there is no record set to write to.
template <>
bool RecordsetWrapper::AddRecord<std::string>(const std::string& value) {
  if (m_pRecordSet) m_pRecordSet->PutValue(m_PresentColumn, value.c_str(), -1);
  ++m_Columns.at(static_cast<size_t>(m_PresentColumn))->Statistics()->count;
  return true;
}

template <>
bool RecordsetWrapper::AddRecord<CString>(const CString& value) {
  if (m_pRecordSet) m_pRecordSet->PutValue(m_PresentColumn, value.GetString(), -1);
  ++m_Columns.at(static_cast<size_t>(m_PresentColumn))->Statistics()->count;
  return true;
}

// Counts as AddRecord does, but writes nothing to the record set.
template <>
bool RecordsetWrapper::CalculateStat<std::string>(const std::string&) {
  ++m_Columns.at(static_cast<size_t>(m_PresentColumn))->Statistics()->count;
  return true;
}

template <>
bool RecordsetWrapper::CalculateStat<CString>(const CString&) {
  ++m_Columns.at(static_cast<size_t>(m_PresentColumn))->Statistics()->count;
  return true;
}

CString RecordsetWrapper::GetFormattedString(CString nameTemplate, const std::deque<int>& keys) {
  // The keys are ints, so a %f has to be filled as %d.
  nameTemplate.Replace("%f", "%d");
  const auto [head, tail] = _GetSplitedString(nameTemplate, static_cast<unsigned int>(keys.size()));
  if (!head.IsEmpty()) nameTemplate = head;
  const size_t n = keys.size();
  if (n == 0) return nameTemplate;
  // More than eight keys give an empty name, which RecordsetName refuses, so no record set is
  // created or opened.
  if (n > 8) return CString();
  CString result = FormatWithKeys(nameTemplate, keys);
  if (!head.IsEmpty()) result += tail;
  return result;
}

// Cuts the text so that the last keyCount "%s" marks fall in the second part. With "%s_%s_%s" and
// one key the marks end at 2, 5 and 8, the cut is at 5, and the parts are "%s_%s" and "_%s". With
// no more marks than keys both parts are empty, which means no split.
std::pair<CString, CString> RecordsetWrapper::_GetSplitedString(CString text,
                                                                unsigned int keyCount) {
  std::vector<int> ends;
  for (int pos = text.Find("%s"); pos >= 0; pos = text.Find("%s", pos + 1)) ends.push_back(pos + 2);
  if (ends.size() <= keyCount) return {CString(), CString()};
  const int cut = ends[ends.size() - keyCount - 1];
  return {text.Left(cut), text.Mid(cut)};
}

}  // namespace maintree_manager
