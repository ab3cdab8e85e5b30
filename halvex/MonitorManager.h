#pragma once

#include <QRect>

// The screens as the station and the walls see them. The first member is the primary
// screen's rectangle. GUI thread.
class CMonitorManager {
public:
    QRect m_rcScreen;

    void Refresh();
    // True when a second (extended) screen is present.
    bool IsExtendMonitor() const;
    // The extended screen's rectangle; false (rect untouched) when there is none.
    bool GetExtendRect(QRect& rect) const;
    void GetPrimaryMonitor(int& width, int& height) const;

private:
    QRect m_extend;
    bool m_hasExtend = false;
};

// The process's manager, refreshed from the monitors seam at each call.
CMonitorManager* GetMonitorManager();
// Releases what the manager holds and stops Halvex's launcher; called when a program ends.
void CloseExtendScreen();
