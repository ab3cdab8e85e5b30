// Saving from the signing window: the files of a sign-in, the next guest, the display
// program's notification and a save that cannot be written.
#include "Halvex.h"
#include "Process.h"
#include "SigningTestFixture.h"
#include "SmallDisk.h"

#include <QListWidget>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

struct SaveFixture : SigningFixture {
    // Draws one stroke in window coordinates: twenty moves from (410, 402) to (600, 450), the
    // point where the button is released. A quarter of the distance across is added to y, so x =
    // 500 gives 425. It becomes writing on a frozen photo with no zone selection open.
    static void write(CTessalyDlg& dlg)
    {
        QTest::mousePress(&dlg, Qt::LeftButton, {}, QPoint(400, 400));
        for (int x = 410; x <= 600; x += 10)
            QTest::mouseMove(&dlg, QPoint(x, 400 + (x - 400) / 4));
        QTest::mouseRelease(&dlg, Qt::LeftButton, {}, QPoint(600, 450));
    }
};

} // namespace

TEST_F(SaveFixture, OneSaveWritesTheSignInAndTurnsToTheNextGuest)
{
    auto dlg = openWithPhoto();
    write(*dlg);
    ASSERT_FALSE(dlg->m_strokes.empty());
    // The fixed clock does not advance by itself, so without the step to second 7 the next save
    // would be refused too.
    EXPECT_FALSE(dlg->SaveSignedPhoto()) << "a save in the photo's second is refused";
    at(9, 0, 7);
    ASSERT_TRUE(dlg->SaveSignedPhoto());

    for (const char* f : {"WithTemplate/9-0-7.jpg", "NoTemplate/9-0-7.jpg", "Letter/9-0-7.png"})
        EXPECT_TRUE(QFile::exists(day() + u'/' + QLatin1String(f))) << f;
    EXPECT_FALSE(QFile::exists(dlg->m_tempPhotoPath));
    EXPECT_FALSE(QDir(day() + QStringLiteral("/TwoCodeImg")).exists() &&
                 !QDir(day() + QStringLiteral("/TwoCodeImg")).isEmpty());
    const QImage picture(day() + QStringLiteral("/WithTemplate/9-0-7.jpg"));
    EXPECT_EQ(picture.size(), dlg->m_saveZone.size());
    EXPECT_EQ(dlg->m_lastPicturePath, day() + QStringLiteral("/WithTemplate/9-0-7.jpg"));
    EXPECT_EQ(dlg->m_signerCount, 1);
    EXPECT_EQ(dlg->Label(1013)->text(), QStringLiteral("签到人数：1"));
    EXPECT_TRUE(played().contains(QStringLiteral("save.wav")));

    // The next guest: live picture, no writing, the next template.
    EXPECT_FALSE(dlg->m_photoFrozen);
    EXPECT_TRUE(dlg->m_strokes.empty());
    EXPECT_EQ(dlg->m_overlay->GetTemplatePath(), QStringLiteral("Template/2.png"));
    EXPECT_EQ(dlg->Button(1001)->text(), QStringLiteral("拍照"));
    at(9, 0, 9);
    EXPECT_FALSE(dlg->SaveSignedPhoto()) << "no photo, no save";
    EXPECT_TRUE(boxes->shown.isEmpty());
}

TEST_F(SaveFixture, ASaveThatCannotBeWrittenKeepsThePhotoAndSaysSo)
{
    auto dlg = openWithPhoto();
    // The storage root is a file, so no day folder can be made below it.
    const QString blocked = disk.filePath(QStringLiteral("not-a-folder"));
    testsupport::writeFile(blocked, "x");
    // The root ends in a slash, as in SetUp, so the day folder's path leads through the file.
    app->SetStorageRoot(blocked + u'/');
    write(*dlg);
    at(9, 0, 7);
    EXPECT_FALSE(dlg->SaveSignedPhoto());
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_EQ(boxes->shown[0].caption, QStringLiteral("Tips"));
    EXPECT_FALSE(boxes->shown[0].text.isEmpty());
    // A failed save must leave photo, writing and count as they were, so the guest can save again.
    EXPECT_TRUE(dlg->m_photoFrozen);
    EXPECT_FALSE(dlg->m_strokes.empty());
    EXPECT_EQ(dlg->m_signerCount, 0);
}

