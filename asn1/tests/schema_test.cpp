#include <gtest/gtest.h>
#include "asn1/tree.h"
TEST(Schema, Loads) { EXPECT_NE(asn1::schemaByName("lte")->findType("BCCH-BCH-Message"), asn1::kNoType); }
