// The reference of the station's start: a bare Qt window over the whole screen, one plain
// colour, started as the station is.
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace {

class Plain : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(40, 160, 90)); }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Plain window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.show();
    return app.exec();
}
