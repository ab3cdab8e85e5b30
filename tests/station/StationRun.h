#pragma once

// A real Tessaly on the X display (the test command runs under Xvfb at 1920 x 1080) in a
// suite folder of its own, with the synthetic camera, driven by real input events (xdotool):
// what a guest meets in each mode of the station. GRAB_SCREEN names the grab_screen program.

#include "CTessalyApp.h"
#include "CTessalyDlg.h"
#include "DeviceSelect.h"
#include "Ipc.h"
#include "Language.h"
#include "Paths.h"
#include "PictureChecks.h"
#include "RecordingMessageBoxes.h"
#include "RecordingSound.h"
#include "ScreenGrab.h"
#include "Seams.h"
#include "SigningLayout.h"
#include "Sound.h"
#include "StorageTree.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace testsupport {

// Where the station places its controls and pictures, found by opening the same signing
// window in this process (offscreen) on the same suite folder and screen.
struct StationLayout {
    QRect picture;  // the picture area (m_pictureRect)
    QRect saveZone; // what a save captures
    std::map<int, QRect> controls;
    std::vector<QRect> holes;         // the camera's hole of each template, in list order
    QStringList templates;            // the template paths, in list order
    std::vector<QRect> templateItems; // each template's row in list 1019, in list order
    QRgb bare = 0;                    // the window's own colour, where nothing is drawn
    QRect control(int id) const { return controls.count(id) ? controls.at(id) : QRect(); }
};

class StationRun {
public:
    static constexpr QSize kScreen{1920, 1080};

    // `config` is Bin/config.ini below the shipped storage root; `templates` are copied from
    // the built suite folder.
    explicit StationRun(const QByteArray& config,
                        const QStringList& templates = {QStringLiteral("template/1.png"),
                                                        QStringLiteral("template/2.png")})
    {
        const QDir dir(m_suite.path());
        dir.mkpath(QStringLiteral("Bin"));
        dir.mkpath(QStringLiteral("template"));
        dir.mkpath(QStringLiteral("Data/签到照片"));
        for (const QString& f :
             QStringList{QStringLiteral("Tessaly"), QStringLiteral("Bin/language.ini")} + templates)
            EXPECT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/") + f, path(f))) << f;
        QFile::link(QStringLiteral(SUITE_DIR "/images"), path(QStringLiteral("images")));
        EXPECT_TRUE(writeFile(path(QStringLiteral("Bin/config.ini")),
                              "[STORAGEPATH]\nLastPath=Data/签到照片/\n[version]\ndisplaytype=1\n" +
                                  config));
    }

    ~StationRun() { stop(); }

    QString path(const QString& relative) const { return m_suite.filePath(relative); }
    QString storageRoot() const { return path(QStringLiteral("Data/签到照片/")); }

    // The layout the station will have (call before start: the probe window answers under
    // the station's name while it is open).
    StationLayout probeLayout()
    {
        ScopedEnv camera("SUITE_CAMERA", "synthetic");
        platform::setSuiteDir(m_suite.path());
        LoadLanguageTable(path(QStringLiteral("Bin/language.ini")));
        platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1920x1080"));
        platform::seams().messageBoxes = std::make_unique<platform::fake::RecordingMessageBoxes>();
        platform::setSound(std::make_unique<platform::fake::RecordingSound>());
        const QByteArray settings = readFile(path(QStringLiteral("Bin/config.ini")));
        StationLayout layout;
        {
            CTessalyApp app;
            app.SetStorageRoot(storageRoot());
            CTessalyDlg dlg(&app);
            dlg.SetDeviceChooser(std::make_unique<ScriptedDeviceChooser>());
            dlg.OnInitDialog();
            layout.picture = dlg.m_pictureRect;
            layout.bare = dlg.palette().color(QPalette::Window).rgb();
            layout.saveZone = dlg.m_saveZone;
            for (const signing::ControlSpec& spec : signing::Controls())
                layout.controls[spec.id] = dlg.Control(spec.id)->geometry();
            for (const TemplateEntry& t : dlg.m_templates) {
                dlg.m_overlay->SetTemplate(t.path);
                layout.templates << t.path;
            }
            for (const TemplateEntry& t : dlg.m_templates)
                layout.holes.push_back(QRect(t.left, t.top, t.right - t.left, t.bottom - t.top));
            QListWidget* list = dlg.m_templateList;
            for (int i = 0; i < list->count(); ++i) {
                const QRect item = list->visualItemRect(list->item(i));
                layout.templateItems.push_back(
                    QRect(list->viewport()->mapTo(&dlg, item.topLeft()), item.size()));
            }
        }
        platform::setSound(platform::makeSilentSound());
        // The probe leaves the settings as it found them, and no files behind.
        writeFile(path(QStringLiteral("Bin/config.ini")), settings);
        QDir(path(QStringLiteral("Data"))).removeRecursively();
        QDir().mkpath(path(QStringLiteral("Data/签到照片")));
        return layout;
    }

