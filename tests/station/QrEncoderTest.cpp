/*
 * Checks CQrEncoder from three sides: zbar must read a drawn symbol back to the input bytes,
 * libqrencode must build the same modules from the same segments and mask, and a plain penalty
 * score must pick the same mask. Text goes into EncodeData, and the resulting version, segments,
 * mask and modules are read through accessors; symbolOf turns the modules into a Symbol that the
 * helpers compare, score or draw. Two tables drive the parameterised tests, one pairing texts with
 * versions, the other with segments. The plain tests cover capacity limits, refusal, reuse of one
 * encoder and ties between masks.
 */
#include "CQrEncoder.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <qrencode.h>
#include <zbar.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Exported by libqrencode but declared only in its internal header.
extern "C" QRcode* QRcode_encodeMask(QRinput* input, int mask);

namespace {

using Mode = CQrEncoder::Mode;
using Segment = CQrEncoder::Segment;

// Short names keep the expected segment lists readable: {A, 3} is three bytes in alphanumeric
// mode.
constexpr Mode N = Mode::Numeric;
constexpr Mode A = Mode::Alphanumeric;
constexpr Mode B = Mode::Byte;
constexpr Mode K = Mode::Kanji;

// Shift JIS: 点 茗 亜 漢 字, and the highest Kanji-mode code 0xEBBF.
const std::string kKanji = "\x93\x5F\xE4\xAA\x88\x9F\x8A\xBF\x8E\x9A";
const std::string kLastKanji = "\xEB\xBF";

// Byte-mode capacity of versions 1-40 at level M.
constexpr std::array<int, 41> kByteCapacity = {
    0,    14,   26,   42,   62,   84,   106,  122,  152,  180,  213,  251,  287,  331,
    362,  412,  450,  504,  560,  624,  666,  711,  779,  857,  911,  997,  1059, 1125,
    1190, 1264, 1370, 1452, 1538, 1628, 1722, 1809, 1911, 1989, 2099, 2213, 2331};

// Appends whole units until the length is reached, then cuts: "wedding" to 106 bytes is 16 copies
// (112 bytes) less the last 6. The unit must not be empty, or the loop would not end. For two-byte
// Kanji the length must be even, or the cut splits a character.
std::string repeated(const std::string& unit, std::size_t length)
{
    std::string text;
    while (text.size() < length)
        text += unit;
    text.resize(length);
    return text;
}

// Equality compares the side and the modules, so dark must hold exactly 0 or 1; ruleScore also
// counts the ones.
struct Symbol {
    int side = 0;
    std::vector<std::uint8_t> dark; // row-major
    bool operator==(const Symbol&) const = default;
};

// Walks y outside and x inside, so module (x, y) lands at index y * side + x, the order the other
// helpers rely on. An encoder without a result has side 0 and gives an empty Symbol.
Symbol symbolOf(const CQrEncoder& encoder)
{
    Symbol s{encoder.symbolSide(), {}};
    for (int y = 0; y < s.side; ++y)
        for (int x = 0; x < s.side; ++x)
            s.dark.push_back(encoder.isDark(x, y) ? 1 : 0);
    return s;
}

// libqrencode's symbol for the same segments and mask, version 6 or the smallest that holds
// them.
Symbol referenceSymbol(const std::string& text, const std::vector<Segment>& segments, int mask)
{
    // Indexed by the numeric value of CQrEncoder::Mode, so the order here must follow that enum:
    // numeric, alphanumeric, byte, Kanji.
    static constexpr QRencodeMode kModes[] = {QR_MODE_NUM, QR_MODE_AN, QR_MODE_8, QR_MODE_KANJI};
    std::unique_ptr<QRinput, decltype(&QRinput_free)> input(QRinput_new2(6, QR_ECLEVEL_M),
                                                            QRinput_free);
    // The segments carry only lengths. They must cover the text in order and without gaps, because
    // this pointer simply moves on by each length.
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    for (const Segment& segment : segments) {
        // EXPECT rather than ASSERT, since ASSERT returns without a value and so cannot be used in
        // a function that returns a Symbol. Lengths are in bytes for Kanji too, which is also how
        // libqrencode counts them.
        EXPECT_EQ(QRinput_append(input.get(), kModes[static_cast<int>(segment.mode)],
                                 segment.lengthBytes, data),
                  0);
        data += segment.lengthBytes;
    }
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeMask(input.get(), mask),
                                                         QRcode_free);
    // A failed encoding becomes an empty Symbol, which differs from a symbol with modules, so the
    // comparison fails instead of reading through null.
    if (!code)
        return {};
    Symbol s{code->width, {}};
    // libqrencode keeps the colour in the lowest bit of each byte and uses the higher bits for
    // flags such as the kind of module; without the mask the values would not be 0 or 1.
    for (int i = 0; i < code->width * code->width; ++i)
        s.dark.push_back(code->data[i] & 1);
    return s;
}

