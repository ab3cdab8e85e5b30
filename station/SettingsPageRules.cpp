/*
 * Checks what is typed on the settings pages and maps stored numbers to list rows and control ids.
 * The functions keep no changing state; tables and patterns are set up once. A refused dwell time
 * or address gives no value, while ZoomPercent gives a number for any text, so its range is a
 * separate test.
 */
#include "SettingsPageRules.h"

#include "StorageTree.h"

#include <QRegularExpression>

namespace settings_page {

const std::array<Resolution, 7>& Resolutions()
{
    static const std::array<Resolution, 7> rows = {{
        {"320*240", {320, 240}},
        {"640*480", {640, 480}},
        {"800*600", {800, 600}},
        {"1024*768", {1024, 768}},
        {"1280*720", {1280, 720}},
        {"1920*1080", {1920, 1080}},
        {"1600*1200", {1600, 1200}},
    }};
    return rows;
}

int ResolutionIndexForWidth(int width)
{
    const auto& rows = Resolutions();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].size.width() == width)
            return int(i);
    }
    // Only the width is compared, so 1280 gives row 4 whatever the height; an unknown width falls
    // back to "640*480".
    return 1;
}

QString AddPhotosFolder(const QString& root, const QDate& today, bool saveOneFolder)
{
    QString r = root;
    static const QRegularExpression doubled(QStringLiteral("//+"));
    // A network path keeps its leading pair.
    const bool network = r.startsWith(QStringLiteral("//"));
    // "//host//a///b" first becomes "/host/a/b"; the slash put back in front makes it
    // "//host/a/b".
    r.replace(doubled, QStringLiteral("/"));
    if (network)
        r.prepend(u'/');
    return storage::subFolder(storage::dayFolder(r, today, saveOneFolder), storage::kWithTemplate);
}

std::optional<int> DwellTime(const QString& text)
{
    const QString t = text.trimmed();
    // Nine digits always fit an int, so toInt cannot overflow. The digit loop also refuses signs,
    // so "+5" gives none.
    if (t.isEmpty() || t.size() > 9)
        return std::nullopt;
    for (QChar c : t) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const int value = t.toInt();
    if (value < kDwellMin || value > kDwellMax)
        return std::nullopt;
    return value;
}

int ZoomPercent(const QString& text)
{
    const QString t = text.left(99);
    qsizetype i = 0;
    while (i < t.size() && t[i].isSpace())
        ++i;
    long long value = 0;
    // The cap keeps a long row of digits within int. Reading stops at the first other character: "
    // 12abc" gives 12, "-5" gives 0.
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i)
        value = std::min<long long>(value * 10 + (t[i].unicode() - u'0'), 1'000'000'000);
    return int(value);
}

bool ZoomPercentInRange(int percent)
{
    return percent >= 5 && percent <= 30;
}

std::optional<std::array<int, 4>> DottedAddress(const QString& text)
{
    static const QRegularExpression dotted(
        QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const QRegularExpressionMatch m = dotted.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    std::array<int, 4> octets{};
    for (int i = 0; i < 4; ++i) {
        octets[size_t(i)] = m.captured(i + 1).toInt();
        if (octets[size_t(i)] > 255)
            return std::nullopt;
    }
    return octets;
}

namespace {
constexpr std::array<std::pair<int, int>, 5> kDisplayRadios = {{
    {1, 1078},
    {2, 1079},
    {3, 1081},
    {4, 1085},
    {5, 1096},
}};
} // namespace

int DisplayRadioForType(int type)
{
    // Types below 1 share the first radio, so reading that radio back gives 1, not the stored
    // value.
    if (type <= 1)
        return 1078;
    for (const auto& [t, id] : kDisplayRadios) {
        if (t == type)
            return id;
    }
    return 0;
}

int DisplayTypeOfRadio(int id)
{
    for (const auto& [t, radio] : kDisplayRadios) {
        if (radio == id)
            return t;
    }
    return 0;
}

int RoleRadio(int way)
{
    // Works by addition because the three ids are consecutive; any other way gives 0, no radio.
    return way >= 0 && way <= 2 ? 1054 + way : 0;
}

} // namespace settings_page
