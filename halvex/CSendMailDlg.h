#pragma once

#include "SmtpClient.h"
#include "tstring.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;

// [Mail] of the settings file: the SMTP server the mail dialog sends through.
//   server, port (0: by security), security (0 none, 1 STARTTLS, 2 TLS; default 1),
//   user, password (only in the settings file), from, cafile (optional).
struct MailSettings {
    platform::MailServer server;
    QString from;

    bool configured() const { return !server.host.trimmed().isEmpty(); }
};

// Reads [Mail] from the settings file at `path` (the suite's Bin/config.ini when empty). A
// file holding a password is made readable by its owner only.
MailSettings LoadMailSettings(const QString& path = QString());

// The mail dialog: the guest types an address (and may change the subject) and sends the
// pictures it was opened with. The pictures are read when it opens; sending runs on a worker
// thread, and the dialog tells the outcome once the server has answered. Titled with
// language text "87", so the station's keys stay off while it is open. GUI thread.
class CSendMailDlg : public QDialog {
    Q_OBJECT
public:
    // Paths that are empty or cannot be read are left out.
    CSendMailDlg(const QStringList& paths, MailSettings settings, QWidget* parent = nullptr);
    ~CSendMailDlg() override;

    int AttachmentCount() const { return int(m_message.attachments.size()); }
    const platform::MailMessage& Message() const { return m_message; }
    bool Sending() const;

    QLineEdit* Recipient() const { return m_recipient; }
    QLineEdit* Subject() const { return m_subject; }
    QPushButton* SendButton() const { return m_send; }
    QPushButton* CancelButton() const { return m_cancel; }
    QLabel* Status() const { return m_status; }

    void OnSend();
    // Cancels a running send and closes.
    void OnCancel();

signals:
    // The outcome of a send, after the guest was told.
    void sendFinished(platform::SmtpClient::Result result);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void OnSendFinished(platform::SmtpClient::Result result, const QString& detail);
    void SetSending(bool sending);
    QString FailureReason(platform::SmtpClient::Result result, const QString& detail) const;

    MailSettings m_settings;
    platform::MailMessage m_message;
    platform::MailSendJob* m_job = nullptr;
    QLineEdit* m_recipient = nullptr;
    QLineEdit* m_subject = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_status = nullptr;
};

// Opens the mail dialog modally with the captured picture and the plain photo (either may be
// empty). Without a mail server in the settings the user is told so instead.
void DlgSendMail(const tstring& picture, const tstring& photo);
// The same with any number of pictures; the dialog and its boxes belong to `owner` (null: the
// active window).
void DlgSendMailEx(const QStringList& paths, QWidget* owner = nullptr);
void DlgSendMailEx(const tstring* paths, int count);
