/*
 * Presents chosen runs of a byte array as one seekable stream. The constructor records where each
 * run begins in that stream, and readData uses those offsets to find the run holding the current
 * position, then copies across run borders until the request or the data is exhausted.
 */
#include "SpanDevice.h"

#include <algorithm>
#include <cstring>

namespace platform::picture {

SpanDevice::SpanDevice(const QByteArray& bytes, std::vector<Span> spans)
    : m_bytes(bytes), m_spans(std::move(spans))
{
    for (const Span& s : m_spans) {
        m_starts.push_back(m_size);
        m_size += s.bytes;
    }
}

bool SpanDevice::seek(qint64 pos)
{
    if (pos < 0 || pos > m_size || !QIODevice::seek(pos))
        return false;
    m_at = pos;
    return true;
}

qint64 SpanDevice::readData(char* data, qint64 maxSize)
{
    qint64& pos = m_at;
    qint64 done = 0;
    if (pos >= m_size)
        return 0;
    // Finds the last run starting at or before pos: with runs of 10 and 5 bytes the starts are 0
    // and 10, so position 12 lies 2 bytes into the second.
    const auto run = std::upper_bound(m_starts.begin(), m_starts.end(), pos);
    size_t i = size_t(run - m_starts.begin()) - 1;
    while (done < maxSize && i < m_spans.size()) {
        const qint64 into = pos - m_starts[i];
        const qint64 n = std::min(maxSize - done, m_spans[i].bytes - into);
        std::memcpy(data + done, m_bytes.constData() + m_spans[i].at + into, size_t(n));
        done += n;
        pos += n;
        ++i;
    }
    return done;
}

} // namespace platform::picture
