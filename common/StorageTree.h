#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// The storage tree below the storage root R (always ending with "/"):
//   R + "Storage/" + "Y-M-D" (no zero padding)          the day folder D
//   R + "Storage"                                        D with [config] saveonefolder set
//   D + "/WithTemplate" | "NoTemplate" | "Audio" | "Letter" | "Leaf" | "TwoCodeImg"
//   file names "H-M-S" + ".jpg" | ".png" | ".wav" (no zero padding)
//   R + "temp.jpg"                                       the frozen photo until it is saved
//   R + "temp.wav"                                       a stopped voice note until it is saved
//   R + "lottery/" + "Y-M-D" + "/" + level + "/" + photo file name
// Every program builds these names through the functions here.
namespace storage {

inline const QString kStorage = QStringLiteral("Storage");
inline const QString kWithTemplate = QStringLiteral("WithTemplate");
inline const QString kNoTemplate = QStringLiteral("NoTemplate");
inline const QString kAudio = QStringLiteral("Audio");
inline const QString kLetter = QStringLiteral("Letter");
inline const QString kLeaf = QStringLiteral("Leaf");
inline const QString kTwoCodeImg = QStringLiteral("TwoCodeImg");
inline const QString kLottery = QStringLiteral("lottery");
inline const QString kTempPhoto = QStringLiteral("temp.jpg");
inline const QString kTempVoiceNote = QStringLiteral("temp.wav");

// "2026-3-7" for 7 March 2026.
QString dayName(const QDate& date);
// "14-5-7" for 14:05:07.
QString timeName(const QTime& time);
// The day folder (no trailing "/"); `root` ends with "/".
QString dayFolder(const QString& root, const QDate& date, bool saveOneFolder);
// A sub-folder of a day folder.
QString subFolder(const QString& dayFolder, const QString& kind);
// The lottery copy folder of a prize level on a day.
QString lotteryFolder(const QString& root, const QDate& date, const QString& level);
// The remote FTP name of a save, "M-D-H-M-S.jpg": 9 March 14:05:07 gives "3-9-14-5-7.jpg".
QString uploadName(const QDateTime& saveTime);
// The two-camera program's snapshot, "yyyy-MM-dd/HH-mm-ss.jpg" below its "Snapshots" folder.
QString snapshotRelativePath(const QDateTime& time);

// The first name of the form `timeName`, `timeName`_2, `timeName`_3 ... that no file of a
// save uses yet in the day folder's sub-folders (any of .jpg, .png, .wav in any kind), so a
// save never overwrites an earlier one. A voice note takes its picture's name.
QString freeSaveName(const QString& dayFolder, const QString& timeName);

// The storage root for a [STORAGEPATH] LastPath value (or a folder the user chose):
// separators become "/", a trailing "/" is added, and the storage folder name with "/" is
// appended unless the text already contains it anywhere. A relative value is taken below
// the suite folder. Empty for an empty value.
QString rootFromLastPath(const QString& lastPath, const QString& storageFolderName);

} // namespace storage
