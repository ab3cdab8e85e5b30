/*
 * Checks the signing window at two levels: layout rules called as plain functions on rectangles,
 * sizes and file names, and whole windows opened by the fixture against a suite folder and a disk
 * folder. A windowed test first puts settings, pictures and stored files in place and then calls
 * open(), because what it checks is what the window made of them. The results are read from the
 * dialog's members, from the pixels of its overlay, from files on disk and from the recorded
 * message boxes. Some state lives in globals such as g_ftpEnabled, so a test that sets one has to
 * mind the windows opened after it.
 */
#include "Halvex.h"
#include "SigningLayout.h"
#include "SigningTestFixture.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::waitFor;
using testsupport::writeFile;

TEST(SigningLayout, ZonePreviewAndScreenRules)
{
    const QRect picture(0, 0, 1604, 1080);
    // The four numbers are edges, not a size, and a zero right or bottom edge selects the whole
    // picture. In the next case the edges 50 and 600 give a height of 550.
    EXPECT_EQ(signing::SaveZone(0, 0, 800, 0, picture), picture);
    EXPECT_EQ(signing::SaveZone(0, 50, 800, 600, picture), QRect(0, 50, 800, 550));
    EXPECT_EQ(signing::SaveZone(10, 0, 0, 0, picture), picture);
    // A zero right edge makes the preview run from its corner to the ends of the picture, ignoring
    // the given bottom of 500: 1604 - 100 = 1504 and 1080 - 100 = 980.
    EXPECT_EQ(signing::PreviewRect(100, 100, 0, 500, picture), QRect(100, 100, 1504, 980));
    EXPECT_EQ(signing::PreviewRect(100, 100, 600, 500, picture), QRect(100, 100, 500, 400));
    EXPECT_EQ(signing::PictureRect(QSize(1920, 1080)), picture);

    // This size and the next each fall short of 1024x768 in one dimension only, and both are
    // accepted; 800x600 falls short in both and is refused.
    EXPECT_FALSE(signing::LargeScreenTooSmall(QSize(1280, 720)));
    EXPECT_FALSE(signing::LargeScreenTooSmall(QSize(1000, 800)));
    EXPECT_TRUE(signing::LargeScreenTooSmall(QSize(800, 600)));

    // 211 * 1080 / 1920 is 118.69, and the fraction is dropped. A zero width or an empty screen
    // size gives 0 rather than a division by zero.
    EXPECT_EQ(signing::ThumbnailHeight(211, QSize(1920, 1080)), 118);
    EXPECT_EQ(signing::ThumbnailHeight(0, QSize(1920, 1080)), 0);
    EXPECT_EQ(signing::ThumbnailHeight(211, QSize(0, 0)), 0);

    const QStringList files{"1.png", "2.PNG",     "leaf.png", "Leaf.PNG",
                            "3.jpg", "notes.txt", "x.png.bak"};
    // The match ignores case and accepts .png inside the name, which is why x.png.bak stays in.
    // The leaf pictures are left out here and are the only ones returned for display type 2.
    EXPECT_EQ(signing::TemplateFiles(files, 1), (QStringList{"1.png", "2.PNG", "x.png.bak"}));
    EXPECT_EQ(signing::TemplateFiles(files, 2), (QStringList{"leaf.png", "Leaf.PNG"}));
}

