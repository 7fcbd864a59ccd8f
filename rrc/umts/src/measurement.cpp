// The measurement exports: the event and cells of an uplink measurement
// report, its measured cells in three shapes, the radio links an active set
// update adds and removes, and the intra-frequency parameters of a
// measurement control.
//
// The callers' storage comes without a size. Each export assumes the room
// documented here and never writes past it:
// - text lists (comma-joined decimals, NUL-terminated): kCellsText bytes for
//   cells, kFrequenciesText for frequencies and kLinksText for the active
//   set lists, each the longest list a message can carry; a number that
//   would not fit whole is left out with those after it;
// - MeasuredCellTable: 100 cells, the count stops there;
// - the count/codes/ecN0/rscp/frequencies arrays: kReportCells entries (8
//   frequencies of 32 cells); later cells are not stored or counted.

#include "rrc/layout/measurement.h"

#include <stdio.h>
#include <string.h>

#include "platform/export.h"
#include "rrc/paths/measurement.h"
#include "rrc/paths/variants.h"
#include "umts.h"

namespace rrc::umts {

// Room for 256 scrambling codes of up to three digits: 768 digits, 255 commas and the NUL make
// exactly 1024. It also sizes the internal buffer of TextList.
inline constexpr size_t kCellsText = 1024;
inline constexpr size_t kFrequenciesText = 64;
inline constexpr size_t kLinksText = 64;
inline constexpr int kReportCells = 256;

namespace {

using asn1::Ref;
namespace L = rrc::layout;

// A comma-joined list of decimals in a buffer of `capacity` bytes.
class TextList {
 public:
  // Text is gathered in the object and reaches the caller's buffer only through Write, so a list
  // that is dropped without Write leaves that buffer untouched. The capacity must not exceed
  // kCellsText, the size of the internal buffer.
  TextList(char* out, size_t capacity) : out_(out), cap_(capacity) {}
  // Every number but the first brings its own leading comma, so adding 12 and then 7 gives "12,7".
  // The item buffer holds a comma, the longest 64-bit decimal and the NUL.
  void Add(int64_t v) {
    char item[24];
    const int n = snprintf(item, sizeof item, "%s%lld", used_ ? "," : "", (long long)v);
    // The extra 1 keeps room for the NUL. With capacity 64 and 60 bytes used, ",511" would need 65
    // and is refused. The full flag then also refuses a shorter number that would still fit, so
    // the text is always an unbroken start of the list.
    if (full_ || n <= 0 || used_ + size_t(n) + 1 > cap_) {
      full_ = true;
      return;
    }
    memcpy(text_ + used_, item, size_t(n));
    used_ += size_t(n);
  }
  bool Empty() const { return used_ == 0; }
  // Writes the list to the caller's buffer.
  void Write() const {
    // A null buffer means the caller does not want this list. An empty list still writes the NUL,
    // which clears old text.
    if (out_ == nullptr) return;
    memcpy(out_, text_, used_);
    out_[used_] = '\0';
  }