    // Starts the station; true once its window answers other programs.
    bool start(const QString& msgBoxAnswers = QString())
    {
        QProcessEnvironment env = onDisplay();
        env.insert(QStringLiteral("SUITE_CAMERA"), QStringLiteral("synthetic"));
        env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
        env.insert(QStringLiteral("SUITE_SOUND"), QStringLiteral("none"));
        env.insert(QStringLiteral("SUITE_MSGBOX_LOG"), path(QStringLiteral("boxes.log")));
        env.insert(QStringLiteral("SUITE_MSGBOX_ANSWERS"), msgBoxAnswers);
        m_station.setProcessEnvironment(env);
        m_station.setWorkingDirectory(QDir::tempPath());
        m_station.start(path(QStringLiteral("Tessaly")), {});
        if (!m_station.waitForStarted(10000))
            return false;
        return waitFor([] { return platform::ipc::findWindow(kSignWindowTitle); }, 30000);
    }

    bool running() const { return m_station.state() == QProcess::Running; }
    // Waits for the station to end; its exit code, or -1 when it still runs.
    int waitForExit(int timeoutMs)
    {
        waitFor([&] { return !running(); }, timeoutMs);
        return running() ? -1 : m_station.exitCode();
    }
    QByteArray errors() { return m_station.readAllStandardError(); }
    // SIGTERM, as a logout or a shutdown sends it.
    void terminate() { m_station.terminate(); }
    // SIGKILL: the station ends at once, as in a crash.
    void kill()
    {
        m_station.kill();
        m_station.waitForFinished(5000);
    }
    void stop()
    {
        if (m_station.state() == QProcess::NotRunning)
            return;
        m_station.terminate();
        if (!m_station.waitForFinished(5000)) {
            m_station.kill();
            m_station.waitForFinished(5000);
        }
    }

    // What the display shows now.
    QImage grab()
    {
        return grabDisplay(m_scratch.filePath(QStringLiteral("screen%1.png").arg(m_grabs++)));
    }
    // The signing window is on the display (a panel point shows the window, not the root).
    bool windowShown(const StationLayout& layout)
    {
        const QImage shot = grab();
        const QPoint p = layout.control(1013).topLeft() + QPoint(2, -20);
        return !shot.isNull() && qGray(shot.pixel(p)) > 40;
    }

