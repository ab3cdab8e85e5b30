#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

class QDialog;
class QWidget;

// The seat guide: a guest types part of a name and sees the table. The list is a UTF-8 text
// file of "name,table" lines named by [Halvex] seatlist of the settings file.

inline const QString kSeatGuideTitle = QStringLiteral("引位");
inline const QString kSeatListKey = QStringLiteral("seatlist"); // [Halvex]

struct Seat {
    QString name;
    QString table;
    bool operator==(const Seat&) const = default;
};

class SeatList {
public:
    // One guest a line, name and table split at the first comma (ASCII or full-width);
    // blank lines and lines without a name or a table are skipped.
    static SeatList Parse(const QByteArray& utf8);
    // Empty when the file cannot be read.
    static SeatList Load(const QString& path);
    // [Halvex] seatlist resolved against the suite folder; empty when not set.
    static QString ConfiguredPath();

    // Guests whose name contains `part`, ignoring case and blanks, in list order; nothing
    // for an empty part.
    std::vector<Seat> Find(const QString& part) const;
    const std::vector<Seat>& seats() const { return m_seats; }

private:
    std::vector<Seat> m_seats;
    std::vector<QString> m_keys; // the names as compared
};

// Shows the modeless seat guide titled kSeatGuideTitle over `parent`, with the list read
// afresh and the on-screen keyboard when one is installed; a guide already open is raised.
// GUI thread.
void ShowSearchDlg(QWidget* parent);
// The open guide, or null.
QDialog* SearchDlg();
