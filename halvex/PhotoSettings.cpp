/*
 * Works out the picture size for the display screen and reads the plain-photo switch, going to the
 * settings file at each call.
 */
#include "PhotoSettings.h"

#include "CIni.h"
#include "MonitorManager.h"

QSize AdjustPhotoSizeFor(const QSize& screen, int percent)
{
    if (percent < 5 || percent > 30)
        percent = 10;
    // The margin counts twice, once per edge: at 10 percent a 1920 by 1080 screen gives 1536 by
    // 864. Multiplying before dividing keeps the integer division from cutting the factor to 0.
    return QSize(screen.width() * (100 - 2 * percent) / 100,
                 screen.height() * (100 - 2 * percent) / 100);
}

QSize GetAdjustPhotoSize()
{
    const CMonitorManager* monitors = GetMonitorManager();
    QRect screen = monitors->m_rcScreen;
    // Leaves the primary rectangle in place when there is no second screen.
    monitors->GetExtendRect(screen);
    const CIni ini(QStringLiteral("Bin/config.ini"));
    return AdjustPhotoSizeFor(screen.size(),
                              ini.GetIValue(QStringLiteral("connect"), QStringLiteral("percent")));
}

int IsSendNoTemplate()
{
    const CIni ini(QStringLiteral("Bin/config.ini"));
    return ini.GetIValue(QStringLiteral("Halvex"), QStringLiteral("SendNoTemplate")) != 0 ? 1 : 0;
}