TEST_F(SaveFixture, TheWallOnTheExtendedScreenGetsThePicture)
{
    // Set before the window is opened, so that it finds a second screen.
    platform::seams().monitors =
        platform::makeForcedMonitors(QStringLiteral("1920x1080,1920x1080"));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(PLATFORM_PEER), suite.filePath(QStringLiteral("Sorvane"))));
    QProcess wall;
    wall.setWorkingDirectory(suite.path());
    wall.start(suite.filePath(QStringLiteral("Sorvane")), {});
    ASSERT_TRUE(wall.waitForStarted());
    const QString log = suite.filePath(QStringLiteral("received.log"));
    // The log file appears once the peer is running; saving earlier could send the notification
    // before there is a receiver.
    ASSERT_TRUE(testsupport::waitFor([&] { return QFile::exists(log); }));

    auto dlg = openWithPhoto("[version]\ndisplaytype=1\n");
    at(9, 0, 7);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(dlg->SaveSignedPhoto());
    // Just the save itself is timed. The notification may arrive after it has returned, which is
    // why the log is polled below.
    EXPECT_LT(t.elapsed(), 4000) << "the guest does not wait for the wall";
    const QString expected =
        QStringLiteral("|0|add#") + day() + QStringLiteral("/WithTemplate/9-0-7.jpg");
    EXPECT_TRUE(testsupport::waitFor([&] {
        return QString::fromUtf8(testsupport::readFile(log)).contains(expected);
    })) << testsupport::readFile(log).toStdString();
    // Ended here and waited for, since a QProcess destroyed while its program runs kills it with a
    // warning.
    wall.kill();
    wall.waitForFinished();
}

TEST_F(SaveFixture, DragTheZoneOffThePictureToSave)
{
    auto dlg = openWithPhoto("[config]\nDragMode=1\n");
    at(9, 0, 7);
    // In drag mode the save button arms the zone and writes nothing yet.
    QTest::mouseClick(dlg->Button(1002), Qt::LeftButton);
    EXPECT_TRUE(dlg->m_dragArmed);
    EXPECT_FALSE(QFile::exists(day() + QStringLiteral("/WithTemplate/9-0-7.jpg")));

    // A short drag snaps back; armed presses never write.
    const QPoint start = dlg->m_saveZone.center();
    QTest::mousePress(dlg.get(), Qt::LeftButton, {}, start);
    QTest::mouseMove(dlg.get(), start + QPoint(40, 0));
    QTest::mouseRelease(dlg.get(), Qt::LeftButton, {}, start + QPoint(40, 0));
    EXPECT_TRUE(dlg->m_strokes.empty());
    EXPECT_TRUE(dlg->m_dragArmed);
    EXPECT_TRUE(dlg->m_photoFrozen);

    // Past half the zone's width the picture slides out and is saved.
    QTest::mousePress(dlg.get(), Qt::LeftButton, {}, start);
    // Half the width in whole pixels plus five: 807 for a zone 1604 wide. No release follows, so
    // passing the threshold during the move is enough to start the save.
    QTest::mouseMove(dlg.get(), start + QPoint(dlg->m_saveZone.width() / 2 + 5, 0));
    // The picture slides out before the file is there, so the test waits instead of checking at
    // once.
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return QFile::exists(day() + QStringLiteral("/WithTemplate/9-0-7.jpg")); }, 5000));
    EXPECT_FALSE(dlg->m_dragArmed);
    EXPECT_FALSE(dlg->m_photoFrozen);
    EXPECT_EQ(dlg->m_signerCount, 1);
}

