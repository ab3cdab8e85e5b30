/*
 * Turns a byte string into a QR symbol of error correction level M. EncodeData splits the text
 * into runs, joins them into the cheaper segments for a range of versions, takes the smallest
 * version that fits, and then builds the symbol. The data passes from m_data to m_codewords, then
 * into m_base with m_function marking the reserved cells, and ends masked in m_modules. Each step
 * reads what the one before left in the members, so their order is fixed. The tables are computed
 * or checked at compile time.
 */
#include "CQrEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using Mode = CQrEncoder::Mode;
using Segment = CQrEncoder::Segment;

// Shorter texts are raised to this version, a side of 4 * 6 + 17 = 41 modules. It must stay within
// 1 to 9: the segments were sized with that range's count widths, and a higher minimum would need
// other widths.
constexpr int kMinVersion = 6;
constexpr int kMaxVersion = 40;
// Version 40-M holds 18,672 data bits and no byte costs less than 10/3 bits, so no text
// longer than 5,596 bytes (the most digits that fit) can fit.
constexpr std::size_t kMaxTextBytes = 5596;

// Both ends are included.
struct VersionRange {
    int first;
    int last;
};
// The width of the character count changes between these ranges, and with it the cheapest
// segmentation, so EncodeData segments anew for each.
constexpr std::array<VersionRange, 3> kRanges = {{{1, 9}, {10, 26}, {27, 40}}};

// Character-count indicator bits per mode (Mode order) and version range.
constexpr int kCountBits[4][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}, {8, 10, 12}};
constexpr int kModeIndicator[4] = {0b0001, 0b0010, 0b0100, 0b1000};

// How a version's data is cut into blocks, each followed by its own `ecPerBlock` correction
// codewords. A zero count2 means that all blocks have the same length.
struct BlockLayout {
    int ecPerBlock;
    int count1;
    int data1;
    int count2; // the second kind holds one data codeword more
    int data2;
    constexpr int dataCodewords() const { return count1 * data1 + count2 * data2; }
    constexpr int blocks() const { return count1 + count2; }
};

// Indexed by version; entry 0 only fills the place. Version 40 gives 18 * 47 + 31 * 48 = 2334 data
// codewords, the 18,672 bits on which kMaxTextBytes rests.
constexpr std::array<BlockLayout, kMaxVersion + 1> kBlocksM = {{
    {0, 0, 0, 0, 0},      {10, 1, 16, 0, 0},    {16, 1, 28, 0, 0},    {26, 1, 44, 0, 0},
    {18, 2, 32, 0, 0},    {24, 2, 43, 0, 0},    {16, 4, 27, 0, 0},    {18, 4, 31, 0, 0},
    {22, 2, 38, 2, 39},   {22, 3, 36, 2, 37},   {26, 4, 43, 1, 44},   {30, 1, 50, 4, 51},
    {22, 6, 36, 2, 37},   {22, 8, 37, 1, 38},   {24, 4, 40, 5, 41},   {24, 5, 41, 5, 42},
    {28, 7, 45, 3, 46},   {28, 10, 46, 1, 47},  {26, 9, 43, 4, 44},   {26, 3, 44, 11, 45},
    {26, 3, 41, 13, 42},  {26, 17, 42, 0, 0},   {28, 17, 46, 0, 0},   {28, 4, 47, 14, 48},
    {28, 6, 45, 14, 46},  {28, 8, 47, 13, 48},  {28, 19, 46, 4, 47},  {28, 22, 45, 3, 46},
    {28, 3, 45, 23, 46},  {28, 21, 45, 7, 46},  {28, 19, 47, 10, 48}, {28, 2, 46, 29, 47},
    {28, 10, 46, 23, 47}, {28, 14, 46, 21, 47}, {28, 14, 46, 23, 47}, {28, 12, 47, 26, 48},
    {28, 6, 47, 34, 48},  {28, 29, 46, 14, 47}, {28, 13, 46, 32, 47}, {28, 40, 47, 7, 48},
    {28, 18, 47, 31, 48},
}};

constexpr int kMaxBlockData = 64;
// Checked at compile time because interleaveWithErrorCorrection copies a block into a work buffer
// of this size without testing the length.
constexpr bool blocksFitWork()
{
    for (const BlockLayout& b : kBlocksM)
        if (b.data1 > kMaxBlockData || b.data2 > kMaxBlockData)
            return false;
    return true;
}
static_assert(blocksFitWork());

// Indexed by version. The same list serves for x and y, and a zero ends a shorter row, as no
// centre lies at 0.
constexpr std::array<std::array<std::uint8_t, 7>, kMaxVersion + 1> kAlignmentCentres = {{
    {},
    {},
    {6, 18},
    {6, 22},
    {6, 26},
    {6, 30},
    {6, 34},
    {6, 22, 38},
    {6, 24, 42},
    {6, 26, 46},
    {6, 28, 50},
    {6, 30, 54},
    {6, 32, 58},
    {6, 34, 62},
    {6, 26, 46, 66},
    {6, 26, 48, 70},
    {6, 26, 50, 74},
    {6, 30, 54, 78},
    {6, 30, 56, 82},
    {6, 30, 58, 86},
    {6, 34, 62, 90},
    {6, 28, 50, 72, 94},
    {6, 26, 50, 74, 98},
    {6, 30, 54, 78, 102},
    {6, 28, 54, 80, 106},
    {6, 32, 58, 84, 110},
    {6, 30, 58, 86, 114},
    {6, 34, 62, 90, 118},
    {6, 26, 50, 74, 98, 122},
    {6, 30, 54, 78, 102, 126},
    {6, 26, 52, 78, 104, 130},
    {6, 30, 56, 82, 108, 134},
    {6, 34, 60, 86, 112, 138},
    {6, 30, 58, 86, 114, 142},
    {6, 34, 62, 90, 118, 146},
    {6, 30, 54, 78, 102, 126, 150},
    {6, 24, 50, 76, 102, 128, 154},
    {6, 28, 54, 80, 106, 132, 158},
    {6, 32, 58, 84, 110, 136, 162},
    {6, 26, 54, 82, 110, 138, 166},
    {6, 30, 58, 86, 114, 142, 170},
}};

