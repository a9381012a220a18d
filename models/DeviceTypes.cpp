#include "models/DeviceTypes.h"

// clang-format off
const std::array<DeviceTypes, DeviceCount> DeviceTable = {{
    {0,  QStringLiteral("5500"),       QStringLiteral("Corvane 5500"),       QStringLiteral("C5500"),     true,  false, true,  false, false},
    {1,  QStringLiteral("5600"),       QStringLiteral("Corvane 5600"),       QStringLiteral("C5600"),     true,  false, true,  false, false},
    {2,  QStringLiteral("5600W"),      QStringLiteral("Corvane 5600W"),      QStringLiteral("C5600W"),    true,  false, true,  false, false},
    {3,  QStringLiteral("5700"),       QStringLiteral("Corvane 5700"),       QStringLiteral("C5700"),     true,  false, true,  false, false},
    {4,  QStringLiteral("6600"),       QStringLiteral("Corvane 6600"),       QStringLiteral("C6600"),     true,  true,  false, false, false},
    {5,  QStringLiteral("QX-III"),     QStringLiteral("QX-III"),             QStringLiteral("QX_III"),    true,  false, true,  false, false},
    {6,  QStringLiteral("KVR+"),       QStringLiteral("KVR+"),               QStringLiteral("KVR_PLUS"),  true,  false, true,  false, false},
    {7,  QStringLiteral("RW7000"),     QStringLiteral("RW 7000"),            QStringLiteral("RW7000"),    true,  false, true,  false, false},
    {8,  QStringLiteral("PV8000"),     QStringLiteral("PV 8000"),            QStringLiteral("PV8000"),    true,  false, true,  false, false},
    {9,  QStringLiteral("J7"),         QStringLiteral("J7"),                 QStringLiteral("J7"),        true,  false, false, false, false},
    {10, QStringLiteral("Qk Display"), QStringLiteral("Qk Prismel Display"), QStringLiteral("QkDisplay"), true,  true,  false, false, false},
    {11, QStringLiteral("4430"),       QStringLiteral("Corvane 4430"),       QStringLiteral("C4430"),     false, false, true,  false, false},
    {12, QStringLiteral("5605"),       QStringLiteral("Corvane 5605"),       QStringLiteral("C5605"),     true,  false, true,  false, false},
    {13, QStringLiteral("6700"),       QStringLiteral("Corvane 6700"),       QStringLiteral("C6700"),     true,  true,  false, false, false},
    {14, QStringLiteral("6800"),       QStringLiteral("Corvane 6800"),       QStringLiteral("C6800"),     true,  true,  false, false, false},
}};
// clang-format on
