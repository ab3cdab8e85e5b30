// The wall window on a real display for the screenshot test: wall_peer <suite> <pictures>
// Loads the folder, waits for the camera, presses the second cube and says what it did.
#include "CWallManager.h"
#include "CmfcVemoDlg.h"
#include "Paths.h"
#include "RuntimeDir.h"
#include "Seams.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    platform::prepareRuntimeEnvironment();
    QApplication app(argc, argv);
    platform::setSuiteDir(QString::fromLocal8Bit(argv[1]));
    QDir::setCurrent(platform::suiteDir());
    platform::installSeamsFromEnvironment();
    CmfcVemoDlg wall;
    if (!wall.OnInitDialog())
        return 1;
    std::printf("photo %dx%d\n", wall.photoSize().width(), wall.photoSize().height());
    std::fflush(stdout);
    QObject::connect(&wall, &CmfcVemoDlg::folderShown, [&](int count) {
        std::printf("shown %d\n", count);
        std::fflush(stdout);
        QTimer::singleShot(3000, &wall, [&] {
            QPoint at;
            wall.renderThread()->call([&](irr::IrrlichtDevice* device) {
                irr::scene::ISceneNode* node = wall.wall()->getNodes().at(1);
                const auto p =
                    device->getSceneManager()
                        ->getSceneCollisionManager()
                        ->getScreenCoordinatesFrom3DPosition(node->getAbsolutePosition());
                at = QPoint(p.X, p.Y);
            });
            wall.pressAt(at);
            std::printf("pressed %d,%d\n", at.x(), at.y());
            std::fflush(stdout);
        });
    });
    wall.loadFolder(QDir(QString::fromLocal8Bit(argv[2])).absolutePath());
    return app.exec();
}