TEST_F(SigningFixture, OpensWithTemplatesCameraAndSkins)
{
    // Month and day carry no leading zero in the folder name. Three of the four files are
    // pictures, one with an upper-case extension, and they make up the signer count of 3 expected
    // below.
    const QString withTemplate = disk.path() + QStringLiteral("/Storage/2026-3-7/WithTemplate");
    QDir().mkpath(withTemplate);
    for (const char* f : {"9-1-1.jpg", "9-1-2.JPG", "9-1-3.jpg", "notes.txt"})
        writeFile(withTemplate + u'/' + QLatin1String(f), "x");
    // The camera section gives no right or bottom edge, so the preview should fill the picture
    // from (100, 100) onwards.
    config("[selectzone]\nleft=0\ntop=50\nright=800\nbottom=600\n[camera]\nleft=100\ntop=100\n");

    auto dlg = open();
    EXPECT_EQ(dlg->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(dlg->m_pictureRect, QRect(0, 0, 1604, 1080));
    EXPECT_EQ(dlg->m_saveZone, QRect(0, 50, 800, 550));
    EXPECT_EQ(dlg->m_preview->geometry(), QRect(100, 100, 1504, 980));
    // Fatal on a mismatch, since the lines below index both templates.
    ASSERT_EQ(dlg->m_templates.size(), 2u);
    EXPECT_EQ(dlg->m_templates[0].path, QStringLiteral("Template/1.png"));
    EXPECT_EQ(dlg->m_templateList->count(), 2);
    EXPECT_EQ(dlg->m_overlay->GetTemplatePath(), QStringLiteral("Template/1.png"));
    // The hole of the first template was found once and the camera draws into it.
    EXPECT_TRUE(dlg->m_templates[0].holeKnown());
    // The second template has not been selected yet, so its hole is still to be found.
    EXPECT_FALSE(dlg->m_templates[1].holeKnown());
    // The template's right and bottom are exclusive edges: the width is right - left, without the
    // extra 1 that QRect::right() would call for.
    EXPECT_EQ(dlg->m_camera->viewRect(),
              QRect(dlg->m_templates[0].left, dlg->m_templates[0].top,
                    dlg->m_templates[0].right - dlg->m_templates[0].left,
                    dlg->m_templates[0].bottom - dlg->m_templates[0].top));
    EXPECT_TRUE(dlg->m_camera->isOpened());
    EXPECT_EQ(dlg->m_signerCount, 3);
    EXPECT_EQ(dlg->Label(1013)->text(), QStringLiteral("签到人数：3"));
    for (int id : {1001, 1002, 1004, 1005, 1006, 1007, 1015, 1066, 1067, 1068})
        EXPECT_TRUE(shown(*dlg, id)) << id;
    for (int id : {1023, 1069, 1077, 1072, 1085, 1087, 1095})
        EXPECT_FALSE(shown(*dlg, id)) << id;
    EXPECT_EQ(dlg->m_tempPhotoPath, disk.path() + QStringLiteral("/temp.jpg"));
    EXPECT_EQ(dlg->m_penWidth, 3);
    EXPECT_TRUE(boxes->shown.isEmpty());
}

TEST_F(SigningFixture, FtpHintAndLeafDisplayHideTheTemplateList)
{
    // Set before open() because the controls are shown or hidden while the window is built. The
    // inner block destroys that window before the flag is cleared for the next one.
    g_ftpEnabled = true;
    {
        auto dlg = open();
        for (int id : {1019, 1069, 1023})
            EXPECT_FALSE(shown(*dlg, id)) << id;
        EXPECT_TRUE(shown(*dlg, 1077));
        EXPECT_EQ(dlg->Label(1077)->text(), GetLanStr(116));
    }
    g_ftpEnabled = false;
    config("[version]\ndisplaytype=2\n[config]\nbAllowMultiTouch=1\n");
    auto leaf = open();
    for (int id : {1019, 1006, 1069})
        EXPECT_FALSE(shown(*leaf, id)) << id;
    // Touch stays off although the setting asks for it. The last window of this test has the same
    // setting without the display type and does accept touch, so the display type makes the
    // difference.
    EXPECT_FALSE(leaf->testAttribute(Qt::WA_AcceptTouchEvents));
    EXPECT_TRUE(leaf->m_templates.empty()); // no leaf.png template here

    config("[config]\nbAllowMultiTouch=1\n");
    EXPECT_TRUE(open()->testAttribute(Qt::WA_AcceptTouchEvents));
}

TEST_F(SigningFixture, MissingSkinsHideTheirButtons)
{
    // QFile::remove does not delete directories, so this relies on images being a link; only the
    // link goes and the pictures it points to stay.
    QFile::remove(suite.filePath(QStringLiteral("images")));
    auto dlg = open();
    for (const signing::ControlSpec& c : signing::Controls()) {
        // Controls without a skin are passed over, as they need no picture; the label 1013 checked
        // below still shows.
        if (c.skin) {
            EXPECT_FALSE(shown(*dlg, c.id)) << c.id;
        }
    }
    EXPECT_TRUE(dlg->m_background.isNull());
    EXPECT_TRUE(shown(*dlg, 1013));
}

TEST_F(SigningFixture, AutoPhotoAndHideAllWindowTiming)
{
    config("[config]\nAutoPhoto=1\nHideAllWindow=1\n");
    // From before the window starts its timers; each moment is read when it happens: on a
    // busy machine both timers may be due before a wait for the first one returns.
    QElapsedTimer t;
    t.start();
    auto dlg = open();
    EXPECT_FALSE(dlg->m_camera->isOpened());
    EXPECT_EQ(dlg->m_signOnly, 0);
    qint64 signOnlyAt = -1;
    bool visibleAtSignOnly = false;
    QSignalSpy signOnly(dlg.get(), &CTessalyDlg::signOnlyDue);
    // Time and visibility are captured inside the signal. Read after the wait, the window might
    // already be hidden and the sign-only step would seem to have come second.
    QObject::connect(dlg.get(), &CTessalyDlg::signOnlyDue, dlg.get(), [&] {
        signOnlyAt = t.elapsed();
        visibleAtSignOnly = dlg->isVisible();
    });
    struct HideWatcher : QObject {
        const QElapsedTimer* clock = nullptr;
        qint64 hiddenAt = -1;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Keeps the first hide only, so a later one cannot move the recorded time. Returning
            // false lets the event go on to the window.
            if (e->type() == QEvent::Hide && hiddenAt < 0)
                hiddenAt = clock->elapsed();
            return false;
        }
    } watcher;
    watcher.clock = &t;
    dlg->installEventFilter(&watcher);
    dlg->show();
    ASSERT_TRUE(signOnly.wait(10000));
    // The clock started before the window's timers, so a slow machine can only raise these
    // readings. Lower bounds of 150 and 250 ms therefore hold under load, while the waits have a
    // generous 10 seconds.
    EXPECT_GE(signOnlyAt, 150);
    EXPECT_TRUE(visibleAtSignOnly);
    EXPECT_TRUE(waitFor([&] { return !dlg->isVisible(); }, 10000));
    EXPECT_GE(watcher.hiddenAt, 250);
    EXPECT_FALSE(dlg->m_overlay->isVisible());
    EXPECT_EQ(signOnly.count(), 1);

    // The hidden window takes no page; showing it does, once sign-only's wait is over.
    ASSERT_TRUE(waitFor([&] { return dlg->Control(1001)->isHidden(); }, 10000));
    EXPECT_FALSE(dlg->m_photoFrozen);
    EXPECT_EQ(dlg->OnShowSignWindow(), 0);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->m_photoFrozen);
    EXPECT_TRUE(dlg->m_overlay->isHidden()) << "the page holds the frame";
    EXPECT_EQ(played(), QStringList());
}

