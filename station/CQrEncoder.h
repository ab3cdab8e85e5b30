#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Turns a NUL-terminated 8-bit text (system code page; byte pairs in the Shift JIS Kanji
// range may be coded in Kanji mode) into a QR Code model 2 symbol at error-correction
// level M, version 6 or higher. The caller owns the object, which is large (allocate it on
// the heap) and holds its result until the next EncodeData call. One thread at a time.
class CQrEncoder {
public:
    enum class Mode : std::uint8_t { Numeric, Alphanumeric, Byte, Kanji };
    struct Segment {
        Mode mode;
        int lengthBytes; // a Kanji character counts 2
        bool operator==(const Segment&) const = default;
    };

    static constexpr int kMaxSide = 177;

    CQrEncoder();

    // False when the text is empty or does not fit version 40 at level M; the result is
    // then cleared (side 0).
    bool EncodeData(const char* text);

    char errorCorrectionLevel() const { return 'M'; }
    int version() const { return m_version; }
    int mask() const { return m_mask; }
    int symbolSide() const { return m_side; }
    // x is the column, y the row, origin top-left.
    bool isDark(int x, int y) const { return m_modules[x][y] != 0; }
    // The segments of the last successful encoding, in text order.
    const std::vector<Segment>& segments() const { return m_segments; }

private:
    static constexpr int kMaxDataCodewords = 2334;
    static constexpr int kMaxCodewords = 3706;

    void clearResult();
    void classify(const std::uint8_t* text, int length);
    void segment(int range);
    int streamBits(int range) const;
    void writeDataCodewords(const std::uint8_t* text, int range);
    void interleaveWithErrorCorrection();
    void drawFunctionPatterns();
    void placeCodewords();
    void chooseMaskAndStore();

    int m_version = 0;
    int m_mask = 0;
    int m_side = 0;
    std::array<std::array<std::uint8_t, kMaxSide>, kMaxSide> m_modules{}; // [column][row]

    std::vector<Segment> m_classes;
    std::vector<Segment> m_segments;
    std::array<std::uint8_t, kMaxDataCodewords> m_data{};
    std::array<std::uint8_t, kMaxCodewords> m_codewords{};
    int m_codewordCount = 0;
    std::array<std::uint8_t, kMaxSide * kMaxSide> m_base{};     // row-major, unmasked
    std::array<std::uint8_t, kMaxSide * kMaxSide> m_function{}; // row-major
};
