#pragma once

#include <QString>

// Names and defaults of the shared settings file Bin/config.ini and its side files.
// Readers through CIni get 0 / "" for a missing key; the named defaults below are for the
// readers that apply their own.
namespace settings {

inline const QString kConfigFile = QStringLiteral("Bin/config.ini");
inline const QString kCheatFile = QStringLiteral("SetInfo.ini");  // [CheatInfo]
inline const QString kWblogFile = QStringLiteral("Wblog.ini");    // [Config]
inline const QString kOcxListFile = QStringLiteral("ocxlst.ini"); // [ActiveX] One

namespace section {
inline const QString kStoragePath = QStringLiteral("STORAGEPATH");
inline const QString kConfig = QStringLiteral("config");
inline const QString kConnect = QStringLiteral("connect");
inline const QString kVersion = QStringLiteral("version");
inline const QString kCamera = QStringLiteral("camera");
inline const QString kSelectZone = QStringLiteral("selectzone");
inline const QString kMaskZone = QStringLiteral("maskzone");
inline const QString kAdditional = QStringLiteral("Additional");
inline const QString kFtpSetting = QStringLiteral("FTP_Setting");
inline const QString kCredentials = QStringLiteral("Credentials");
inline const QString kLeafSign = QStringLiteral("LeafSign");
inline const QString kMatrixSigna = QStringLiteral("MatrixSigna");
inline const QString kDunmere = QStringLiteral("Dunmere");
inline const QString kQuorvik = QStringLiteral("Quorvik");
inline const QString kCheatInfo = QStringLiteral("CheatInfo");
} // namespace section

namespace key {
// [STORAGEPATH]
inline const QString kLastPath = QStringLiteral("LastPath");
// [config], station
inline const QString kShowStart = QStringLiteral("showstart");
inline const QString kSaveOneFolder = QStringLiteral("saveonefolder");
inline const QString kAutoShow3d = QStringLiteral("autoshow3d");
inline const QString kSlient = QStringLiteral("slient");
inline const QString kControl = QStringLiteral("control");
inline const QString kLargeScreen = QStringLiteral("largescreen");
inline const QString kDelayPhoto = QStringLiteral("delayPhoto");
inline const QString kAutoPhoto = QStringLiteral("AutoPhoto");
inline const QString kDefaultColor = QStringLiteral("DefaultColor");
inline const QString kLastPhoto = QStringLiteral("LastPhoto");
inline const QString kDefaultPrinter = QStringLiteral("DefaultPrinter");
inline const QString kDefaultPenWidth = QStringLiteral("DefaultPenWidth");
inline const QString kPenType = QStringLiteral("penType");
inline const QString kAllowMultiTouch = QStringLiteral("bAllowMultiTouch");
inline const QString kScreenProtect = QStringLiteral("ScreenProtect");
inline const QString kAutoMail = QStringLiteral("automail");
inline const QString kHideAllWindow = QStringLiteral("HideAllWindow");
inline const QString kDragMode = QStringLiteral("DragMode");
inline const QString kMaxAlpha = QStringLiteral("MAXALPHA");
inline const QString kMaskPopMenu = QStringLiteral("MaskPopMenu");
inline const QString kLotterySuit = QStringLiteral("lotterySuit");
inline const QString kResize = QStringLiteral("resize");
// [config], 3D wall
inline const QString k3DAutoPlay = QStringLiteral("3DAutoPlay");
inline const QString k3DShowCursor = QStringLiteral("3DShowCursor");
inline const QString kMaxZone = QStringLiteral("MaxZone");
inline const QString kMulSceen = QStringLiteral("MulSceen");
// [connect]
inline const QString kWay = QStringLiteral("way");
inline const QString kLastIp = QStringLiteral("lastip");
inline const QString kTime = QStringLiteral("time");
inline const QString kTimeWritten = QStringLiteral("time "); // written with one blank
inline const QString kPercent = QStringLiteral("percent");
inline const QString kStationPort = QStringLiteral("port"); // read by Halvex's station service
inline const QString kStationKey =
    QStringLiteral("stationkey"); // shared by the stations; never logged
// [version]
inline const QString kDisplayType = QStringLiteral("displaytype");
inline const QString kHelp = QStringLiteral("help");
// [camera]
inline const QString kWidth = QStringLiteral("width");
inline const QString kHeight = QStringLiteral("height");
inline const QString kDeviceId = QStringLiteral("deviceID");
// rectangles: [camera], [selectzone], [maskzone], [LeafSign], [Dunmere]
inline const QString kLeft = QStringLiteral("left");
inline const QString kTop = QStringLiteral("top");
inline const QString kRight = QStringLiteral("right");
inline const QString kBottom = QStringLiteral("bottom");
// [Additional]
inline const QString kEnableFtp = QStringLiteral("enableFTP");
inline const QString kRemoteFolder = QStringLiteral("storagepath");
inline const QString kUrlFrontSide = QStringLiteral("urlFrontSide");
inline const QString kUrlBackSide = QStringLiteral("urlBackSide");
// [FTP_Setting], [Credentials]
inline const QString kFtpUrl = QStringLiteral("ftpurl");
inline const QString kPort = QStringLiteral("port");
inline const QString kUser = QStringLiteral("user");
inline const QString kPassword = QStringLiteral("password");
inline const QString kFallbackPassword = QStringLiteral("fallbackpassword");
inline const QString kWallDeletePassword = QStringLiteral("walldeletepassword");
// [MatrixSigna]
inline const QString kIsOpen = QStringLiteral("isopen");
inline const QString kStartX = QStringLiteral("startx");
inline const QString kStartY = QStringLiteral("starty");
inline const QString kRows = QStringLiteral("rows");
inline const QString kCols = QStringLiteral("cols");
// [Dunmere]
inline const QString kColNum = QStringLiteral("col_num");
inline const QString kRowNum = QStringLiteral("row_num");
inline const QString kColSpace = QStringLiteral("col_space");
inline const QString kRowSpace = QStringLiteral("row_space");
inline const QString kPercentZoom = QStringLiteral("percentZoom");
// [Quorvik]
inline const QString kSwitch = QStringLiteral("switch");
} // namespace key

// Defaults of the readers that apply their own.
namespace defaults {
constexpr int kAutoShow3d = 1;
constexpr int kSlient = 0;
constexpr int kResize = 1;
constexpr int kStationCaptureWidth = 640;  // [camera] width 0
constexpr int kStationCaptureHeight = 480; // [camera] height 0
constexpr int kPenWidth = 3;               // [config] DefaultPenWidth below 1
constexpr int kWallDwellSeconds = 5;       // [connect] time, below 5 taken as 5
constexpr int kWall3DAutoPlay = 0;
constexpr int kWall3DShowCursor = 1;
constexpr int kWallMaxZone = 4;
constexpr int kWallMulSceen = 1;
constexpr int kMulticamWidth = 350;
constexpr int kMulticamHeight = 370;
constexpr int kQuorvikRows = 3;
constexpr int kQuorvikSwitch = 0;
constexpr int kQuorvikLeft = 200;
constexpr int kQuorvikTop = 160;
constexpr int kQuorvikWidth = 320;
constexpr int kQuorvikHeight = 240;
inline const QString kFtpFallbackPassword = QStringLiteral("806");
inline const QString kWallDeletePassword = QStringLiteral("524");
constexpr int kStationPort = 27030;                                  // [connect] port
inline const QString kStationKey = QStringLiteral("Halvex-Station"); // [connect] stationkey
} // namespace defaults

// The settings file with the shipped defaults, as built into the programs.
QByteArray shippedDefaults();
// Creates `path` from the shipped defaults when it does not exist; false when it could not.
bool ensureSettingsFile(const QString& path);

} // namespace settings
