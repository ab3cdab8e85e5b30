/*
 * Mails pictures through the SMTP server named in the settings. DlgSendMail and both forms of
 * DlgSendMailEx end in one function, which loads the settings, stops with a box when no server is
 * set or no file could be read, and otherwise runs the dialog modally. The constructor puts the
 * files into m_message, OnSend adds address and subject and hands the message to m_job, and the
 * job's finished signal leads back to OnSendFinished. Success closes the dialog; after a failure
 * it stays open with its attachments, so the guest can try again.
 */
#include "CSendMailDlg.h"

#include "CIni.h"
#include "Language.h"
#include "MessageBox.h"
#include "OnScreenKeyboard.h"
#include "Paths.h"
#include "PictureGuard.h"
#include "Seams.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("Mail");
const QString kNotSetUp = QStringLiteral(
    "邮件功能尚未设置，无法发送邮件。\n请在 Bin/config.ini 的 [Mail] 中填写 server 和 from。");
const QString kNothingToSend = QStringLiteral("没有可发送的图片。");
const QString kBody = QStringLiteral("您好！附件是您的签到照片，感谢您的光临。");
constexpr int kThumbnailPx = 160;
constexpr int kFontPt = 14;

// Goes by the suffix alone, in any case: "A.JPG" gives image/jpeg. An unknown or absent suffix
// gives application/octet-stream, so the file is still attached.
QByteArray mimeType(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == u"jpg" || ext == u"jpeg")
        return "image/jpeg";
    if (ext == u"png")
        return "image/png";
    if (ext == u"bmp")
        return "image/bmp";
    if (ext == u"gif")
        return "image/gif";
    if (ext == u"wav")
        return "audio/wav";
    return "application/octet-stream";
}

void tell(QWidget* owner, const QString& text, platform::MsgIcon icon)
{
    platform::MsgBox box;
    box.owner = owner;
    box.caption = GetLanStr(81);
    box.text = text;
    box.icon = icon;
    platform::messageBox(box);
}

} // namespace