 private:
  char* out_;
  size_t cap_;
  char text_[kCellsText] = {};
  size_t used_ = 0;
  bool full_ = false;
};

// Decodes the message and hands its root to the reader, whose return type becomes the result type.
// The reader runs while the session and the decoded tree are alive, so it must return plain values
// and not a Ref. A missing session has its own result, apart from bad arguments, a failed decode
// or an exception.
template <class Read>
auto WithMessage(uint32_t pdu, const unsigned char* data, int length, Read&& read,
                 decltype(read(Ref())) failed, decltype(read(Ref())) noSession) {
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return noSession;
    if (data == nullptr || length < 0) return failed;
    asn1::DecodeResult r = scope.get()->tree().decode(pdu, data, size_t(length));
    if (!r) return failed;
    return read(Ref(r.value));
  } catch (...) {
    // An exception from the reader ends here too, so outputs it had already written stay written
    // although the call reports failure.
    return failed;
  }
}

Ref Report(Ref top) {
  return top[C::UL_DCCH_Message::message][C::UL_DCCH_MessageType::measurementReport];
}

Ref Code(Ref fdd) {
  using F = I::CellMeasuredResults::modeSpecificInfo_::fdd_;
  return fdd[F::primaryCPICH_Info][I::PrimaryCPICH_Info::primaryScramblingCode];
}

// The fdd cells of a measured-results list, in order.
template <class Each>
void FddCells(Ref list, Each&& each) {
  // Cells without an FDD part are passed over silently, so positions counted by a callback number
  // the FDD cells and not the list entries.
  for (size_t i = 0; i < list.size(); ++i)
    if (Ref fdd = paths::CellMeasuredResults_Fdd(list[i])) each(fdd);
}

// The result packs the event family and its identity into one number: intra from 0, inter from
// 100, inter-RAT from 200, traffic volume from 300, and UE internal as 499 plus the choice value.
// An inter-frequency event of value 2 gives 102. It stays -1 when the report has none of these
// events.
int IntraFreqEvent(Ref report, char* cellsOut, char* frequenciesOut) {
  using E = I::EventResults;
  TextList cells(cellsOut, kCellsText);
  // Tells a list that applies but is empty, which must clear the caller's text, from a report with
  // no cell list at all, which leaves it untouched.
  bool writeCells = false;
  int result = -1;
  Ref e = report[P::MeasurementReport::eventResults];
  if (Ref r = e[E::intraFreqEventResults]) {
    result = int(r[I::IntraFreqEventResults::eventID].enumerated(0));
    Ref fdd = r[I::IntraFreqEventResults::cellMeasurementEventResults]
               [I::CellMeasurementEventResults::fdd];
    if (fdd) {
      writeCells = true;
      for (size_t i = 0; i < fdd.size(); ++i)
        cells.Add(fdd[i][I::PrimaryCPICH_Info::primaryScramblingCode].integer());
    }
  } else if (Ref r = e[E::interFreqEventResults]) {
    result = 100 + int(r[I::InterFreqEventResults::eventID].enumerated(0));
  } else if (Ref r = e[E::interRATEventResults]) {
    result = 200 + int(r[I::InterRATEventResults::eventID].enumerated(0));
    writeCells = true;
    Ref list = r[I::InterRATEventResults::cellToReportList];
    // Only cells reported with a verified BSIC are listed, so the text can hold fewer entries than
    // the report has cells.
    for (size_t i = 0; i < list.size(); ++i)
      if (Ref bsic = list[i][I::CellToReport::bsicReported][I::BSICReported::verifiedBSIC])
        cells.Add(bsic.integer());
  } else if (Ref r = e[E::trafficVolumeEventResults]) {
    result = 300 + int(r[I::TrafficVolumeEventResults::trafficVolumeEventIdentity].enumerated(0));
  } else if (Ref r = e[E::ue_InternalEventResults]) {
    result = 499 + int(r.choice());
    Ref cell = r[I::UE_InternalEventResults::event6f];
    // Both of these events carry a primary CPICH, so one read below serves either. Other internal
    // events name no cell.
    if (!cell) cell = r[I::UE_InternalEventResults::event6g];
    if (cell) {
      writeCells = true;
      cells.Add(cell[I::PrimaryCPICH_Info::primaryScramblingCode].integer());
    }
  }
  // When the event named no cells, the measured results supply them. This also runs for a report
  // without an event; the result is not changed by it.
  if (cells.Empty()) {
    using M = I::MeasuredResults;
    Ref measured = report[P::MeasurementReport::measuredResults];
    if (Ref intra = measured[M::intraFreqMeasuredResultsList]) {
      writeCells = true;
      FddCells(intra, [&](Ref fdd) { cells.Add(Code(fdd).integer()); });
    } else if (Ref inter = measured[M::interFreqMeasuredResultsList]) {
      // The frequencies text is written only in this branch; in the other cases the caller's
      // buffer keeps its content.
      TextList frequencies(frequenciesOut, kFrequenciesText);
      for (size_t i = 0; i < inter.size(); ++i) {
        // An entry without a downlink frequency adds none, yet its cells still go into the single
        // flat cell list. The two texts therefore cannot be matched up by position.
        if (Ref dl = paths::InterFreqMeasuredResults_UarfcnDl(inter[i]))
          frequencies.Add(dl.integer());
        FddCells(inter[i][I::InterFreqMeasuredResults::interFreqCellMeasuredResultsList],
                 [&](Ref fdd) { cells.Add(Code(fdd).integer()); });
      }
      writeCells = true;
      frequencies.Write();
    }
  }
  if (writeCells) cells.Write();
  return result;
}

// The radio links of one active set update variant.
template <class Ies, class Added>
bool ActiveSetLists(Ref v, char* added, char* removed) {
  // False means only that this variant is absent, which lets the caller try the next one.
  if (!v) return false;
  // Each list is written only if the message has it, so a missing list leaves the caller's text as
  // it was and is not turned into an empty string.
  if (Ref list = v[Ies::rl_AdditionInformationList]) {
    TextList t(added, kLinksText);
    for (size_t i = 0; i < list.size(); ++i)
      t.Add(
          list[i][Added::primaryCPICH_Info][I::PrimaryCPICH_Info::primaryScramblingCode].integer());
    t.Write();
  }
  if (Ref list = v[Ies::rl_RemovalInformationList]) {
    TextList t(removed, kLinksText);
    for (size_t i = 0; i < list.size(); ++i)
      t.Add(list[i][I::PrimaryCPICH_Info::primaryScramblingCode].integer());
    t.Write();
  }
  // True even when the variant holds neither list, since the variant itself was found.
  return true;
}

// The cells of a report's measured results, in order, as (fdd part).
template <class Each, class Frequency>
void MeasuredCells(Ref report, Each&& each, Frequency&& frequency) {
  using M = I::MeasuredResults;
  Ref measured = report[P::MeasurementReport::measuredResults];
  if (Ref intra = measured[M::intraFreqMeasuredResultsList]) {
    FddCells(intra, each);
  } else if (Ref inter = measured[M::interFreqMeasuredResultsList]) {
    for (size_t i = 0; i < inter.size(); ++i) {
      // The frequency callback runs before the cells of its entry. MeasurementReport depends on
      // that order to place the frequency at the entry's first cell. Intra-frequency results never
      // call it.
      if (Ref dl = paths::InterFreqMeasuredResults_UarfcnDl(inter[i])) frequency(dl);
      FddCells(inter[i][I::InterFreqMeasuredResults::interFreqCellMeasuredResultsList], each);
    }
  }
}

bool MeasurementReport(const unsigned char* data, int length, int* count, int* codes, int* ecN0,
                       int* rscp, int* frequencies) {
  // Cleared before decoding, so a failed call leaves no old count behind.
  if (count != nullptr) *count = 0;
  return WithMessage(
      C::UL_DCCH_Message::type.id, data, length,
      [&](Ref top) {
        Ref report = Report(top);
        // A decoded message that is not a measurement report counts as success with zero cells, as
        // does a call without a count.
        if (!report || count == nullptr) return true;
        using F = I::CellMeasuredResults::modeSpecificInfo_::fdd_;
        MeasuredCells(
            report,
            [&](Ref fdd) {
              // The caller's count doubles as the write position, and it grows only after the
              // cell's values are stored.
              const int i = *count;
              if (i < 0 || i >= kReportCells) return;
              // A quantity missing from the report leaves its array entry unwritten while the cell
              // still takes an index, so the caller should fill the arrays beforehand to recognise
              // such gaps.
              if (Ref v = fdd[F::cpich_Ec_N0]; v && ecN0) ecN0[i] = int(v.integer());
              if (codes) codes[i] = int(Code(fdd).integer());
              if (Ref v = fdd[F::cpich_RSCP]; v && rscp) rscp[i] = int(v.integer());
              *count = i + 1;
            },
            [&](Ref dl) {
              // Stored once per frequency, at the index its first cell will take. For two
              // frequencies with three and two cells, entries 0 and 3 are written and entries 1, 2
              // and 4 are not touched.
              if (frequencies && *count >= 0 && *count < kReportCells)
                frequencies[*count] = int(dl.integer());
            });
        return true;
      },
      false, false);
}

// Copies one criterion into the fields of its event. Calls for different events add up in the same
// record, while a second criterion for the same event overwrites the first. Events other than 1a
// to 1d change nothing.
void Event(Ref criterion, rrc::family::Record<L::MeasurementControlRecord>& r) {
  using M = L::MeasurementControlRecord;
  using K = I::IntraFreqEventCriteria;
  Ref event = criterion[K::event];
  // Hysteresis and time to trigger belong to the criterion, not to the event, so they are read
  // once and stored under whichever event matches. The values are kept as coded in the message,
  // without conversion to units.
  const int16_t hysteresis = int16_t(criterion[K::hysteresis].integer());
  const int16_t trigger = int16_t(criterion[K::timeToTrigger].enumerated(0));
  using E = I::IntraFreqEvent;
  if (Ref a = event[E::e1a]) {
    r.Set(M::e1aPresent, 1);
    r.Set(M::e1aReportingRange, int16_t(a[I::Event1a::reportingRange].integer()));
    r.Set(M::e1aW, int16_t(a[I::Event1a::w].integer()));
    r.Set(M::e1aHysteresis, hysteresis);
    r.Set(M::e1aTimeToTrigger, trigger);
  } else if (Ref b = event[E::e1b]) {
    r.Set(M::e1bPresent, 1);
    r.Set(M::e1bReportingRange, int16_t(b[I::Event1b::reportingRange].integer()));
    r.Set(M::e1bW, int16_t(b[I::Event1b::w].integer()));
    r.Set(M::e1bHysteresis, hysteresis);
    r.Set(M::e1bTimeToTrigger, trigger);
  } else if (Ref c = event[E::e1c]) {
    r.Set(M::e1cPresent, 1);
    r.Set(M::e1cReplacementActivationThreshold,
          int16_t(c[I::Event1c::replacementActivationThreshold].enumerated(0)));
    r.Set(M::e1cHysteresis, hysteresis);
    r.Set(M::e1cTimeToTrigger, trigger);
  } else if (event[E::e1d]) {
    // This event is stored with just the two shared values; no parameters of its own are read.
    r.Set(M::e1dPresent, 1);
    r.Set(M::e1dHysteresis, hysteresis);
    r.Set(M::e1dTimeToTrigger, trigger);
  }
}

}  // namespace
}  // namespace rrc::umts

