#pragma once

#include "FormatCheck.h"

#include <QByteArray>
#include <QIODevice>

#include <vector>

namespace platform::picture {

// Reads runs of a byte array one after the other, as if they were one array, without copying
// them. The array must outlive the device and stay unchanged. Open it unbuffered.
class SpanDevice : public QIODevice {
public:
    SpanDevice(const QByteArray& bytes, std::vector<Span> spans);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray& m_bytes;
    std::vector<Span> m_spans;
    std::vector<qint64> m_starts; // where each run starts in what is read
    qint64 m_size = 0;
    qint64 m_at = 0;
};

} // namespace platform::picture
