#pragma once

#include <QString>

class QLineEdit;

// The device's IP address editor. It takes only what can still become a dotted IPv4 address. A
// refused key beeps, a tip tells what is allowed, and the part being typed is selected, so that the
// digits typed next replace it and are never joined to what was refused (300.1.1.1 never becomes
// 30.1.1.1, nor 1.2.3.4.5 1.2.3.45).
void SetUpIpAddressEditor(QLineEdit* edit);

// The tip for a refused entry: `candidate` is the text the entry would have made, `cursor` the
// position right after the entry in it.
QString RefusedAddressTip(const QString& candidate, int cursor);
