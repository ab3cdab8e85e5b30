// The registration utility's window: its controls where the dialog units put them, every text
// whole in the CJK font, and the keys that close it.
#include "CKobrelDlg.h"
#include "Controls.h"
#include "Paths.h"
#include "RecordingMessageBoxes.h"
#include "Seams.h"

#include "TestSupport.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The rectangle a control draws its text in.
QRect textArea(QWidget* control)
{
    // The style takes its frame and margins off a button, so the text has less room than the
    // widget's own rectangle suggests.
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    return control->contentsRect();
}

// Works for buttons and labels only; for any other widget the second cast gives null.
QString textOf(QWidget* control)
{
    if (auto* button = qobject_cast<QPushButton*>(control))
        return button->text();
    return qobject_cast<QLabel*>(control)->text();
}

} // namespace

TEST(KobrelDlg, ControlsSitWhereTheDialogUnitsSayWithEveryTextWholeInTheCjkFont)
{
    // The built suite folder: its list file names no plug-in.
    platform::setSuiteDir(QStringLiteral(SUITE_DIR));
    CKobrelDlg dlg;
    // Called by hand, and before show(), so the window is set up by the time it is checked.
    dlg.OnInitDialog();
    dlg.show();
    EXPECT_TRUE(dlg.pluginList().isEmpty());
    EXPECT_FALSE(dlg.windowIcon().isNull());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("注册插件工具"));
    EXPECT_EQ(dlg.size(), QSize(303, 120));
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()) << "the window has a fixed size";

    struct Control {
        QWidget* widget;
        QRect rect;
        const char* text;
    };
    // These pixels agree with 7/4 per horizontal and 15/8 per vertical dialog unit, rounded: a
    // button at 2, 6 sized 62 x 30 gives 3.5, 11.25, 108.5 and 56.25, hence 4, 11, 109 and 56.
    const Control controls[] = {
        {GetDlgItem(&dlg, CKobrelDlg::IDC_REGISTER), QRect(4, 11, 109, 56), "注册插件"},
        {GetDlgItem(&dlg, CKobrelDlg::IDC_UNINSTALL), QRect(159, 11, 109, 56), "卸载插件"},
        {dlg.findChild<QLabel*>(), QRect(9, 77, 280, 24),
         "此模块用于注册相机模块,如需接相机,则点击注册"},
    };
    for (const Control& c : controls) {
        ASSERT_NE(c.widget, nullptr) << c.text;
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.widget->geometry(), c.rect);
        const QString text = textOf(c.widget);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        const QFont font = c.widget->font();
        // QFontInfo reports the font really used, whereas font() only repeats the name asked for,
        // so a missing font shows up here.
        EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Noto Sans CJK SC"));
        const QFontMetrics metrics(font);
        for (char32_t ch : text.toUcs4())
            EXPECT_TRUE(metrics.inFontUcs4(ch)) << "no glyph for U+" << std::hex << uint32_t(ch);
        const QRect area = textArea(c.widget);
        // The rectangle grows past `area` when the text is too wide or too high for it, which is
        // what the next check looks for.
        const QRect needed = metrics.boundingRect(area, Qt::AlignCenter, text);
        EXPECT_TRUE(area.contains(needed)) << "needs " << needed.width() << "x" << needed.height()
                                           << ", has " << area.width() << "x" << area.height();
    }
}

TEST(KobrelDlg, EnterAndEscapeCloseTheWindowRatherThanPressTheFocusedButton)
{
    QTemporaryDir suite;
    platform::setSuiteDir(suite.path());
    // A press would say the named plug-in cannot be loaded.
    ASSERT_TRUE(testsupport::writeFile(suite.filePath(QStringLiteral("ocxlst.ini")),
                                       "[ActiveX]\nOne=absent.so\n"));
    auto recording = std::make_unique<platform::fake::RecordingMessageBoxes>();
    // Ownership moves into the seams on the next line, so this pointer is good only until the
    // saved boxes are put back.
    auto* recorded = recording.get();
    auto saved = std::exchange(platform::seams().messageBoxes, std::move(recording));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        // Each key closes its window, so the next one needs a new window.
        CKobrelDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        // The key goes straight to the Register button, as if that had the focus.
        QTest::keyClick(GetDlgItem(&dlg, CKobrelDlg::IDC_REGISTER), key);
        EXPECT_FALSE(dlg.isVisible()) << "key " << key;
    }
    EXPECT_TRUE(recorded->shown.isEmpty()) << "a key pressed the button";
    platform::seams().messageBoxes = std::move(saved);
}
