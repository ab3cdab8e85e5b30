// The signing window's print, mail and record buttons on the running window, with a real
// SMTP server on loopback and prints into a PDF file.
#include "CSendMailDlg.h"
#include "PictureTips.h"
#include "RightClickMenu.h"
#include "SigningTestFixture.h"

#include "PdfPages.h"
#include "SmtpServer.h"

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using testsupport::SmtpServer;

namespace {

struct PrintMailFixture : SigningFixture {
    // The text brings its own section header and ends in a newline, so a test can append it to
    // another section, as the automail test does. The port comes from the running server, so the
    // server has to be made first.
    static QByteArray mailSettings(const SmtpServer& server)
    {
        return "[Mail]\nserver=127.0.0.1\nsecurity=0\nfrom=station@example.com\nport=" +
               QByteArray::number(server.port) + "\n";
    }
    // The face the record button shows: its picture file laid out as LoadButtonSkin does.
    static QImage face(CTessalyDlg& dlg, const QString& file)
    {
        CBitmapEx bitmap;
        // Loading through the dialog's own routine with button 1016 as the target gives the
        // expected picture the same layout as the stored skin, so the two can be compared pixel
        // for pixel.
        dlg.LoadButtonSkin(bitmap,
                           platform::suitePath(QStringLiteral("images/wedding/CapWindow/") + file),
                           dlg.Button(1016));
        return bitmap.image();
    }
    static QImage shownFace(CTessalyDlg& dlg) { return dlg.m_skins[1016].image(); }
    // Sends the mail dialog that opens next to `to`, once it is up.
    static void sendNextMailTo(const QString& to, int* attachments)
    {
        // The click or save that opens the dialog does not return until the dialog is done, so
        // this is queued beforehand and runs from the event loop. The attachments variable is
        // written later through the pointer and must still be in scope then.
        QTimer::singleShot(0, [to, attachments] {
            CSendMailDlg* dlg = nullptr;
            testsupport::waitFor([&] {
                dlg = qobject_cast<CSendMailDlg*>(QApplication::activeModalWidget());
                return dlg != nullptr;
            });
            // A fatal assertion leaves just this lambda; the test body goes on with its count
            // unchanged.
            ASSERT_NE(dlg, nullptr) << "no mail dialog";
            *attachments = dlg->AttachmentCount();
            dlg->Recipient()->setText(to);
            QTest::mouseClick(dlg->SendButton(), Qt::LeftButton);
        });
    }
};

} // namespace

TEST_F(PrintMailFixture, RecordButtonsThroughAGuestsVisit)
{
    auto dlg = openWithPhoto();
    dlg->ResetCapture();
    ASSERT_FALSE(dlg->m_photoFrozen);
    const QImage idle = face(*dlg, QStringLiteral("record.jpg"));
    const QImage recording = face(*dlg, QStringLiteral("recording.jpg"));
    ASSERT_FALSE(recording.isNull());
    // If the two faces were alike, the face check in the table would pass whatever the button
    // showed.
    ASSERT_NE(idle, recording);

    enum class Press { Record, ReRecord, Photo, NoDevice };
    // The rows run in order on one window, and a row starts from the state the one before it left.
    // The recordings field is a running total: it stays at 1 through the second press, which shows
    // that no new recording was begun.
    struct Step {
        const char* what;
        Press press;
        QString box; // empty: none
        bool recording;
        int recordings; // started so far
    };
    const std::vector<Step> steps = {
        {"record without a photo", Press::Record, GetLanStr(10), false, 0},
        {"record again without a recording", Press::ReRecord, {}, false, 0},
        {"take a photo", Press::Photo, {}, false, 0},
        {"record", Press::Record, {}, true, 1},
        {"record twice: the first goes on", Press::Record, GetLanStr(11), true, 1},
        {"record again drops it", Press::ReRecord, {}, false, 1},
        {"no microphone", Press::NoDevice, VoiceNote::kNoDevice, false, 1},
        {"record once more", Press::Record, {}, true, 2},
    };
    for (const Step& s : steps) {
        // Emptied per step, so that a box counted below belongs to this press.
        boxes->shown.clear();
        switch (s.press) {
        case Press::Record:
            QTest::mouseClick(dlg->Button(1016), Qt::LeftButton);
            break;
        case Press::ReRecord:
            QTest::mouseClick(dlg->Button(1071), Qt::LeftButton);
            break;
        case Press::Photo:
            // The photo falls in second 6 and the save below in second 8, because a save in the
            // photo's own second is refused.
            at(9, 0, 6);
            dlg->TakePhoto();
            break;
        case Press::NoDevice:
            // The fake refuses to record for this one press; the total must stay at 1, and the
            // last row needs the device back.
            sounds->canRecord = false;
            QTest::mouseClick(dlg->Button(1016), Qt::LeftButton);
            sounds->canRecord = true;
            break;
        }
        if (s.box.isEmpty()) {
            EXPECT_TRUE(boxes->shown.isEmpty()) << s.what;
        } else {
            ASSERT_EQ(boxes->shown.size(), 1) << s.what;
            EXPECT_EQ(boxes->shown[0].text, s.box) << s.what;
            EXPECT_EQ(boxes->shown[0].caption, QStringLiteral("tips")) << s.what;
        }
        EXPECT_EQ(dlg->m_recorder.IsRecording(), s.recording) << s.what;
        EXPECT_EQ(sounds->recordings, s.recordings) << s.what;
        EXPECT_EQ(shownFace(*dlg), s.recording ? recording : idle) << s.what;
    }

    // The save writes the voice note under the picture's name and ends the recording.
    at(9, 0, 8);
    ASSERT_TRUE(dlg->SaveSignedPhoto());
    // The name is the clock's hour, minute and second without padding, so 9:00:08 gives 9-0-8.
    const QString wav = day() + QStringLiteral("/Audio/9-0-8.wav");
    EXPECT_EQ(dlg->m_lastAudioPath, wav);
    platform::wav::Parsed parsed;
    EXPECT_TRUE(platform::wav::parse(testsupport::readFile(wav), parsed));
    EXPECT_EQ(parsed.pcm, sounds->samples);
    EXPECT_FALSE(dlg->m_recorder.IsRecording());
    EXPECT_EQ(shownFace(*dlg), idle);
}