MailSettings LoadMailSettings(const QString& path)
{
    const CIni ini(path.isEmpty() ? QStringLiteral("Bin/config.ini") : path);
    const platform::IniFile& file = ini.File();
    MailSettings s;
    s.server.host = file.readString(kSection, QStringLiteral("server")).trimmed();
    s.server.port = file.readInt(kSection, QStringLiteral("port"));
    const int security = file.readInt(kSection, QStringLiteral("security"), 1);
    // Values other than 0 and 2 end in STARTTLS: a mistyped 5 does not switch encryption off.
    s.server.security = security == 0   ? platform::MailSecurity::None
                        : security == 2 ? platform::MailSecurity::Tls
                                        : platform::MailSecurity::StartTls;
    s.server.user = file.readString(kSection, QStringLiteral("user")).trimmed();
    // Not trimmed, unlike the entries around it: a space at either end may belong to the password.
    s.server.password = file.readString(kSection, QStringLiteral("password"));
    s.server.caFile = file.readString(kSection, QStringLiteral("cafile")).trimmed();
    if (!s.server.caFile.isEmpty())
        s.server.caFile = platform::suitePath(s.server.caFile);
    s.from = file.readString(kSection, QStringLiteral("from")).trimmed();
    // A password belongs to a file only its owner can read.
    if (!s.server.password.isEmpty()) {
        QFile f(file.path());
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther;
        // One of the four bits is enough: on Unix, mode 0644 or 0640 becomes 0600, while 0600 is
        // left as it is.
        if (f.exists() && (f.permissions() & others))
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return s;
}

// Fills in the message except for address and subject, which OnSend adds. Files that do not open
// are skipped silently; AttachmentCount() tells the caller what is left.
CSendMailDlg::CSendMailDlg(const QStringList& paths, MailSettings settings, QWidget* parent)
    : QDialog(parent), m_settings(std::move(settings)), m_job(new platform::MailSendJob(this))
{
    setWindowTitle(GetLanStr(87));
    setModal(true);
    QFont f = font();
    f.setPointSize(kFontPt);
    setFont(f);

    // The files are read now: deleting them while the dialog is open cannot drop them.
    auto* pictures = new QHBoxLayout;
    for (const QString& p : paths) {
        if (p.trimmed().isEmpty())
            continue;
        const QString path = platform::suitePath(p);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        platform::MailAttachment a;
        a.fileName = QFileInfo(path).fileName();
        a.type = mimeType(path);
        a.content = file.readAll();
        QImage thumb = platform::picture::fromData(a.content);
        // A file that does not decode as a picture gets no thumbnail but is attached all the same,
        // so there can be fewer thumbnails than attachments.
        if (!thumb.isNull()) {
            auto* label = new QLabel(this);
            // Fits the picture into the square without distorting it: 1600x1200 becomes 160x120,
            // and a smaller 80x60 is enlarged to the same size.
            label->setPixmap(QPixmap::fromImage(thumb.scaled(
                kThumbnailPx, kThumbnailPx, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            pictures->addWidget(label);
        }
        // Moved last, because the thumbnail above is decoded from a.content.
        m_message.attachments.push_back(std::move(a));
    }
    m_message.from = m_settings.from;
    m_message.body = kBody;

    m_recipient = new QLineEdit(this);
    m_recipient->setPlaceholderText(GetLanStr(89));
    m_recipient->setToolTip(GetLanStr(88));
    m_recipient->setAccessibleName(GetLanStr(88));
    m_recipient->setMaxLength(254);
    m_recipient->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_recipient->setMinimumWidth(420);
    m_subject = new QLineEdit(GetLanStr(56), this);
    m_subject->setMaxLength(200);
    m_status = new QLabel(this);
    // Reserves one text line while the label is empty, so the buttons do not jump when a status
    // appears.
    m_status->setMinimumHeight(m_status->fontMetrics().height() + 4);
    m_send = new QPushButton(GetLanStr(82), this);
    m_send->setDefault(true);
    m_cancel = new QPushButton(GetLanStr(92), this);
    // Return sends; it never becomes the cancel button's, even when focus lands there.
    m_cancel->setAutoDefault(false);
    for (QPushButton* b : {m_send, m_cancel})
        b->setMinimumSize(140, 48);

    auto* form = new QFormLayout;
    form->addRow(GetLanStr(83), m_recipient);
    form->addRow(GetLanStr(84), m_subject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_send);
    buttons->addWidget(m_cancel);
    // The kiosk shows no title bar: the dialog names itself.
    auto* heading = new QLabel(GetLanStr(87), this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSize(kFontPt + 4);
    heading->setFont(bold);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    layout->addWidget(heading);
    layout->addLayout(pictures);
    layout->addLayout(form);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    connect(m_send, &QPushButton::clicked, this, &CSendMailDlg::OnSend);
    connect(m_cancel, &QPushButton::clicked, this, &CSendMailDlg::OnCancel);
    connect(m_job, &platform::MailSendJob::finished, this, &CSendMailDlg::OnSendFinished);
}

CSendMailDlg::~CSendMailDlg()
{
    // The job's thread reads the message: it is cancelled and joined before anything goes.
    delete m_job;
    // Sending() tests this pointer, so a later call answers false instead of reaching the deleted
    // job. Deleting the job also took it out of the dialog's children, so QObject does not delete
    // it a second time.
    m_job = nullptr;
}

bool CSendMailDlg::Sending() const
{
    return m_job && m_job->running();
}

void CSendMailDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    platform::OnScreenKeyboard::Show();
    m_recipient->setFocus();
}

// accept() and reject() both end here, Escape included, so a running send is cancelled and the
// keyboard opened by showEvent is hidden however the guest leaves.
void CSendMailDlg::done(int result)
{
    if (Sending())
        m_job->cancel();
    platform::OnScreenKeyboard::Hide();
    QDialog::done(result);
}

// The cancel button is left enabled on purpose: it is the way to break off a running send.
void CSendMailDlg::SetSending(bool sending)
{
    m_send->setEnabled(!sending);
    m_recipient->setEnabled(!sending);
    m_subject->setEnabled(!sending);
}

void CSendMailDlg::OnSend()
{
    // The disabled button is not enough, since OnSend is public. Past this point no job is
    // running, so m_message may be changed without the worker thread reading it.
    if (Sending())
        return;
    const QString to = m_recipient->text().trimmed();
    if (!platform::mime::isValidAddress(to)) {
        m_status->setStyleSheet(QStringLiteral("color: #c00000"));
        m_status->setText(GetLanStr(90));
        m_recipient->setFocus();
        return;
    }
    m_message.to = to;
    m_message.subject = m_subject->text();
    // Removes the red left by an earlier failed attempt.
    m_status->setStyleSheet(QString());
    m_status->setText(GetLanStr(91));
    // Locks before starting: OnSendFinished unlocks, and locking after a finish that had already
    // been handled would leave the fields disabled.
    SetSending(true);
    m_job->start(m_settings.server, m_message);
}

void CSendMailDlg::OnCancel()
{
    reject();
}

// Unlocks the fields first, whatever the result, then splits three ways: sent closes the dialog,
// cancelled stays quiet, and everything else is reported as a failure.
void CSendMailDlg::OnSendFinished(platform::SmtpClient::Result result, const QString& detail)
{
    using Result = platform::SmtpClient::Result;
    SetSending(false);
    if (result == Result::Sent) {
        m_status->setText(GetLanStr(85));
        if (isVisible())
            tell(this, GetLanStr(85), platform::MsgIcon::Information);
        // Emitted before accept(), so listeners run before the dialog finishes.
        emit sendFinished(result);
        accept();
        return;
    }
    // No box and no closing here: cancel() is called from done(), which is already closing the
    // dialog.
    if (result == Result::Cancelled) {
        m_status->clear();
        emit sendFinished(result);
        return;
    }
    m_status->setStyleSheet(QStringLiteral("color: #c00000"));
    m_status->setText(GetLanStr(86));
    // The status line carries the general text; the box adds the reason on a second line.
    tell(this, GetLanStr(86) + u'\n' + FailureReason(result, detail), platform::MsgIcon::Warning);
    emit sendFinished(result);
}

// Turns a result into the sentence for the guest. `detail` is used in two ways: as the name of a
// [Mail] entry for BadSettings ("port" gives "[Mail] port") and as the explanation of a refusal
// for Refused.
QString CSendMailDlg::FailureReason(platform::SmtpClient::Result result,
                                    const QString& detail) const
{
    using Result = platform::SmtpClient::Result;
    switch (result) {
    case Result::BadSettings:
        // Has its own sentence because 0 is a valid value by itself; it only clashes with a user
        // and password.
        if (detail == u"security")
            return QStringLiteral("[Mail] security 为 0（不加密）时不能使用 user 和 password，"
                                  "请改为 1（STARTTLS）或 2（TLS）。");
        return QStringLiteral("Bin/config.ini 的 [Mail] %1 设置不正确。").arg(detail);
    case Result::BadAddress:
        return GetLanStr(90);
    case Result::ConnectFailed:
        return QStringLiteral("无法连接邮件服务器。");
    case Result::SecureFailed:
        return QStringLiteral("无法与邮件服务器建立加密连接，或服务器证书未通过验证。");
    case Result::LoginRefused:
        return QStringLiteral("邮件服务器拒绝登录，请检查 [Mail] user 和 password。");
    case Result::Refused:
        return QStringLiteral("邮件服务器拒绝了这封邮件：%1").arg(detail);
    case Result::ConnectionLost:
        return QStringLiteral("与邮件服务器的连接中断，邮件没有发出。");
    case Result::TimedOut:
        return QStringLiteral("邮件服务器没有响应。");
    // OnSendFinished handles these two before asking for a reason. They are listed instead of a
    // default, so a compiler can warn when Result gains a value.
    case Result::Sent:
    case Result::Cancelled:
        break;
    }
    return QString();
}

void DlgSendMailEx(const QStringList& paths, QWidget* owner)
{
    if (!owner)
        owner = QApplication::activeWindow();
    const MailSettings settings = LoadMailSettings();
    // Checked before the dialog is built, so no picture is read when there is no server.
    if (!settings.configured()) {
        tell(owner, kNotSetUp, platform::MsgIcon::Warning);
        return;
    }
    CSendMailDlg dialog(paths, settings, owner);
    // The count is known only once the constructor has tried the files: two paths that both fail
    // to open give 0, and the dialog is dropped without being shown.
    if (dialog.AttachmentCount() == 0) {
        tell(owner, kNothingToSend, platform::MsgIcon::Warning);
        return;
    }
    dialog.exec();
}

// A count of 0 or less gives an empty list, which the main form answers with a message box.
void DlgSendMailEx(const tstring* paths, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << paths[i];
    DlgSendMailEx(list);
}

void DlgSendMail(const tstring& picture, const tstring& photo)
{
    // Either path may be empty, because the constructor skips empty entries.
    DlgSendMailEx(QStringList{picture, photo});
}
