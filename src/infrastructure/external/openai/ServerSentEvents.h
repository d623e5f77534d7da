#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// Cuts an event stream (text/event-stream) into the data of its events, however the network splits it: lines
// end in LF, CRLF or CR (a CRLF may be split between two pieces), lines beginning with ":" are comments,
// "data:" may or may not be followed by a space, several data lines of one event are joined with LF, and an
// event ends at a blank line. Fields other than "data" are ignored.
class ServerSentEvents {
public:
    // The data of each event this piece completes, in order.
    QList<QByteArray> feed(QByteArrayView piece);
    // The data of an event the stream ended in without closing it, if any; the parser is then empty again.
    std::optional<QByteArray> finish();

private:
    void takeLine(QList<QByteArray>& events);

    QByteArray m_line;
    QByteArray m_data;
    bool m_hasData = false;
    bool m_afterCr = false;
    bool m_started = false;
};