// Renders 4 x 4 pixels per module with a 4-module quiet zone and returns what zbar reads.
std::string zbarRead(const Symbol& symbol, bool binary)
{
    constexpr int kScale = 4;
    constexpr int kQuiet = 4;
    // The quiet zone counts on both sides: version 6 has 41 modules, so the picture is (41 + 8) *
    // 4 = 196 pixels wide.
    const int widthPx = (symbol.side + 2 * kQuiet) * kScale;
    std::vector<unsigned char> pixels(widthPx * widthPx, 0xFF);
    // The picture starts out white and only dark modules are painted, as four runs of four black
    // pixels. Module (0, 0) starts at pixel row 16, column 16, just inside the quiet zone.
    for (int y = 0; y < symbol.side; ++y)
        for (int x = 0; x < symbol.side; ++x)
            if (symbol.dark[y * symbol.side + x])
                for (int dy = 0; dy < kScale; ++dy)
                    std::fill_n(
                        &pixels[((y + kQuiet) * kScale + dy) * widthPx + (x + kQuiet) * kScale],
                        kScale, 0);

    std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)>
        scanner(zbar::zbar_image_scanner_create(), zbar::zbar_image_scanner_destroy);
    // ZBAR_NONE addresses all symbologies at once, so this must come before QR codes are switched
    // on again; otherwise it would disable them too.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // In binary mode zbar hands back the raw bytes; otherwise it guesses the character set and
    // converts the text to UTF-8.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY,
                                        binary ? 1 : 0);
    std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> image(
        zbar::zbar_image_create(), zbar::zbar_image_destroy);
    // Y800 is one grey byte per pixel without row padding, which is how the pixel vector is laid
    // out.
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), widthPx, widthPx);
    // The null cleanup handler leaves the buffer with the vector. It is declared before the image
    // and therefore outlives it.
    zbar::zbar_image_set_data(image.get(), pixels.data(), pixels.size(), nullptr);
    // No symbol, several symbols and a scan error all end in a marker text that matches none of
    // the expected texts and shows up in the failure message.
    if (zbar::zbar_scan_image(scanner.get(), image.get()) != 1)
        return "<no single symbol>";
    const zbar::zbar_symbol_t* found = zbar::zbar_image_first_symbol(image.get());
    // The symbol belongs to the image, so its data is copied into the result before the image is
    // destroyed on return.
    return std::string(zbar::zbar_symbol_get_data(found), zbar::zbar_symbol_get_data_length(found));
}

// Gives the expected text for the one test that lets zbar convert. Failures come back as marker
// texts, so they show in the comparison.
std::string shiftJisToUtf8(const std::string& text)
{
    iconv_t cd = iconv_open("UTF-8", "SHIFT_JIS");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "<no iconv>";
    // iconv takes a pointer to non-const input and moves it along, hence the copy and the separate
    // pointers.
    std::string in = text;
    std::string out(text.size() * 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // Closed before the result is checked, so the failure path releases the descriptor as well.
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1))
        return "<iconv failed>";
    // iconv counts outLeft down as it writes. The ten bytes of kKanji get 40 bytes of room and use
    // 15, three for each character, so 25 are cut off.
    out.resize(out.size() - outLeft);
    return out;
}