using namespace rrc::umts;
using asn1::Ref;

TOVAN_EXPORT int Sigvane_INTRA_FREQ_EVENT(int channelType, const unsigned char* data, int length,
                                          char* cells, char* frequencies) {
  // Only channel type 1 is read. The -1 here is also the result for a failed decode, a missing
  // session, another message type and a report without an event, so callers cannot tell these
  // apart.
  if (channelType != 1) return -1;
  return WithMessage(
      C::UL_DCCH_Message::type.id, data, length,
      [&](Ref top) {
        Ref report = Report(top);
        return report ? IntraFreqEvent(report, cells, frequencies) : -1;
      },
      -1, -1);
}

TOVAN_EXPORT bool Sigvane_DCCH_ACTIVE_ADD_REMOVE_LIST(const unsigned char* data, int length,
                                                      char* added, char* removed) {
  return WithMessage(
      C::DL_DCCH_Message::type.id, data, length,
      [&](Ref top) {
        Ref m = top[C::DL_DCCH_Message::message][C::DL_DCCH_MessageType::activeSetUpdate];
        using namespace paths;
        // The chain is used for its short circuit: the variants are tried in order and the first
        // one present fills the texts and stops the search. Its value is not needed.
        ActiveSetLists<P::ActiveSetUpdate_r3_IEs, I::RL_AdditionInformation>(ActiveSetUpdate_r3(m),
                                                                             added, removed) ||
            ActiveSetLists<P::ActiveSetUpdate_r6_IEs, I::RL_AdditionInformation_r6>(
                ActiveSetUpdate_r6(m), added, removed) ||
            ActiveSetLists<P::ActiveSetUpdate_r7_IEs, I::RL_AdditionInformation_r7>(
                ActiveSetUpdate_r7(m), added, removed) ||
            ActiveSetLists<P::ActiveSetUpdate_r8_IEs, I::RL_AdditionInformation_r8>(
                ActiveSetUpdate_r8(m), added, removed);
        // True says only that the message decoded; it may hold no active set update, and then both
        // texts are unchanged.
        return true;
      },
      false, false);
}

