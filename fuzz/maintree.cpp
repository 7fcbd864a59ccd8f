// The main-tree statistics library driven the way a work module drives it,
// but in whatever order the input says: each op-code byte picks a call
// (registering parameters with name templates from the input, builders of
// record sets and node sets, sections, keys, records of every value type,
// saving and inserting virtual parameters), and the following bytes give its
// codes, keys, values and names. Codes come from a small space so that calls
// meet each other's record sets and nodes.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "hoststub/host.h"
#include "maintree/format.h"
#include "maintree/manager.h"

namespace {

using namespace maintree_manager;

// A forward-only cursor over bytes it does not own, which must outlive it. Once they run out, u8
// gives 0 and value gives zeros, so an operation begun near the end of the input still gets its
// arguments.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool more() const { return p_ < end_; }
  uint8_t u8() { return p_ < end_ ? *p_++ : 0; }
  template <typename T>
  T value() {
    // A tail shorter than T fills the first bytes in memory and leaves the rest zero: with only 05
    // left, value<int> gives 5 on a little-endian machine. The copy also allows for p_ not being
    // aligned for T.
    T v{};
    const size_t n = std::min(sizeof(T), size_t(end_ - p_));
    memcpy(&v, p_, n);
    p_ += n;
    return v;
  }
  // Parameter codes: sections 1-3, parameters up to 23; now and then any.
  unsigned code() {
    const uint8_t b = u8();
    // 0xF0 is 10 * 24, so the bytes below it spread evenly over 0 to 23: 0x32 is 50 and gives 2.
    // From 0xF0 up, the byte is dropped and the code comes from the bytes after it.
    return b < 0xF0 ? b % 24u : value<unsigned>();
  }
  // One octet gives the length, 0 to 23. The text may hold NUL octets: callers that pass c_str()
  // hand over only the part before the first one, while AddRecord(in.text()) gets the whole
  // string.
  std::string text() {
    const size_t n = std::min(size_t(u8() % 24), size_t(end_ - p_));
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }
  // A byte string for a factory that runs later.
  std::vector<uint8_t> script() {
    const size_t n = std::min(size_t(u8() % 32), size_t(end_ - p_));
    std::vector<uint8_t> s(p_, p_ + n);
    p_ += n;
    return s;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

std::shared_ptr<RecordsetBuilder> MakeBuilder(Input& in) {
  const unsigned code = in.code();
  // Bit 0 is the constructor's flag, bits 1 to 3 count the columns (0 to 7), and bits 4 to 6 turn
  // on the optional calls below. 0x35 sets the flag, adds two columns, and makes it linear and
  // rounded without a raw record set.
  const uint8_t flags = in.u8();
  auto b = std::make_shared<RecordsetBuilder>(code, flags & 1);
  for (int i = 0, n = flags >> 1 & 7; i < n; ++i) {
    const std::string name = in.text();
    const unsigned colCode = in.code();
    // The low three bits are the variable type, the next three the statistics type; 0x2B gives 3
    // and 5.
    const uint8_t t = in.u8();
    const uint8_t statVar = in.u8() % 8;
    const uint8_t decimals = in.u8() % 8;
    b->AddColumn(name.c_str(), colCode, variableType{t & 7}, statisticsType{(t >> 3) & 7},
                 statisticsVarType{statVar}, decimals);
  }
  if (flags & 0x10) b->SetLinear();
  if (flags & 0x20) {
    // Read into a local first, because C++ leaves the order of evaluating arguments open: two
    // reads inside the call could take the bytes in either order, and a stored input would then
    // mean different things under different compilers.
    const short factor = in.value<short>();
    b->SetRound(factor, in.value<double>());
  }
  if (flags & 0x40) b->SetRawRecordset(in.code());
  return b;
}

// Plays a script as builder calls in whatever order its bytes give; nothing makes NewNodeset come
// before AddSibling. The low bit of the script's length is the constructor's flag. Each turn takes
// at least one byte, so the loop ends, and the same script repeats the same calls on a new
// builder.
std::shared_ptr<VirtualnodeSetBuilder> MakeNodeset(CDaAnalyzer** analyzer, unsigned section,
                                                   const std::vector<uint8_t>& script) {
  auto b = std::make_shared<VirtualnodeSetBuilder>(section, script.size() & 1);
  b->SetAnalyzer(analyzer);
  Input in(script.data(), script.size());
  static const eNodeType kTypes[] = {eParent, eList, eChildList, eChild};
  while (in.more()) {
    switch (in.u8() % 13) {
      case 0:
        b->NewNodeset();
        break;
      case 1: {
        const unsigned code = in.code();
        const uint8_t t = in.u8();
        const short column = int8_t(in.u8());
        // With the top bit set, the byte itself goes in as the node type (0x80 to 0xFF); otherwise
        // its low two bits pick from kTypes. The column was sign-extended from one byte, so it
        // runs from -128 to 127.
        b->AddSibling(code, t & 0x80 ? eNodeType{t} : kTypes[t & 3], column);
        break;
      }
      case 2:
        b->EndSiblings();
        break;
      case 3:
        b->SetParamName([](int key, CString& name) { name.Format("K%d", key); });
        break;
      case 4:
        b->SetColumnNameBegin(
            [](const std::deque<int>& keys, CString& name) { name = FormatWithKeys(name, keys); });
        break;
      case 5:
        b->SetColumnNameEnd();
        break;
      case 6:
        b->SetForceEnable();
        break;
      case 7:
        b->SetForceInsert(int8_t(in.u8()));
        break;
      case 8:
        b->SetForceSeq(int8_t(in.u8()));
        break;
      case 9:
        b->SetOnlyDebugParam();
        break;
      case 10:
        b->InsertAlone();
        break;
      case 11:
        b->DontUseKeyToSeq();
        break;
      default:
        b->DontSorting();
        break;
    }
  }
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  Input in(data, size);
  CDaAnalyzer analyzer;
  CDaModel model;
  model.SetModelPath("/models/fuzz");
  model.SetLogSize(2);
  // The manager and the node-set builders take the address of these pointers, not of the objects,
  // so both variables must stay in place for as long as the manager lives.
  CDaAnalyzer* pAnalyzer = &analyzer;
  CDaModel* pModel = &model;
  CWorkParameter work;
  sPreHead head{};
  int pushed = 0;
  {
    MaintreeManager m(&pAnalyzer, &pModel, &work);
    // Each turn takes at least the op-code byte, so the input's length bounds the loop too; the
    // cap keeps a long run of short operations from making one input slow.
    for (int ops = 0; in.more() && ops < 2000; ++ops) {
      const int op = in.u8() % 28;
      // A value for a column past the last one, and statistics of a column
      // that does not exist, are refused with std::out_of_range: the
      // library's stated answer to such a caller.
      try {
        // Only std::out_of_range is caught. After it the loop goes on with the manager as the
        // refused call left it and the input just past the bytes already read. Another type of
        // exception leaves the function and stops the run.
        switch (op) {
          case 0: {
            CDaParam p;
            p.SetParamCode(in.code());
            p.SetRSName(in.text().c_str());
            p.SetColName(in.text().c_str());
            p.SetRCol(in.u8() % 8);
            p.SetParamName(in.text().c_str());
            const std::string s = in.text();
            // An empty text becomes NULL here, so the setter sees both a missing string and a real
            // one.
            p.SetParamString(s.empty() ? nullptr : s.c_str());
            analyzer.AddParam(p, true);
            break;
          }
          case 1:
            m.AddRecordset(MakeBuilder(in));
            break;
          case 2:
            m.AddVirtualRecordset(MakeBuilder(in));
            break;
          case 3: {
            const unsigned section = in.code();
            // The script is read now, when the lambda is made, and kept in it by value; the
            // factory may run after the input has moved on, so it must not read from in. pAnalyzer
            // is held by reference and outlives the manager.
            m.AddVirtualNodesetBuilder([&pAnalyzer, section, s = in.script()] {
              return MakeNodeset(&pAnalyzer, section, s);
            });
            break;
          }
          case 4:
            m.SetSeciton(in.code());
            break;
          case 5:
            m.ReleaseSection();
            break;
          case 6: {
            const unsigned code = in.code();
            // A byte with its top bit set asks for a full int; otherwise a second byte gives a
            // small key that is likely to repeat: 00 0B gives key 3.
            const int key = in.u8() & 0x80 ? in.value<int>() : in.u8() % 8;
            const int offset = int8_t(in.u8());
            m.PushPrivateKey(code, key, offset);
            // Counted only once the push has returned, so a push that threw is not popped later.
            ++pushed;
            break;
          }
          case 7:
            // Pops are balanced as a work module's are.
            if (pushed > 0) {
              m.PopPrivateKey();
              --pushed;
            }
            break;
          case 8:
          case 9: {
            head.SetRecordTag(in.value<uint16_t>());
            const unsigned code = in.code();
            // MakeBuilder adds at most seven columns, so 0 to 11 also reaches past the last one.
            const unsigned column = in.u8() % 12;
            if (op == 8)
              m.SetRecordset(code, &head, column);
            else
              m.SetVirtualRecordset(code, &head, column);
            break;
          }
          case 10:
            // Cases 10 to 18 differ in the argument's type, which also sets how many bytes are
            // taken from the input.
            m.AddRecord(in.value<int>());
            break;
          case 11:
            m.AddRecord(in.value<double>());
            break;
          case 12:
            m.AddRecord(in.value<long long>());
            break;
          case 13:
            m.AddRecord(in.text());
            break;
          case 14:
            m.AddRecord(in.value<short>());
            break;
          case 15:
            m.AddRecord(in.value<float>());
            break;
          case 16:
            m.AddRecord(in.value<unsigned char>());
            break;
          case 17:
            m.AddRecord(in.value<unsigned long long>());
            break;
          case 18:
            m.AddRecord(CString(in.text().c_str()));
            break;
          case 19:
            m.Jump();
            break;
          case 20:
            m.ReleaseRecordset();
            break;
          case 21: {
            const unsigned code = in.code();
            (void)m.Count(code, in.value<short>());
            break;
          }
          case 22:
            m.SetAdjustValue(int8_t(in.u8()));
            break;
          case 23: {
            // Named first so that the old name is always read before the new one.
            const std::string from = in.text();
            m.ReplaceColName(from.c_str(), in.text().c_str());
            break;
          }
          case 24:
            m.SaveResultsetAll();
            break;
          case 25:
            m.InsertVirtualParameterAll();
            break;
          case 26: {
            if (auto w = m.GetRecordset(in.code())) (void)w->Columns().size();
            break;
          }
          default: {
            const std::string format = in.text();
            std::deque<int> keys;
            // The number of keys, 0 to 4, does not depend on the fields in the format, so there
            // can be too few or too many.
            for (int i = 0, n = in.u8() % 5; i < n; ++i) keys.push_back(in.value<int>());
            (void)FormatWithKeys(format.c_str(), keys);
            (void)CountKeyFields(format.c_str());
            break;
          }
        }
      } catch (const std::out_of_range&) {
      }
    }
    // The end of a log.
    m.ReleaseRecordset();
    // Saving has its own try so that a refusal here does not skip the insertion of virtual
    // parameters after it.
    try {
      m.SaveResultsetAll();
    } catch (const std::out_of_range&) {
    }
    m.InsertVirtualParameterAll();
  }
  return 0;
}
