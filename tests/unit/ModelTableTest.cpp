/*
 * Pins the device model table and its query functions: display names and network or adapter
 * classes per model ID, the layout rules every table row keeps, the display order, the
 * logic-controller firmware threshold and file names, and two static TMainForm helpers for
 * error-flag text and model names.
 */
#include "app/FrmMain.h"
#include "models/DeviceTypes.h"
#include "models/ModelQueries.h"

#include <algorithm>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(ModelTableTest, QueriesByModelId)
{
    struct Case {
        int id;
        const char* displayName;
        bool network;
        bool networkWithoutDisplay;
        bool adapter;
    };
    // IDs outside 0 to 14, such as 15, -1 and 32767, give "Unknown" and no class. Passing true to
    // IsNetworkModel leaves out only the display model, 10.
    const Case cases[] = {
        {0, "Corvane 5500", false, false, true},       {1, "Corvane 5600", false, false, true},
        {2, "Corvane 5600W", false, false, true},      {3, "Corvane 5700", false, false, true},
        {4, "Corvane 6600", true, true, false},        {5, "QX-III", false, false, true},
        {6, "KVR+", false, false, true},               {7, "RW 7000", false, false, true},
        {8, "PV 8000", false, false, true},            {9, "J7", false, false, false},
        {10, "Qk Prismel Display", true, false, false}, {11, "Corvane 4430", false, false, true},
        {12, "Corvane 5605", false, false, true},      {13, "Corvane 6700", true, true, false},
        {14, "Corvane 6800", true, true, false},       {15, "Unknown", false, false, false},
        {-1, "Unknown", false, false, false},          {32767, "Unknown", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetModelDisplayName(c.id), QLatin1String(c.displayName)) << c.id;
        EXPECT_EQ(IsNetworkModel(c.id, false), c.network) << c.id;
        EXPECT_EQ(IsNetworkModel(c.id, true), c.networkWithoutDisplay) << c.id;
        EXPECT_EQ(IsAdapterModel(c.id), c.adapter) << c.id;
    }
}

TEST(ModelTableTest, RowsAreIndexedByIdAndOnlyThe4430IsOffByDefault)
{
    for (int id = 0; id < DeviceCount; ++id) {
        // Row n must carry Id n, so indexing DeviceTable by model ID finds that model's row.
        const DeviceTypes& row = DeviceTable[static_cast<size_t>(id)];
        EXPECT_EQ(row.Id, id);
        EXPECT_EQ(row.EnabledByDefault, row.ShortName != QLatin1String("4430")) << id;
        EXPECT_FALSE(row.ReservedFlag1 || row.ReservedFlag2) << id;
        EXPECT_FALSE(row.IsNetwork && row.IsAdapter) << id;
    }
}

TEST(ModelTableTest, DisplayOrderListsEveryIdOnce)
{
    auto order = ModelDisplayOrder;
    // The sorted copy must read 0, 1, 2 and so on, so each ID appears once. The display order
    // itself starts with 4 (Corvane 6600) and ends with 10 (the display).
    std::sort(order.begin(), order.end());
    for (int i = 0; i < DeviceCount; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_EQ(ModelDisplayOrder.front(), 4);
    EXPECT_EQ(ModelDisplayOrder.back(), 10);
}

TEST(ModelTableTest, LogicFirmwareThresholdIsComparedInSinglePrecision)
{
    // Float literals keep the comparison in single precision. The threshold lies above 2.151f and
    // at or below 2.152f, so firmware 2.152 is accepted and 2.151 refused.
    EXPECT_FALSE(2.152f < MinCLogicFirmware);
    EXPECT_TRUE(2.151f < MinCLogicFirmware);
    EXPECT_EQ(ProtocolMapFileName, QStringLiteral("ProtocolMap.bin"));
    EXPECT_EQ(LogicControllerFileName, QStringLiteral("LogicController.bin"));
}

TEST(ErrorFlagsTextTest, JoinsSetBitsInBitOrder)
{
    // Bits map as 1 Verification, 2 Flashing, 4 Tabulon, 8 CLogicIDE and 16 Communication, joined
    // with " and " in rising bit order. So 18 = 16 + 2 gives Flashing then Communication, and bit
    // 32 has no text, so 40 gives only CLogicIDE.
    EXPECT_EQ(TMainForm::ErrorFlagsText(0), QString());
    EXPECT_EQ(TMainForm::ErrorFlagsText(18), QStringLiteral("Flashing Error and Communication Error"));
    EXPECT_EQ(TMainForm::ErrorFlagsText(31), QStringLiteral("Verification Error and Flashing Error and Tabulon Error"
                                                            " and CLogicIDE Error and Communication Error"));
    EXPECT_EQ(TMainForm::ErrorFlagsText(4), QStringLiteral("Tabulon Error"));
    EXPECT_EQ(TMainForm::ErrorFlagsText(32 | 8), QStringLiteral("CLogicIDE Error"));
}

TEST(StripModelPrefixTest, DropsOnlyAnUpperCaseC)
{
    // Only a leading upper-case C is dropped, and "C" alone becomes empty.
    EXPECT_EQ(TMainForm::StripModelPrefix("C6600"), "6600");
    EXPECT_EQ(TMainForm::StripModelPrefix("6600"), "6600");
    EXPECT_EQ(TMainForm::StripModelPrefix("c6600"), "c6600");
    EXPECT_EQ(TMainForm::StripModelPrefix(""), "");
    EXPECT_EQ(TMainForm::StripModelPrefix("C"), "");
}

} // namespace
