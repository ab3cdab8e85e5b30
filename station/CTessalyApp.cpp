#include "CTessalyApp.h"

#include "CIni.h"
#include "CStartUpDlg.h"
#include "CTessalyDlg.h"
#include "Display.h"
#include "FtpSettings.h"
#include "Ipc.h"
#include "Language.h"
#include "MonitorManager.h"
#include "Paths.h"
#include "QuitSignals.h"
#include "Seams.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "StationNetwork.h"
#include "StationRole.h"
#include "Storage.h"
#include "StorageTree.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

QString g_storageFolderName;

namespace {

CTessalyApp* g_app = nullptr;

const QString kInstanceName = QStringLiteral("Tessaly");

void showFtpFailure()
{
    platform::MsgBox box;
    box.text = QStringLiteral("无法连接到FTP服务器，检查FTP配置或禁用FTP上传功能");
    box.caption = QStringLiteral("Tessaly");
    box.buttons = platform::MsgButtons::Ok;
    platform::messageBox(box);
}

} // namespace

CTessalyApp* theApp()
{
    return g_app;
}

CTessalyApp::CTessalyApp()
{
    g_app = this;
    g_storageFolderName = GetLanStr(56);
    // A fixed SUITE_CLOCK gives a known lottery draw.
    platform::seams().random.seed(platform::drawSeed());
}

CTessalyApp::~CTessalyApp()
{
    joinThreads();
    if (g_app == this)
        g_app = nullptr;
}

int CTessalyApp::Run()
{
    const bool ran = InitInstance();
    ExitInstance();
    return ran ? 0 : (m_instanceLock && m_instanceLock->acquired() ? 0 : 1);
}

bool CTessalyApp::InitInstance()
{
    using namespace settings;

    // 1-2: one copy at a time; the lock is taken in the same step as the check.
    m_instanceLock = std::make_unique<platform::SingleInstance>(kInstanceName);
    if (!m_instanceLock->acquired()) {
        platform::MsgBox box;
        box.text = QStringLiteral("软件已启动,可能在连接,请稍后");
        box.caption = QStringLiteral("Tips");
        box.icon = platform::MsgIcon::Warning;
        box.buttons = platform::MsgButtons::Ok;
        platform::messageBox(box);
        return false;
    }

    // 3: the executable's folder becomes the working directory and the suite folder.
    const QString exeDir = platform::executableDir();
    QDir::setCurrent(exeDir);
    platform::setSuiteDir(exeDir);

    // 5: the settings file, created from the shipped defaults when missing.
    ensureSettingsFile(platform::suitePath(kConfigFile));
    CIni ini(kConfigFile);

    // 6
    InitStorageRoot();
    // Sign-ins that client stations send are stored in this station's day folder.
    SetReceiveDayFolder([this] { return GetDayFolder(); });

    // 7
    m_autoShow3DFolder =
        ini.File().readInt(section::kConfig, key::kAutoShow3d, defaults::kAutoShow3d);

    // 8
    g_settingsPath = kConfigFile;
    LoadFtpSettings();

    // 9: before anything asks for the day folder.
    m_saveOneFolder = ini.GetIValue(section::kConfig, key::kSaveOneFolder);

    // 10
    if (g_ftpEnabled)
        m_ftpThread = std::thread([this] { FtpConnectThread(this); });

    // 11
    if (GetMonitorManager()->IsExtendMonitor())
        StartDisplayProgram(this);

    // 12
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrin"));

    // 13-14: the start window or the signing window is the main window; the start window
    // builds a new signing window for each guest.
    const bool showStart = ini.GetIValue(section::kConfig, key::kShowStart) != 0;
    std::unique_ptr<QDialog> mainWindow;
    if (showStart)
        mainWindow = std::make_unique<CStartUpDlg>(this);
    else
        mainWindow = std::make_unique<CTessalyDlg>(this);

    // 15
    const int way = ini.GetIValue(section::kConnect, key::kWay);
    if (way != 0) {
        ApplyStationRole(nullptr, way);
        if (g_serverRunning)
            m_delayedStartThread = std::thread([this] { DelayedDisplayStartThread(this); });
    }

    // The end of the session closes the main window as its own exit does.
    platform::closeOnQuitSignals(mainWindow.get(), [window = mainWindow.get()] {
        if (auto* signing = qobject_cast<CTessalyDlg*>(window))
            signing->ExitSigning();
        else if (auto* start = qobject_cast<CStartUpDlg*>(window))
            start->EndSession();
    });

    // 16
    if (auto* signing = qobject_cast<CTessalyDlg*>(mainWindow.get()))
        signing->DoModal();
    else if (auto* start = qobject_cast<CStartUpDlg*>(mainWindow.get()))
        start->DoModal();
    mainWindow.reset();
    platform::onQuitSignals({});

    // 18
    if (g_ftpEnabled)
        FtpClose();

    // 19
    joinThreads();
    return false;
}

int CTessalyApp::ExitInstance()
{
    joinThreads();
    CloseStationLink();
    CloseExtendScreen();
    return 0;
}

