// Members, alternatives and struct types that print in forms of their own,
// over hand-built trees.

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "nas/channel_list.h"
#include "nas/print.h"

namespace nas {
namespace {

// Descriptors that outlive the values built on them.
struct Types {
  // The arrays, structs and unions below hold the addresses of other members of this object, so a
  // copy would still refer to the descriptors of the original; the tests keep one Types and pass
  // it by reference.
  NasIntDesc octet{"Octet", 8};
  NasIntDesc half{"HalfOctet", 4};
  NasIntDesc flag{"Flag", 1};
  NasIntDesc word{"Word", 32};
  NasEnumDesc present{"Presence", 1};
  NasBinaryDesc bits{"Bits", 8192, false};
  NasBinaryDesc text{"text", 800, false};
  NasStructDesc ascii{"ASCII"};
  NasArrayDesc octets{"Octets", NasTypeRef(&octet, false), 8192, false};
  NasArrayDesc halves{"Halves", NasTypeRef(&half, false), 8192, false};
  NasArrayDesc flags{"Flags", NasTypeRef(&flag, false), 8192, false};
  // One flag per channel, counted downwards: index 0 stands for channel 124 and index 123 for
  // channel 1, which FrequencyListForms checks.
  NasArrayDesc bitmap0{"CellChannel_BitMap0", NasTypeRef(&flag, false), 124, false};
  NasStructDesc range1024{"Range1024"};
  // Shared by the alternatives Range512, Range256 and Range128, so a value of this type does not
  // tell its range; the chosen alternative does.
  NasStructDesc rangeOrig{"RangeOrig"};
  NasStructDesc variable{"Variable"};
  NasUnionDesc cellChannel{"CellChannel"};
  NasUnionDesc validity{"TP_VP"};
  NasStructDesc tpPi{"TP_PI"};

  Types() {
    present.AddItem("Not present", 0);
    present.AddItem("Present", 1);
    ascii.AddMember("text", NasTypeRef(&text, false), false);
    range1024.AddMember("F0", NasTypeRef(&flag, false), false);
    range1024.AddMember("W", NasTypeRef(&octets, false), false);
    rangeOrig.AddMember("OrigARFCN", NasTypeRef(&word, false), false);
    rangeOrig.AddMember("W", NasTypeRef(&octets, false), false);
    variable.AddMember("OrigARFCN", NasTypeRef(&word, false), false);
    variable.AddMember("ARFCN", NasTypeRef(&flags, false), false);
    // The tests choose alternatives by number, so the order of these calls matters: 0 is the
    // bitmap, 1 to 4 are the ranges 1024, 512, 256 and 128, 5 is Variable and 6 is Other.
    cellChannel.AddAlternative("BitMap0", NasTypeRef(&bitmap0, false));
    cellChannel.AddAlternative("Range1024", NasTypeRef(&range1024, false));
    cellChannel.AddAlternative("Range512", NasTypeRef(&rangeOrig, false));
    cellChannel.AddAlternative("Range256", NasTypeRef(&rangeOrig, false));
    cellChannel.AddAlternative("Range128", NasTypeRef(&rangeOrig, false));
    cellChannel.AddAlternative("Variable", NasTypeRef(&variable, false));
    cellChannel.AddAlternative("Other", NasTypeRef(&octet, false));
    validity.AddAlternative("SMSRelative", NasTypeRef(&word, false));
    // The member order gives the indices 0, 1 and 2 that the tests pass to SetMember.
    tpPi.AddMember("Extension", NasTypeRef(&present, false), false);
    tpPi.AddMember("Reserved", NasTypeRef(&half, false), false);
    tpPi.AddMember("TP_UDL", NasTypeRef(&present, false), false);
  }

  // These makers return raw pointers from new. The caller must pass the result on to a parent
  // value or to Holder::Add, which puts it in a unique_ptr.
  NasValue* Int(const NasIntDesc* t, int32_t v) const { return new NasIntValue(t, v); }
  NasValue* Enum(int32_t v) const { return new NasEnumValue(&present, v); }
  // The element type of t must be a NasIntDesc, because the static_cast below is not checked at
  // run time.
  NasArrayValue* Array(const NasArrayDesc* t, const std::vector<int32_t>& values) const {
    auto* a = new NasArrayValue(t);
    for (int32_t v : values)
      a->Append(new NasIntValue(static_cast<const NasIntDesc*>(t->ElementType()), v));
    return a;
  }
  // A negative n means all bits of o. Zero is a real length, so it could not serve as the default:
  // {0xFF} with n = 3 gives three bits, while {} gives none either way.
  NasBinaryValue* Bits(const std::vector<uint8_t>& o, int32_t n = -1) const {
    return NasBinaryValue::FromBits(&bits, o.data(), o.size(),
                                    n < 0 ? static_cast<int32_t>(o.size() * 8) : n);
  }
  NasStructValue* Ascii(const std::vector<uint8_t>& o) const {
    auto* s = new NasStructValue(&ascii);
    s->SetMember(
        0, NasBinaryValue::FromBits(&text, o.data(), o.size(), static_cast<int32_t>(o.size() * 8)));
    return s;
  }
  NasUnionValue* Choice(const NasUnionDesc* t, uint32_t index, NasValue* v) const {
    auto* u = new NasUnionValue(t);
    u->SetChoice(index, v);
    return u;
  }
};

// A struct of the given members, each of the type of its value; the
// descriptors live as long as the holder.
class Holder {
 public:
  // Takes ownership of value, which must not be null since Print asks it for its type. Returning
  // the holder lets calls be chained, and the order of the calls is the order of printing. That
  // matters where one member changes how a later one prints.
  Holder& Add(const char* name, NasValue* value) {
    names_.emplace_back(name);
    values_.emplace_back(value);
    return *this;
  }
  // Prints the struct at indent into a buffer of capacity bytes.
  std::string Print(int indent = 0, size_t capacity = 8192, bool* truncated = nullptr) {
    // The struct type is built anew on each call, so one Holder can be printed repeatedly at
    // different capacities.
    NasStructDesc type("Holder");
    for (size_t i = 0; i < names_.size(); ++i)
      type.AddMember(names_[i].c_str(),
                     NasTypeRef(const_cast<NasTypeDesc*>(values_[i]->Type()), false), true);
    // The struct borrows the values (cloning would mend the broken ones).
    NasStructValue v(&type);
    // Borrowed pointers: values_ still owns the objects, which is why the slots are set back to
    // null after printing, before v is destroyed.
    for (size_t i = 0; i < values_.size(); ++i) v.slots[i] = values_[i].get();
    // One byte more than the printer is told about, filled with 'Z', shows a write past the end.
    // The NUL in the first byte makes a print that writes nothing read as an empty string.
    std::vector<char> buf(capacity + 1, 'Z');
    buf[0] = '\0';
    int32_t len = 0;
    NasText out(buf.data(), capacity, &len);
    PrintValue(&v, indent, out);
    for (size_t i = 0; i < values_.size(); ++i) v.slots[i] = nullptr;
    // Always terminated inside the capacity, the length counting every
    // character and no NUL among them.
    EXPECT_EQ(buf[capacity], 'Z');
    // strnlen stops at the first NUL, so a NUL in the middle of the text or a wrong count makes
    // the two lengths differ.
    EXPECT_EQ(static_cast<size_t>(len), strnlen(buf.data(), capacity));
    // Strictly less, to leave room for the terminator; a capacity of 0 could therefore not pass,
    // and callers use at least 1.
    EXPECT_LT(static_cast<size_t>(len), capacity);
    if (truncated != nullptr) *truncated = out.Truncated();
    return std::string(buf.data(), static_cast<size_t>(len));
  }

