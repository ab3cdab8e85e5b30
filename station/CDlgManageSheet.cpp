/*
 * Builds the settings window from a template and lays three page widgets over its tab control,
 * showing the one that matches the current tab. DoModal creates and loads the pages before the
 * event loop starts. Closing goes through done, which hides the window and then runs OnDestroy for
 * the closing work; the destructor calls it too, and a flag lets it run once.
 */
#include "CDlgManageSheet.h"

#include "CDlgConnect.h"
#include "CDlgHelp.h"
#include "CManagerDialog.h"
#include "CTessalyApp.h"
#include "DialogTemplate.h"
#include "Language.h"
#include "StationRole.h"

#include <QTabBar>
#include <QTabWidget>

namespace {
// The pages' font is fixed in pixels, so the dialog-unit layout holds on any screen.
constexpr int kFontPixels = 12;
} // namespace

CDlgManageSheet::CDlgManageSheet(CTessalyApp* app, QWidget* parent) : QDialog(parent), m_app(app)
{
    setWindowTitle(QStringLiteral("Tessaly 设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QFont f = font();
    f.setPixelSize(kFontPixels);
    setFont(f);
    setFixedSize(
        CreateTemplateControls(this, settings_templates::SheetSize(), settings_templates::Sheet()));
    // Found by type, so the template must have made its tab widget by now.
    m_tab = findChild<QTabWidget*>();
    connect(m_tab, &QTabWidget::currentChanged, this, &CDlgManageSheet::OnTabChange);
}

CDlgManageSheet::~CDlgManageSheet()
{
    // For a window destroyed without done; the pages are children and still exist here.
    OnDestroy();
}

int CDlgManageSheet::DoModal()
{
    OnInitDialog();
    return exec();
}

bool CDlgManageSheet::OnInitDialog()
{
    // 1: the tabs carry no pages of their own; the pages lie over the tab control.
    const QSignalBlocker quiet(m_tab);
    // The blocker lasts until this function returns, so neither addTab nor setCurrentIndex below
    // reaches OnTabChange; the pages are therefore shown and hidden by hand at the end.
    for (int text : {59, 60, 127})
        m_tab->addTab(new QWidget, GetLanStr(text));

    // 2
    m_manager = new CManagerDialog(m_app, this);
    m_manager->OnInitDialog();
    m_connect = new CDlgConnect(this);
    m_connect->hide();
    m_connect->OnInitDialog();
    m_help = new CDlgHelp(this);
    m_help->hide();
    m_help->OnInitDialog();

    // 3
    const QRect pages = rect().adjusted(5, 25, -5, -5);
    for (QWidget* page : {static_cast<QWidget*>(m_manager), static_cast<QWidget*>(m_connect),
                          static_cast<QWidget*>(m_help)}) {
        // The pages are siblings of the tab control, hence the raise; the 25 pixels at the top
        // leave its tabs uncovered.
        page->setGeometry(pages);
        page->raise();
    }

    // 4
    m_tab->setCurrentIndex(0);
    m_manager->show();
    m_connect->hide();
    m_help->hide();
    return true;
}

void CDlgManageSheet::OnTabChange()
{
    const int tab = m_tab->currentIndex();
    // The index is -1 when there are no tabs, and the pages are null until OnInitDialog has run.
    if (tab < 0 || tab > 2 || !m_manager)
        return;
    m_manager->setVisible(tab == 0);
    m_connect->setVisible(tab == 1);
    m_help->setVisible(tab == 2);
}

void CDlgManageSheet::done(int result)
{
    QDialog::done(result);
    OnDestroy();
}

void CDlgManageSheet::OnDestroy()
{
    // A null m_manager means OnInitDialog never ran, so there is nothing to finish or write.
    if (m_destroyed || !m_manager)
        return;
    m_destroyed = true;
    // A role still being applied decides whether this station is a server.
    m_connect->OnDestroy();
    if (g_serverRunning && m_app)
        CTessalyApp::StartDisplayProgram(m_app);
    m_manager->WritePresetWinners();
}
