#pragma once

#include <QDate>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

// The rules of the settings window's pages, apart from their widgets.
namespace settings_page {

// The camera resolutions of the management page's box, in the box's order.
struct Resolution {
    const char* item;
    QSize size;
};
const std::array<Resolution, 7>& Resolutions();
// The box's index for a stored [camera] width: the row of that width, any other width 1.
int ResolutionIndexForWidth(int width);

// Where the add-photos dialog starts: the day folder's "WithTemplate" below `root` (doubled
// separators reduced to one), or "Storage/WithTemplate" with `saveOneFolder`.
QString AddPhotosFolder(const QString& root, const QDate& today, bool saveOneFolder);

// The 3D wall's dwell time as typed: an unsigned integer of 4 to 30 seconds, else none.
std::optional<int> DwellTime(const QString& text);
constexpr int kDwellMin = 4;
constexpr int kDwellMax = 30;
// The zoom percent as typed: the leading decimal number of the first 99 characters (0 when
// there is none).
int ZoomPercent(const QString& text);
bool ZoomPercentInRange(int percent);

// A dotted IPv4 address of four decimal octets 0 to 255 ("192.168.1.20"), else none.
std::optional<std::array<int, 4>> DottedAddress(const QString& text);

// The display radios: control id of a display type (1 and below: the 3D wall; 0 for a type
// no radio shows), and the type of a radio.
int DisplayRadioForType(int type);
int DisplayTypeOfRadio(int id);

// The role radios 1054, 1055, 1056 for the ways 0, 1, 2.
int RoleRadio(int way);

// The name of the station's autostart entry.
inline const QString kAutoStartName = QStringLiteral("Tessaly");

} // namespace settings_page