// Log and power tables of 2 in GF(256), which turn a product into a sum of logs. `exp` holds the
// cycle of 255 twice, so a sum of two logs, at most 254 + 254 = 508, indexes it without a modulo.
// Zero has no log: log[0] is just 0, so callers must test for zero first.
struct GaloisField {
    std::array<std::uint8_t, 512> exp{};
    std::array<std::uint8_t, 256> log{};
    constexpr GaloisField()
    {
        int x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[i] = exp[i + 255] = static_cast<std::uint8_t>(x);
            log[x] = static_cast<std::uint8_t>(i);
            x <<= 1;
            if (x & 0x100)
                x ^= 0x11D; // x^8 + x^4 + x^3 + x^2 + 1
        }
    }
};
constexpr GaloisField kGf;

// The largest ecPerBlock in kBlocksM; it sizes the generator table and the correction buffers.
constexpr int kMaxEcDegree = 30;

// logs[n][j]: log of the coefficient of x^(n-1-j) in the monic generator of degree n,
// the product of (x - a^i) for i < n.
struct Generators {
    std::array<std::array<std::uint8_t, kMaxEcDegree>, kMaxEcDegree + 1> logs{};
    // computeErrorCorrection adds these logs without testing for a zero coefficient, so one would
    // give wrong codewords. The static_assert below stops the build in that case.
    bool allNonZero = true;
    constexpr Generators()
    {
        for (int n = 1; n <= kMaxEcDegree; ++n) {
            std::array<std::uint8_t, kMaxEcDegree + 1> poly{}; // poly[0] leads
            poly[0] = 1;
            for (int i = 0; i < n; ++i) {
                // Multiplies the polynomial by (x + 2^i); adding and subtracting are the same in
                // this field. j runs downwards so that poly[j - 1] still holds its old value. For
                // n = 2 the steps give 1, 1 and then 1, 3, 2, which is x^2 + 3x + 2.
                for (int j = i + 1; j >= 1; --j) {
                    if (poly[j - 1] != 0)
                        poly[j] ^= kGf.exp[kGf.log[poly[j - 1]] + i];
                }
            }
            for (int j = 0; j < n; ++j) {
                allNonZero = allNonZero && poly[j + 1] != 0;
                logs[n][j] = kGf.log[poly[j + 1]];
            }
        }
    }
};
constexpr Generators kGenerators;
static_assert(kGenerators.allNonZero);

// Maps a byte to its alphanumeric value, or -1 outside the set: '0' is 0, 'A' is 10, the space 36
// and ':' 44. Lower-case letters are not in the set and become 8-bit data.
constexpr std::array<std::int8_t, 256> makeAlphanumericValues()
{
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int c = '0'; c <= '9'; ++c)
        values[c] = static_cast<std::int8_t>(c - '0');
    for (int c = 'A'; c <= 'Z'; ++c)
        values[c] = static_cast<std::int8_t>(c - 'A' + 10);
    const char* symbols = " $%*+-./:";
    for (int i = 0; symbols[i] != '\0'; ++i)
        values[static_cast<unsigned char>(symbols[i])] = static_cast<std::int8_t>(36 + i);
    return values;
}
constexpr std::array<std::int8_t, 256> kAlphanumeric = makeAlphanumericValues();

// Accepts a pair that, read as one number, lies within 0x8140 to 0x9FFC or 0xE040 to 0xEBBF and
// has a second byte of at least 0x40. The limits matter in writeDataCodewords, where the value
// must fit 13 bits.
bool isKanjiPair(std::uint8_t c1, std::uint8_t c2)
{
    if (!((c1 >= 0x81 && c1 <= 0x9F) || (c1 >= 0xE0 && c1 <= 0xEB)) || c2 < 0x40)
        return false;
    return !(c1 == 0x9F && c2 > 0xFC) && !(c1 == 0xEB && c2 > 0xBF);
}

// Digits are in the alphanumeric table too, so they have to be tested first.
Mode classOf(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return Mode::Numeric;
    return kAlphanumeric[c] >= 0 ? Mode::Alphanumeric : Mode::Byte;
}

int countBits(Mode mode, int range)
{
    return kCountBits[static_cast<int>(mode)][range];
}

