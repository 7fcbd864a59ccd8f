// The text routines that shape every S1AP text, on plain strings.

#include <gtest/gtest.h>

#include "s1ap.h"

namespace rrc::s1ap {
namespace {

TEST(S1apPost, EdgeCases) {
  // Re-indentation: width n * (n + 3) before the first character and after
  // every line feed or '|'.
  EXPECT_EQ(Reindent("a\nb", 1, false), "    \n    a\n    b");
  EXPECT_EQ(Reindent("a|b", 2, false),
            std::string(10, ' ') + "\n" + std::string(10, ' ') + "a|" + std::string(10, ' ') + "b");
  EXPECT_EQ(Reindent("x", 0, true), "\n'\nx\n'\n");
  // Annotation.
  EXPECT_EQ(AnnotateProtocolIeIds("id 65,"), "id 65 (id-TimeToWait ),");
  EXPECT_EQ(AnnotateProtocolIeIds("id 139,"),
            "id 139 (id-Target-ToSource-TransparentContainer-Secondary),");
  EXPECT_EQ(AnnotateProtocolIeIds("id 137,"), "id 137 (id-DefaultPagingDRX),");
  EXPECT_EQ(AnnotateProtocolIeIds("id 5, id 140, id 26,"), "id 5 (), id 140, id 26 (id-NAS-PDU),");
  // A private IE's local id is no protocol IE identifier; an "id" without a
  // comma after it ends the annotation.
  EXPECT_EQ(AnnotateProtocolIeIds("id local : 5,\nid 0,"),
            "id local : 5,\nid 0 (id-MME-UE-S1AP-ID),");
  EXPECT_EQ(AnnotateProtocolIeIds("id 0, id 8"), "id 0 (id-MME-UE-S1AP-ID), id 8");

  // Three IEs: 1 + 3 + 2 braces; the third IE's comma test spares it.
  TextWork w;
  w.result = "}{A},{B},{C}x}}";
  w.RecordBracePositions();
  ASSERT_EQ(w.braces.size(), 6u);
  w.ieText = std::string(50, 'T');
  w.InsertIeText(1);
  EXPECT_EQ(w.braces[0], 0u);
  EXPECT_EQ(w.braces[1], 3u);
  EXPECT_EQ(w.braces[2], 7u + 50);
  EXPECT_EQ(w.result.substr(0, 55), "}{A}" + std::string(50, 'T') + " ");
  w.ieText = "3";
  w.InsertIeText(3);
  EXPECT_EQ(w.result.substr(w.result.size() - 5), "}3x}}");
  // Past the recorded braces the text goes to the end.
  w.ieText = "E";
  w.InsertIeText(9);
  EXPECT_EQ(w.result.back(), 'E');
  EXPECT_TRUE(w.ieText.empty());

  // The failure block for identifier 26 at level 3.
  TextWork f;
  f.AppendValueParsingError(26, 3);
  const std::string s(18, ' ');
  EXPECT_EQ(f.ieText, s + "\n" + s + "'\n" + s + "value Parsing Error ::=\n" + s +
                          "id 26 , id-NAS-PDU\n" + s + "'\n");
}

TEST(S1apPost, TransportLayerAddress) {
  const uint8_t v4[] = {192, 168, 0, 1};
  EXPECT_EQ(PrintTransportLayerAddress(
                "transportLayerAddress",
                "{\n  transportLayerAddress '11000000'B,\n  gTP-TEID '01'H\n", 32, v4),
            "{\n  transportLayerAddress 192.168.0.1\n  gTP-TEID '01'H\n");
  const uint8_t twelve[] = {0xAB, 0xC0};
  EXPECT_EQ(PrintTransportLayerAddress("a", "a '101010111100'B\n", 12, twelve), "a 171.192");
  // A name that is not there leaves the text.
  EXPECT_EQ(PrintTransportLayerAddress("b", "a '1'B\n", 1, twelve), "a '1'B\n");
}

}  // namespace
}  // namespace rrc::s1ap
