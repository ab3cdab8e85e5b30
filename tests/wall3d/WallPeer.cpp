// The wall window on a real display for the screenshot tests: wall_peer <suite> <pictures>
// [delete]. Loads the folder, waits for the camera, presses the second cube and says what it
// did. With "delete" it presses the first cube instead, deletes it with the toolbar's delete
// and the password, and says which files the folder holds and the wall shows once the wall
// is built again.
#include "CButtonEx.h"
#include "CPrivateMenu.h"
#include "CWallManager.h"
#include "CameraAnimator.h"
#include "CmfcVemoDlg.h"
#include "Paths.h"
#include "RuntimeDir.h"
#include "Seams.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString& text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// The screen point of the wall's cube `index`.
QPoint cubeAt(CmfcVemoDlg& wall, size_t index)
{
    QPoint at;
    wall.renderThread()->call([&](irr::IrrlichtDevice* device) {
        irr::scene::ISceneNode* node = wall.wall()->getNodes().at(index);
        const auto p = device->getSceneManager()
                           ->getSceneCollisionManager()
                           ->getScreenCoordinatesFrom3DPosition(node->getAbsolutePosition());
        at = QPoint(p.X, p.Y);
    });
    return at;
}

QString focusName(CmfcVemoDlg& wall)
{
    QString name;
    wall.renderThread()->call([&](irr::IrrlichtDevice*) {
        if (wall.animator()->focus())
            name = QString::fromUtf8(wall.animator()->focus()->getName());
    });
    return name;
}

QStringList shownNames(CmfcVemoDlg& wall)
{
    QStringList names;
    wall.renderThread()->call([&](irr::IrrlichtDevice*) {
        for (irr::scene::ISceneNode* node : wall.wall()->getNodes())
            names << QString::fromUtf8(node->getName());
    });
    return names;
}

// Types the password on the keypad of the dialog that is about to open and confirms it.
void typePasswordWhenAsked(const QString& password)
{
    QTimer::singleShot(200, [password] {
        if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000))
            return;
        QWidget* dialog = QApplication::activeModalWidget();
        auto click = [&](const QString& text) {
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == text)
                    QTest::mouseClick(b, Qt::LeftButton);
        };
        for (const QChar digit : password)
            click(QString(digit));
        click(QStringLiteral("确认"));
    });
}

// Focuses the first cube, deletes it with the password and reports.
void deleteFirst(CmfcVemoDlg& wall, const QString& folder)
{
    const QString victim = shownNames(wall).value(0);
    bool focused = false;
    for (int attempt = 0; attempt < 10 && !focused; ++attempt) {
        wall.pressAt(cubeAt(wall, 0)); // again while the camera still moved
        focused = QTest::qWaitFor([&] { return focusName(wall) == victim; }, 3000);
    }
    if (!focused) {
        say(QStringLiteral("no focus"));
        QApplication::exit(3);
        return;
    }
    typePasswordWhenAsked(QStringLiteral("524"));
    QTest::mouseClick(wall.toolbar()->button(CPrivateMenu::kDelete), Qt::LeftButton);
    wall.controller()->waitForLoads();
    say(QStringLiteral("deleted %1").arg(victim));
    say(QStringLiteral("files %1").arg(QDir(folder).entryList(QDir::Files, QDir::Name).join(' ')));
    say(QStringLiteral("on the wall %1").arg(shownNames(wall).join(' ')));
    QApplication::exit(0);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3 && argc != 4)
        return 2;
    const bool deleting = argc == 4 && QByteArray(argv[3]) == "delete";
    platform::prepareRuntimeEnvironment();
    QApplication app(argc, argv);
    platform::setSuiteDir(QString::fromLocal8Bit(argv[1]));
    QDir::setCurrent(platform::suiteDir());
    platform::installSeamsFromEnvironment();
    CmfcVemoDlg wall;
    if (!wall.OnInitDialog())
        return 1;
    say(QStringLiteral("photo %1x%2").arg(wall.photoSize().width()).arg(wall.photoSize().height()));
    const QString folder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    bool first = true;
    QObject::connect(&wall, &CmfcVemoDlg::folderShown, [&](int count) {
        if (!first)
            return; // the wall built again after a delete
        first = false;
        say(QStringLiteral("shown %1").arg(count));
        if (deleting) {
            QTimer::singleShot(0, &wall, [&] { deleteFirst(wall, folder); });
            return;
        }
        QTimer::singleShot(3000, &wall, [&] {
            const QPoint at = cubeAt(wall, 1);
            wall.pressAt(at);
            say(QStringLiteral("pressed %1,%2").arg(at.x()).arg(at.y()));
        });
    });
    wall.loadFolder(folder);
    return app.exec();
}