// The mask penalty, written plainly from the rules: runs, 2 x 2 blocks, finder-like
// patterns (both neighbours light and three more light on one side, outside counting as
// light), balance of light modules. Scored without the dark module.
int ruleScore(Symbol s)
{
    const int n = s.side;
    // The dark module sits in column 8, row n - 8, which is row 33 of a version 6 symbol. The
    // Symbol was passed by value, so clearing it leaves the caller's copy alone.
    s.dark[(n - 8) * n + 8] = 0;
    const auto at = [&s, n](int x, int y) { return s.dark[y * n + x]; };
    // Rows and columns become strings of 0 and 1, so the run and finder rules below are written
    // once and cover both directions.
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) {
        std::string row;
        std::string column;
        for (int k = 0; k < n; ++k) {
            row += at(k, i) ? '1' : '0';
            column += at(i, k) ? '1' : '0';
        }
        lines.push_back(row);
        lines.push_back(column);
    }
    int score = 0;
    for (const std::string& line : lines) {
        // Walks from run to run, dark or light. A run of 5 scores 3 and each further module adds
        // 1, so 7 equal modules score 5.
        for (int i = 0; i < n;) {
            int j = i;
            while (j < n && line[j] == line[i])
                ++j;
            if (j - i >= 5)
                score += j - i - 2;
            i = j;
        }
        // Four light modules on either side stand for the outside: one as the pattern's neighbour
        // and three for the light stretch beyond it. A finder at the very start of a line
        // therefore matches at q = 3, with q - 3 still inside the string.
        const std::string padded = "0000" + line + "0000";
        for (std::size_t q = 3; q + 12 <= padded.size(); ++q) {
            // The nine characters are the finder's seven modules with a light one at each end. A
            // match scores 40 once, even if both sides have the three extra light modules.
            if (padded.compare(q, 9, "010111010") == 0 &&
                (padded.compare(q - 3, 3, "000") == 0 || padded.compare(q + 9, 3, "000") == 0))
                score += 40;
        }
    }
    // Blocks may overlap: a 3 x 3 area of one colour holds four of them and scores 12.
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x)
            if (at(x, y) == at(x + 1, y) && at(x, y) == at(x, y + 1) &&
                at(x, y) == at(x + 1, y + 1))
                score += 3;
    const int light = n * n - static_cast<int>(std::count(s.dark.begin(), s.dark.end(), 1));
    // The integer divisions are part of the rule, so their order matters. In version 6, with 1681
    // modules, 924 light ones give 54 percent and no penalty, while 940 give 55 percent and 10
    // points.
    return score + std::abs(50 - light * 100 / (n * n)) / 5 * 10;
}

// The name becomes part of the test name, so it must be unique in its table and contain only
// characters that GoogleTest accepts there, such as letters and digits.
struct TextCase {
    const char* name;
    std::string text;
    int version; // 0: whatever the reference encoder needs for our segments
};

// Lets GoogleTest print the short name instead of dumping the text, which can hold thousands of
// characters or raw Shift JIS bytes.
std::ostream& operator<<(std::ostream& os, const TextCase& c)
{
    return os << c.name;
}

