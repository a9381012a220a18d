#pragma once

class QAbstractScrollArea;

// Keeps a scroll area at its end while it is there: when its contents or its size change (a
// resize of the window included), the last line stays in view. Scrolled away from the end by
// the user, it stays where it was put.
void KeepScrolledToEnd(QAbstractScrollArea* area);