TOVAN_EXPORT bool Sigvane_UL_DCCH_MEASUREMENT_REPORT(const unsigned char* data, int length,
                                                     void* table) {
  rrc::family::Record<L::MeasuredCellTable> t(table);
  // Set before decoding so that each early return leaves an empty table.
  t.Set(L::MeasuredCellTable::count, 0);
  return WithMessage(
      C::UL_DCCH_Message::type.id, data, length,
      [&](Ref top) {
        Ref report = Report(top);
        if (!report) return true;
        using F = I::CellMeasuredResults::modeSpecificInfo_::fdd_;
        size_t n = 0;
        MeasuredCells(
            report,
            [&](Ref fdd) {
              // The bound comes from the size of the codes array in the layout, so it follows a
              // change of that array. Further cells are dropped.
              if (n >= decltype(L::MeasuredCellTable::codes)::kCount) return;
              // Without an Ec/N0 the entry keeps its earlier value, though its code is stored and
              // the cell is counted.
              if (Ref v = fdd[F::cpich_Ec_N0])
                t.Entry(L::MeasuredCellTable::ecN0, n)
                    .Set(L::MeasuredCellValue::value, uint16_t(v.integer()));
              t.Entry(L::MeasuredCellTable::codes, n)
                  .Set(L::MeasuredCellValue::value, uint16_t(Code(fdd).integer()));
              ++n;
            },
            [](Ref) {});
        // The count is published once, after the last cell. If reading throws midway, the table
        // still says 0 cells even though some entries were filled.
        t.Set(L::MeasuredCellTable::count, uint16_t(n));
        return true;
      },
      false, false);
}