TEST_F(SigningFixture, LargeScreenNeedsTheMinimumResolution)
{
    config("[config]\nlargescreen=1\n");
    screens(QStringLiteral("1280x720"));
    // The returned window is destroyed at once; only the message boxes raised while opening
    // matter. The record runs on through both openings, so the single entry below belongs to
    // 800x600.
    open();
    EXPECT_TRUE(boxes->shown.isEmpty());
    screens(QStringLiteral("800x600"));
    open();
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_EQ(boxes->shown[0].text, QStringLiteral("大屏幕方式分辨率最低为 1024 * 768"));
    EXPECT_EQ(boxes->shown[0].caption, QStringLiteral("信息提示"));
}

TEST_F(SigningFixture, ClosingWritesThePenSettingsAndEndsACountdown)
{
    config("[config]\ndelayPhoto=0\nDefaultColor=255\npenType=0\n");
    auto dlg = open();
    // The stored number keeps red in its lowest byte, so 255 is pure red. Blue goes back as
    // 0xFF0000 when the window closes.
    EXPECT_EQ(dlg->m_penColor, QColor(255, 0, 0));
    // These changes are made in memory only; the values read back below show that reject() writes
    // them to the file.
    dlg->m_delayPhoto = 1;
    dlg->m_penColor = QColor(0, 0, 255);
    dlg->m_penType = 2;
    g_countdownRunning = true;
    // The file has to exist beforehand, or its absence after closing would prove nothing.
    writeFile(suite.filePath(QStringLiteral("TempSaveImg.jpg")), "x");
    dlg->reject();
    const platform::IniFile ini(suite.filePath(QStringLiteral("Bin/config.ini")));
    EXPECT_EQ(ini.readInt(u"config", u"delayPhoto"), 1);
    EXPECT_EQ(ini.readInt(u"config", u"DefaultColor"), 0xFF0000);
    EXPECT_EQ(ini.readInt(u"config", u"penType"), 2);
    EXPECT_FALSE(g_countdownRunning);
    EXPECT_FALSE(QFile::exists(suite.filePath(QStringLiteral("TempSaveImg.jpg"))));
    EXPECT_FALSE(dlg->m_camera->isOpened());
}