// Full cost of a segment: mode indicator, count field and data. The length is in bytes for Kanji
// too, at two per character. Eight digits in range 0 make two groups of three and a pair, 20 + 7
// bits, and with the 4 + 10 bits of header 41.
int segmentBits(Mode mode, int lengthBytes, int range)
{
    int dataBits = 0;
    switch (mode) {
    case Mode::Numeric:
        dataBits = 10 * (lengthBytes / 3) + (lengthBytes % 3 == 2 ? 7 : lengthBytes % 3 * 4);
        break;
    case Mode::Alphanumeric:
        dataBits = 11 * (lengthBytes / 2) + 6 * (lengthBytes % 2);
        break;
    case Mode::Byte:
        dataBits = 8 * lengthBytes;
        break;
    case Mode::Kanji:
        dataBits = 13 * (lengthBytes / 2);
        break;
    }
    return 4 + countBits(mode, range) + dataBits;
}

int segmentBits(const Segment& s, int range)
{
    return segmentBits(s.mode, s.lengthBytes, range);
}

// Writes values with the highest bit first. It only sets ones, so the buffer must be zeroed
// beforehand, and it does not check the end: the caller keeps within the capacity.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* buffer) : m_buffer(buffer) {}
    void put(unsigned value, int bitCount)
    {
        for (int i = bitCount - 1; i >= 0; --i) {
            if ((value >> i) & 1U)
                m_buffer[m_position >> 3] |= static_cast<std::uint8_t>(0x80U >> (m_position & 7));
            ++m_position;
        }
    }
    int position() const { return m_position; }

private:
    std::uint8_t* m_buffer;
    int m_position = 0;
};

// Remainder of data(x) * x^degree divided by the generator; work holds dataCount + degree.
void computeErrorCorrection(const std::uint8_t* data, int dataCount, int degree, std::uint8_t* work,
                            std::uint8_t* ec)
{
    std::copy(data, data + dataCount, work);
    std::fill(work + dataCount, work + dataCount + degree, 0);
    const auto& generator = kGenerators.logs[degree];
    // Long division. The generator's leading 1 cancels work[i], which is not read again, so only
    // the `degree` places after it change. What is left behind the data is the remainder.
    for (int i = 0; i < dataCount; ++i) {
        const std::uint8_t factor = work[i];
        // Zero has no logarithm, and there is nothing to subtract anyway.
        if (factor == 0)
            continue;
        const int logFactor = kGf.log[factor];
        std::uint8_t* rest = work + i + 1;
        for (int j = 0; j < degree; ++j)
            rest[j] ^= kGf.exp[logFactor + generator[j]];
    }
    std::copy(work + dataCount, work + dataCount + degree, ec);
}

// Puts a 10-bit remainder behind the mask number and flips the result with a fixed pattern; mask 0
// leaves just that pattern, 0x5412.
int formatBits(int mask)
{
    const int data = mask; // level M indicator 00
    int rem = data;
    for (int i = 0; i < 10; ++i)
        rem = (rem << 1) ^ ((rem >> 9) * 0x537);
    return ((data << 10) | rem) ^ 0x5412;
}

// The version followed by a 12-bit remainder, 18 bits in all. For version 7 the shifts reach 0xE00
// after nine rounds, then 0x325, 0x64A and 0xC94, which gives 0x7C94.
int versionBits(int version)
{
    int rem = version;
    for (int i = 0; i < 12; ++i)
        rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
    return (version << 12) | rem;
}

// i is the row, j the column.
constexpr bool maskFlips(int mask, int i, int j)
{
    // Case 4 repeats every 4 rows and 6 columns and the other cases at least every 6, hence the
    // common period of 12. The default is mask 7.
    switch (mask) {
    case 0:
        return (i + j) % 2 == 0;
    case 1:
        return i % 2 == 0;
    case 2:
        return j % 3 == 0;
    case 3:
        return (i + j) % 3 == 0;
    case 4:
        return (i / 2 + j / 3) % 2 == 0;
    case 5:
        return (i * j) % 2 + (i * j) % 3 == 0;
    case 6:
        return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    default:
        return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    }
}

// Without a popcount instruction in the baseline target, the library call dominates scoring.
inline int popCount(std::uint64_t x)
{
    if (x == 0)
        return 0;
    // Adds up neighbouring bits in pairs, then fours, then bytes; the multiplication gathers the
    // eight byte sums in the top byte. The largest sum, 64, fits there.
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}

// One bit per line, for up to kMaxSide parallel lines of the symbol.
struct Bits {
    // Three words give 192 bits, enough for the 177 lines of version 40.
    std::uint64_t w[3] = {0, 0, 0};

    constexpr Bits operator&(const Bits& o) const
    {
        return {{w[0] & o.w[0], w[1] & o.w[1], w[2] & o.w[2]}};
    }
    constexpr Bits operator|(const Bits& o) const
    {
        return {{w[0] | o.w[0], w[1] | o.w[1], w[2] | o.w[2]}};
    }
    constexpr Bits operator^(const Bits& o) const
    {
        return {{w[0] ^ o.w[0], w[1] ^ o.w[1], w[2] ^ o.w[2]}};
    }
    // Also sets the bits beyond the symbol's side, so the result needs an AND with a valid mask or
    // with real lines before it is counted.
    constexpr Bits operator~() const { return {{~w[0], ~w[1], ~w[2]}}; }
    // Bit k takes bit k + 1.
    constexpr Bits next() const
    {
        // The lowest bit of each word moves into bit 63 of the word before it; the last bit of all
        // becomes 0.
        return {{(w[0] >> 1) | (w[1] << 63), (w[1] >> 1) | (w[2] << 63), w[2] >> 1}};
    }
    constexpr void set(int k) { w[k >> 6] |= std::uint64_t{1} << (k & 63); }
    constexpr bool test(int k) const { return (w[k >> 6] >> (k & 63)) & 1; }
    int count() const { return popCount(w[0]) + popCount(w[1]) + popCount(w[2]); }
    static constexpr Bits lowest(int n)
    {
        Bits b;
        for (int k = 0; k < n; ++k)
            b.set(k);
        return b;
    }
};

