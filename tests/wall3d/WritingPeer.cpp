// The writing wall on a real display, driven by touch and mouse events on its window:
// writing_peer <suite> [nostorage|thumbnail|penwidth|unwritable <file>|fulldisk <filler>|
// keptpage <filler> <steps>|fullsave <filler>].
// Shows "3Dtemplate" through
// the feed, then for two guests in a row focuses the page, writes, saves a zone and taps
// outside (the second guest picks a colour and records a voice note first); then prints a page
// twice, makes a new page, mails both pages and then none, deletes the new page with the
// password, writes again and re-signs, and leaves with Esc. With "nostorage" one guest writes
// and presses save; with "thumbnail" one guest writes with the pen, saves the page with the
// toolbar and taps outside; with "unwritable <file>" one guest writes and presses save twice,
// the file (which stands where the day's folder should be) removed between the two; with
// "penwidth" one guest draws a pen line as the wall starts; with "fulldisk <filler>" one guest
// draws a pen line and taps outside while the filler fills the suite's disk ("-": a file size
// limit), then comes back once it is gone and taps outside again; with "keptpage <filler>
// <steps>" one guest draws a pen line and taps outside on the full disk, then as the steps
// (comma-separated) say the disk is repaired ("repair") and a feed switches the wall to the
// suite's folder "other" ("switch"), and Esc ends the wall; with "fullsave <filler>" a guest
// draws a pen line on the first page, presses save on the full disk and taps outside, another
// guest opens the second page and leaves, the disk is repaired and the first guest comes back
// and presses save. Says what happened on stdout and leaves screenshots and copies of the
// pages in the suite folder.
#include "CButtonEx.h"
#include "CMySliderControl.h"
#include "CPrivateMenu.h"
#include "CSendMailDlg.h"
#include "CWallManager.h"
#include "CameraAnimator.h"
#include "CmfcVemoDlg.h"
#include "Paths.h"
#include "PictureFile.h"
#include "RecordingSound.h"
#include "RuntimeDir.h"
#include "Seams.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPointingDevice>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

void say(const QString& text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// The page's cube on the screen, and whether the camera has settled on it with a fit.
struct Focus {
    QPoint cube;
    QRect rect;
    bool settled = false;
};

// `page`: the page's place in the folder's listing.
Focus focusOf(CmfcVemoDlg& wall, int page = 0)
{
    Focus f;
    wall.renderThread()->call([&](irr::IrrlichtDevice* device) {
        if (int(wall.wall()->getNodes().size()) <= page)
            return;
        irr::scene::ISceneNode* node = wall.wall()->getNodes()[page];
        const auto p = device->getSceneManager()
                           ->getSceneCollisionManager()
                           ->getScreenCoordinatesFrom3DPosition(node->getAbsolutePosition());
        f.cube = QPoint(p.X, p.Y);
        irr::scene::CameraAnimator* animator = wall.animator();
        if (animator->focus()) {
            f.rect = animator->findPictureRect();
            f.settled = !animator->moving() && animator->fitState() != 0 &&
                        animator->isCameraAtRest(f.rect.center().x(), f.rect.center().y()) == 2;
        }
    });
    return f;
}

// Waits until the wall shows what it was handed so far: the pictures being decoded are
// placed, and a frame is drawn after them.
bool waitDrawn(CmfcVemoDlg& wall)
{
    wall.controller()->waitForLoads();
    vemo::wall::CRenderThread* render = wall.renderThread();
    const unsigned frames = render->wallFrames();
    render->requestFrame();
    return QTest::qWaitFor([&] { return render->wallFrames() > frames; }, 10000);
}

void grab(const QString& name)
{
    QGuiApplication::primaryScreen()->grabWindow(0).save(platform::suitePath(name));
}

// A straight stroke of `steps` moves per contact, all contacts at once.
void touchStrokes(QWidget* window, QPointingDevice* device, const QList<QPoint>& from, QPoint by,
                  int steps)
{
    auto sequence = QTest::touchEvent(window, device);
    for (int c = 0; c < from.size(); ++c)
        sequence.press(c, from[c], window);
    sequence.commit();
    for (int s = 1; s <= steps; ++s) {
        for (int c = 0; c < from.size(); ++c)
            sequence.move(c, from[c] + by * s / steps, window);
        sequence.commit();
        QTest::qWait(15);
    }
    for (int c = 0; c < from.size(); ++c)
        sequence.release(c, from[c] + by, window);
    sequence.commit();
}

// Clicks the push button of the open modal dialog that reads `text`.
void clickInDialog(const QString& text)
{
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog)
        return;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
}

