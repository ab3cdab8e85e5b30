/*
 * Builds a small fixed-size window with two buttons and hands the files of a plug-in list to the
 * registrar one at a time, in list order. DoModal runs OnInitDialog before the event loop because
 * that fills both the list and the refusal text the button handlers depend on. While a refusal
 * text is set, a press only reports it and touches no plug-in.
 */
#include "CKobrelDlg.h"

#include "Controls.h"
#include "DialogUnits.h"
#include "FileStatus.h"
#include "Paths.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

const char* const kListFile = "ocxlst.ini";
const char* const kIconFile = "images/Kobrel/ico.png";

// The dialog font: the CJK face at the size the dialog units are laid out for.
QFont dialogFont()
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // A pixel size, unlike a point size, does not change with the screen's logical DPI.
    font.setPixelSize(12);
    return font;
}

} // namespace

CKobrelDlg::CKobrelDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_icon(platform::suitePath(QLatin1String(kIconFile))),
      m_registrar(pluginreg::PluginGuard(platform::suiteDir(), platform::currentUserId()),
                  QCoreApplication::applicationName())
{
    setWindowTitle(QStringLiteral("注册插件工具"));
    setFont(dialogFont());
    setFixedSize(dialog::DluToPixels(QRect(0, 0, 173, 64)).size());

    // One row per button, with its place in dialog units and the member function its click calls;
    // the text is UTF-8 and is converted when the button is made.
    struct Button {
        int id;
        QRect dlu;
        const char* text;
        void (CKobrelDlg::*handler)();
    };
    const Button buttons[] = {
        {IDC_REGISTER, QRect(2, 6, 62, 30), "注册插件", &CKobrelDlg::OnBnClickedRegister},
        {IDC_UNINSTALL, QRect(91, 6, 62, 30), "卸载插件", &CKobrelDlg::OnBnClickedUninstall},
    };
    for (const Button& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.text), this);
        SetDlgItemId(button, b.id);
        button->setGeometry(dialog::DluToPixels(b.dlu));
        // Enter closes the window rather than pressing the focused button.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, b.handler);
    }
    auto* line = new QLabel(QStringLiteral("此模块用于注册相机模块,如需接相机,则点击注册"), this);
    line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->setGeometry(dialog::DluToPixels(QRect(5, 41, 160, 13)));
}

int CKobrelDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

// Returns true even when the list is refused: the refusal is kept for the button handlers, so the
// window still opens and the operator sees the reason on a press.
bool CKobrelDlg::OnInitDialog()
{
    if (!m_icon.isNull())
        setWindowIcon(m_icon);
    const pluginreg::PluginList list = pluginreg::ReadPluginList(
        m_registrar.guard(), platform::suitePath(QLatin1String(kListFile)));
    m_pluginList = list.files;
    m_listRefusal = list.refusal;
    return true;
}

void CKobrelDlg::OnBnClickedRegister()
{
    if (!m_listRefusal.isEmpty()) {
        m_registrar.report(m_listRefusal, this);
        return;
    }
    // Stops at the first file that fails and undoes nothing: if the second of three fails, the
    // first stays as it is and the third is not tried. An empty list does nothing.
    for (const QString& file : m_pluginList) {
        if (!m_registrar.RegisterPlugin(file, this))
            break;
    }
}

void CKobrelDlg::OnBnClickedUninstall()
{
    if (!m_listRefusal.isEmpty()) {
        m_registrar.report(m_listRefusal, this);
        return;
    }
    // Goes through the list in the same order as registration, not in reverse, and also stops at
    // the first failure.
    for (const QString& file : m_pluginList) {
        if (!m_registrar.UnregisterPlugin(file, this))
            break;
    }
}

// Both Enter keys end the dialog as accepted; other keys go to QDialog, which rejects the dialog
// on Esc.
void CKobrelDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