// Mask patterns repeat every 12 rows and columns.
constexpr int kMaskPeriod = 12;
using MaskLines = std::array<std::array<Bits, kMaskPeriod>, 8>;

// [mask][row % 12]: bit x set where the mask flips (x, row).
constexpr MaskLines makeMaskRows()
{
    // Filled to the largest side. In a smaller symbol the extra bits do no harm, since apply()
    // ANDs the lines with the data map, which is empty beyond n.
    MaskLines rows{};
    for (int mask = 0; mask < 8; ++mask)
        for (int y = 0; y < kMaskPeriod; ++y)
            for (int x = 0; x < CQrEncoder::kMaxSide; ++x)
                if (maskFlips(mask, y, x))
                    rows[mask][y].set(x);
    return rows;
}

// [mask][column % 12]: bit y set where the mask flips (column, y).
constexpr MaskLines makeMaskColumns()
{
    MaskLines columns{};
    for (int mask = 0; mask < 8; ++mask)
        for (int x = 0; x < kMaskPeriod; ++x)
            for (int y = 0; y < CQrEncoder::kMaxSide; ++y)
                if (maskFlips(mask, y, x))
                    columns[mask][x].set(y);
    return columns;
}

constexpr MaskLines kMaskRows = makeMaskRows();
constexpr MaskLines kMaskColumns = makeMaskColumns();

struct FormatCell {
    int x;
    int y;
    int bit;
};

// Both copies of the 15 format bits; bit 0 is the least significant.
std::array<FormatCell, 30> formatCells(int n)
{
    std::array<FormatCell, 30> cells{};
    int k = 0;
    // Row 6 belongs to the timing pattern, so bit 6 goes to row 7 and the first copy then turns
    // the corner at (8, 8).
    for (int i = 0; i <= 5; ++i)
        cells[k++] = {8, i, i};
    cells[k++] = {8, 7, 6};
    cells[k++] = {8, 8, 7};
    cells[k++] = {7, 8, 8};
    for (int i = 9; i < 15; ++i)
        cells[k++] = {14 - i, 8, i};
    for (int i = 0; i < 8; ++i)
        cells[k++] = {n - 1 - i, 8, i};
    // Starts at row n - 7. The cell above it, (8, n - 8), belongs to neither copy: it is the dark
    // module that chooseMaskAndStore sets.
    for (int i = 8; i < 15; ++i)
        cells[k++] = {8, n - 15 + i, i};
    return cells;
}

// Applies masks to a placed symbol and scores it, 64 lines per machine word: rows[y] holds
// row y (bit x) and so walks down all columns at once, columns[x] walks along all rows.
class MaskScorer {
public:
    // Reads two n x n maps of 0 and 1, stored row by row, and keeps each as rows and as columns,
    // so that both directions can be scored with whole words.
    MaskScorer(const std::uint8_t* base, const std::uint8_t* function, int n)
        : m_n(n), m_valid(Bits::lowest(n)), m_validPairs(Bits::lowest(n - 1)),
          m_formatCells(formatCells(n))
    {
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const int cell = y * n + x;
                const std::uint64_t dark = base[cell];
                // Turns the map of reserved cells into a map of cells that a mask may flip.
                const std::uint64_t data = function[cell] ^ 1U;
                m_baseRows[y].w[x >> 6] |= dark << (x & 63);
                m_baseColumns[x].w[y >> 6] |= dark << (y & 63);
                m_dataRows[y].w[x >> 6] |= data << (x & 63);
                m_dataColumns[x].w[y >> 6] |= data << (y & 63);
            }
        }
    }

    // The masked symbol with its format information, without the dark module.
    void apply(int mask)
    {
        // Each line is rebuilt from the untouched base, so apply() can run for one mask after
        // another without undoing the last.
        for (int y = 0; y < m_n; ++y)
            row(y) = m_baseRows[y] ^ (kMaskRows[mask][y % kMaskPeriod] & m_dataRows[y]);
        for (int x = 0; x < m_n; ++x)
            column(x) = m_baseColumns[x] ^ (kMaskColumns[mask][x % kMaskPeriod] & m_dataColumns[x]);
        const int bits = formatBits(mask);
        for (const FormatCell& c : m_formatCells) {
            // Only ones need setting: drawFunctionPatterns left these cells light, and being
            // reserved they were not flipped.
            if ((bits >> c.bit) & 1) {
                row(c.y).set(c.x);
                column(c.x).set(c.y);
            }
        }
    }

    bool dark(int x, int y) const { return m_rows[kBefore + y].test(x); }

    // Sums the penalties of the mask applied last; lower is better. Call apply() first.
    int score() const
    {
        int total = lineScore(&m_rows[kBefore]) + lineScore(&m_columns[kBefore]);

        // Finds 2 x 2 squares of one colour at 3 points each. Bit y of `across` says that columns
        // x and x + 1 agree in row y, next() asks the same one row lower, and `down` ties both
        // rows together. m_validPairs drops the last row, which has none below it. Overlapping
        // squares all count: a 3 x 3 area holds four and costs 12.
        for (int x = 0; x + 1 < m_n; ++x) {
            const Bits& left = column(x);
            const Bits across = ~(left ^ column(x + 1));
            const Bits down = ~(left ^ left.next());
            total += 3 * (across & across.next() & down & m_validPairs).count();
        }

        int dark = 0;
        for (int y = 0; y < m_n; ++y)
            dark += row(y).count();
        // Each full step of 5 percent away from half costs 10. At 43 percent light the distance is
        // 7, which is one step.
        const int lightPercent = (m_n * m_n - dark) * 100 / (m_n * m_n);
        return total + std::abs(50 - lightPercent) / 5 * 10;
    }

