#include "LineFramer.h"

namespace marlix {

void LineFramer::append(QByteArrayView bytes)
{
    m_buffer.append(bytes);
}

void LineFramer::awaitMore()
{
    m_scanned = m_buffer.size();
    // Moving the tail to the front only once the taken part is at least as long keeps the copying
    // linear however the stream is split.
    if (m_head > 0 && m_head * 2 >= m_buffer.size()) {
        m_buffer.remove(0, m_head);
        m_scanned -= m_head;
        m_head = 0;
    }
}

void LineFramer::clear()
{
    m_buffer.clear();
    m_head = 0;
    m_scanned = 0;
}

} // namespace marlix
