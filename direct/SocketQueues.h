#pragma once

#include <QtGlobal>

// What the system holds for a connected TCP socket, by its descriptor; 0 when it cannot tell.
// Bytes that arrived and were not read yet.
qint64 UnreadBytes(qintptr descriptor);
// Bytes written that the peer has not acknowledged yet (sent or still waiting to be sent).
qint64 UnacknowledgedBytes(qintptr descriptor);