private:
    // lineScore reads from k - 4 to k + 10, which reaches 4 positions outside the symbol at both
    // ends. apply() never writes these, so they stay light, like the margin around a symbol.
    static constexpr int kBefore = 4; // light positions before and after each line
    static constexpr int kAfter = 4;

    Bits& row(int y) { return m_rows[kBefore + y]; }
    Bits& column(int x) { return m_columns[kBefore + x]; }
    const Bits& row(int y) const { return m_rows[kBefore + y]; }
    const Bits& column(int x) const { return m_columns[kBefore + x]; }

    // Runs and finder-like patterns; at[k] holds position k of every line.
    int lineScore(const Bits* at) const
    {
        int total = 0;
        // The comparisons of the last three steps. They start empty, so a run of five is first
        // possible at k = 4.
        Bits equal1, equal2, equal3, previousRun5;
        for (int k = 1; k < m_n; ++k) {
            const Bits equal = ~(at[k] ^ at[k - 1]) & m_valid;
            const Bits run5 = equal & equal1 & equal2 & equal3; // five alike, ending at k
            // A run costs 3 at its fifth module and 1 for each further one: the second term adds 2
            // where the run has only just reached five. Seven alike cost 3 + 1 + 1 = 5.
            total += run5.count() + 2 * (run5 & ~previousRun5).count();
            previousRun5 = run5;
            equal3 = equal2;
            equal2 = equal1;
            equal1 = equal;
        }
        for (int k = 0; k + 7 <= m_n; ++k) {
            // Dark, light, three dark, light, dark, with a light module on either side. `quiet`
            // asks for three more light ones before or after, four in a row with the neighbour. If
            // both sides are quiet the pattern still counts once, at 40.
            const Bits core = at[k] & ~at[k + 1] & at[k + 2] & at[k + 3] & at[k + 4] & ~at[k + 5] &
                              at[k + 6] & ~(at[k - 1] | at[k + 7]);
            const Bits quiet =
                ~(at[k - 4] | at[k - 3] | at[k - 2]) | ~(at[k + 8] | at[k + 9] | at[k + 10]);
            total += 40 * (core & quiet).count();
        }
        return total;
    }

    int m_n;
    Bits m_valid;
    Bits m_validPairs;
    std::array<FormatCell, 30> m_formatCells;
    std::array<Bits, CQrEncoder::kMaxSide> m_baseRows{};
    std::array<Bits, CQrEncoder::kMaxSide> m_baseColumns{};
    std::array<Bits, CQrEncoder::kMaxSide> m_dataRows{};
    std::array<Bits, CQrEncoder::kMaxSide> m_dataColumns{};
    std::array<Bits, kBefore + CQrEncoder::kMaxSide + kAfter> m_rows{};
    std::array<Bits, kBefore + CQrEncoder::kMaxSide + kAfter> m_columns{};
};

// 0 when bits is negative or fits no version of the range.
int smallestVersion(VersionRange range, int bits)
{
    if (bits < 0)
        return 0;
    // Rounded up to whole codewords: 41 bits need 6. The terminator is not counted, because it
    // shrinks to the space that is left.
    const int needed = (bits + 7) / 8;
    for (int v = range.first; v <= range.last; ++v) {
        if (kBlocksM[v].dataCodewords() >= needed)
            return v;
    }
    return 0;
}

} // namespace

CQrEncoder::CQrEncoder()
{
    // Room for 64 runs up front, so ordinary texts do not make the lists grow.
    m_classes.reserve(64);
    m_segments.reserve(64);
}

// Cells beyond the side in use are never written, so only those need clearing.
void CQrEncoder::clearResult()
{
    // m_side still tells how much the last result used, so it is reset only after this loop.
    for (int x = 0; x < m_side; ++x)
        std::fill(m_modules[x].begin(), m_modules[x].begin() + m_side, 0);
    m_version = 0;
    m_mask = 0;
    m_side = 0;
    m_segments.clear();
}

// False for null, empty or too long text and for text that fits no version; the result is then
// empty, because the old one was cleared first. Only one symbol is held at a time.
bool CQrEncoder::EncodeData(const char* text)
{
    clearResult();
    if (text == nullptr)
        return false;
    // Stops one byte past the limit: enough to see that the text is too long without reading on to
    // its end.
    const std::size_t length = strnlen(text, kMaxTextBytes + 1);
    if (length == 0 || length > kMaxTextBytes)
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    classify(bytes, static_cast<int>(length));

    int range = 0;
    int version = 0;
    for (; range < static_cast<int>(kRanges.size()); ++range) {
        // Tries the ranges from small to large and starts from the plain runs each time, as joins
        // that pay with one count width may not pay with another.
        segment(range);
        version = smallestVersion(kRanges[range], streamBits(range));
        if (version != 0)
            break;
    }
    if (version == 0) {
        // The segments of the last failed try must not stand as a result.
        m_segments.clear();
        return false;
    }

    m_version = std::max(version, kMinVersion);
    m_side = 4 * m_version + 17;
    writeDataCodewords(bytes, range);
    interleaveWithErrorCorrection();
    drawFunctionPatterns();
    placeCodewords();

    chooseMaskAndStore();
    return true;
}

