/*
 * Checks the dialog helpers on plain Qt widgets: finding a control by its number, scaling and
 * re-laying out controls, and a button skin with a see-through colour. Each test builds its own
 * small widget tree. The numbers given with SetDlgItemId are the link that the lookup and the
 * layout table rely on, so they are set before either is used.
 */
#include "Controls.h"
#include "TestSupport.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

TEST(Controls, FoundByIdAtAnyDepth)
{
    QWidget dialog;
    auto* panel = new QWidget(&dialog);
    auto* button = new CButtonST(panel);
    SetDlgItemId(button, 1001);
    SetDlgItemId(panel, 7);
    EXPECT_EQ(GetDlgItem(&dialog, 1001), button);
    EXPECT_EQ(GetDlgItem(&dialog, 7), panel);
    EXPECT_EQ(GetDlgItem(&dialog, 1002), nullptr);
    EXPECT_EQ(GetDlgItem(nullptr, 1001), nullptr);
}

TEST(Controls, ScaledPositionTruncates)
{
    QWidget dialog;
    QWidget child(&dialog);
    child.setGeometry(561, 283, 47, 27);
    // Each product drops its fraction: 561 x 1.5 = 841.5 gives 841, and 283 x 2/3 = 188.67 gives
    // 188.
    SetControlPosition(&child, 1.5, 2.0 / 3.0);
    EXPECT_EQ(child.geometry(), QRect(841, 188, 70, 18));
}

TEST(Controls, AutoSizeMovesByAnchor)
{
    QWidget dialog;
    dialog.resize(1000, 800);
    // The dialog grows by 400 x 200. Row 5 takes 50 percent of that, so 900 + 200 = 1100 and 700 +
    // 100 = 800; row 1 scales its y by 1000/800, so 100 becomes 125.
    struct Row {
        int id;
        QRect start;
        AS_CTRLDATA data;
        QRect expected; // after growing the dialog to 1400 x 1000
    } rows[] = {
        {1, {900, 100, 50, 20}, {1, 4, 100, 2, 0, {}}, {1300, 125, 50, 20}},
        {2, {900, 400, 50, 20}, {2, 4, 100, 0, 0, {}}, {1300, 400, 50, 20}},
        {3, {10, 10, 50, 20}, {3, 1, 100, 0, 0, {}}, {10, 10, 50, 20}},
        {4, {0, 0, 800, 800}, {4, 32, 100, 2, 0, {}}, {0, 0, 1200, 1000}},
        {5, {900, 700, 50, 20}, {5, 4, 50, 1, 0, {}}, {1100, 800, 50, 20}},
    };
    std::vector<AS_CTRLDATA> table;
    for (const Row& r : rows) {
        auto* w = new QWidget(&dialog);
        w->setGeometry(r.start);
        SetDlgItemId(w, r.id);
        table.push_back(r.data);
    }
    table.push_back({99, 4, 100, 2, 0, {}}); // a row without a control is skipped
    CAutoCtrlSize layout;
    layout.AS_InitData(table.data(), int(table.size()), &dialog);
    layout.AS_OnSize(0, 1400, 1000);
    for (const Row& r : rows)
        EXPECT_EQ(GetDlgItem(&dialog, r.id)->geometry(), r.expected) << r.id;
    // Going back to the first size must restore each start exactly, so no rounding error may stay
    // behind.
    layout.AS_OnSize(0, 1000, 800);
    for (const Row& r : rows)
        EXPECT_EQ(GetDlgItem(&dialog, r.id)->geometry(), r.start) << r.id;
}

TEST(Controls, SkinButtonKeysOutItsTransparentColour)
{
    QWidget parent;
    parent.resize(60, 40);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(0, 200, 0));
    parent.setPalette(pal);
    parent.setAutoFillBackground(true);
    CButtonST button(&parent);
    button.setGeometry(0, 0, 60, 40);
    QImage skin(60, 40, QImage::Format_RGB32);
    skin.fill(Qt::black);
    QPainter(&skin).fillRect(10, 10, 20, 20, QColor(200, 0, 0));
    button.SetBitmaps(skin, qRgb(0, 0, 0));
    button.SetAlign(CButtonST::ST_ALIGN_OVERLAP);
    const QImage shot = parent.grab().toImage();
    EXPECT_EQ(shot.pixelColor(15, 15), QColor(200, 0, 0));
    EXPECT_EQ(shot.pixelColor(50, 5), QColor(0, 200, 0)); // the parent shows through

    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    // The red square covers x 10 to 29, so x = 30 hits a keyed-out pixel; the click must still
    // count.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(clicks, 1);
}