    // Real input: the pointer moves there and clicks.
    static void click(QPoint at)
    {
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    }
    static void clickControl(const StationLayout& layout, int id)
    {
        click(layout.control(id).center());
    }
    // Real keys: each an X key name ("g", "Escape", "space").
    static void key(const QStringList& keys)
    {
        QStringList args{"key", "--delay", "80"};
        xdotool(args + keys);
    }
    // Where the station's visible windows are on the screen.
    QList<QRect> windowsOnScreen() const
    {
        QProcess p;
        p.setProcessEnvironment(onDisplay());
        p.start(QStringLiteral("xdotool"),
                {"search", "--onlyvisible", "--pid", QString::number(m_station.processId()), "",
                 "getwindowgeometry", "--shell", "%@"});
        p.waitForFinished(10000);
        QList<QRect> windows;
        QRect r;
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> kv = line.split('=');
            if (kv.size() != 2)
                continue;
            const int v = kv[1].trimmed().toInt();
            if (kv[0] == "X")
                r.moveLeft(v);
            else if (kv[0] == "Y")
                r.moveTop(v);
            else if (kv[0] == "WIDTH")
                r.setWidth(v);
            else if (kv[0] == "HEIGHT")
                r.setHeight(v);
            else if (kv[0] == "SCREEN") {
                windows << r;
                r = QRect();
            }
        }
        return windows;
    }
    // The station's popup menu on the screen (null when none is open).
    QRect menuOnScreen() const
    {
        for (const QRect& w : windowsOnScreen()) {
            // Not the signing window, nor the toolkit's tiny helper windows.
            if (w.size() != kScreen && w.width() > 50 && w.height() > 50)
                return w;
        }
        return QRect();
    }
    // A stroke with the left button held, through a few points on the way.
    static void stroke(QPoint from, QPoint to)
    {
        QStringList args{"mousemove", QString::number(from.x()), QString::number(from.y()),
                         "mousedown", "1"};
        for (int i = 1; i <= 8; ++i) {
            const QPoint p = from + (to - from) * i / 8;
            args << "sleep"
                 << "0.03"
                 << "mousemove" << QString::number(p.x()) << QString::number(p.y());
        }
        args << "sleep"
             << "0.03"
             << "mouseup"
             << "1";
        xdotool(args);
    }

    // The frozen photo kept for the save (temp.jpg in the storage root).
    bool photoKept() const { return QFile::exists(storageRoot() + storage::kTempPhoto); }
    // Presses the photo button until a photo is kept: the save animation of the previous
    // guest refuses photos while it plays.
    bool takePhoto(const StationLayout& layout)
    {
        for (int attempt = 0; attempt < 6; ++attempt) {
            clickControl(layout, 1001);
            if (waitFor([&] { return photoKept(); }, 5000))
                return true;
        }
        return false;
    }
    // A save is refused in the second of the photo: the next one starts.
    static void nextSecond() { QThread::msleep(1100); }

    // The saved files of one kind, sorted by time of writing.
    QStringList saved(const QString& kind) const
    {
        QFileInfoList found;
        QDirIterator it(storageRoot() + storage::kStorage, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (it.fileInfo().dir().dirName() == kind)
                found << it.fileInfo();
        }
        std::sort(found.begin(), found.end(), [](const QFileInfo& a, const QFileInfo& b) {
            return a.lastModified() < b.lastModified();
        });
        QStringList paths;
        for (const QFileInfo& f : found)
            paths << f.absoluteFilePath();
        return paths;
    }
    // Presses the save button; true once the guest's picture is written.
    bool save(const StationLayout& layout)
    {
        const qsizetype before = saved(storage::kWithTemplate).size();
        clickControl(layout, 1002);
        return waitFor([&] { return saved(storage::kWithTemplate).size() > before; }, 15000);
    }

    // The time a saved file's name and day folder give: "Storage/2026-3-7/.../9-0-12.jpg".
    static QDateTime savedTime(const QString& file)
    {
        const QFileInfo info(file);
        const QStringList day = info.dir().absolutePath().section(u'/', -2, -2).split(u'-');
        const QStringList time = info.completeBaseName().section(u'_', 0, 0).split(u'-');
        return QDateTime(
            QDate(day.value(0).toInt(), day.value(1).toInt(), day.value(2).toInt()),
            QTime(time.value(0).toInt(), time.value(1).toInt(), time.value(2).toInt()));
    }

    // The message boxes the station showed ("caption<TAB>text<TAB>...").
    QStringList boxes() const
    {
        return QString::fromUtf8(readFile(path(QStringLiteral("boxes.log"))))
            .split(u'\n', Qt::SkipEmptyParts);
    }

    // A message from another program to the signing window; true when it was taken.
    static bool post(quint32 message, qint64 wParam = 0)
    {
        QProcess p;
        p.start(QStringLiteral(PLATFORM_PEER),
                {QStringLiteral("post"), kSignWindowTitle, QString::number(message),
                 QString::number(wParam), QStringLiteral("0")});
        p.waitForFinished(10000);
        return p.readAllStandardOutput().trimmed() == "ok";
    }

private:
    static void xdotool(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(onDisplay());
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(10000);
    }

    PrivateRuntime m_runtime;
    QTemporaryDir m_suite;
    QTemporaryDir m_scratch;
    QProcess m_station;
    int m_grabs = 0;
};

} // namespace testsupport