void CTessalyApp::InitStorageRoot()
{
    using namespace settings;
    const CIni ini(kConfigFile);
    const QString lastPath = ini.GetSValue(section::kStoragePath, key::kLastPath);
    const QString stored = storage::rootFromLastPath(lastPath, g_storageFolderName);

    if (!stored.isEmpty() && platform::folderExists(stored)) {
        SetStorageRoot(stored);
        InitStoragePath(stored);
        return;
    }
    // Until a folder is chosen that exists or can be made; LastPath is written only then.
    for (;;) {
        const QString picked = platform::seams().folderPicker->pickFolder(nullptr, GetLanStr(57));
        if (!picked.isEmpty() && AdoptPickedStorageRoot(picked))
            break;
    }
}

bool CTessalyApp::AdoptPickedStorageRoot(const QString& picked)
{
    using namespace settings;
    const QString root = storage::rootFromLastPath(QDir(platform::toSlashes(picked)).absolutePath(),
                                                   g_storageFolderName);
    if (root.isEmpty())
        return false;
    if (QString reason; !platform::makeFolder(root, &reason)) {
        qWarning("station: the storage folder %s cannot be made: %s", qUtf8Printable(root),
                 qUtf8Printable(reason));
        return false;
    }
    CIni(kConfigFile).WriteValue(section::kStoragePath, key::kLastPath, root);
    InitStoragePath(root);
    SetStorageRoot(root);
    return true;
}

QString CTessalyApp::StorageRoot() const
{
    const std::lock_guard lock(m_storageRootMutex);
    return m_storageRoot;
}

void CTessalyApp::SetStorageRoot(const QString& root)
{
    const std::lock_guard lock(m_storageRootMutex);
    m_storageRoot = root;
}

QString CTessalyApp::GetDayFolder()
{
    const QString root = StorageRoot();
    const QString day =
        storage::dayFolder(root, platform::seams().clock->now().date(), m_saveOneFolder != 0);
    // One level at a time: a storage root that is gone (an unplugged drive) is not made again.
    for (const QString& folder : {root + storage::kStorage, day})
        if (QString reason; !platform::makeFolder(folder, &reason)) {
            qWarning("station: the day folder %s cannot be made: %s", qUtf8Printable(folder),
                     qUtf8Printable(reason));
            break;
        }
    return day;
}

void CTessalyApp::Show3DWall()
{
    if (m_autoShow3DFolder) {
        // Made now, so a wall started before the day's first save has a folder to show and
        // takes that save as it arrives.
        const QString folder = storage::subFolder(GetDayFolder(), storage::kWithTemplate);
        if (QString reason; !platform::makeFolder(folder, &reason))
            qWarning("station: the folder %s cannot be made: %s", qUtf8Printable(folder),
                     qUtf8Printable(reason));
        ShowPictureBy3D(folder, 0);
    } else
        ShowPictureBy3D(QString(), 0);
}

void CTessalyApp::StartDisplayProgram(CTessalyApp* app)
{
    switch (GetDisPlayType()) {
    case 1:
        app->Show3DWall();
        break;
    case 2:
        ShowLeafByZephane(QString());
        break;
    case 3:
        ShowLeafByZephane(QStringLiteral("-PhotoWall"));
        break;
    case 4:
        ShowLeafByZephane(QStringLiteral("-NonRegular"));
        break;
    case 5:
        BeginDunmere(QString());
        break;
    default:
        break;
    }
}

int CTessalyApp::ActivateDisplayProgram()
{
    QString exe;
    QString title;
    switch (GetDisPlayType()) {
    case 1:
        exe = QStringLiteral("Sorvane.exe");
        title = QStringLiteral("Sorvane");
        break;
    case 2:
    case 3:
    case 4:
        exe = QStringLiteral("Zephane.exe");
        title = QStringLiteral("Zephane");
        break;
    case 5:
        exe = QStringLiteral("Dunmere.exe");
        title = QStringLiteral("Dunmere");
        break;
    default:
        return 0;
    }
    if (!FindProcess(exe))
        return 0;
    platform::ipc::activate(title);
    return 1;
}

void CTessalyApp::ToggleAuto3DFolder()
{
    m_autoShow3DFolder = m_autoShow3DFolder ? 0 : 1;
}

bool CTessalyApp::waitUnlessEnding(int ms)
{
    std::unique_lock lock(m_endMutex);
    return !m_endCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_ending; });
}

void CTessalyApp::joinThreads()
{
    {
        std::lock_guard lock(m_endMutex);
        m_ending = true;
    }
    m_endCv.notify_all();
    if (m_delayedStartThread.joinable())
        m_delayedStartThread.join();
    if (m_ftpThread.joinable())
        m_ftpThread.join();
}

unsigned CTessalyApp::DelayedDisplayStartThread(CTessalyApp* app)
{
    const CIni ini(settings::kConfigFile);
    const int slient = ini.File().readInt(settings::section::kConfig, settings::key::kSlient,
                                          settings::defaults::kSlient);
    if (app->waitUnlessEnding(slient ? 10000 : 1000))
        StartDisplayProgram(app);
    return 0;
}

unsigned CTessalyApp::FtpConnectThread(CTessalyApp* app)
{
    if (FtpConnect(g_ftpServer, g_ftpUser, g_ftpPassword, g_ftpPort)) {
        app->m_ftpConnected = 1;
    } else {
        g_ftpEnabled = false;
        // The box belongs to the GUI thread; it is shown there while the main dialog runs.
        QMetaObject::invokeMethod(qApp, &showFtpFailure, Qt::QueuedConnection);
    }
    return 0;
}
