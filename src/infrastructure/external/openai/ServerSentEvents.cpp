/*
 * Turns stream pieces into event data, keeping the unfinished line and the open event's data
 * between calls. feed finds the line ends, takeLine interprets each line, and finish flushes the
 * rest and resets the state for another stream.
 */
#include "infrastructure/external/openai/ServerSentEvents.h"

QList<QByteArray> ServerSentEvents::feed(QByteArrayView piece) {
    QList<QByteArray> events;
    qsizetype start = 0;
    const qsizetype size = piece.size();
    // This LF belongs to the CR that ended the previous piece; read as a blank line, it would
    // close the event early.
    if (m_afterCr && size > 0 && piece[0] == '\n') start = 1;
    m_afterCr = false;
    while (start < size) {
        qsizetype end = start;
        while (end < size && piece[end] != '\n' && piece[end] != '\r') ++end;
        m_line.append(piece.sliced(start, end - start));
        // The partial line waits in m_line for the next piece.
        if (end == size) break;
        takeLine(events);
        if (piece[end] == '\r') {
            if (end + 1 == size) {
                m_afterCr = true;
                break;
            }
            if (piece[end + 1] == '\n') ++end;
        }
        start = end + 1;
    }
    return events;
}

std::optional<QByteArray> ServerSentEvents::finish() {
    // A last line without its line end still counts; it cannot complete an event by itself.
    QList<QByteArray> none;
    if (!m_line.isEmpty()) takeLine(none);
    std::optional<QByteArray> last;
    if (m_hasData) last = m_data;
    m_line.clear();
    m_data.clear();
    m_hasData = false;
    m_afterCr = false;
    m_started = false;
    return last;
}

void ServerSentEvents::takeLine(QList<QByteArray>& events) {
    QByteArrayView line(m_line);
    if (!m_started) {
        m_started = true;
        if (line.startsWith("\xEF\xBB\xBF")) line = line.sliced(3);
    }
    if (line.isEmpty()) {
        // The flag, not the length, decides: a bare "data:" yields an empty event.
        if (m_hasData) events.append(m_data);
        m_data.clear();
        m_hasData = false;
    } else if (line[0] != ':') {
        const qsizetype colon = line.indexOf(':');
        const QByteArrayView field = colon < 0 ? line : line.first(colon);
        QByteArrayView value = colon < 0 ? QByteArrayView() : line.sliced(colon + 1);
        // Only one space goes: "data:  x" gives " x".
        if (value.startsWith(' ')) value = value.sliced(1);
        if (field == "data") {
            if (m_hasData) m_data.append('\n');
            m_data.append(value);
            m_hasData = true;
        }
    }
    // The views above point into m_line, so it is cleared last.
    m_line.clear();
}
