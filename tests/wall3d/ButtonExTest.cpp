// The owner-drawn button's three pictures, black key and background.
#include "CButtonEx.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// A 20 x 20 picture of `c`; a valid `centre` colours the block from 5 to 14 in both directions.
QImage solid(QColor c, QColor centre = QColor())
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(c);
    if (centre.isValid())
        for (int y = 5; y < 15; ++y)
            for (int x = 5; x < 15; ++x)
                image.setPixelColor(x, y, centre);
    return image;
}

// Grabbing paints the button in its present state, so it needs no window on screen.
QColor at(UICONTROL::CButtonEx& b, QPoint p)
{
    return b.grab().toImage().pixelColor(p);
}

} // namespace

TEST(ButtonEx, PicturePerStateAndBlackKey)
{
    UICONTROL::CButtonEx button;
    button.resize(40, 40);
    button.normalPicture().setImage(solid(Qt::red));
    button.hoverPicture().setImage(solid(Qt::green));
    button.pressedPicture().setImage(solid(Qt::blue, Qt::black));
    EXPECT_EQ(at(button, {2, 2}), QColor(Qt::red));

    // Sent directly, so hovering does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.hovering());
    EXPECT_EQ(at(button, {2, 2}), QColor(Qt::green));

    // The button is still hovered here, so blue also shows that pressed wins over hover.
    button.setDown(true);
    EXPECT_EQ(at(button, {2, 2}), QColor(Qt::blue));
    // Stretched from 20 to 40 pixels, the black block spans 10 to 29: this point lies inside it,
    // while (2, 2) lies in the blue border.
    EXPECT_EQ(at(button, {20, 20}), QColor(Qt::black)) << "opaque without the black key";

    button.setTransparent(false);
    button.setBlackKey(true);
    EXPECT_EQ(at(button, {20, 20}), QColor(0xA4, 0xE5, 0xEF))
        << "black lets the background through";
    // Released before the pointer leaves, so that the last check sees neither state and expects
    // the normal picture.
    button.setDown(false);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.hovering());
    EXPECT_EQ(at(button, {2, 2}), QColor(Qt::red));
}

// A toolbar button is given only its normal picture: under the pointer (where a touch leaves
// it) and while pressed it keeps that picture instead of going blank.
TEST(ButtonEx, TheNormalPictureStandsInForMissingOnes)
{
    UICONTROL::CButtonEx button;
    button.resize(40, 40);
    button.setBlackKey(true);
    button.normalPicture().setImage(solid(Qt::red));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    // Stops the test here if hovering failed, as the next check would then only see the normal
    // state.
    ASSERT_TRUE(button.hovering());
    EXPECT_EQ(at(button, {20, 20}), QColor(Qt::red)) << "hovered";
    button.setDown(true);
    EXPECT_EQ(at(button, {20, 20}), QColor(Qt::red)) << "pressed";
}

TEST(ButtonEx, NoPicturesPaintNothingAndClicksStillArrive)
{
    UICONTROL::CButtonEx button;
    button.resize(30, 30);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    // click() emits the signal before it returns, so no event loop is needed.
    button.click();
    EXPECT_EQ(clicks, 1);
    QImage shot(30, 30, QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    // With empty flags render() leaves out the window background, which would otherwise cover the
    // transparent image; alpha 0 then shows the button itself painted nothing at that point.
    button.render(&shot, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(shot.pixelColor(15, 15).alpha(), 0);
}