TEST_F(SigningFixture, ClicksInTheHoleReachTheWindowBeneath)
{
    auto dlg = open();
    dlg->show();
    struct PressWatcher : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The comparison adds 1 for a press and 0 for any other event, so the release half of
            // a click is not counted.
            presses += e->type() == QEvent::MouseButtonPress;
            return false;
        }
    } watcher;
    dlg->installEventFilter(&watcher);
    QSignalSpy frame(dlg->m_overlay, &CChildDialog::framePressed);
    const QRect hole(dlg->m_templates[0].left, dlg->m_templates[0].top,
                     dlg->m_templates[0].right - dlg->m_templates[0].left,
                     dlg->m_templates[0].bottom - dlg->m_templates[0].top);
    // The click is sent to the overlay, yet inside the hole it must arrive at the dialog and raise
    // no framePressed. At (20, 20), on the frame, it is the other way round: the signal fires and
    // the dialog's count stays at 1.
    QTest::mouseClick(dlg->m_overlay, Qt::LeftButton, {}, hole.center());
    EXPECT_EQ(frame.count(), 0);
    EXPECT_EQ(watcher.presses, 1);
    QTest::mouseClick(dlg->m_overlay, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(frame.count(), 1);
    EXPECT_EQ(watcher.presses, 1);
}

TEST_F(SigningFixture, MatrixOfTheDaysSignatures)
{
    config(
        "[MatrixSigna]\nisopen=1\nstartx=100\nstarty=200\nwidth=100\nheight=50\nrows=1\ncols=2\n");
    const QString letter = disk.path() + QStringLiteral("/Storage/2026-3-7/Letter");
    QDir().mkpath(letter);
    QImage sig(200, 100, QImage::Format_ARGB32);
    sig.fill(QColor(10, 20, 200));
    sig.save(letter + QStringLiteral("/9-0-2.png"));
    // Sorts first but cannot be loaded, so it must not use up a cell: 9-0-2 takes the first and
    // 9-0-3 the second.
    writeFile(letter + QStringLiteral("/9-0-1.png"), "not a picture");
    QImage other(200, 100, QImage::Format_ARGB32);
    other.fill(QColor(200, 20, 10));
    other.save(letter + QStringLiteral("/9-0-3.png"));
    other.save(letter + QStringLiteral("/9-0-4.png")); // beyond the one row of two

    auto dlg = open();
    // Cells are 100 wide from x = 100, so they span 100 to 200 and 200 to 300. x = 320 would lie
    // in a third cell, and its colour is kept to show that nothing is drawn there.
    const QColor before = dlg->m_overlay->Layer().pixelColor(320, 210);
    dlg->m_overlay->RefreshMatrixSignature(1);
    const QImage& layer = dlg->m_overlay->Layer();
    EXPECT_EQ(layer.pixelColor(150, 220), QColor(10, 20, 200)); // first cell, file-name order
    EXPECT_EQ(layer.pixelColor(250, 220), QColor(200, 20, 10)); // second cell
    EXPECT_EQ(layer.pixelColor(320, 210), before);              // no third cell
    // A point on the frame, outside the matrix. Turning the matrix off must clear the signatures
    // and leave this pixel alone.
    const QColor frameAt = dlg->m_overlay->Layer().pixelColor(20, 20);
    dlg->m_overlay->RefreshMatrixSignature(0);
    EXPECT_NE(dlg->m_overlay->Layer().pixelColor(150, 220), QColor(10, 20, 200));
    EXPECT_EQ(dlg->m_overlay->Layer().pixelColor(20, 20), frameAt);

    config("[MatrixSigna]\nisopen=1\nwidth=100\nheight=50\nrows=0\ncols=0\n");
    dlg->m_overlay->RefreshMatrixSignature(1); // nothing to divide by: no matrix, no crash
}

