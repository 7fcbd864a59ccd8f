#include "testkit/tshark.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A string field whose text holds line feeds spans lines of the PDML; the
// fields after it, and its own attributes after the text, stay its own.
TEST(Pdml, FieldsPerPacketWithMultiLineStringsAndEscapes) {
  std::istringstream pdml(
      "<pdml>\n"
      "<packet>\n"
      "  <proto name=\"gsm_a.dtap\">\n"
      "    <field name=\"gsm_a.dtap.text\" showname=\"Text: a &amp; b\n"
      "second &quot;line&quot;\" show=\"a &amp; b\n"
      "second &quot;line&quot;\" value=\"0a0b\"/>\n"
      "      <field name=\"gsm_a.dtap.cause\" show=\"21\" showname=\"Cause: &lt;21&gt;\" "
      "value=\"15\"/>\n"
      "  </proto>\n"
      "</packet>\n"
      "<packet>\n"
      "  <field name=\"_ws.malformed\" show=\"&#x41;&#66;\"/>\n"
      "</packet>\n"
      "</pdml>\n");
  const std::vector<testkit::PdmlPacket> packets = testkit::ReadPdml(pdml);
  ASSERT_EQ(packets.size(), 2u);
  ASSERT_EQ(packets[0].size(), 2u);
  EXPECT_EQ(packets[0][0].name, "gsm_a.dtap.text");
  EXPECT_EQ(packets[0][0].show, "a & b\nsecond \"line\"");
  EXPECT_EQ(packets[0][0].showname, "Text: a & b\nsecond \"line\"");
  EXPECT_EQ(packets[0][0].value, "0a0b");
  EXPECT_EQ(packets[0][0].depth, 4);
  EXPECT_EQ(packets[0][1].name, "gsm_a.dtap.cause");
  EXPECT_EQ(packets[0][1].showname, "Cause: <21>");
  EXPECT_EQ(packets[0][1].depth, 6);
  ASSERT_EQ(packets[1].size(), 1u);
  EXPECT_EQ(packets[1][0].show, "AB");
}

}  // namespace