// Runs `steps` in the modal dialog that a click is about to open.
void inNextDialog(std::function<void()> steps)
{
    QTimer::singleShot(500, [steps] {
        if (QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000))
            steps();
    });
}

QByteArray fileBytes(const QString& name)
{
    QFile file(platform::suitePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs `steps` once a modal dialog of type T is up.
template <typename T> void whenDialog(std::function<void(T*)> steps)
{
    QTimer::singleShot(200, [steps] {
        T* dialog = nullptr;
        if (QTest::qWaitFor(
                [&] { return (dialog = qobject_cast<T*>(QApplication::activeModalWidget())); },
                10000))
            steps(dialog);
    });
}

// Which skin the record button shows: "recording", "record" or "other".
QString recordFace(CPrivateMenu* toolbar)
{
    UICONTROL::CButtonEx* button = toolbar->button(CPrivateMenu::kRecord);
    const QImage shown = button->normalPicture().image().convertToFormat(QImage::Format_RGB32);
    for (const char* skin : {"recording", "record"}) {
        const QImage face =
            pictures::decode(platform::suitePath(QStringLiteral("images/3D/%1.jpg").arg(skin)))
                .scaled(button->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        if (!face.isNull() && face == shown)
            return QString::fromLatin1(skin);
    }
    return QStringLiteral("other");
}

// A mouse stroke with the button held, `steps` moves from `from` by `by`.
void mouseStroke(QWidget* window, QPoint from, QPoint by, int steps)
{
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    for (int s = 1; s <= steps; ++s) {
        const QPointF at = from + by * s / steps;
        QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(window, &move);
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, from + by);
}

bool focusPage(CmfcVemoDlg& wall, Focus* focus, int page = 0)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Focus before = focusOf(wall, page);
        QTest::mouseClick(wall.engineView(), Qt::LeftButton, {}, before.cube);
        if (QTest::qWaitFor([&] { return (*focus = focusOf(wall, page)).settled; }, 30000))
            return true;
    }
    return false;
}

QString ownedBy(const QWidget* dialog, const QWidget* wall)
{
    return dialog && dialog->parentWidget() == wall ? QStringLiteral("wall")
                                                    : QStringLiteral("none");
}

// Enters writing on the settled page with a press at its centre.
bool startWriting(CmfcVemoDlg& wall, int page = 0)
{
    Focus focus;
    if (!focusPage(wall, &focus, page))
        return false;
    QTest::mouseClick(wall.engineView(), Qt::LeftButton, {}, focus.rect.center());
    return QTest::qWaitFor([&] { return wall.controller()->writingMode(); }, 10000);
}

// Draws a pen line across the middle of the open page and says where, in page pixels.
void drawMiddleLine(CmfcVemoDlg& wall)
{
    const QRect page = wall.writing()->pageRect();
    const int y = page.top() + page.height() / 2;
    mouseStroke(&wall, QPoint(page.left() + 40, y), {page.width() - 80, 0}, 20);
    say(QStringLiteral("pen line %1 %2 %3").arg(40).arg(page.width() - 40).arg(y - page.top()));
}

// Taps outside the page once the guard after the last mode change has passed; true when
// writing ended.
bool tapOutside(CmfcVemoDlg& wall)
{
    QTest::qWait(2100);
    QTest::mouseClick(&wall, Qt::LeftButton, {}, QPoint(5, 5));
    return QTest::qWaitFor([&] { return !wall.controller()->writingMode(); }, 10000);
}

// The suite's disk full: the filler fills it, or "-" sets a file size limit instead.
struct FullDisk {
    QString filler;
    std::optional<testsupport::FileSizeLimit> limit;
    void fill()
    {
        if (filler == QStringLiteral("-"))
            limit.emplace(4096);
        else
            testsupport::fillDisk(filler);
    }
    void repair()
    {
        limit.reset();
        QFile::remove(filler);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2 || argc > 5)
        return 2;
    platform::prepareRuntimeEnvironment();
    QApplication app(argc, argv);
    platform::setSuiteDir(QString::fromLocal8Bit(argv[1]));
    QDir::setCurrent(platform::suiteDir());
    platform::installSeamsFromEnvironment();
    // The test owns the simulated touch device.
    const std::unique_ptr<QPointingDevice> owned(QTest::createTouchDevice());
    QPointingDevice* touch = owned.get();
    CmfcVemoDlg wall;
    if (!wall.OnInitDialog())
        return 1;
    bool shown = false;
    QObject::connect(&wall, &CmfcVemoDlg::folderShown, [&](int count) {
        say(QStringLiteral("shown %1").arg(count));
        shown = true;
    });
    wall.controller()->onCopyData(0, QByteArray("3Dtemplate"));
    if (!QTest::qWaitFor([&] { return shown; }, 60000))
        return 3;
    say(QStringLiteral("zones %1").arg(wall.writing()->zoneCount()));
    CPrivateMenu* toolbar = wall.toolbar();

    if (argc == 3 && QByteArray(argv[2]) == "nostorage") {
        if (!startWriting(wall))
            return 4;
        const QRect page = wall.writing()->pageRect();
        mouseStroke(&wall, page.center(), {page.width() / 8, 0}, 10);
        QTest::mouseClick(toolbar->button(CPrivateMenu::kSave), Qt::LeftButton);
        say(QStringLiteral("save pressed"));
        QTest::keyClick(&wall, Qt::Key_Escape);
        return 0;
    }
    if (argc == 4 && QByteArray(argv[2]) == "unwritable") {
        auto sound = std::make_unique<platform::fake::RecordingSound>();
        const platform::fake::RecordingSound* sounds = sound.get();
        platform::setSound(std::move(sound));
        if (!startWriting(wall))
            return 4;
        const QRect page = wall.writing()->pageRect();
        mouseStroke(&wall, page.center(), {page.width() / 8, 0}, 10);
        for (int press = 1; press <= 2; ++press) {
            QTest::mouseClick(toolbar->button(CPrivateMenu::kSave), Qt::LeftButton);
            say(QStringLiteral("save %1, sounds %2").arg(press).arg(sounds->played.size()));
            QFile::remove(QString::fromLocal8Bit(argv[3])); // the disk is repaired
        }
        QTest::keyClick(&wall, Qt::Key_Escape);
        return 0;
    }
    if (argc == 3 && QByteArray(argv[2]) == "penwidth") {
        // Where the width slider's thumb (its pale knob) stands in its channel.
        CMySliderControl* slider = toolbar->penWidthSlider();
        const QImage shown = slider->grab().toImage();
        qint64 sumX = 0, knob = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb c = shown.pixel(x, y);
                if (qRed(c) > 230 && qGreen(c) > 210 && qBlue(c) > 180) {
                    sumX += x;
                    ++knob;
                }
            }
        const QRect channel = slider->channelRect();
        say(QStringLiteral("slider knob %1 channel %2 %3")
                .arg(knob ? int(sumX / knob) : -1)
                .arg(channel.left())
                .arg(channel.width()));
        QTest::mouseClick(toolbar->button(CPrivateMenu::kPen), Qt::LeftButton);
        if (!startWriting(wall))
            return 4;
        const QRect page = wall.writing()->pageRect();
        const int y = page.top() + page.height() / 3;
        mouseStroke(&wall, QPoint(page.left() + 40, y), {page.width() - 80, 0}, 20);
        QTest::qWait(300);
        grab(QStringLiteral("penwidth.png"));
        say(QStringLiteral("pen line %1 %2 %3")
                .arg(page.left() + 40)
                .arg(page.right() - 40)
                .arg(y));
        QTest::keyClick(&wall, Qt::Key_Escape);
        return 0;
    }
    if (argc == 4 && QByteArray(argv[2]) == "fulldisk") {
        const QString filler = QString::fromLocal8Bit(argv[3]);
        QTest::mouseClick(toolbar->button(CPrivateMenu::kPen), Qt::LeftButton);
        if (!startWriting(wall))
            return 4;
        const QByteArray before = fileBytes(QStringLiteral("3Dtemplate/rose.jpg"));
        drawMiddleLine(wall);
        QTest::qWait(2100);
        {
            std::optional<testsupport::FileSizeLimit> limit;
            if (filler == QStringLiteral("-"))
                limit.emplace(4096);
            else
                testsupport::fillDisk(filler);
            QTest::mouseClick(&wall, Qt::LeftButton, {}, QPoint(5, 5));
            if (!QTest::qWaitFor([&] { return !wall.controller()->writingMode(); }, 10000))
                return 7;
        }
        const bool kept = fileBytes(QStringLiteral("3Dtemplate/rose.jpg")) == before;
        say(QStringLiteral("page kept: %1").arg(kept ? "yes" : "no"));
        QFile::remove(filler); // the disk is repaired
        QTest::qWait(1500);
        // The guest comes back: the page shows the line; a tap outside writes it.
        if (!startWriting(wall))
            return 11;
        QTest::qWait(300);
        grab(QStringLiteral("back.png"));
        const QRect back = wall.writing()->pageRect();
        say(QStringLiteral("back %1 %2").arg(back.left()).arg(back.top()));
        QTest::qWait(2100);
        QTest::mouseClick(&wall, Qt::LeftButton, {}, QPoint(5, 5));
        if (!QTest::qWaitFor([&] { return !wall.controller()->writingMode(); }, 10000))
            return 13;
        say(QStringLiteral("left again"));
        QTest::keyClick(&wall, Qt::Key_Escape);
        return 0;
    }
    if (argc == 5 && QByteArray(argv[2]) == "keptpage") {
        FullDisk disk{QString::fromLocal8Bit(argv[3]), {}};
        const QStringList steps = QString::fromLocal8Bit(argv[4]).split(QLatin1Char(','));
        QTest::mouseClick(toolbar->button(CPrivateMenu::kPen), Qt::LeftButton);
        if (!startWriting(wall))
            return 4;
        const QByteArray before = fileBytes(QStringLiteral("3Dtemplate/rose.jpg"));
        drawMiddleLine(wall);
        disk.fill();
        if (!tapOutside(wall))
            return 7;
        const bool kept = fileBytes(QStringLiteral("3Dtemplate/rose.jpg")) == before;
        say(QStringLiteral("page kept: %1").arg(kept ? "yes" : "no"));
        if (steps.contains(QStringLiteral("repair")))
            disk.repair();
        if (steps.contains(QStringLiteral("switch"))) {
            shown = false;
            wall.controller()->onCopyData(0, QByteArray("other"));
            if (!QTest::qWaitFor([&] { return shown; }, 60000))
                return 8;
            const bool written = fileBytes(QStringLiteral("3Dtemplate/rose.jpg")) != before;
            say(QStringLiteral("written at the switch: %1").arg(written ? "yes" : "no"));
        }
        QTest::keyClick(&wall, Qt::Key_Escape);
        say(QStringLiteral("exit"));
        return 0;
    }
    if (argc == 4 && QByteArray(argv[2]) == "fullsave") {
        FullDisk disk{QString::fromLocal8Bit(argv[3]), {}};
        QTest::mouseClick(toolbar->button(CPrivateMenu::kPen), Qt::LeftButton);
        if (!startWriting(wall, 0))
            return 4;
        drawMiddleLine(wall);
        disk.fill();
        QTest::mouseClick(toolbar->button(CPrivateMenu::kSave), Qt::LeftButton);
        if (!tapOutside(wall))
            return 7;
        // Another guest opens the other page and leaves it.
        if (!startWriting(wall, 1))
            return 11;
        say(QStringLiteral("other page ") + wall.writing()->pageName());
        if (!tapOutside(wall))
            return 13;
        disk.repair();
        if (!startWriting(wall, 0))
            return 14;
        QTest::mouseClick(toolbar->button(CPrivateMenu::kSave), Qt::LeftButton);
        say(QStringLiteral("saved again on ") + wall.writing()->pageName());
        QTest::keyClick(&wall, Qt::Key_Escape);
        return 0;
    }
    if (argc == 3 && QByteArray(argv[2]) == "thumbnail") {
        QTest::mouseClick(toolbar->button(CPrivateMenu::kPen), Qt::LeftButton);
        if (!startWriting(wall))
            return 4;
        const QRect page = wall.writing()->pageRect();
        for (int i = 1; i <= 4; ++i)
            mouseStroke(&wall, QPoint(page.left() + page.width() * i / 5, page.top() + 20),
                        {0, page.height() - 40}, 40);
        for (int i = 1; i <= 3; ++i)
            mouseStroke(&wall, QPoint(page.left() + 20, page.top() + page.height() * i / 4),
                        {page.width() - 40, 0}, 40);
        QTest::mouseClick(toolbar->button(CPrivateMenu::kSave), Qt::LeftButton);
        QTest::qWait(2100);
        QTest::mouseClick(&wall, Qt::LeftButton, {}, QPoint(5, 5));
        if (!QTest::qWaitFor([&] { return !wall.controller()->writingMode(); }, 10000))
            return 7;
        // The camera back at the wall, and every picture handed on drawn.
        if (!QTest::qWaitFor([&] { return !wall.animator()->moving(); }, 30000) || !waitDrawn(wall))
            return 8;
        grab(QStringLiteral("thumbnail.png"));
        say(QStringLiteral("thumbnail shown"));
        return 0;
    }

    for (int guest = 1; guest <= 2; ++guest) {
        Focus focus;
        if (!focusPage(wall, &focus))
            return 4;
        if (guest == 2) {
            // The second guest writes in red and speaks a voice note for the picture.
            whenDialog<QColorDialog>([&wall](QColorDialog* colours) {
                say(QStringLiteral("colour dialog of ") + ownedBy(colours, &wall));
                colours->setCurrentColor(QColor(210, 0, 0));
                QTest::mouseClick(
                    colours->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                    Qt::LeftButton);
            });
            QTest::mouseClick(toolbar->button(CPrivateMenu::kColour), Qt::LeftButton);
            QTest::mouseClick(toolbar->button(CPrivateMenu::kRecord), Qt::LeftButton);
            say(QStringLiteral("record face ") + recordFace(toolbar));
        }
        // The press on the settled page starts writing.
        QTest::mouseClick(wall.engineView(), Qt::LeftButton, {}, focus.rect.center());
        if (!QTest::qWaitFor([&] { return wall.controller()->writingMode(); }, 10000))
            return 5;
        const QRect page = wall.writing()->pageRect();
        const vemo::wall::ZoneRects zones = wall.writing()->zoneRects();
        say(QStringLiteral("writing %1 page %2,%3,%4,%5")
                .arg(guest)
                .arg(page.x())
                .arg(page.y())
                .arg(page.width())
                .arg(page.height()));
        for (const QRect& z : zones)
            say(QStringLiteral("zone %1 %2").arg(z.left()).arg(z.width()));
        const QPoint by(0, page.height() / 2);
        const int top = page.top() + page.height() / 4;
        if (guest == 1) {
            // Two guests at once: contacts in zones 1 and 3.
            touchStrokes(&wall, touch,
                         {QPoint(zones[0].center().x(), top), QPoint(zones[2].center().x(), top)},
                         by, 20);
        } else {
            mouseStroke(&wall, QPoint(zones[1].center().x(), top), by, 20);
        }
        QTest::qWait(300);
        grab(QStringLiteral("strokes%1.png").arg(guest));
        say(QStringLiteral("strokes %1").arg(guest));
        // The zone button saves its strip.
        UICONTROL::CButtonEx* button = wall.zoneButton(guest == 1 ? 3 : 2);
        if (!button->isVisible())
            return 6;
        QTest::mouseClick(button, Qt::LeftButton);
        say(QStringLiteral("saved %1, record face %2").arg(guest).arg(recordFace(toolbar)));
        // A tap outside at once keeps the page; after the guard it writes the page back.
        QTest::qWait(2100);
        QTest::mouseClick(&wall, Qt::LeftButton, {}, QPoint(5, 5));
        if (!QTest::qWaitFor([&] { return !wall.controller()->writingMode(); }, 10000))
            return 7;
        say(QStringLiteral("left %1").arg(guest));
        QTest::qWait(1500);
    }
    // The cube shows the written page again: focus it and look at the screen.
    Focus focus;
    if (!focusPage(wall, &focus) || !waitDrawn(wall))
        return 8;
    QTest::qWait(1000);
    grab(QStringLiteral("cube.png"));
    say(QStringLiteral("cube %1,%2,%3,%4")
            .arg(focus.rect.x())
            .arg(focus.rect.y())
            .arg(focus.rect.width())
            .arg(focus.rect.height()));
    QFile::copy(platform::suitePath(QStringLiteral("3Dtemplate/rose.jpg")),
                platform::suitePath(QStringLiteral("written.jpg")));

    // The toolbar: print the first page of the picker, then a new page, deleted again.
    if (!toolbar->isVisible() || !toolbar->templateToolsShown())
        return 9;
    inNextDialog([] {
        QTest::mouseClick(QApplication::activeModalWidget(), Qt::LeftButton, {}, QPoint(20, 20));
        clickInDialog(QStringLiteral("确认"));
    });
    QTest::mouseClick(toolbar->button(CPrivateMenu::kPrint), Qt::LeftButton);
    QFile::copy(platform::suitePath(QStringLiteral("print.pdf")),
                platform::suitePath(QStringLiteral("print1.pdf")));
    inNextDialog([] {
        QTest::mouseClick(QApplication::activeModalWidget(), Qt::LeftButton, {}, QPoint(20, 20));
        clickInDialog(QStringLiteral("确认"));
    });
    QTest::mouseClick(toolbar->button(CPrivateMenu::kPrint), Qt::LeftButton);
    say(QStringLiteral("printed twice"));
    // The pen-width slider's thumb (a pale knob) shows.
    const QImage slider = toolbar->penWidthSlider()->grab().toImage();
    int knob = 0;
    for (int y = 0; y < slider.height(); ++y)
        for (int x = 0; x < slider.width(); ++x)
            knob += qRed(slider.pixel(x, y)) > 230 && qGreen(slider.pixel(x, y)) > 210 &&
                            qBlue(slider.pixel(x, y)) > 180
                        ? 1
                        : 0;
    say(QStringLiteral("slider thumb %1").arg(knob));
    QTest::mouseClick(toolbar->button(CPrivateMenu::kNewPage), Qt::LeftButton);
    if (!QTest::qWaitFor(
            [&] {
                return wall.wall() && wall.controller()->currentFolder().size() &&
                       QFile::exists(platform::suitePath(QStringLiteral("3Dtemplate/rose-1.jpg")));
            },
            10000))
        return 10;
    QTest::qWait(2000); // the wall turns to the new page
    say(QStringLiteral("new page"));

    // Mail: both pages picked by touch, sent to the address typed; then none picked.
    const QDir pages(platform::suitePath(QStringLiteral("3Dtemplate")));
    QDir(platform::suiteDir()).mkpath(QStringLiteral("mailed"));
    for (const QString& name : pages.entryList(QDir::Files))
        QFile::copy(pages.filePath(name), platform::suitePath(QStringLiteral("mailed/") + name));
    whenDialog<QDialog>([&wall](QDialog* picker) {
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(64 + 20, 20));
        whenDialog<CSendMailDlg>([&wall](CSendMailDlg* mail) {
            say(QStringLiteral("mail dialog of ") + ownedBy(mail, &wall));
            mail->Recipient()->setText(QStringLiteral("guest@example.com"));
            QTest::mouseClick(mail->SendButton(), Qt::LeftButton);
        });
        clickInDialog(QStringLiteral("确认"));
    });
    QTest::mouseClick(toolbar->button(CPrivateMenu::kMail), Qt::LeftButton);
    inNextDialog([] { clickInDialog(QStringLiteral("确认")); });
    QTest::mouseClick(toolbar->button(CPrivateMenu::kMail), Qt::LeftButton);
    say(QStringLiteral("mailed"));
    inNextDialog([&wall] {
        say(QStringLiteral("keypad of ") + ownedBy(QApplication::activeModalWidget(), &wall));
        clickInDialog(QStringLiteral("1"));
        clickInDialog(QStringLiteral("确认")); // refused
        for (const char* digit : {"5", "2", "4"})
            clickInDialog(QString::fromLatin1(digit));
        clickInDialog(QStringLiteral("确认"));
    });
    QTest::mouseClick(toolbar->button(CPrivateMenu::kDelete), Qt::LeftButton);
    QTest::qWait(1000);
    say(QStringLiteral("deleted %1 of %2")
            .arg(QDir(platform::suitePath(QStringLiteral("3Dtemplate")))
                     .entryList(QDir::Files)
                     .size())
            .arg(2));

    // A third guest writes, re-signs (the page is its last saved state again) and writes on.
    if (!startWriting(wall))
        return 11;
    const QRect page = wall.writing()->pageRect();
    const QRect zone4 = wall.writing()->zoneRects()[3];
    const int top = page.top() + page.height() / 4;
    mouseStroke(&wall, QPoint(zone4.left() + zone4.width() / 4, top), {0, page.height() / 2}, 20);
    QTest::qWait(300);
    grab(QStringLiteral("resign1.png"));
    QTest::mouseClick(toolbar->button(CPrivateMenu::kReSign), Qt::LeftButton);
    QTest::qWait(300);
    grab(QStringLiteral("resign2.png"));
    const QByteArray resigned = fileBytes(QStringLiteral("3Dtemplate/rose.jpg"));
    const bool same =
        !resigned.isEmpty() && resigned == fileBytes(QStringLiteral("3DtemplateTemp/rose.jpg"));
    mouseStroke(&wall, QPoint(zone4.left() + zone4.width() * 3 / 4, top), {0, page.height() / 2},
                20);
    QTest::qWait(300);
    grab(QStringLiteral("resign3.png"));
    say(QStringLiteral("resigned %1 %2 %3")
            .arg(zone4.left() + zone4.width() / 4)
            .arg(zone4.left() + zone4.width() * 3 / 4)
            .arg(top + page.height() / 4));
    say(QStringLiteral("page is the working copy: %1, writing %2")
            .arg(same ? "yes" : "no", wall.controller()->writingMode() ? "on" : "off"));
    QTest::qWait(2100);
    QTest::mouseClick(&wall, Qt::LeftButton, {}, QPoint(5, 5));
    if (!QTest::qWaitFor([&] { return !wall.controller()->writingMode(); }, 10000))
        return 13;
    QFile::copy(platform::suitePath(QStringLiteral("3Dtemplate/rose.jpg")),
                platform::suitePath(QStringLiteral("resigned.jpg")));

    // Esc leaves; the guest's answer decides whether the pages stay.
    QTest::keyClick(&wall, Qt::Key_Escape);
    say(QStringLiteral("exit"));
    return 0;
}
