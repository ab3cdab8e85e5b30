#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

// The keypad that guards deleting a picture of the wall: digits 1 to 5 fill a masked field,
// "确认" checks it against the configured password, "关闭" (also Enter and Esc) ends without
// accepting. The caller reads accepted() afterwards. GUI thread.
class CPasswordDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kEditId = 2019;
    static constexpr int kStatusId = 2020;

    // `password` is the configured one; an empty one never matches.
    explicit CPasswordDlg(QString password, QWidget* parent = nullptr);

    // [Credentials] walldeletepassword, its default also when the entry is empty.
    static QString configuredPassword();

    void appendDigit(int digit);
    void checkPassword();
    bool accepted() const { return m_accepted; }
    const QString& typed() const { return m_typed; }
    QLineEdit* edit() const { return m_edit; }
    QLabel* status() const { return m_status; }

private:
    QString m_password;
    QString m_typed;
    bool m_accepted = false;
    QLineEdit* m_edit = nullptr;
    QLabel* m_status = nullptr;
};
