/*
 * Keeps a snapshot of the primary and second screen rectangles in one static manager; the getters
 * answer from the last Refresh(), which GetMonitorManager() runs before handing the manager out.
 */
#include "MonitorManager.h"

#include "DisplayLauncher.h"
#include "Seams.h"

void CMonitorManager::Refresh()
{
    const QList<QRect> screens = platform::seams().monitors->screens();
    // value(0) gives a null rectangle when no screen is reported, so the primary size is then 0 by
    // 0.
    m_rcScreen = screens.value(0);
    m_hasExtend = screens.size() > 1;
    m_extend = m_hasExtend ? screens[1] : QRect();
}

bool CMonitorManager::IsExtendMonitor() const
{
    return m_hasExtend;
}

bool CMonitorManager::GetExtendRect(QRect& rect) const
{
    if (!m_hasExtend)
        return false;
    rect = m_extend;
    return true;
}

void CMonitorManager::GetPrimaryMonitor(int& width, int& height) const
{
    width = m_rcScreen.width();
    height = m_rcScreen.height();
}

CMonitorManager* GetMonitorManager()
{
    static CMonitorManager manager;
    manager.Refresh();
    return &manager;
}

void CloseExtendScreen()
{
    halvex::DisplayLauncher::instance().stop();
}
