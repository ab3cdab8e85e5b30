// The settings window on a real X display (Xvfb), its tabs chosen by real clicks: every
// caption is drawn inside its control, none cut off at the control's edge.
#include "ScreenGrab.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Starts the settings window as a separate process, reads its report of tab centres, caption
// rectangles and window frame, then turns the pages with xdotool and judges each by the pixels of
// a display grab. The report uses screen coordinates, so its rectangles apply to the grab
// directly. Dark pixels serve two ends: some inside a rectangle mean the caption is drawn, any on
// its edge mean it is cut. The report must be complete before the first click, and a page fully
// drawn before its edges are checked.
struct TextRect {
    int page;
    int id;
    QRect rect;
    QString kind;
};

bool dark(QRgb c)
{
    // The brightest channel decides, so a strong colour is not dark: (109,109,109) counts, pure
    // red (255,0,0) does not.
    return qMax(qRed(c), qMax(qGreen(c), qBlue(c))) < 110;
}

// QRect's right() and bottom() are the last pixels inside, hence the inclusive loops. The
// rectangle must lie within the image.
int darkPixels(const QImage& shot, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            n += dark(shot.pixel(x, y));
    }
    return n;
}

} // namespace

TEST(SettingsScreen, EveryTabShowsItsCaptionsWhole)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    QTemporaryDir xdg;
    // QFile::copy creates no folders, so Bin has to exist before the ini files are copied.
    QDir(suite.path()).mkpath(QStringLiteral("Bin"));
    QDir(suite.path()).mkpath(QStringLiteral("Data/签到照片"));
    for (const char* f : {"Bin/language.ini", "Bin/config.ini"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/") + QLatin1String(f),
                                suite.filePath(QLatin1String(f))));
    QByteArray presets = "[CheatInfo]\n";
    for (const char* p :
         {"9-12-5.jpg=一等奖", "9-20-41.jpg=二等奖", "10-2-17.jpg=二等奖", "10-45-3.jpg=幸运奖"})
        presets += QByteArray(p) + '\n';
    ASSERT_TRUE(testsupport::writeFile(suite.filePath(QStringLiteral("SetInfo.ini")), presets));

    QProcessEnvironment env = testsupport::onDisplay();
    env.insert(QStringLiteral("SUITE_MSGBOX_LOG"), suite.filePath(QStringLiteral("boxes.log")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), xdg.path());
    QProcess host;
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(SETTINGS_HOST), {suite.path()});
    ASSERT_TRUE(host.waitForStarted());

    std::vector<QPoint> tabs;
    std::vector<TextRect> texts;
    QRect window;
    // Lines already buffered are used before waiting, since waitForReadyRead reports only new data
    // and would time out on a report that has arrived whole.
    for (bool ready = false; !ready;) {
        if (!host.canReadLine() && !host.waitForReadyRead(20000))
            FAIL() << "the settings window did not open: "
                   << host.readAllStandardError().toStdString();
        while (host.canReadLine()) {
            const QStringList f = QString::fromUtf8(host.readLine()).trimmed().split(u' ');
            if (f[0] == QStringLiteral("tab"))
                tabs.emplace_back(f[2].toInt(), f[3].toInt());
            else if (f[0] == QStringLiteral("text"))
                texts.push_back({f[1].toInt(), f[2].toInt(),
                                 QRect(f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt()),
                                 f[7]});
            else if (f[0] == QStringLiteral("window"))
                window = QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
            // Once set, ready stays set, even if more lines follow in the same batch.
            ready = ready || f[0] == QStringLiteral("ready");
        }
    }
    ASSERT_EQ(tabs.size(), 3u);
    // Without this, a report with few or no captions would pass, as the loops below would have
    // little to check.
    ASSERT_GT(texts.size(), 30u);

    // Page 0 comes after the two others, so its click too has to switch pages.
    for (int page : {1, 2, 0}) {
        QProcess::execute(QStringLiteral("xdotool"),
                          {"mousemove", "--sync", QString::number(tabs[size_t(page)].x()),
                           QString::number(tabs[size_t(page)].y()), "click", "1"});
        // The page is up once every one of its captions is drawn.
        QImage shot;
        // The lambda fills shot by reference, so the checks below use the very grab in which all
        // captions were found. A failed grab is simply tried again.
        const bool drawn = testsupport::waitFor(
            [&] {
                shot = testsupport::grabDisplay(suite.filePath(QStringLiteral("shot.png")));
                if (shot.isNull())
                    return false;
                for (const TextRect& t : texts) {
                    if (t.page == page && darkPixels(shot, t.rect) == 0)
                        return false;
                }
                return true;
            },
            15000);
        ASSERT_TRUE(drawn) << "page " << page;
        for (const TextRect& t : texts) {
            if (t.page != page || t.kind == QStringLiteral("button"))
                continue;
            // A caption cut off at the control's edge leaves glyph pixels in its last column,
            // and a wrapped text or a radio's caption in its last row. (A one-line label's
            // glyphs may reach its last row: its height is checked against the font's.)
            const QRect right(t.rect.right(), t.rect.top(), 1, t.rect.height());
            const QRect bottom(t.rect.left(), t.rect.bottom(), t.rect.width(), 1);
            EXPECT_EQ(darkPixels(shot, right), 0) << "control " << t.id << " cut at the right";
            if (t.kind != QStringLiteral("label")) {
                EXPECT_EQ(darkPixels(shot, bottom), 0)
                    << "control " << t.id << " cut at the bottom";
            }
        }
        // Failed EXPECTs do not end the test, so a page with cut captions still gets its picture
        // saved.
        shot.copy(window).save(QStringLiteral(SCREENSHOT_DIR "/settings-tab-%1.png").arg(page));
    }
    // The host runs until it is ended. Its stderr is read after the wait, so warnings given while
    // closing count too.
    host.terminate();
    host.waitForFinished(5000);
    EXPECT_EQ(host.readAllStandardError(), QByteArray()) << "warnings on stderr";
}
