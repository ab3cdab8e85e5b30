#pragma once

#include <QByteArray>
#include <QString>

// Tells the running display program of the current display type that a picture was saved:
// the 3D wall "Sorvane" (type 1) gets "add#" + path, the leaf, photo and free walls "Zephane"
// (types 2 to 4) and the print wall "Dunmere" (type 5) get the bare path; copy data in UTF-8,
// dwData 0. Returns at once: the message goes out on the display launcher's thread, and a
// program that does not run or does not answer within kNotifyAnswerMs is skipped. Any thread.
void NotifyFileReceive(const QString& path);

constexpr int kNotifyAnswerMs = 1000;

struct NotifyTarget {
    QString window; // empty: no display program for this type
    QByteArray message;
};
// The window and message for a display type and picture path.
NotifyTarget NotifyTargetFor(int displayType, const QString& path);