// Several texts come in pairs around a version limit, such as 106 and 107 bytes for versions 6 and
// 7. The pairs at 9/10 and 26/27 also cross the points where the count fields grow wider. Texts
// must not contain a zero byte, because they are passed on as C strings.
std::vector<TextCase> textCases()
{
    const std::string longUrl = "https://photos.example-wedding.com/gallery/2024-06-15/";
    return {
        {"Digits", "31415926535897932384626433832795", 6},
        {"Capitals", "HELLO WORLD $%*+-./:", 6},
        {"LowerCase", "the quick brown fox jumps over the lazy dog", 6},
        {"Kanji", kKanji, 6},
        {"LastKanjiCode", kLastKanji, 6},
        {"KanjiAmongBytes", "photo " + kKanji + kKanji + ".jpg", 6},
        {"HighBytesNotKanji", "caf\xE9 \xA0\xB1\xDF\xFF \x81\x20", 6},
        {"LeadByteAtEnd", "abc\x93", 6},
        {"CapitalsAndDigitsUrl", "HTTP://192.168.1.10/PHOTOS/3-9-14-5-7.JPG", 6},
        {"MixedUrl", "http://192.168.1.10/photos/3-9-14-5-7.jpg", 6},
        {"MixedSegments", "xX123 ABC123456789 abc123456def 123Xx 0042", 0},
        {"Address30", "http://wed.example/3-9-14-5-7/", 6},
        {"Bytes106", repeated("wedding", 106), 6},
        {"Bytes107", repeated("wedding", 107), 7},
        {"Bytes180", repeated("wedding", 180), 9},
        {"Bytes181", repeated("wedding", 181), 10},
        {"Bytes1059", repeated("wedding", 1059), 26},
        {"Bytes1060", repeated("wedding", 1060), 27},
        {"Digits432", repeated("0123456789", 432), 9},
        {"Digits433", repeated("0123456789", 433), 10},
        {"Kanji150", repeated(kKanji, 2 * 150), 11},
        {"Alphanumeric262", repeated("WEDDING ", 262), 9},
        {"Alphanumeric263", repeated("WEDDING ", 263), 10},
        {"LongUrl", longUrl + repeated("guest-0042/photo/", 1000), 0},
        {"LongestUrl", longUrl + repeated("guest-0042/photo/", 2250), 40},
        {"MostBytes", repeated("wedding", 2331), 40},
        {"MostDigits", repeated("0123456789", 5596), 40},
    };
}

class QrEncoderText : public testing::TestWithParam<TextCase> {};

TEST_P(QrEncoderText, ZbarReadsBackExactBytes)
{
    const TextCase& c = GetParam();
    auto encoder = std::make_unique<CQrEncoder>();
    ASSERT_TRUE(encoder->EncodeData(c.text.c_str()));
    if (c.version != 0) {
        EXPECT_EQ(encoder->version(), c.version);
    }
    // Version 6 gives 41 modules a side and version 40 gives 177.
    EXPECT_EQ(encoder->symbolSide(), 4 * encoder->version() + 17);
    EXPECT_EQ(zbarRead(symbolOf(*encoder), true), c.text);
}

// Handing the encoder's own segments and mask to libqrencode leaves only the bit stream, error
// correction and module placement to compare. Whether the segments and the mask were well chosen
// is checked by other tests.
TEST_P(QrEncoderText, MatchesReferenceEncoderWithSameSegmentsAndMask)
{
    const TextCase& c = GetParam();
    auto encoder = std::make_unique<CQrEncoder>();
    ASSERT_TRUE(encoder->EncodeData(c.text.c_str()));
    EXPECT_EQ(symbolOf(*encoder), referenceSymbol(c.text, encoder->segments(), encoder->mask()));
}

