#include "app/ScrollToEnd.h"

#include <QAbstractScrollArea>
#include <QObject>
#include <QScrollBar>

#include <memory>

void KeepScrolledToEnd(QAbstractScrollArea* area)
{
    QScrollBar* bar = area->verticalScrollBar();
    auto atEnd = std::make_shared<bool>(bar->value() == bar->maximum());
    QObject::connect(bar, &QScrollBar::valueChanged, area, [bar, atEnd](int value) { *atEnd = value == bar->maximum(); });
    QObject::connect(bar, &QScrollBar::rangeChanged, area, [bar, atEnd](int, int maximum) {
        if (*atEnd)
            bar->setValue(maximum);
    });
}