TEST_F(PrintMailFixture, PrintButtonPrintsTheSaveZoneAndTheSaveLeavesNoOldCopy)
{
    const QString pdf = suite.filePath(QStringLiteral("page.pdf"));
    testsupport::ScopedEnv printTo("SUITE_PRINT_PDF", pdf.toLocal8Bit());
    config("[config]\nDefaultPrinter=1\n");
    auto dlg = open();
    dlg->show();
    QTest::mouseClick(dlg->Button(1015), Qt::LeftButton);
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_EQ(boxes->shown[0].text, GetLanStr(8));
    EXPECT_FALSE(QFile::exists(pdf));

    at(9, 0, 5);
    dlg->TakePhoto();
    boxes->shown.clear();
    QTest::mouseClick(dlg->Button(1015), Qt::LeftButton);
    EXPECT_TRUE(boxes->shown.isEmpty());
    ASSERT_EQ(pdfpages::pageCount(pdf), 1);
    // Stretched over the printable page: the page shows the save zone's picture.
    const QImage page = pdfpages::render(pdf, 72);
    // At 72 dots per inch one rendered pixel is one point, so this rectangle, given in points,
    // addresses pixels of the page directly.
    const QRectF printable = dlg->m_print.m_printer->Printer()->pageLayout().paintRectPoints();
    // The save zone is in window coordinates, while the copied picture starts at the corner of the
    // picture area, so that corner is subtracted: a zone beginning there is copied from (0, 0).
    const QImage zone =
        dlg->m_penDC.copy(dlg->m_saveZone.translated(-dlg->m_pictureRect.topLeft()))
            .scaled(printable.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    int near = 0, samples = 0;
    // A grid of points 37 pixels apart, kept 20 pixels off the edges. With a zone picture 500
    // wide, x runs from 20 to 464, which makes 13 columns.
    for (int y = 20; y < zone.height() - 20; y += 37)
        for (int x = 20; x < zone.width() - 20; x += 37) {
            ++samples;
            near += testsupport::colourDistance(
                        page.pixel(int(printable.left()) + x, int(printable.top()) + y),
                        zone.pixel(x, y)) <= 40;
        }
    // Some points may differ, since resampling changes colours at sharp edges. The division is in
    // integers: of 200 points more than 180 must match. With no points at all the check fails,
    // since 0 is not greater than 0.
    EXPECT_GT(near, samples * 9 / 10) << near << " of " << samples;

    // A stale print copy of an earlier guest never outlives the next save.
    ASSERT_TRUE(testsupport::writeFile(SignedPhotoPrinter::QrCopyPath(), "old"));
    at(9, 0, 7);
    ASSERT_TRUE(dlg->SaveSignedPhoto());
    EXPECT_FALSE(QFile::exists(SignedPhotoPrinter::QrCopyPath()));
}

TEST_F(PrintMailFixture, MailButtonSendsTheCaptureAndThePlainPhoto)
{
    SmtpServer server(QStringLiteral("plain"));
    ASSERT_GT(server.port, 0);
    config(mailSettings(server));
    auto dlg = open();
    dlg->show();

    // No photo: text 80, no dialog.
    QTest::mouseClick(dlg->Button(1007), Qt::LeftButton);
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_EQ(boxes->shown[0].text, GetLanStr(80));
    EXPECT_EQ(boxes->shown[0].caption, GetLanStr(81));

    at(9, 0, 5);
    dlg->TakePhoto();
    const QByteArray photo = testsupport::readFile(dlg->m_tempPhotoPath);
    ASSERT_FALSE(photo.isEmpty());
    boxes->shown.clear();
    int attachments = 0;
    sendNextMailTo(QStringLiteral("guest@example.com"), &attachments);
    QTest::mouseClick(dlg->Button(1007), Qt::LeftButton);
    EXPECT_EQ(attachments, 2);
    ASSERT_TRUE(server.waitForMessages(1));
    // The server stores a message as a folder, with the attachments numbered in their order: the
    // captured zone first, then the plain photo.
    const QString stored = server.messages().first();
    EXPECT_EQ(testsupport::readFile(stored + QStringLiteral("/att0-TempSaveImg.jpg")),
              testsupport::readFile(platform::suitePath(QStringLiteral("TempSaveImg.jpg"))));
    EXPECT_EQ(testsupport::readFile(stored + QStringLiteral("/att1-temp.jpg")), photo);
    const QImage mailed(stored + QStringLiteral("/att0-TempSaveImg.jpg"));
    EXPECT_EQ(mailed.size(), dlg->m_saveZone.size());
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_EQ(boxes->shown[0].text, GetLanStr(85));
    EXPECT_TRUE(dlg->m_photoFrozen) << "mailing is no save";
}

TEST_F(PrintMailFixture, AutomailAfterASaveThenTheNextGuest)
{
    SmtpServer server(QStringLiteral("plain"));
    ASSERT_GT(server.port, 0);
    auto dlg = openWithPhoto("[config]\nautomail=1\n" + mailSettings(server));
    EXPECT_TRUE(dlg->Control(1007)->isHidden());
    // Kept for the comparison after the save: with automail the template must stay, while the
    // plain save in SigningSaveTest turns to the next one.
    const QString templateBefore = dlg->m_overlay->GetTemplatePath();
    at(9, 0, 7);
    int attachments = 0;
    sendNextMailTo(QStringLiteral("guest@example.com"), &attachments);
    ASSERT_TRUE(dlg->SaveSignedPhoto());
    // One attachment here, the saved picture with its template, against two from the mail button.
    EXPECT_EQ(attachments, 1);
    ASSERT_TRUE(server.waitForMessages(1));
    const QString picture = day() + QStringLiteral("/WithTemplate/9-0-7.jpg");
    EXPECT_EQ(testsupport::readFile(server.messages().first() + QStringLiteral("/att0-9-0-7.jpg")),
              testsupport::readFile(picture));

    // The photo is released and the live picture is back; the template stays.
    EXPECT_FALSE(dlg->m_photoFrozen);
    EXPECT_EQ(dlg->m_overlay->GetTemplatePath(), templateBefore);
    EXPECT_TRUE(dlg->m_picture->isVisible());
    EXPECT_TRUE(dlg->m_overlay->isVisible());

    // The next guest can take a photo and save again.
    at(9, 0, 9);
    dlg->TakePhoto();
    EXPECT_TRUE(dlg->m_photoFrozen);
    at(9, 0, 11);
    // The helper answers a single dialog, so it is queued again for the second save.
    sendNextMailTo(QStringLiteral("second@example.com"), &attachments);
    ASSERT_TRUE(dlg->SaveSignedPhoto());
    ASSERT_TRUE(server.waitForMessages(2));
    // The whole recipient list is compared, so an address left over from the first guest would
    // fail the test.
    EXPECT_EQ(SmtpServer::meta(server.messages()[1])[QStringLiteral("rcpt_tos")].toArray(),
              QJsonArray{"second@example.com"});
}

TEST_F(PrintMailFixture, PictureTipsGiveTheSizesOfScreenPictureAndList)
{
    config("");
    auto dlg = open();
    dlg->ShowPictureTips();
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_EQ(boxes->shown[0].caption, kSupportLine);
    const QSize picture = dlg->m_picture->size();
    const QSize list = dlg->m_templateList->viewport()->size();
    EXPECT_EQ(boxes->shown[0].text,
              PictureTipsText(GetLanStr(53), QSize(1920, 1080), picture, list));
    // The comparison above builds its text with PictureTipsText; these two checks look at the
    // outcome itself, that the numbers were filled in and no placeholder was left.
    EXPECT_TRUE(boxes->shown[0].text.contains(
        QStringLiteral("%1×%2").arg(picture.width()).arg(picture.height())));
    EXPECT_FALSE(boxes->shown[0].text.contains(QLatin1String("%d")));
}

TEST_F(PrintMailFixture, KeysAndTheMenuReachPrintRecordAndTips)
{
    const QString pdf = suite.filePath(QStringLiteral("key.pdf"));
    testsupport::ScopedEnv printTo("SUITE_PRINT_PDF", pdf.toLocal8Bit());
    auto dlg = openWithPhoto("[config]\nDefaultPrinter=1\n");
    boxes->shown.clear();
    QTest::keyClick(dlg.get(), Qt::Key_P);
    EXPECT_EQ(pdfpages::pageCount(pdf), 1) << "key P prints";
    QTest::keyClick(dlg.get(), Qt::Key_F9);
    EXPECT_TRUE(dlg->m_recorder.IsRecording()) << "F9 records";
    EXPECT_TRUE(boxes->shown.isEmpty());
    // The command is given directly, without opening the menu. Neither key may have raised a box
    // before it, so the single box below is the tips.
    dlg->OnMenuCommand(menu::kPictureTips);
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_EQ(boxes->shown[0].caption, kSupportLine);
}
