#include "app/FrmMain.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(StripModelPrefixTest, DropsOnlyAnUpperCaseC)
{
    EXPECT_EQ(TMainForm::StripModelPrefix("C6600"), "6600");
    EXPECT_EQ(TMainForm::StripModelPrefix("6600"), "6600");
    EXPECT_EQ(TMainForm::StripModelPrefix("c6600"), "c6600");
    EXPECT_EQ(TMainForm::StripModelPrefix(""), "");
    EXPECT_EQ(TMainForm::StripModelPrefix("C"), "");
}


} // namespace