// Splits the text into runs of one mode, without weighing costs. A Kanji pair is tried first and
// consumes both bytes, so its second byte is not classified alone; a lead byte without a fitting
// second one becomes 8-bit data. "AB12" gives an alphanumeric run of 2 and a numeric run of 2.
void CQrEncoder::classify(const std::uint8_t* text, int length)
{
    m_classes.clear();
    for (int i = 0; i < length;) {
        Mode mode;
        int width = 1;
        if (i + 1 < length && isKanjiPair(text[i], text[i + 1])) {
            mode = Mode::Kanji;
            width = 2;
        } else {
            mode = classOf(text[i]);
        }
        if (!m_classes.empty() && m_classes.back().mode == mode)
            m_classes.back().lengthBytes += width;
        else
            m_classes.push_back({mode, width});
        i += width;
    }
}

// Joins runs where that saves bits, in two passes of local comparisons. The segments keep covering
// the text in order without gaps, which writeDataCodewords relies on.
void CQrEncoder::segment(int range)
{
    auto& s = m_segments;
    s = m_classes;
    const auto bits = [range](Mode mode, int length) { return segmentBits(mode, length, range); };
    // The joined segment keeps the mode of entry i, so a caller that wants another mode sets it
    // itself.
    const auto absorbNext = [&s](std::size_t i) {
        s[i].lengthBytes += s[i + 1].lengthBytes;
        s.erase(s.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    };

    // Numeric and alphanumeric neighbours join when one alphanumeric segment is shorter,
    // unless moving one of them into a neighbouring 8-bit segment costs no more.
    for (std::size_t p = 0; p + 1 < s.size();) {
        const Mode a = s[p].mode;
        const Mode b = s[p + 1].mode;
        const bool mixed = (a == Mode::Numeric && b == Mode::Alphanumeric) ||
                           (a == Mode::Alphanumeric && b == Mode::Numeric);
        const int joined = bits(Mode::Alphanumeric, s[p].lengthBytes + s[p + 1].lengthBytes);
        // In range 0, "A1" costs 19 + 18 = 37 bits apart and 24 joined, so it joins. "A" before
        // twelve digits costs 19 + 54 = 73 apart and 85 joined, so it stays.
        if (!mixed || segmentBits(s[p], range) + segmentBits(s[p + 1], range) <= joined) {
            ++p;
            continue;
        }
        bool front = false;
        bool back = false;
        int frontBits = 0;
        int backBits = 0;
        if (p > 0 && s[p - 1].mode == Mode::Byte) {
            frontBits = bits(Mode::Byte, s[p - 1].lengthBytes + s[p].lengthBytes) +
                        segmentBits(s[p + 1], range);
            // Both sides of the comparison cover the same text: the 8-bit segment with this run
            // taken in, against the joined pair plus the 8-bit segment as it is.
            front = frontBits <= joined + bits(Mode::Byte, s[p - 1].lengthBytes);
        }
        if (p + 2 < s.size() && s[p + 2].mode == Mode::Byte) {
            backBits = segmentBits(s[p], range) +
                       bits(Mode::Byte, s[p + 1].lengthBytes + s[p + 2].lengthBytes);
            back = backBits <= joined + bits(Mode::Byte, s[p + 2].lengthBytes);
        }
        if (front && back) {
            // When both moves pay, the cheaper one is taken; a tie goes to the back.
            front = frontBits < backBits;
            back = !front;
        }
        if (front) {
            // p is not advanced: after the removal it already points to the former p + 1, which is
            // compared with its next neighbour.
            absorbNext(p - 1);
        } else if (back) {
            s[p + 1].mode = Mode::Byte;
            absorbNext(p + 1);
        } else {
            // The joined segment may touch alphanumeric ones on either side. They are taken in as
            // well, since two neighbours of one mode would pay for a second header.
            if (p + 2 < s.size() && s[p + 2].mode == Mode::Alphanumeric)
                absorbNext(p + 1);
            s[p].mode = Mode::Alphanumeric;
            absorbNext(p);
            if (p > 0 && s[p - 1].mode == Mode::Alphanumeric)
                absorbNext(p - 1);
        }
    }

    // Neighbours join into one 8-bit segment when that is shorter; an 8-bit neighbour on
    // either side saves its own header.
    const int byteHeader = 4 + countBits(Mode::Byte, range);
    for (std::size_t p = 0; p + 1 < s.size();) {
        const bool before = p > 0 && s[p - 1].mode == Mode::Byte;
        const bool after = p + 2 < s.size() && s[p + 2].mode == Mode::Byte;
        const int separate = segmentBits(s[p], range) + segmentBits(s[p + 1], range);
        // An 8-bit neighbour would join too and its header is already paid for, so that header is
        // taken off. In range 0, "a1" costs 20 + 18 = 38 bits apart and 28 as one 8-bit segment.
        const int merged = bits(Mode::Byte, s[p].lengthBytes + s[p + 1].lengthBytes) -
                           (before ? byteHeader : 0) - (after ? byteHeader : 0);
        if (separate <= merged) {
            ++p;
            continue;
        }
        if (before) {
            absorbNext(p - 1);
            // The left neighbour took in segment p, so p steps back to it, and p + 1 is again the
            // other half of the pair.
            --p;
        }
        if (after)
            absorbNext(p + 1);
        s[p].mode = Mode::Byte;
        absorbNext(p);
        // The new 8-bit segment can make a join with its left neighbour pay that did not before,
        // so that pair is looked at again.
        if (p > 0)
            --p;
    }
}

// Bits of the current segments, or -1 when a count does not fit its indicator.
int CQrEncoder::streamBits(int range) const
{
    int total = 0;
    for (const Segment& s : m_segments) {
        const int count = s.mode == Mode::Kanji ? s.lengthBytes / 2 : s.lengthBytes;
        // Ten count bits, for example, reach 1023 digits. The -1 makes smallestVersion return 0,
        // and EncodeData goes on to the next range with its wider fields.
        if (count >= (1 << countBits(s.mode, range)))
            return -1;
        total += segmentBits(s, range);
    }
    return total;
}

// Writes the segments, the terminator and the padding. The text must fit m_version, which
// smallestVersion has made sure of, and `range` must be the one the segments were sized for.
void CQrEncoder::writeDataCodewords(const std::uint8_t* text, int range)
{
    const int dataCodewords = kBlocksM[m_version].dataCodewords();
    // BitWriter only sets ones, so what an earlier text left here has to go.
    std::fill(m_data.begin(), m_data.begin() + dataCodewords, 0);
    BitWriter out(m_data.data());
    const std::uint8_t* c = text;
    for (const Segment& s : m_segments) {
        const int n = s.lengthBytes;
        out.put(kModeIndicator[static_cast<int>(s.mode)], 4);
        out.put(s.mode == Mode::Kanji ? n / 2 : n, countBits(s.mode, range));
        switch (s.mode) {
        case Mode::Numeric: {
            int i = 0;
            for (; i + 3 <= n; i += 3)
                out.put((c[i] - '0') * 100 + (c[i + 1] - '0') * 10 + (c[i + 2] - '0'), 10);
            if (n - i == 2)
                out.put((c[i] - '0') * 10 + (c[i + 1] - '0'), 7);
            else if (n - i == 1)
                out.put(c[i] - '0', 4);
            break;
        }
        case Mode::Alphanumeric: {
            int i = 0;
            for (; i + 2 <= n; i += 2)
                out.put(kAlphanumeric[c[i]] * 45 + kAlphanumeric[c[i + 1]], 11);
            if (i < n)
                out.put(kAlphanumeric[c[i]], 6);
            break;
        }
        case Mode::Byte:
            for (int i = 0; i < n; ++i)
                out.put(c[i], 8);
            break;
        case Mode::Kanji:
            for (int i = 0; i < n; i += 2) {
                const int code = (c[i] << 8) | c[i + 1];
                // Removes the gap between the two ranges of pairs, then packs the value with 0xC0
                // steps per first byte. The highest pair, 0xEBBF, gives 0x2A7F and so 42 * 192 +
                // 127 = 8191, the largest value of 13 bits.
                const int offset = code - (code <= 0x9FFC ? 0x8140 : 0xC140);
                out.put((offset >> 8) * 0xC0 + (offset & 0xFF), 13);
            }
            break;
        }
        // The segments follow one another in the text, so the next one starts right here.
        c += n;
    }

    const int capacityBits = dataCodewords * 8;
    // Four zero bits, or fewer when the data nearly fills the symbol.
    const int terminator = std::min(4, capacityBits - out.position());
    out.put(0, terminator);
    // Rounding up skips the rest of a begun byte, which is already zero. The padding then
    // alternates between 0xEC and 0x11, as the XOR turns one into the other.
    int used = (out.position() + 7) / 8;
    for (std::uint8_t pad = 0xEC; used < dataCodewords; pad ^= 0xEC ^ 0x11)
        m_data[used++] = pad;
}

// Deals the data out block by block: first codeword of each block, then the second, and so on,
// followed by the correction codewords in the same manner. It leaves the total in m_codewordCount
// for placeCodewords.
void CQrEncoder::interleaveWithErrorCorrection()
{
    const BlockLayout& layout = kBlocksM[m_version];
    const int blocks = layout.blocks();
    const int dataCodewords = layout.dataCodewords();
    const int degree = layout.ecPerBlock;
    const int longest = std::max(layout.data1, layout.data2);
    m_codewordCount = dataCodewords + blocks * degree;

    const auto blockLength = [&layout](int b) {
        return b < layout.count1 ? layout.data1 : layout.data2;
    };
    const auto blockStart = [&layout](int b) {
        return b < layout.count1
                   ? b * layout.data1
                   : layout.count1 * layout.data1 + (b - layout.count1) * layout.data2;
    };

    int out = 0;
    for (int i = 0; i < longest; ++i) {
        for (int b = 0; b < blocks; ++b) {
            // Shorter blocks run out first. Version 8 has blocks of 38, 38, 39 and 39 codewords,
            // so the last round takes one from the third and fourth only.
            if (i < blockLength(b))
                m_codewords[out++] = m_data[blockStart(b) + i];
        }
    }
    std::array<std::uint8_t, kMaxEcDegree> ec{};
    std::array<std::uint8_t, kMaxBlockData + kMaxEcDegree> work{};
    for (int b = 0; b < blocks; ++b) {
        computeErrorCorrection(&m_data[blockStart(b)], blockLength(b), degree, work.data(),
                               ec.data());
        // All blocks have the same number of correction codewords, so the target can be computed
        // without a length test.
        for (int i = 0; i < degree; ++i)
            m_codewords[dataCodewords + i * blocks + b] = ec[i];
    }
}

// Draws the fixed patterns and marks their cells in m_function, light ones too, so that neither
// data nor masks touch them. Cells start as light and free, and later patterns overwrite earlier
// ones.
void CQrEncoder::drawFunctionPatterns()
{
    const int n = m_side;
    std::fill(m_base.begin(), m_base.begin() + n * n, 0);
    std::fill(m_function.begin(), m_function.begin() + n * n, 0);
    const auto set = [this, n](int x, int y, bool dark) {
        m_base[y * n + x] = dark ? 1 : 0;
        m_function[y * n + x] = 1;
    };

    const int finders[3][2] = {{0, 0}, {n - 7, 0}, {0, n - 7}};
    for (const auto& f : finders) {
        for (int dy = -1; dy <= 7; ++dy) {
            for (int dx = -1; dx <= 7; ++dx) {
                const int x = f[0] + dx;
                const int y = f[1] + dy;
                if (x < 0 || y < 0 || x >= n || y >= n)
                    continue;
                // Distance from the finder's centre: 0, 1 and 3 are dark, 2 is the light ring, and
                // 4 the light border, which is cut off at the symbol's edge.
                const int ring = std::max(std::abs(dx - 3), std::abs(dy - 3));
                set(x, y, ring != 2 && ring != 4);
            }
        }
    }

    // The timing lines between the finders. Alignment patterns drawn over them later agree with
    // them, because all centres are even.
    for (int i = 8; i < n - 8; ++i) {
        set(i, 6, i % 2 == 0);
        set(6, i, i % 2 == 0);
    }

    const auto& centres = kAlignmentCentres[m_version];
    int count = 0;
    while (count < 7 && centres[count] != 0)
        ++count;
    for (int a = 0; a < count; ++a) {
        for (int b = 0; b < count; ++b) {
            // These three positions fall on the finders. With two centres, as in version 6, just
            // the one at the lower right remains.
            const bool onFinder =
                (a == 0 && b == 0) || (a == 0 && b == count - 1) || (a == count - 1 && b == 0);
            if (onFinder)
                continue;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    set(centres[a] + dx, centres[b] + dy,
                        std::max(std::abs(dx), std::abs(dy)) != 1);
        }
    }

    // Reserves the format cells as light; MaskScorer fills them in per mask. Index 6 is left out
    // to keep the timing lines.
    for (int i = 0; i <= 8; ++i) {
        if (i == 6)
            continue;
        set(8, i, false);
        set(i, 8, false);
    }
    // The last step also reserves (8, n - 8), the dark module.
    for (int i = 0; i < 8; ++i) {
        set(8, n - 1 - i, false);
        set(n - 1 - i, 8, false);
    }

    // The version bits go in twice, as two blocks mirrored across the diagonal, and only from
    // version 7 on.
    if (m_version >= 7) {
        const int bits = versionBits(m_version);
        for (int i = 0; i < 18; ++i) {
            const bool dark = (bits >> i) & 1;
            set(n - 11 + i % 3, i / 3, dark);
            set(i / 3, n - 11 + i % 3, dark);
        }
    }
}

// Fills the free cells in pairs of columns from the right, alternately upwards and downwards, with
// the right cell of a pair first and the highest bit of each codeword first.
void CQrEncoder::placeCodewords()
{
    const int n = m_side;
    const int totalBits = m_codewordCount * 8;
    int bit = 0;
    for (int right = n - 1; right >= 1; right -= 2) {
        // Column 6 is the vertical timing line and belongs to no pair, so the pairs shift left by
        // one from here.
        if (right == 6)
            right = 5;
        // The first pair runs upwards, since n is 4 * version + 17. The formula still alternates
        // across the shift: right = 8 goes up, 5 down and 3 up.
        const bool upward = ((right + 1) & 2) == 0;
        for (int step = 0; step < n; ++step) {
            const int y = upward ? n - 1 - step : step;
            for (int x = right; x >= right - 1; --x) {
                const int cell = y * n + x;
                if (m_function[cell])
                    continue;
                // A few cells can remain after the last codeword. They stay light but, not being
                // reserved, are masked like data.
                if (bit < totalBits) {
                    m_base[cell] = (m_codewords[bit >> 3] >> (7 - (bit & 7))) & 1;
                    ++bit;
                }
            }
        }
    }
}

void CQrEncoder::chooseMaskAndStore()
{
    const int n = m_side;
    MaskScorer scorer(m_base.data(), m_function.data(), n);
    int bestMask = 0;
    int bestScore = 0;
    for (int mask = 0; mask < 8; ++mask) {
        scorer.apply(mask);
        const int score = scorer.score();
        // A strict comparison, so the lower mask number wins a tie.
        if (mask == 0 || score < bestScore) {
            bestMask = mask;
            bestScore = score;
        }
    }

    m_mask = bestMask;
    // After the loop the scorer still holds mask 7, so the best one has to be applied again.
    scorer.apply(bestMask);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            m_modules[x][y] = scorer.dark(x, y) ? 1 : 0;
    // The dark module is set last because the loop above has just stored it as light; it took no
    // part in the scoring.
    m_modules[8][n - 8] = 1;
}