 private:
  std::deque<std::string> names_;
  std::vector<std::unique_ptr<NasValue>> values_;
};

// Each call prints a separate holder and frees the value afterwards. Tests of a member that
// depends on an earlier one need a Holder of their own.
std::string PrintOne(const char* name, NasValue* value, int indent = 0) {
  return Holder().Add(name, value).Print(indent);
}

TEST(PrintForms, IntegerMembers) {
  Types t;
  // Time zones hold swapped half-octets that count quarters of an hour, with bit 3 of the stored
  // octet as the minus sign. 0x21 reads as 12 quarters, 180 minutes, so +3 hours. In 0x8A the low
  // half-octet A is the sign plus 2, and 8 follows: 28 quarters, so -7 hours. Date and time
  // members swap the halves too but do not insist on decimal digits (0xF9 gives 9F), and -1 shows
  // that only the low octet is used.
  const struct {
    const char* name;
    int32_t value;
    const char* want;
  } cases[] = {
      {"TimeZone", 0x21, "0x12(GMT + 3 hours 0 minutes)\n"},
      {"TimeZone", 0x29, "0x92(GMT - 3 hours 0 minutes)\n"},
      {"LocalTimeZone", 0x8A, "0xA8(GMT - 7 hours 0 minutes)\n"},
      {"LocalTimeZone", 0x40, "0x04(GMT + 1 hours 0 minutes)\n"},
      {"Year", 0x42, "24\n"},
      {"Month", 0x21, "12\n"},
      {"Second", 0xF9, "9F\n"},
      {"Day", -1, "FF\n"},
      {"RawData", 0xFE, "254(0xFE)\n"},
      {"RawData", -1, "255(0xFF)\n"},
      {"RawData", 0x05, "5(0x5)\n"},  // %X: no leading zero
      {"RawData", 0, "0(0x0)\n"},
      {"TimeZone", 0x70, "0x07(GMT + 1 hours 45 minutes)\n"},
      {"TimeZone", 0x9F, "0xF9(GMT - 19 hours 45 minutes)\n"},
      {"Hours", 0x42, "66\n"},  // another name: the general rule
  };
  for (const auto& c : cases)
    EXPECT_EQ(PrintOne(c.name, t.Int(&t.octet, c.value), 1),
              std::string("\n ") + c.name + ": " + c.want)
        << c.name << " " << c.value;
  // A width-0 field has no line, whatever its name.
  NasIntDesc none("None", 0);
  // The line end that remains is the one the holder struct itself starts with; it opens the
  // expected texts throughout these tests.
  EXPECT_EQ(PrintOne("Year", new NasIntValue(&none, 0x42)), "\n");
}

TEST(PrintForms, RelativeValidity) {
  Types t;
  // The rows sit on both sides of each change of formula. Up to 143 it is (v + 1) * 5 minutes, so
  // 143 gives 720 minutes or 12 hours. Up to 167 it is 12 hours plus (v - 143) * 30 minutes, so
  // 144 gives 12:30. Up to 196 it is v - 166 days, and up to 255 v - 192 weeks. Outside 0 to 255
  // the label stays, with neither a value nor a line end after it.
  const struct {
    int32_t v;
    const char* want;
  } cases[] = {
      {0, "0 hour(s) 5 minute(s)\n"},
      {143, "12 hour(s) 0 minute(s)\n"},
      {144, "12 hour(s) 30 minute(s)\n"},
      {167, "24 hour(s) 0 minute(s)\n"},
      {168, "2 day(s)\n"},
      {196, "30 day(s)\n"},
      {197, "5 week(s)\n"},
      {255, "63 week(s)\n"},
      {256, ""},
      {-1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PrintOne("VP", t.Choice(&t.validity, 0, t.Int(&t.word, c.v))),
              std::string("\nVP: \n   SMSRelative: ") + c.want)
        << c.v;
}

TEST(PrintForms, ParameterIndicator) {
  Types t;
  auto pi = [&t](int32_t ext, int32_t reserved, int32_t udl) {
    auto* s = new NasStructValue(&t.tpPi);
    s->SetMember(0, t.Enum(ext));
    s->SetMember(1, t.Int(&t.half, reserved));
    s->SetMember(2, t.Enum(udl));
    return s;
  };
  // No label; all enumerated members 0 (the plain reserved bits do not
  // count): one line end and nothing else.
  EXPECT_EQ(PrintOne("TP_PI", pi(0, 5, 0), 1), "\n\n");
  // One enumerated member other than 0 is enough to print all three members, those that are 0
  // included.
  EXPECT_EQ(PrintOne("TP_PI", pi(0, 0, 1), 1),
            "\n\n\n"
            "    Extension: 0 (Not present)\n"
            "    Reserved: 0\n"
            "    TP_UDL: 1 (Present)\n");
  // The type decides, not the member's name; the member's name drops the
  // label.
  EXPECT_EQ(PrintOne("Indicator", pi(0, 0, 0)), "\nIndicator: \n");
}

TEST(PrintForms, CodecListAndAccessPointName) {
  Types t;
  // Bits count from the most significant bit of the first octet, and a set bit without a name
  // still takes its place between commas. {0x80, 0x81} sets bits 0, 8 and 15: bit 8 has no name,
  // hence the two commas in a row. With {0xFF} and a length of 3 the other five bits are ignored.
  const struct {
    std::vector<uint8_t> octets;
    int32_t bits;
    const char* want;
  } codecs[] = {
      {{0x1F, 0x02}, 16, "HR AMR,FR AMR,GSM EFR,GSM HR,GSM FR,FR AMR-WB\n"},
      {{0x01, 0x80}, 16, "GSM FR,\n"},
      {{0x80, 0x81}, 16, "TDMA EFR,,PDC EFR\n"},
      {{0x00, 0x00, 0xC0}, 24, ",\n"},  // bits 16 and later have no name
      {{0xFF}, 3, "TDMA EFR,UMTS AMR 2,UMTS AMR\n"},
      {{}, 0, "\n"},
  };
  for (const auto& c : codecs)
    EXPECT_EQ(PrintOne("CodecBitmap", t.Bits(c.octets, c.bits)),
              std::string("\nCodecBitmap: ") + c.want);

  using namespace std::string_literals;
  // The s suffix on the literals keeps embedded NULs, which a plain C string would end at.
  // Literals are split after some escapes because \x takes in every hex digit that follows:
  // "\x03com" would read the c as part of the number.
  auto apn = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  // Each label is preceded by its length octet, and the labels are joined by dots. In the third
  // row the control octet 0x01 inside a label comes out as the two digits 01, while 0x7F passes
  // through as it is.
  const struct {
    std::vector<uint8_t> octets;
    const char* want;
  } names[] = {
      {apn("\x08internet\x03"s + "com"), "internet.com\n"},
      {apn("\x02"s + "ab\x00\x01"s + "c"), "ab..c\n"},  // an empty label
      {apn("\x03"s + "a\x01\x7F"), "a01\x7F\n"},
      {apn("\x09"s + "ab"), "ab\n"},  // a label past the end stops there
      {{}, "\n"},
  };
  for (const auto& c : names)
    EXPECT_EQ(PrintOne("AccessPointName", t.Ascii(c.octets)),
              std::string("\nAccessPointName: ") + c.want);
  // Another name keeps the text form of its type.
  EXPECT_EQ(PrintOne("Name", t.Ascii(apn("\x03"s + "abc"))), "\nName: abc\n");
}

TEST(PrintForms, SmsAddresses) {
  Types t;
  // With type 5 the half-octets, low half first, form a stream of 7-bit characters. {8, 0xC, 4, 3}
  // makes the octets C8 34: the low seven bits of C8 are 0x48, 'H', and its top bit with the low
  // six bits of 34 gives 0x69, 'i'. Other types print the half-octets as hex digits and leave out
  // 0xF.
  const struct {
    int32_t typeOfNumber;
    std::vector<int32_t> halves;
    const char* want;
  } cases[] = {
      {5, {8, 0xC, 4, 3}, "Hi"},
      {1, {8, 0xC, 4, 3}, "8C43"},
      {1, {1, 2, 0xF}, "12"},
      {5, {}, ""},
      {5, {0, 0, 0, 0}, ""},                          // padding septets are no characters
      {5, {1, 0, 0}, "\x01"},                         // an incomplete last character
      {5, {0x1F, 0x1F, 0x1F, 0x1F}, "\x7F\x7F\x03"},  // only the low half-octet counts
  };
  for (const auto& c : cases) {
    Holder h;
    // The type of number has to come first, since it is remembered and applied when the address is
    // printed.
    h.Add("TypeOfNumber", t.Int(&t.half, c.typeOfNumber))
        .Add("SMSAddress", t.Array(&t.halves, c.halves));
    EXPECT_EQ(h.Print(), "\nTypeOfNumber: " + std::to_string(c.typeOfNumber) +
                             "\nSMSAddress: " + c.want + "\n")
        << c.typeOfNumber;
  }
  // Without a type of number seen, digits.
  EXPECT_EQ(PrintOne("SMSAddress", t.Array(&t.halves, {8, 0xC})), "\nSMSAddress: 8C\n");
  // 0xF is skipped and does not end the number: the A and the 3 after it still appear, the latter
  // from the low half of 0x13.
  EXPECT_EQ(PrintOne("Address", t.Array(&t.halves, {4, 0xF, 0xA, 0x13})), "\nAddress: 4A3\n");
}

TEST(PrintForms, SmsUserData) {
  Types t;
  // The member before the message selects the text form. CharSet 2 joins octets in pairs, high
  // octet first, so 00 48 is 'H'. CharSet 0 takes one character per octet: 0x00 becomes a space, a
  // line feed is followed by indentation, and 0x1FF, cut to FF, becomes a dot. IEI values 0x70 and
  // 0x7F give N/A, whereas 0x6F gives text. The hex dump follows in each case, even for an empty
  // message.
  const struct {
    const char* before;
    int32_t value;
    std::vector<int32_t> octets;
    const char* want;
  } cases[] = {
      {"CharSet", 2, {0x00, 0x48, 0x00, 0x69}, "Hi\n User Data: 00 48 00 69"},
      {"CharSet",
       0,
       {'H', 0x00, '\n', 0x1FF},
       "H \n                                 .\n"
       " User Data: 48 00 0A FF"},
      {"IEI", 0x70, {'a', 'b'}, "N/A\n User Data: 61 62"},
      {"IEI", 0x7F, {}, "N/A\n User Data:"},
      {"IEI", 0x6F, {'a'}, "a\n User Data: 61"},
      {"CharSet", 2, {}, "\n User Data:"},
  };
  for (const auto& c : cases) {
    Holder h;
    h.Add(c.before, t.Int(&t.octet, c.value)).Add("SMSUDMessage", t.Array(&t.octets, c.octets));
    EXPECT_EQ(h.Print(1), std::string("\n ") + c.before + ": " + std::to_string(c.value) +
                              "\n SMSUDMessage: " + c.want)
        << c.before << " " << c.value;
  }
  // Sixteen octets a line, the later ones indented by ten more.
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += " 41";
  // Twelve spaces are the indent of 2 used in this call plus the ten extra.
  const std::string next = "\n" + std::string(12, ' ');
  // 33 octets fill two lines of sixteen and put one on a third, which covers both line breaks.
  EXPECT_EQ(PrintOne("SMSUDMessage", t.Array(&t.octets, std::vector<int32_t>(33, 'A')), 2),
            "\n  SMSUDMessage: " + std::string(33, 'A') + "\n  User Data:" + sixteen + next +
                sixteen + next + " 41");
}

TEST(PrintForms, NriLinesAfterATmsi) {
  Types t;
  // The NRI is taken from the second element on: 0x34 and the top two bits of 0x56 make
  // 0011010001, or 209. The shorter forms are the leading bits of 0x34: 26 for seven, 13 for six
  // and 6 for five. The digits must be printed before the type, because the lines appear once the
  // type is seen to be 4.
  Holder tmsi;
  tmsi.Add("IdentityDigit", t.Array(&t.octets, {0x12, 0x34, 0x56, 0x78}))
      .Add("IdentityType", t.Int(&t.octet, 4));
  const std::string digits =
      "\n IdentityDigit: \n    01: 18\n    02: 52\n    03: 86\n    04: 120\n";
  EXPECT_EQ(tmsi.Print(1), digits +
                               " IdentityType: 4\n"
                               "    Used NRI Range(10bit): 209\n"
                               "    Used NRI Range(7bit): 26\n"
                               "    Used NRI Range(6bit): 13\n"
                               "    Used NRI Range(5bit): 6\n");
  Holder imsi;
  imsi.Add("IdentityDigit", t.Array(&t.octets, {0x12, 0x34, 0x56, 0x78}))
      .Add("IdentityType", t.Int(&t.octet, 1));
  EXPECT_EQ(imsi.Print(1), digits + " IdentityType: 1\n");
  // Two elements give the high octet only; one gives no NRI.
  Holder two;
  // The second element alone is enough for the short forms: 0xFF shifted right by three is 31.
  two.Add("IdentityDigit", t.Array(&t.octets, {0, 0xFF})).Add("IdentityType", t.Int(&t.octet, 4));
  EXPECT_NE(two.Print().find("Used NRI Range(5bit): 31\n"), std::string::npos);
  Holder one;
  one.Add("IdentityDigit", t.Array(&t.octets, {0x12})).Add("IdentityType", t.Int(&t.octet, 4));
  EXPECT_EQ(one.Print().find("NRI"), std::string::npos);
  // Every output starts fresh: the NRI of the earlier call is gone.
  EXPECT_EQ(PrintOne("IdentityType", t.Int(&t.octet, 4)), "\nIdentityType: 4\n");
}

// --- frequency lists ------------------------------------------------------------

// For range 1024 (alternative 1), orig is the F0 flag.
NasValue* RangeList(const Types& t, uint32_t alternative, int32_t orig,
                    const std::vector<int32_t>& w) {
  // Meant for alternatives 1 to 4 only. Member 0 has a different type in the two structs, so the
  // struct and the value put into it must be chosen by the same test.
  auto* s = new NasStructValue(alternative == 1 ? &t.range1024 : &t.rangeOrig);
  if (alternative == 1) {
    s->SetMember(0, t.Int(&t.flag, orig));
  } else {
    s->SetMember(0, t.Int(&t.word, orig));
  }
  s->SetMember(1, t.Array(&t.octets, w));
  return t.Choice(&t.cellChannel, alternative, s);
}

// substr stops at the end of a shorter text, so a text that is too short fails the comparison and
// is shown in the message.
void ExpectStart(const std::string& text, const std::string& start) {
  EXPECT_EQ(text.substr(0, start.size()), start);
}

// The numbers of the "Channels:" line, or none.
std::vector<int32_t> ChannelsOf(const std::string& text) {
  std::vector<int32_t> out;
  const size_t at = text.find("Channels: ");
  if (at == std::string::npos) return out;
  // The 10 is the length of "Channels: ". Items are split at the commas, and stoi skips the space
  // left before each number.
  std::istringstream line(text.substr(at + 10, text.find('\n', at) - at - 10));
  std::string item;
  while (std::getline(line, item, ',')) out.push_back(std::stoi(item));
  return out;
}

TEST(PrintForms, FrequencyListForms) {
  Types t;
  std::vector<int32_t> bitmap(124, 0);
  bitmap[0] = 1;
  std::string text =
      PrintOne("CellDescription", t.Choice(&t.cellChannel, 0, t.Array(&t.bitmap0, bitmap)));
  ExpectStart(text, "\nCellDescription:    BitMap0: \n   Channels: 124\n   124: 1\n");
  bitmap[0] = 0;
  // Indices 3 and 123 stand for channels 124 - 3 = 121 and 124 - 123 = 1, listed in index order
  // and so falling.
  bitmap[123] = bitmap[3] = 1;
  EXPECT_EQ(ChannelsOf(PrintOne("CellDescription",
                                t.Choice(&t.cellChannel, 0, t.Array(&t.bitmap0, bitmap)))),
            (std::vector<int32_t>{121, 1}));

  // The origin is itself a channel and comes first; the single W value is an offset from it, 10 +
  // 5 = 15.
  EXPECT_EQ(PrintOne("CellChannelDescription", RangeList(t, 2, 10, {5})),
            "\nCellChannelDescription:    Range512: \n"
            "   Channels: 10, 15\n"
            "\n"
            "    OrigARFCN: 10\n"
            "    W: \n"
            "       01: 5\n");
  // Range 1024 has no origin: ARFCN 0 is in its set only with F0 set, and
  // an empty set has no line.
  EXPECT_EQ(ChannelsOf(PrintOne("CellDescription", RangeList(t, 1, 1, {400, 0}))),
            (std::vector<int32_t>{0, 400}));
  // The W value 400 is the channel itself here, and the 0 after it is an empty place that adds
  // nothing.
  EXPECT_EQ(ChannelsOf(PrintOne("CellDescription", RangeList(t, 1, 0, {400, 0}))),
            (std::vector<int32_t>{400}));
  ExpectStart(PrintOne("CellDescription", RangeList(t, 1, 0, {})),
              "\nCellDescription:    Range1024: \n\n\n    F0: 0\n");
  ExpectStart(PrintOne("CellDescription", RangeList(t, 1, 1, {})),
              "\nCellDescription:    Range1024: \n   Channels: 0\n\n    F0: 1\n");
  // Sums wrap at 1024: 1020 + 10 = 1030 becomes 6. The origin stays in front even though it is the
  // larger number.
  EXPECT_EQ(ChannelsOf(PrintOne("CellDescription", RangeList(t, 2, 1020, {10}))),
            (std::vector<int32_t>{1020, 6}));
  ExpectStart(PrintOne("CellDescription", RangeList(t, 3, 7, {})),
              "\nCellDescription:    Range256: \n   Channels: 7\n\n");

  auto* var = new NasStructValue(&t.variable);
  std::vector<int32_t> flags(20, 0);
  // Flag i stands for the origin plus i + 1, modulo 1024: flag 2 gives 1020 + 3 = 1023, and flag
  // 10 gives 1031, which wraps to 7.
  flags[10] = flags[2] = 1;
  var->SetMember(0, t.Int(&t.word, 1020));
  var->SetMember(1, t.Array(&t.flags, flags));
  text = PrintOne("CellDescription", t.Choice(&t.cellChannel, 5, var));
  EXPECT_EQ(ChannelsOf(text), (std::vector<int32_t>{1020, 1023, 7}));
  ExpectStart(
      text, "\nCellDescription:    Variable: \n   Channels: 1020, 1023, 7\n\n   OrigARFCN: 1020\n");

  // Another alternative: its value alone, four deeper.
  EXPECT_EQ(PrintOne("CellDescription", t.Choice(&t.cellChannel, 6, t.Int(&t.octet, 3))),
            "\nCellDescription: 3\n");
  // Another member name: the general rule.
  ExpectStart(PrintOne("BcchList", RangeList(t, 2, 10, {5})),
              "\nBcchList: \n   Range512: \n    Or");
}

// TS 44.018 Annex J: the W values of a set of values 0 .. range - 1 (range
// one less than a power of two), as the network encodes them.
void EncodeSubtree(std::vector<int32_t>& w, size_t index, const std::vector<int32_t>& set,
                   int32_t range) {
  // index counts from 1. The vector grows before the test for an empty set, so an empty subtree
  // still has its place, holding 0.
  if (w.size() < index) w.resize(index, 0);
  if (set.empty()) return;
  if (set.size() == 1) {
    // Stored one higher than the value, because 0 is kept for an empty subtree.
    w[index - 1] = set[0] + 1;
    return;
  }
  // The second % brings negative differences into 0 .. range - 1, since % in C++ keeps the sign of
  // the left operand.
  auto mod = [range](int32_t v) { return ((v % range) + range) % range; };
  // The size of the set means that no pivot has been found yet, and it ends the search loop as
  // soon as one has.
  size_t pivot = set.size();
  for (size_t i = 0; i < set.size() && pivot == set.size(); ++i) {
    size_t n = 0;
    // Counts the values at most half the circle ahead of set[i], itself included. The pivot is a
    // value with half of the others, rounded down, in that half. For {0, 5, 9} and range 15 the
    // half is 7: from 0 the distances are 0, 5 and 9, so n = 2, and n - 1 = 1 equals (3 - 1) / 2,
    // which makes 0 the pivot.
    for (int32_t s : set) n += mod(s - set[i]) <= (range - 1) / 2;
    if (n - 1 == (set.size() - 1) / 2) pivot = i;
  }
  // The ASSERT macros return from the enclosing function without a value, so this function must be
  // void and gives its result through w.
  ASSERT_LT(pivot, set.size());
  w[index - 1] = set[pivot] + 1;
  // Picks the values in the half circle that starts at origin and renumbers them from 0, as the
  // next level expects. With the pivot 0 of {0, 5, 9} and range 15, origin 8 keeps 9 as 1, and
  // origin 1 keeps 5 as 4.
  auto subset = [&](int32_t origin) {
    std::vector<int32_t> sub;
    for (size_t j = 0; j < set.size(); ++j)
      if (j != pivot && mod(set[j] - origin) < range / 2) sub.push_back(mod(set[j] - origin));
    return sub;
  };
  // In the annex the step is the largest power of two not above the index, so node 1 has the
  // children 2 and 3, node 2 has 4 and 6, and node 3 has 5 and 7.
  const size_t step = static_cast<size_t>(PowerOfTwoBounds(static_cast<int32_t>(index)));
  // The half behind the pivot goes to the first child and the half ahead of it to the second. As
  // range is odd, both halves have the same size, and it stays one less than a power of two: 15,
  // 7, 3, 1.
  EncodeSubtree(w, index + step, subset(set[pivot] + (range - 1) / 2 + 1), range / 2);
  EncodeSubtree(w, index + 2 * step, subset(set[pivot] + 1), (range - 1) / 2);
}

TEST(PrintForms, RangeListsRoundTripTheAnnexJEncoder) {
  Types t;
  // The constant seed makes every run draw the same sets, so a failing range and round can be
  // repeated.
  std::mt19937 rng(20241214);
  const struct {
    uint32_t alternative;
    int32_t range;
    size_t most;
  } ranges[] = {{1, 1024, 16}, {2, 512, 17}, {3, 256, 21}, {4, 128, 28}};
  for (const auto& r : ranges) {
    for (int round = 0; round < 200; ++round) {
      // For range 1024 the F0 flag, which puts ARFCN 0 in the set.
      const int32_t orig = static_cast<int32_t>(r.range == 1024 ? rng() % 2 : rng() % 1024);
      // Channels 1 .. 1023 for range 1024 (0 is the F0 flag), otherwise
      // ORIG-ARFCN + 1 .. ORIG-ARFCN + range - 1.
      std::set<int32_t> channels;
      // At least one channel, so the encoder does not start from an empty set.
      const size_t n = 1 + rng() % r.most;
      // Repeated draws vanish in the set, hence a loop until n different channels are there. It
      // ends because even range 128 offers 127 channels for at most 28 places.
      while (channels.size() < n)
        channels.insert(r.range == 1024
                            ? 1 + static_cast<int32_t>(rng() % 1023)
                            : (orig + 1 + static_cast<int32_t>(rng() % (r.range - 1))) % 1024);
      // Undoes the offset that the printer adds. With origin 1020 and channel 6, the difference
      // -1015 wraps to 9, which the encoder stores as 10, the same pair as in FrequencyListForms.
      std::vector<int32_t> values;
      for (int32_t c : channels)
        values.push_back(r.range == 1024 ? c - 1 : ((c - orig - 1) % 1024 + 1024) % 1024);
      std::vector<int32_t> w;
      EncodeSubtree(w, 1, values, r.range - 1);
      std::vector<int32_t> printed =
          ChannelsOf(PrintOne("CellChannelDescription", RangeList(t, r.alternative, orig, w)));
      // An assertion rather than an expectation, because the first element is read and erased
      // next.
      ASSERT_FALSE(printed.empty());
      // The leading entry is the origin, or channel 0 when the F0 flag is set. Neither is in
      // channels, so it is checked and removed before the sets are compared.
      if (r.range != 1024 || orig != 0) {
        EXPECT_EQ(printed[0], r.range == 1024 ? 0 : orig);
        printed.erase(printed.begin());
      }
      // Only the ranges 256 and 128 are expected in rising order after the origin; the larger
      // ranges are compared as sets alone.
      if (r.range <= 256) {
        EXPECT_TRUE(std::is_sorted(printed.begin(), printed.end()));
      }
      EXPECT_EQ(std::set<int32_t>(printed.begin(), printed.end()), channels)
          << "range " << r.range << " round " << round;
      // The set comparison hides channels printed twice, so the count is checked as well.
      EXPECT_EQ(printed.size(), channels.size());
    }
  }
}

// --- nested messages --------------------------------------------------------------

struct NestedCall {
  MessageSetId set;
  std::vector<uint8_t> octets;
  int32_t bits;
};
// Filled by FakeDecoder and shared by the tests; a test that counts calls has to clear it first.
std::vector<NestedCall> g_calls;

// Stands in for the catalogue: every RP message decodes to a struct holding
// its user data (the octets after the first), every TPDU to its first octet;
// a message starting with 0xFF does not decode.
NasValue* FakeDecoder(MessageSetId set, const uint8_t* data, int32_t bits) {
  // The bit length is rounded up to whole octets.
  const size_t n = static_cast<size_t>((bits + 7) / 8);
  // Recorded before the message is judged, so messages that fail to decode count as calls too.
  g_calls.push_back({set, std::vector<uint8_t>(data, data + n), bits});
  if (n == 0 || data[0] == 0xFF) return nullptr;
  // Static, since the returned values refer to these descriptors after the function has returned.
  static Types types;
  static NasStructDesc rp("RP_Message");
  static NasStructDesc tpdu("TPDU");
  // The members are added on the first call only; otherwise every message would add another copy
  // to the shared types.
  if (rp.MemberCount() == 0) {
    rp.AddMember("RP_UserData", NasTypeRef(&types.bits, false), false);
    tpdu.AddMember("First", NasTypeRef(&types.octet, false), false);
  }
  if (set == kSetMS2MSC || set == kSetMSC2MS) {
    auto* s = new NasStructValue(&rp);
    // n is at least 1 here, so a message of one octet gives empty user data and no read past its
    // end.
    s->SetMember(0, types.Bits(std::vector<uint8_t>(data + 1, data + n)));
    return s;
  }
  auto* s = new NasStructValue(&tpdu);
  s->SetMember(0, types.Int(&types.octet, data[0]));
  return s;
}

TEST(PrintForms, TpduSetByRpDirectionAndKind) {
  const struct {
    uint32_t direction, kind;
    bool found;
    MessageSetId set;
  } cases[] = {
      {0, 0, true, kSetMS2SC},  {0, 1, true, kSetMS2SC_ACK}, {0, 2, true, kSetMS2SC_ERR},
      {1, 0, true, kSetSC2MS},  {1, 1, true, kSetSC2MS_ACK}, {1, 2, true, kSetSC2MS_ERR},
      {0, 3, false, kSetMS2SC}, {1, 3, false, kSetMS2SC},    {2, 0, false, kSetMS2SC},
  };
  for (const auto& c : cases) {
    // Starts at kSetMS2SC, the value that the rows without a result expect to find afterwards.
    MessageSetId set = kSetMS2SC;
    EXPECT_EQ(RpUserDataSet(c.direction, c.kind, &set), c.found) << c.direction << c.kind;
    EXPECT_EQ(set, c.set) << c.direction << c.kind;
  }
}

TEST(PrintForms, NestedMessagesDecodeThroughTheRememberedRpHeader) {
  Types t;
  // The decoder is a global setting, so the test sets it back to null before its end; otherwise
  // later tests would decode nested members too.
  SetNestedDecoder(FakeDecoder);
  // Bit 0 of the first octet is the direction and the two bits above it are the kind. 0x03 is
  // direction 1 and kind 1, an ACK; 0x04 is direction 0 and kind 2, an ERR; 0x07 is kind 3, for
  // which a single decoder call is expected.
  const struct {
    uint8_t mti;
    MessageSetId rpSet;
    bool tpdu;
    MessageSetId tpduSet;
  } cases[] = {
      {0x00, kSetMS2MSC, true, kSetMS2SC},     {0x01, kSetMSC2MS, true, kSetSC2MS},
      {0x03, kSetMSC2MS, true, kSetSC2MS_ACK}, {0x04, kSetMS2MSC, true, kSetMS2SC_ERR},
      {0x07, kSetMSC2MS, false, kSetMS2SC},  // RP kind 3 carries no TPDU
  };
  for (const auto& c : cases) {
    g_calls.clear();
    const std::string text = PrintOne("CPUserData", t.Bits({c.mti, 0x2A, 0x07}), 1);
    // Stops the test if the count is off, since the elements of g_calls are read by index below.
    ASSERT_EQ(g_calls.size(), c.tpdu ? 2u : 1u) << int{c.mti};
    EXPECT_EQ(g_calls[0].set, c.rpSet);
    EXPECT_EQ(g_calls[0].bits, 24);
    if (c.tpdu) {
      EXPECT_EQ(g_calls[1].set, c.tpduSet);
      EXPECT_EQ(g_calls[1].octets, (std::vector<uint8_t>{0x2A, 0x07}));
    }
    char hex[8];
    snprintf(hex, sizeof hex, "%02X", c.mti);
    // Each decoded layer begins with a line end of its own and stands three columns deeper than
    // the one around it. 0x2A, the first octet of the user data, prints as 42.
    EXPECT_EQ(text, std::string("\n CPUserData: 0x") + hex + "2A07\n" +
                        "\n    RP_UserData: 0x2A07\n" + (c.tpdu ? "\n       First: 42\n" : ""));
  }
  // A layer that does not decode prints nothing below its own line.
  g_calls.clear();
  EXPECT_EQ(PrintOne("CPUserData", t.Bits({0x01, 0xFF}), 1),
            "\n CPUserData: 0x01FF\n\n    RP_UserData: 0xFF\n");
  // Both layers were tried: the RP message decoded, and its user data 0xFF was refused on the
  // second call.
  EXPECT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(PrintOne("CPUserData", t.Bits({0xFF})), "\nCPUserData: 0xFF\n");
  // An empty member decodes nothing; the RP header read for it stays unset.
  g_calls.clear();
  Holder empty;
  empty.Add("CPUserData", t.Bits({})).Add("RP_UserData", t.Bits({0x11}));
  EXPECT_EQ(empty.Print(), "\nCPUserData: \nRP_UserData: 0x11\n\n   First: 17\n");
  ASSERT_EQ(g_calls.size(), 1u);
  // The single call is the one for RP_UserData. With no header remembered it falls under direction
  // 0 and kind 0.
  EXPECT_EQ(g_calls[0].set, kSetMS2SC);
  // Without a decoder, the members' own lines.
  SetNestedDecoder(nullptr);
  EXPECT_EQ(PrintOne("CPUserData", t.Bits({0x01, 0x2A})), "\nCPUserData: 0x012A\n");
}

// --- every form against empty, maximal and broken values, and small buffers ------

TEST(PrintForms, EveryFormStaysInsideItsBuffer) {
  Types t;
  SetNestedDecoder(FakeDecoder);
  // Alternating extremes strain sums, masks and shifts in every form that reads integers, and 5000
  // elements go far beyond the 124 flags of the bitmap.
  std::vector<int32_t> big(5000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = i % 2 ? INT32_MAX : INT32_MIN;
  std::vector<uint8_t> ones(1024, 0xFF);
  // A first octet of 0xFF would make FakeDecoder refuse the message. With 0x01 the RP layer
  // decodes, and its user data, all 0xFF, then fails one layer down.
  ones[0] = 0x01;
  auto broken = [&t] {
    NasBinaryValue* b = t.Bits({0x80, 0x01});
    // The value has two octets but claims 2^31 bits, so a form that trusts the length would read
    // far outside it.
    b->bitLength = 1u << 31;  // claims more than it holds
    return b;
  };
  auto range = [&t](uint32_t alt, const std::vector<int32_t>& w) {
    return RangeList(t, alt, INT32_MIN, w);
  };
  auto emptyStruct = [&t](uint32_t alt) {
    return t.Choice(&t.cellChannel, alt,
                    new NasStructValue(alt == 1 ? &t.range1024 : &t.rangeOrig));
  };
  using Make = std::function<void(Holder&)>;
  // Each entry fills a new Holder with related members. The lambdas capture the locals above by
  // reference, so they must run inside this test.
  const std::vector<Make> trees = {
      [&](Holder& h) {
        for (const char* n : {"Year", "Month", "Day", "Hour", "Minute", "Second", "TimeZone",
                              "LocalTimeZone", "RawData", "IdentityType", "TypeOfNumber"})
          h.Add(n, t.Int(&t.word, INT32_MIN)).Add(n, t.Int(&t.word, INT32_MAX));
      },
      [&](Holder& h) {
        // Type 5 comes first so that the long address takes the 7-bit path; the Address member
        // covers the digits.
        h.Add("TypeOfNumber", t.Int(&t.octet, 5)).Add("SMSAddress", t.Array(&t.halves, big));
        h.Add("SMSAddress", t.Array(&t.halves, {})).Add("Address", t.Array(&t.halves, big));
      },
      [&](Holder& h) {
        for (int32_t cs : {2, 0}) {
          h.Add("CharSet", t.Int(&t.octet, cs)).Add("SMSUDMessage", t.Array(&t.octets, big));
          h.Add("SMSUDMessage", t.Array(&t.octets, {}));
        }
      },
      [&](Holder& h) {
        h.Add("CodecBitmap", t.Bits(ones))
            .Add("CodecBitmap", broken())
            .Add("CodecBitmap", t.Bits({}));
        h.Add("AccessPointName", t.Ascii(ones)).Add("AccessPointName", t.Ascii({}));
        h.Add("AccessPointName", new NasStructValue(&t.ascii));
        h.Add("AccessPointName", t.Bits({1, 2}));  // not the text type: general rule
      },
      [&](Holder& h) {
        // The long list comes before type 4, so the NRI is computed from INT32_MIN and INT32_MAX.
        h.Add("IdentityDigit", t.Array(&t.octets, big)).Add("IdentityType", t.Int(&t.octet, 4));
        h.Add("IdentityDigit", t.Array(&t.octets, {}));
      },
      [&](Holder& h) {
        for (uint32_t alt = 1; alt <= 4; ++alt) {
          h.Add("CellDescription", range(alt, big)).Add("CellDescription", range(alt, {}));
          h.Add("CellDescription", emptyStruct(alt));
          // The alternative is chosen but has no value, unlike emptyStruct, where the struct
          // exists and its members are unset.
          h.Add("CellDescription", t.Choice(&t.cellChannel, alt, nullptr));
        }
        h.Add("CellDescription", t.Choice(&t.cellChannel, 0, t.Array(&t.bitmap0, big)));
        h.Add("CellDescription", t.Choice(&t.cellChannel, 0, t.Array(&t.bitmap0, {})));
        h.Add("CellDescription", t.Choice(&t.cellChannel, 5, new NasStructValue(&t.variable)));
        auto* var = new NasStructValue(&t.variable);
        var->SetMember(0, t.Int(&t.word, INT32_MAX));
        var->SetMember(1, t.Array(&t.flags, big));
        h.Add("CellChannelDescription", t.Choice(&t.cellChannel, 5, var));
        h.Add("CellChannelDescription", new NasUnionValue(&t.cellChannel));
      },
      [&](Holder& h) {
        h.Add("CPUserData", t.Bits(ones))
            .Add("RP_UserData", broken())
            .Add("CPUserData", t.Bits({}));
        h.Add("CPUserData", broken()).Add("RP_UserData", t.Bits({}));
        h.Add("FacilityBody", broken()).Add("UTRANClassmark", broken());
      },
      [&](Holder& h) {
        for (int32_t v : {INT32_MIN, -1, 0, 255, INT32_MAX})
          h.Add("VP", t.Choice(&t.validity, 0, t.Int(&t.word, v)));
        h.Add("VP", new NasUnionValue(&t.validity));
        auto* pi = new NasStructValue(&t.tpPi);
        // Only the first member is set, so the check for enumerated members that are 0 also meets
        // unset ones.
        pi->SetMember(0, t.Enum(INT32_MIN));
        h.Add("TP_PI", pi).Add("TP_PI", new NasStructValue(&t.tpPi));
      },
  };
  for (size_t i = 0; i < trees.size(); ++i) {
    Holder h;
    trees[i](h);
    // Starts as true so that the expectation below passes only if Print has really cleared it.
    bool truncated = true;
    const std::string full = h.Print(3, 1 << 20, &truncated);
    EXPECT_FALSE(truncated) << i;
    // Cut anywhere, the text stays terminated, marked truncated, and a
    // prefix of the full text.
    for (size_t capacity : {size_t{1}, size_t{2}, size_t{17}, full.size() / 2, full.size()}) {
      // The capacity includes the terminator, so capacity - 1 characters fit: 1 gives an empty
      // text, and full.size() loses just the last character, the closest cut that must still be
      // marked truncated.
      const std::string cut = h.Print(3, capacity, &truncated);
      EXPECT_TRUE(truncated) << i << " " << capacity;
      EXPECT_EQ(cut, full.substr(0, capacity - 1)) << i << " " << capacity;
    }
  }
  SetNestedDecoder(nullptr);
}

}  // namespace
}  // namespace nas