// Builds the reference symbol under all eight masks and scores each one. The strict comparison
// keeps the lower mask number when scores are equal, and the encoder must do the same.
TEST_P(QrEncoderText, ChoosesLowestScoringMask)
{
    const TextCase& c = GetParam();
    auto encoder = std::make_unique<CQrEncoder>();
    ASSERT_TRUE(encoder->EncodeData(c.text.c_str()));
    int expected = 0;
    int best = 0;
    for (int mask = 0; mask < 8; ++mask) {
        const int score = ruleScore(referenceSymbol(c.text, encoder->segments(), mask));
        if (mask == 0 || score < best) {
            best = score;
            expected = mask;
        }
    }
    EXPECT_EQ(encoder->mask(), expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, QrEncoderText, testing::ValuesIn(textCases()),
                         [](const testing::TestParamInfo<TextCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(QrEncoder, KanjiReadsBackAsKanjiText)
{
    auto encoder = std::make_unique<CQrEncoder>();
    ASSERT_TRUE(encoder->EncodeData(kKanji.c_str()));
    // Must hold before the read-back means anything: as a byte segment the same text would not
    // exercise Kanji mode. The length is 10 bytes for five characters.
    ASSERT_EQ(encoder->segments(), (std::vector<Segment>{{K, 10}}));
    EXPECT_EQ(zbarRead(symbolOf(*encoder), false), shiftJisToUtf8(kKanji));
}

// Lower-case letters stay in one byte segment, so the table gives the exact limit. For version 6,
// 106 letters fit and the 107th moves the text to version 7. The table is indexed by version;
// entry 0 is a filler.
TEST(QrEncoder, EveryByteCapacityBoundary)
{
    auto encoder = std::make_unique<CQrEncoder>();
    for (int version = 6; version <= 40; ++version) {
        SCOPED_TRACE(version);
        const std::string full = repeated("abcdefghij", kByteCapacity[version]);
        ASSERT_TRUE(encoder->EncodeData(full.c_str()));
        EXPECT_EQ(encoder->version(), version);
        EXPECT_EQ(symbolOf(*encoder), referenceSymbol(full, encoder->segments(), encoder->mask()));
        const std::string over = full + "k";
        // Beyond version 40 there is nothing larger, so 2332 bytes must be refused and the version
        // must fall back to 0.
        EXPECT_EQ(encoder->EncodeData(over.c_str()), version < 40);
        EXPECT_EQ(encoder->version(), version < 40 ? version + 1 : 0);
    }
}

// Even one character gets version 6, although byte capacity at level M would allow version 1.
TEST(QrEncoder, SmallTextsUseVersionSix)
{
    auto encoder = std::make_unique<CQrEncoder>();
    for (const char* text : {"x", "7", "http://wed.example/3-9-14-5-7/"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(encoder->EncodeData(text));
        EXPECT_EQ(encoder->version(), 6);
        EXPECT_EQ(encoder->symbolSide(), 41);
        EXPECT_EQ(encoder->errorCorrectionLevel(), 'M');
    }
}

TEST(QrEncoder, RefusesEmptyAndOverlongText)
{
    // Apart from the empty and the very long text, each entry is one character more than version
    // 40 holds in its mode: 2331 bytes, 5596 digits, 3391 alphanumeric characters or 1435 Kanji.
    const std::vector<std::string> refused = {
        "",
        repeated("wedding", 2332),
        repeated("0123456789", 5597),
        repeated("WEDDING ", 3392),
        repeated(kKanji, 2 * 1436),
        repeated("x", 1'000'000),
    };
    auto encoder = std::make_unique<CQrEncoder>();
    for (const std::string& text : refused) {
        SCOPED_TRACE(text.size());
        // A good result is put in place first, so the checks below show that a refusal clears it
        // rather than that nothing was ever set.
        ASSERT_TRUE(encoder->EncodeData("previous result"));
        EXPECT_FALSE(encoder->EncodeData(text.c_str()));
        EXPECT_EQ(encoder->version(), 0);
        EXPECT_EQ(encoder->symbolSide(), 0);
        EXPECT_TRUE(encoder->segments().empty());
        // The top left corner belongs to a finder pattern and is dark in any QR symbol, so a light
        // answer shows that the old modules are gone.
        EXPECT_FALSE(encoder->isDark(0, 0));
    }
    EXPECT_FALSE(encoder->EncodeData(nullptr));
}

TEST(QrEncoder, LargestTextsOfEachModeStillFit)
{
    auto encoder = std::make_unique<CQrEncoder>();
    for (const std::string& text : {repeated("WEDDING ", 3391), repeated(kKanji, 2 * 1435)}) {
        SCOPED_TRACE(text.size());
        ASSERT_TRUE(encoder->EncodeData(text.c_str()));
        EXPECT_EQ(encoder->version(), 40);
    }
}

// 2000 bytes need version 38, the short address only version 6. Modules, segments or sizes left
// over from the large symbol would make the reused encoder differ from the fresh one.
TEST(QrEncoder, ReencodingMatchesAFreshObject)
{
    auto reused = std::make_unique<CQrEncoder>();
    ASSERT_TRUE(reused->EncodeData(repeated("wedding", 2000).c_str()));
    ASSERT_TRUE(reused->EncodeData("http://wed.example/3-9-14-5-7.jpg"));
    auto fresh = std::make_unique<CQrEncoder>();
    ASSERT_TRUE(fresh->EncodeData("http://wed.example/3-9-14-5-7.jpg"));
    EXPECT_EQ(symbolOf(*reused), symbolOf(*fresh));
    EXPECT_EQ(reused->mask(), fresh->mask());
    for (int x = 0; x < CQrEncoder::kMaxSide; x += 7)
        EXPECT_FALSE(reused->isDark(x, CQrEncoder::kMaxSide - 1));
}

// Segments are listed in text order with lengths in bytes, so they add up to the length of the
// text.
struct SegmentCase {
    const char* name;
    std::string text;
    std::vector<Segment> segments;
};

std::ostream& operator<<(std::ostream& os, const SegmentCase& c)
{
    return os << c.name;
}

// Bit counts in the comments are for versions 1-9 (count fields N 10, A 9, B 8, K 8).
std::vector<SegmentCase> segmentCases()
{
    // A segment costs 4 mode bits, its count field and its data: A3 is 4 + 9 + 17 = 30, K2 is 4 +
    // 8 + 13 = 25. The "- 12" credits the 4 + 8 header bits saved when the merged bytes also
    // absorb a neighbouring byte segment; from version 10 on that header is 20 bits. Some literals
    // are split after a Kanji because a hex escape would swallow the digits or letters A to F that
    // follow.
    return {
        {"Digits", "0123", {{N, 4}}},
        {"Alphanumeric", "AB $%*+-./:", {{A, 11}}},
        {"LowerCaseIsByte", "abc", {{B, 3}}},
        {"Kanji", kKanji, {{K, 10}}},
        {"HighBytesNotKanji", "\xA0\xB1\xDF", {{B, 3}}},
        {"LeadByteAtEnd", "abc\x93", {{B, 4}}},
        {"TrailByteBelow0x40", "\x93\x3F", {{B, 2}}},
        {"Kanji9FFC", "\x9F\xFC", {{K, 2}}},
        {"Not9FFD", "\x9F\xFD", {{B, 2}}},
        {"KanjiEBBF", "\xEB\xBF", {{K, 2}}},
        {"NotEBC0", "\xEB\xC0", {{B, 2}}},
        // A3 30 + N3 24 > A6 46: joined.
        {"DigitsJoinAlphanumeric", "ABC123", {{A, 6}}},
        // A3 30 + N9 44 <= A12 79: kept apart.
        {"LongDigitsStayNumeric", "ABC123456789", {{A, 3}, {N, 9}}},
        // A1 19 + N7 38 = A8 57: equal cost, kept apart.
        {"EqualJoinCostStaysApart", " 3021302", {{A, 1}, {N, 7}}},
        // N1 between two alphanumeric segments: all three join.
        {"JoinTakesFollowingAlphanumeric", "A1A", {{A, 3}}},
        // B2 28 + N3 24 = 52 <= A4 35 + B1 20: the capital moves into the bytes in front.
        {"FrontIntoBytes", "xX123", {{B, 2}, {N, 3}}},
        // N3 24 + B2 28 = 52 <= A4 35 + B1 20: the capital joins the bytes behind.
        {"BackIntoBytes", "123Xx", {{N, 3}, {B, 2}}},
        // "3" and " /" join; then A3 30 + N4 28 > A7 52 and front costs B4 44 + N4 28 = 72,
        // equal to A7 52 + B1 20.
        {"FrontAtEqualCost", "a3 /0221", {{B, 4}, {N, 4}}},
        // N4 28 + A3 30 > A7 52; back costs N4 28 + B4 44 = 72, equal to A7 52 + B1 20.
        {"BackAtEqualCost", "2101B-Ba", {{N, 4}, {B, 4}}},
        // N6 34 + A1 19 > A7 52 and back costs 62 <= 72.
        {"BackAfterLongerDigits", "abc123456Dx", {{B, 3}, {N, 6}, {B, 2}}},
        // N6 + A1 join; moving either into the bytes would cost more.
        {"JoinBesideBytes", "abc123456D", {{B, 3}, {A, 7}}},
        // B3 36 + N5 31 = 67 > B8 76 - 12: one byte segment.
        {"ShortDigitsIntoBytes", "abc12345def", {{B, 11}}},
        // B3 36 + N6 34 = 70 <= B9 84 - 12.
        {"LongerDigitsStay", "abc123456def", {{B, 3}, {N, 6}, {B, 3}}},
        // K2 25 + N5 31 = B7 68 - 12: equal cost, kept apart.
        {"EqualCostWithKanjiStaysApart",
         "\x93\x5F"
         "33331a",
         {{K, 2}, {N, 5}, {B, 1}}},
        // B1 20 + N3 24 = B4 44: equal cost, kept apart.
        {"EqualMergeCostStaysApart", "a002", {{B, 1}, {N, 3}}},
        // K2 25 + N3 24 > B5 52 - 12 with bytes behind.
        {"KanjiAndDigitsIntoBytesBehind",
         "\x93\x5F"
         "101x",
         {{B, 6}}},
        // K2 25 + A1 19 > B3 36 makes bytes; one step back, A4 35 + B3 36 > B7 68.
        {"MergeStepsBack",
         "0B A\x93\x5F"
         "X",
         {{B, 7}}},
        // N3 24 + K2 25 > B5 52 - 12 with bytes in front: all three merge.
        {"KanjiAndDigitsIntoBytesInFront", "abc123\x93\x5F", {{B, 8}}},
        {"OneKanjiIntoBytes", "a\x93\x5F", {{B, 3}}},
        {"KanjiRunStays", "a" + kKanji + kKanji, {{B, 1}, {K, 20}}},
        // Versions 1-9: B20 172 + N6 34 <= B26 220 - 12, so the digits stay. The longer text
        // needs versions 10-26 (B 16, N 12): B200 1620 + N6 36 > B206 1668 - 20.
        {"DigitsStayInSmallVersions",
         repeated("a", 20) + "123456" + repeated("a", 10),
         {{B, 20}, {N, 6}, {B, 10}}},
        {"DigitsMergeInLargerVersions",
         repeated("a", 200) + "123456" + repeated("a", 10),
         {{B, 216}}},
    };
}

class QrEncoderSegments : public testing::TestWithParam<SegmentCase> {};

// The exact split is compared first; the read-back then shows that joining and moving characters
// between segments lost or reordered nothing.
TEST_P(QrEncoderSegments, SplitsAsTheCostRulesSay)
{
    const SegmentCase& c = GetParam();
    auto encoder = std::make_unique<CQrEncoder>();
    ASSERT_TRUE(encoder->EncodeData(c.text.c_str()));
    EXPECT_EQ(encoder->segments(), c.segments);
    EXPECT_EQ(zbarRead(symbolOf(*encoder), true), c.text);
}

INSTANTIATE_TEST_SUITE_P(Texts, QrEncoderSegments, testing::ValuesIn(segmentCases()),
                         [](const testing::TestParamInfo<SegmentCase>& info) {
                             return std::string(info.param.name);
                         });

// In a tie, mask is the lower of the two numbers, the one the encoder must settle on.
struct MaskCase {
    const char* text;
    int mask;
    int tiedWith; // -1: no tie
};

TEST(QrEncoder, MaskChoiceTiesAndDarkModule)
{
    const MaskCase cases[] = {
        {"http://wed.example/6-26-23-31-52.jpg", 0, 4},
        {"HTTP://WED.EXAMPLE/62229", 2, 4},
        // Tie of 1 and 4; counting the dark module would make mask 0 the lowest.
        {"http://wed.example/12-2-3-56-49.jpg", 1, 4},
        // Counting the dark module would make mask 0 the lowest.
        {"http://wed.example/6-1-6-58-48.jpg", 1, -1},
    };
    auto encoder = std::make_unique<CQrEncoder>();
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(encoder->EncodeData(c.text));
        EXPECT_EQ(encoder->mask(), c.mask);
        // Confirms that the text really produces a tie under ruleScore; otherwise the case would
        // pass without testing the tie-break.
        if (c.tiedWith >= 0) {
            const std::vector<Segment> segments = encoder->segments();
            EXPECT_EQ(ruleScore(referenceSymbol(c.text, segments, c.mask)),
                      ruleScore(referenceSymbol(c.text, segments, c.tiedWith)));
        }
    }
}

} // namespace
