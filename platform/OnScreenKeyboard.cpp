/*
 * Runs the "onboard" program as a child process and judges by that process alone whether the
 * keyboard is shown, so a copy started elsewhere is not noticed. The first show() makes the
 * process object, later ones reuse it, and destruction ends a running keyboard.
 */
#include "OnScreenKeyboard.h"

#include <QProcess>
#include <QStandardPaths>

namespace platform {

namespace {

QString program()
{
    return QStandardPaths::findExecutable(QStringLiteral("onboard"));
}

} // namespace

OnScreenKeyboard::OnScreenKeyboard(QObject* parent) : QObject(parent) {}

OnScreenKeyboard::~OnScreenKeyboard()
{
    hide();
}

bool OnScreenKeyboard::isInstalled()
{
    return !program().isEmpty();
}

bool OnScreenKeyboard::show()
{
    if (isShown())
        return true;
    const QString path = program();
    if (path.isEmpty())
        return false;
    if (!m_process)
        m_process = new QProcess(this);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->start(path, {});
    // Blocks the caller for up to three seconds.
    return m_process->waitForStarted(3000);
}

void OnScreenKeyboard::hide()
{
    if (!isShown())
        return;
    // The keyboard gets two seconds to close by itself before it is killed.
    m_process->terminate();
    if (!m_process->waitForFinished(2000)) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

bool OnScreenKeyboard::isShown() const
{
    // A process still starting counts as shown, so show() does not start it twice.
    return m_process && m_process->state() != QProcess::NotRunning;
}

} // namespace platform
