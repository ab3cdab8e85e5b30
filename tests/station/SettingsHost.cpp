// Shows the settings window on the X display for the screen test: settings_host <suite>
// Prints "tab <i> <x> <y>" for the centre of each tab, "text <page> <id> <x> <y> <w> <h>
// <kind>" for each control that shows a text (screen coordinates; kind label, lines (a
// wrapped label), button or choice), then "ready"; it runs until it is ended.
#include "CDlgConnect.h"
#include "CDlgHelp.h"
#include "CDlgManageSheet.h"
#include "CManagerDialog.h"
#include "CTessalyApp.h"
#include "Controls.h"
#include "Language.h"
#include "Paths.h"
#include "Seams.h"
#include "SettingsTemplates.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication qt(argc, argv);
    const QString suite = QString::fromLocal8Bit(argv[1]);
    platform::setSuiteDir(suite);
    platform::installSeamsFromEnvironment();
    LoadLanguageTable(suite + QStringLiteral("/Bin/language.ini"));
    CTessalyApp app;
    app.SetStorageRoot(suite + QStringLiteral("/Data/") + GetLanStr(56) + u'/');
    CDlgManageSheet sheet(&app);
    sheet.OnInitDialog();
    sheet.move(40, 40);
    sheet.show();
    QApplication::processEvents();

    QTabBar* bar = sheet.Tabs()->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        const QPoint c = bar->mapToGlobal(bar->tabRect(i).center());
        std::printf("tab %d %d %d\n", i, c.x(), c.y());
    }
    const struct {
        QWidget* page;
        const std::vector<settings_templates::ControlSpec>& controls;
    } pages[] = {{sheet.ManagerPage(), settings_templates::Management()},
                 {sheet.ConnectPage(), settings_templates::Connection()},
                 {sheet.HelpPage(), settings_templates::Help()}};
    for (int p = 0; p < 3; ++p) {
        for (const auto& spec : pages[p].controls) {
            QWidget* w = GetDlgItem(pages[p].page, spec.id);
            QString kind;
            if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
                kind = label->wordWrap() ? QStringLiteral("lines") : QStringLiteral("label");
            else if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty())
                kind = qobject_cast<QPushButton*>(w) ? QStringLiteral("button")
                                                     : QStringLiteral("choice");
            if (kind.isEmpty())
                continue;
            const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
            std::printf("text %d %d %d %d %d %d %s\n", p, spec.id, r.x(), r.y(), r.width(),
                        r.height(), qPrintable(kind));
        }
    }
    const QRect frame(sheet.mapToGlobal(QPoint(0, 0)), sheet.size());
    std::printf("window %d %d %d %d\nready\n", frame.x(), frame.y(), frame.width(), frame.height());
    std::fflush(stdout);
    return qt.exec();
}