TEST_F(SaveFixture, RubberBandChoosesTheSaveZone)
{
    auto dlg = openWithPhoto();
    const platform::IniFile ini(suite.filePath(QStringLiteral("Bin/config.ini")));
    // One selection runs through these steps: after a tap or a Cancel the window goes on
    // selecting, and a Yes ends it. A step without an answer expects no question; an answer queued
    // for it would be left for the next step.
    struct Step {
        QPoint from, to;
        std::optional<platform::MsgAnswer> answer;
        QRect zone;
        bool selecting;
    } steps[] = {
        {{300, 300}, {300, 300}, std::nullopt, dlg->m_pictureRect, true},                // a tap
        {{100, 100}, {500, 400}, platform::MsgAnswer::Cancel, dlg->m_pictureRect, true}, // again
        {{500, 400}, {100, 100}, platform::MsgAnswer::Yes, QRect(100, 100, 400, 300), false},
    };
    dlg->StartZoneSelection();
    for (const Step& s : steps) {
        if (s.answer)
            boxes->answers << *s.answer;
        QTest::mousePress(dlg.get(), Qt::LeftButton, {}, s.from);
        QTest::mouseMove(dlg.get(), (s.from + s.to) / 2);
        QTest::mouseMove(dlg.get(), s.to);
        QTest::mouseRelease(dlg.get(), Qt::LeftButton, {}, s.to);
        // The last band is dragged from (500, 400) back to (100, 100) and must still give a zone
        // with its corner at (100, 100), 400 wide and 300 high.
        EXPECT_EQ(dlg->m_saveZone, s.zone);
        EXPECT_EQ(dlg->m_zoneSelecting != 0, s.selecting);
    }
    ASSERT_EQ(boxes->shown.size(), 2);
    EXPECT_EQ(boxes->shown[0].caption, QStringLiteral("红色区域为保存区域?"));
    EXPECT_EQ(ini.readInt(u"selectzone", u"left"), 100);
    // The stored bottom is top plus height, 100 + 300 = 400, and not QRect's own bottom(), which
    // would be 399.
    EXPECT_EQ(ini.readInt(u"selectzone", u"bottom"), 400);
    EXPECT_TRUE(dlg->m_strokes.empty()) << "the band is no writing";

    // No: back to the picture area, the stored zone cleared.
    dlg->StartZoneSelection();
    // Queued before the release, which opens the question and needs its answer at once.
    boxes->answers << platform::MsgAnswer::No;
    QTest::mousePress(dlg.get(), Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(dlg.get(), QPoint(600, 500));
    QTest::mouseRelease(dlg.get(), Qt::LeftButton, {}, QPoint(600, 500));
    EXPECT_EQ(dlg->m_saveZone, dlg->m_pictureRect);
    EXPECT_EQ(ini.readInt(u"selectzone", u"left"), 0);
    EXPECT_FALSE(dlg->m_zoneSelecting);
}

TEST_F(SaveFixture, AZoneSelectionNotCompletedEndsWithItsPicture)
{
    // A selection chosen on one photo and left unfinished: the next guest writes, not selects.
    const std::pair<const char*, std::function<void(CTessalyDlg&)>> ends[] = {
        {"a new photo",
         [](CTessalyDlg& d) {
             d.ResetCapture();
             at(9, 0, 9);
             d.TakePhoto();
         }},
        {"a save",
         [](CTessalyDlg& d) {
             at(9, 0, 7);
             ASSERT_TRUE(d.SaveSignedPhoto());
             // The save's animation ends before the next photo.
             ASSERT_TRUE(testsupport::waitFor([&] { return !d.m_overlay->isHidden(); }, 15000));
             at(9, 0, 9);
             d.TakePhoto();
         }},
        {"another template", [](CTessalyDlg& d) { d.OnTemplateClick(d.m_templateList->item(1)); }},
    };
    for (const auto& [what, end] : ends) {
        SCOPED_TRACE(what);
        auto dlg = openWithPhoto();
        dlg->StartZoneSelection();
        end(*dlg);
        // Writing works on a frozen photo, so without one the missing strokes would say nothing
        // about the selection.
        ASSERT_TRUE(dlg->m_photoFrozen);
        EXPECT_FALSE(dlg->m_zoneSelecting);
        write(*dlg);
        EXPECT_FALSE(dlg->m_strokes.empty()) << "the stroke was taken for a band";
        // A band would have brought up the question about the zone, so the empty list confirms
        // that the stroke was not taken for one.
        EXPECT_TRUE(boxes->shown.isEmpty());
        EXPECT_EQ(dlg->m_saveZone, dlg->m_pictureRect);
    }
}

TEST_F(SaveFixture, ARetryAfterAFailedSaveKeepsTheWholeSignInUnderOneName)
{
    auto dlg = openWithPhoto();
    write(*dlg);
    const QString root = app->StorageRoot();
    const QString blocked = disk.filePath(QStringLiteral("not-a-folder"));
    testsupport::writeFile(blocked, "x");
    app->SetStorageRoot(blocked + u'/');
    at(9, 0, 7);
    {
        // The capture lives in this block, so the log of the retry is not part of it.
        testsupport::LogCapture log;
        EXPECT_FALSE(dlg->SaveSignedPhoto());
        EXPECT_TRUE(log.text().contains(blocked)) << log.text();
    }
    ASSERT_EQ(boxes->shown.size(), 1);
    // A short text for the guest; paths and reasons go to the log.
    EXPECT_EQ(boxes->shown[0].text, SignSaver::kFailedText);
    EXPECT_TRUE(QFile::exists(dlg->m_tempPhotoPath)) << "the photo is kept for the retry";

    app->SetStorageRoot(root);
    // The retry is named after its own second: the files carry 9-0-9, not the 9-0-7 of the failed
    // attempt, and the guest is counted once.
    at(9, 0, 9);
    ASSERT_TRUE(dlg->SaveSignedPhoto());
    for (const char* f : {"WithTemplate/9-0-9.jpg", "NoTemplate/9-0-9.jpg", "Letter/9-0-9.png"})
        EXPECT_TRUE(QFile::exists(day() + u'/' + QLatin1String(f))) << f;
    EXPECT_FALSE(QFile::exists(dlg->m_tempPhotoPath));
    EXPECT_EQ(dlg->m_signerCount, 1);
}

// A day folder that cannot be made (a disk with no entry left for a folder, a file where the
// folder belongs) is logged with its path and what the system said.
TEST_F(SaveFixture, ADayFolderThatCannotBeMadeIsLoggedWithTheSystemsReason)
{
    auto dlg = openWithPhoto();
    write(*dlg);
    testsupport::SmallTmpfs full(64, 8);
    const QString blocked = disk.filePath(QStringLiteral("blocked"));
    // The error field is the errno value whose text must be logged; second is the time of the
    // attempt. A failed save keeps the photo, so one window serves both cases.
    const struct {
        const char* name;
        QString root;
        int error;
        int second;
    } cases[] = {{"full disk", full.dir.path(), ENOSPC, 7},
                 {"a file in the way", blocked, ENOTDIR, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error == ENOSPC && !full.mounted)
            continue; // not root here: the file in the way still shows the logging
        const QString storage = c.root + QStringLiteral("/Storage");
        // Made while there is still room, so that it is the day folder that fails and not its
        // parent.
        ASSERT_TRUE(QDir().mkpath(storage));
        // Date parts are not padded: 7 March 2026 gives 2026-3-7.
        const QString day = storage + QStringLiteral("/2026-3-7");
        // In the other case a plain file stands where the folder belongs. Making a path below it
        // fails with ENOTDIR, while making the folder itself would report EEXIST.
        if (c.error == ENOSPC)
            full.fillEntries();
        else
            ASSERT_TRUE(testsupport::writeFile(day, "x"));
        app->SetStorageRoot(c.root + u'/');
        at(9, 0, c.second);
        const QString reason = QString::fromLocal8Bit(std::strerror(c.error));
        testsupport::LogCapture log;
        EXPECT_FALSE(dlg->SaveSignedPhoto());
        bool told = false;
        // Path and reason have to stand in one line; two separate lines with one of them each do
        // not count.
        for (const QString& line : log.text().split(u'\n'))
            told = told || (line.contains(day) && line.contains(reason));
        EXPECT_TRUE(told) << log.text();
    }
}

TEST_F(SaveFixture, SignOnlyEveryGuestWritesAndSaves)
{
    config("[config]\nAutoPhoto=1\n");
    auto dlg = open();
    dlg->show();
    ASSERT_TRUE(testsupport::waitFor([&] { return dlg->m_photoFrozen; }, 15000));
    // No button is pressed for a photo: the save has to leave the next guest's page frozen by the
    // time it returns, as the top of the loop checks without waiting.
    for (int guest = 0; guest < 3; ++guest) {
        SCOPED_TRACE(guest);
        ASSERT_TRUE(dlg->m_photoFrozen) << "no page for this guest";
        write(*dlg);
        // Two seconds per guest, giving 9-1-0, 9-1-2 and 9-1-4, so a save falls neither in the
        // second of its page nor on an earlier file name.
        at(9, 1, 2 * guest);
        ASSERT_TRUE(dlg->SaveSignedPhoto());
        EXPECT_TRUE(QFile::exists(day() + QStringLiteral("/Letter/9-1-%1.png").arg(2 * guest)));
    }
    EXPECT_EQ(dlg->m_signerCount, 3);
    EXPECT_TRUE(boxes->shown.isEmpty());
}

TEST_F(SaveFixture, TheCapturedZoneIsWhatTheWindowShows)
{
    // A frozen picture is copied rather than painted again; whatever the window shows over
    // the zone must still be in the capture.
    struct Case {
        const char* name;
        QByteArray settings;
        std::function<void(CTessalyDlg&)> arrange;
    } cases[] = {
        {"frozen with writing", "", [](CTessalyDlg& d) { write(d); }},
        {"a zone inside the picture", "[selectzone]\nleft=150\ntop=120\nright=950\nbottom=700\n",
         [](CTessalyDlg& d) { write(d); }},
        {"the help picture over it", "",
         [](CTessalyDlg& d) {
             write(d);
             d.ShowHelpPicture();
         }},
        {"the camera shown over the page", "[config]\nLastPhoto=1\n",
         [](CTessalyDlg& d) {
             d.OnCameraButton();
             ASSERT_TRUE(testsupport::waitFor([&] { return d.m_camera->isShowingFrame(); }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        at(9, 0, 0);
        auto dlg = openWithPhoto(c.settings);
        c.arrange(*dlg);
        QImage shown(dlg->m_saveZone.size(), QImage::Format_RGB32);
        // A new QImage has undefined pixels; black gives parts that render leaves unpainted a
        // known value.
        shown.fill(Qt::black);
        // The zone's corner lands at (0, 0) of the image, so it lines up with the capture point
        // for point. For the zone from 150 to 950 and 120 to 700 that is 800 by 580 pixels.
        dlg->render(&shown, QPoint(), QRegion(dlg->m_saveZone));
        // Equality of images includes the format, so the capture is converted to that of the
        // expected image.
        const QImage captured = dlg->CaptureSaveZone().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(captured, shown);
    }
}

TEST_F(SaveFixture, TheNextTemplateIsShownAsWhenChosenDirectly)
{
    // The template after a save was rendered ahead, while the guest wrote.
    auto dlg = openWithPhoto();
    write(*dlg);
    at(9, 0, 7);
    ASSERT_TRUE(dlg->SaveSignedPhoto());
    ASSERT_EQ(dlg->m_overlay->GetTemplatePath(), QStringLiteral("Template/2.png"));

    // This window never saves: it is given the template directly and so shows it without the work
    // done ahead.
    auto direct = open();
    direct->m_overlay->SetTemplate(QStringLiteral("Template/2.png"));
    EXPECT_EQ(dlg->m_overlay->Layer(), direct->m_overlay->Layer());
    // Compared as well because the camera picture has to sit in the template's hole.
    EXPECT_EQ(dlg->m_camera->viewRect(), direct->m_camera->viewRect());
    EXPECT_TRUE(dlg->m_templates[1].holeKnown());
}