TEST_F(SigningFixture, LeafPictureOnlyForAProperRectangle)
{
    QFile::remove(suite.filePath(QStringLiteral("images")));
    // With the link gone this makes a real folder, so the leaf picture saved next stays within the
    // suite folder.
    QDir(suite.path()).mkpath(QStringLiteral("images/leaf"));
    QImage leaf(40, 40, QImage::Format_ARGB32);
    leaf.fill(QColor(30, 160, 40));
    leaf.save(suite.filePath(QStringLiteral("images/leaf/leaf.png")));
    // Display type 2 accepts only a template named leaf.png, so one is made from the ordinary
    // template.
    QFile::copy(suite.filePath(QStringLiteral("template/1.png")),
                suite.filePath(QStringLiteral("template/leaf.png")));
    const QString leafTemp = suite.filePath(QStringLiteral("LeafTemp.png"));

    // The left edge lies beyond the right one, so no leaf picture may be loaded and no temporary
    // file written.
    config("[version]\ndisplaytype=2\n[LeafSign]\nleft=500\nright=100\ntop=10\nbottom=90\n");
    {
        auto dlg = open();
        EXPECT_TRUE(dlg->m_overlay->m_leafPicture.isNull());
        EXPECT_FALSE(QFile::exists(leafTemp));
    }
    config("[version]\ndisplaytype=2\n[LeafSign]\nleft=100\nright=300\ntop=10\nbottom=90\n");
    auto dlg = open();
    ASSERT_EQ(dlg->m_templates.size(), 1u);
    // The 40x40 leaf is stretched to the rectangle: 300 - 100 = 200 wide and 90 - 10 = 80 high.
    // Its single colour survives the scaling, so one pixel inside is enough to check it.
    EXPECT_EQ(QImage(leafTemp).size(), QSize(200, 80));
    EXPECT_EQ(dlg->m_overlay->Layer().pixelColor(150, 50), QColor(30, 160, 40));
    dlg.reset();
    EXPECT_FALSE(QFile::exists(leafTemp)); // the overlay removes it when it goes
}

TEST_F(SigningFixture, ButtonsShowTheFaceOfTheirState)
{
    // Each face is a picture of its own caption: one the window switches to must exist, or
    // the button keeps reading what it said before.
    const auto face = [](CTessalyDlg& d, int id) { return d.Button(id)->grab().toImage(); };
    {
        auto dlg = open();
        dlg->show();
        const QImage photo = face(*dlg, 1001);
        at(9, 0, 5);
        dlg->TakePhoto();
        // Without a frozen photo the button would have no reason to change, and comparing its
        // faces would say nothing.
        ASSERT_TRUE(dlg->m_photoFrozen);
        EXPECT_NE(face(*dlg, 1001), photo) << "取消 shows the photo face";
        dlg->ResetCapture();
        EXPECT_EQ(face(*dlg, 1001), photo);
    }
    config("[config]\nLastPhoto=1\n");
    auto dlg = open();
    dlg->show();
    const QImage camera = face(*dlg, 1095);
    dlg->OnCameraButton();
    EXPECT_NE(face(*dlg, 1095), camera) << "隐藏摄像头 shows the camera face";
    dlg->OnCameraButton();
    EXPECT_EQ(face(*dlg, 1095), camera);
    // The record button's face while a recording runs.
    const QString skins = QStringLiteral(SUITE_DIR "/images/wedding/CapWindow/");
    const QImage recording(skins + QStringLiteral("recording.jpg"));
    // A missing file loads as a null image, which would differ from the record face and let the
    // next check pass. No recording is started here; the two picture files are compared directly.
    ASSERT_FALSE(recording.isNull());
    EXPECT_NE(recording, QImage(skins + QStringLiteral("record.jpg")));
}

TEST_F(SigningFixture, LargeScreenPictureAreaFollowsTheLayoutOnResize)
{
    config("[config]\nlargescreen=1\n");
    auto dlg = open();
    dlg->show();
    const QColor bare = dlg->palette().color(QPalette::Window);
    for (const QSize size : {QSize(1920, 1080), QSize(1600, 900), QSize(1280, 1024)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        dlg->resize(size);
        // Lets pending layout and paint events run before the geometry is read.
        QCoreApplication::processEvents();
        // Control 1000 is the reference: overlay, save zone and pen surface must all match it
        // after each resize. The save zone equals the whole picture because no zone is configured.
        const QRect picture = dlg->Control(1000)->geometry();
        EXPECT_EQ(dlg->m_pictureRect, picture);
        EXPECT_EQ(dlg->m_overlay->geometry(), picture);
        EXPECT_EQ(dlg->m_saveZone, picture);
        EXPECT_EQ(dlg->m_penDC.size(), picture.size());
        EXPECT_EQ(dlg->m_camera->viewRect(),
                  QRect(dlg->m_templates[0].left, dlg->m_templates[0].top,
                        dlg->m_templates[0].right - dlg->m_templates[0].left,
                        dlg->m_templates[0].bottom - dlg->m_templates[0].top));
        EXPECT_LE(dlg->m_camera->viewRect().right(), picture.right());
        // Along the top, frame and panel meet: no bare window between them.
        const QImage shown = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int bareColumns = 0;
        for (int x = 0; x < shown.width(); ++x)
            bareColumns += shown.pixelColor(x, 4) == bare;
        EXPECT_EQ(bareColumns, 0);
    }
}