TOVAN_EXPORT bool Sigvane_MEASUREMENT_REPORT(const unsigned char* data, int length, int* count,
                                             int* codes, int* ecN0, int* rscp) {
  // The null makes the shared reader skip the frequencies; cells of an inter-frequency report are
  // still stored.
  return MeasurementReport(data, length, count, codes, ecN0, rscp, nullptr);
}

TOVAN_EXPORT bool Sigvane_MEASUREMENT_REPORT_Freq(const unsigned char* data, int length, int* count,
                                                  int* codes, int* ecN0, int* rscp,
                                                  int* frequencies) {
  // The frequencies array is indexed like the cells, so it needs the same number of entries as the
  // other arrays.
  return MeasurementReport(data, length, count, codes, ecN0, rscp, frequencies);
}

TOVAN_EXPORT int Sigvane_WCDMA_Get_MeasurementControlData(const unsigned char* data, int length,
                                                          void* record) {
  // Returns 0 only when there is no session. A failed decode gives 1 just like success, so the
  // caller has to look at the present flags in the record.
  return WithMessage(
      C::DL_DCCH_Message::type.id, data, length,
      [&](Ref top) {
        Ref m = top[C::DL_DCCH_Message::message][C::DL_DCCH_MessageType::measurementControl];
        Ref intra = paths::MeasurementControl_r3_IntraFrequency(paths::MeasurementControl_r3(m));
        // Nothing has been written at this point, so without an intra-frequency measurement on the
        // r3 path the record keeps what the caller put in it.
        if (!intra) return 1;
        rrc::family::Record<L::MeasurementControlRecord> r(record);
        using M = L::MeasurementControlRecord;
        Ref coefficient = intra[I::IntraFrequencyMeasurement::intraFreqMeasQuantity]
                               [I::IntraFreqMeasQuantity::filterCoefficient];
        // The separate present flag is needed because 0 is itself a possible coded value of the
        // coefficient.
        if (coefficient.present()) {
          r.Set(M::filterCoefficientPresent, 1);
          r.Set(M::filterCoefficient, uint8_t(coefficient.enumerated(0)));
        }
        Ref list = paths::IntraFrequency_EventCriteria(intra);
        // An empty or absent criteria list runs no iteration, and the event fields then stay as
        // the caller left them.
        for (size_t i = 0; i < list.size(); ++i) Event(list[i], r);
        return 1;
      },
      1, 0);
}
