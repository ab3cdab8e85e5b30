/*
 * Runs the settings page for the station's role, dwell time, photo zoom, autostart and display
 * type. The constructor builds the controls from a template and connects them; OnInitDialog then
 * fills them, partly through the same handlers, so a stored value is checked like a typed one.
 * Simple settings are written to the file as they change. A client or server role is first only
 * shown, then handed to m_roleTask by OnConfigureRole; the role controls stay locked until the
 * task's finished signal reaches OnRoleApplied.
 */
#include "CDlgConnect.h"

#include "Autostart.h"
#include "CIPAddressCtrl.h"
#include "CIni.h"
#include "Controls.h"
#include "DialogTemplate.h"
#include "Display.h"
#include "Language.h"
#include "PhotoSettings.h"
#include "Seams.h"
#include "Settings.h"
#include "SettingsPageRules.h"
#include "StationNetwork.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

namespace {

using namespace settings;

const QString kTips = QStringLiteral("Tips");

QString failureText(ServerFailure why)
{
    switch (why) {
    case ServerFailure::KeyRefused:
        return QStringLiteral("连接失败：本机的站点密钥与服务器不一致");
    case ServerFailure::OtherVersion:
        return QStringLiteral("连接失败：服务器的软件版本与本机不同");
    case ServerFailure::TooSlow:
        return QStringLiteral("连接失败：服务器连不上或响应太慢，请检查网络");
    case ServerFailure::Unreachable:
    case ServerFailure::None:
        break;
    }
    return QStringLiteral("连接失败：无法连接到服务器，请检查服务器IP和网络");
}

// What the operator must know of the sign-ins on their way to the server; empty when all is
// well.
QString handOverNote()
{
    const ServerLinkState link = GetServerLinkState();
    if (!link.client)
        return {};
    // The first condition that holds gives the text: with 2 sign-ins held in memory and 3 refused,
    // it speaks of the 2, which would be lost when the program closes.
    if (link.inMemoryOnly > 0)
        return QStringLiteral("%1份签到未能存入待发送文件夹，请检查存储盘，关闭软件会丢失")
            .arg(link.inMemoryOnly);
    if (link.refused > 0)
        return QStringLiteral("%1份签到的文件无法发送（存储文件夹内的链接或无法读取），"
                              "已留在待发送文件夹，请检查存储盘")
            .arg(link.refused);
    if (link.unreachable)
        return QStringLiteral("服务器暂时连不上：签到照片已保存在本机，服务器恢复后自动发送");
    return {};
}

} // namespace

CDlgConnect::CDlgConnect(QWidget* parent) : QWidget(parent)
{
    resize(CreateTemplateControls(this, settings_templates::ConnectionSize(),
                                  settings_templates::Connection()));
    // The ids and types must match the template: these pointers, and several casts further down,
    // are used without a null check.
    m_address = qobject_cast<CIPAddressCtrl*>(Control(1059));
    m_dwellEdit = qobject_cast<QLineEdit*>(Control(1062));
    m_zoomEdit = qobject_cast<QLineEdit*>(Control(1002));

    // clicked is not emitted by setChecked(), so Check() can move a radio button without running
    // its handler.
    auto clicked = [this](int id, auto handler) {
        connect(qobject_cast<QAbstractButton*>(Control(id)), &QAbstractButton::clicked, this,
                handler);
    };
    for (int way : {kWayStandalone, kWayClient, kWayServer})
        clicked(settings_page::RoleRadio(way), [this, way] { SelectStationRole(way); });
    clicked(1060, [this] { OnConfigureRole(); });
    clicked(1076, [this] { ToggleAutoStart(); });
    for (int id : {1078, 1079, 1081, 1085, 1096}) {
        const int type = settings_page::DisplayTypeOfRadio(id);
        clicked(id, [this, type] { SelectDisplayType(type); });
    }
    // Both boxes are checked on each change of text, so a half-typed number can already bring up
    // the warning.
    connect(m_dwellEdit, &QLineEdit::textChanged, this, &CDlgConnect::WriteDwellTime);
    connect(m_zoomEdit, &QLineEdit::textChanged, this, &CDlgConnect::WriteZoomPercent);
    connect(&m_roleTask, &StationRoleTask::finished, this, &CDlgConnect::OnRoleApplied);
}

CDlgConnect::~CDlgConnect()
{
    OnDestroy();
}

QWidget* CDlgConnect::Control(int id) const
{
    return GetDlgItem(this, id);
}

void CDlgConnect::Check(int id)
{
    if (auto* radio = qobject_cast<QAbstractButton*>(Control(id)))
        radio->setChecked(true);
}

bool CDlgConnect::OnInitDialog()
{
    const CIni ini(kConfigFile);
    // 1
    SetTemplateTexts(this, settings_templates::Connection());
    // 2-3
    m_zoomPercent = ini.GetIValue(section::kConnect, key::kPercent);
    ShowPhotoSize();
    // 4
    SelectStationRole(ini.File().readInt(section::kConnect, key::kWay, 0));
    // 5: filling the boxes counts as typing into them.
    m_dwellTime = ini.GetIValue(section::kConnect, key::kTime);
    // A stored number outside the range brings up the warning while the page opens.
    m_dwellEdit->setText(QString::number(m_dwellTime));
    m_zoomEdit->setText(QString::number(m_zoomPercent));
    // 6: the caption offers what a press does.
    m_autoStart = platform::isAutoStartEnabled(settings_page::kAutoStartName);
    qobject_cast<QAbstractButton*>(Control(1076))->setText(GetLanStr(m_autoStart ? 114 : 113));
    // 7
    const int radio =
        settings_page::DisplayRadioForType(ini.GetIValue(section::kVersion, key::kDisplayType));
    if (radio != 0) {
        Check(radio);
    } else if (auto* group = qobject_cast<QAbstractButton*>(Control(1078))->group()) {
        // An exclusive group does not let its checked button be cleared, so exclusivity is off
        // while the buttons are unchecked.
        group->setExclusive(false);
        for (QAbstractButton* b : group->buttons())
            b->setChecked(false);
        group->setExclusive(true);
    }
    return true;
}

// Changes the page alone: no setting is written and no task started, so OnRoleApplied can use it
// to go back to the role in force.
void CDlgConnect::ShowRole(int role)
{
    if (role == kWayStandalone) {
        m_address->ClearAddress();
        m_address->setEnabled(false);
    } else if (role == kWayClient) {
        // The address is not filled here; SelectStationRole does that before it calls this method.
        m_address->setEnabled(true);
    } else if (role == kWayServer) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        GetLocalIPAddress(a, b, c, d);
        m_address->SetAddress(int(a), int(b), int(c), int(d));
        m_address->setEnabled(false);
    }
    if (const int radio = settings_page::RoleRadio(role))
        Check(radio);
    ShowRoleHint(role);
}

void CDlgConnect::SelectStationRole(int role)
{
    if (role == kWayClient) {
        // A stored address that is no dotted address shows blank fields.
        const CIni ini(kConfigFile);
        const auto octets =
            settings_page::DottedAddress(ini.GetSValue(section::kConnect, key::kLastIp));
        if (octets)
            m_address->SetAddress((*octets)[0], (*octets)[1], (*octets)[2], (*octets)[3]);
        else
            m_address->ClearAddress();
    }
    ShowRole(role);
    // Standalone is stored at once and needs a task only while a server runs; the client and
    // server roles wait for OnConfigureRole.
    if (role == kWayStandalone) {
        CIni(kConfigFile).WriteValue(section::kConnect, key::kWay, kWayStandalone);
        g_clientConnected = 0;
        // The controls are locked only if the task has started, because its finished signal is
        // what unlocks them.
        if (g_serverRunning && m_roleTask.start(std::nullopt, kWayStandalone))
            SetRoleControlsEnabled(false);
    } else if (role == kWayServer) {
        g_clientConnected = 0;
    }
}

void CDlgConnect::ShowRoleHint(int role)
{
    static const int hints[] = {61, 62, 63};
    // The role indexes hints[], so the range check must match its three entries; a stored role of
    // 7 leaves the label empty.
    QString hint = role >= 0 && role <= 2 ? QString(GetLanStr(hints[role])) : QString();
    // A client whose sign-ins cannot reach the server is told so in place of the hint.
    if (const QString note = handOverNote(); role == kWayClient && !note.isEmpty())
        hint = note;
    qobject_cast<QLabel*>(Control(1057))->setText(hint);
}

void CDlgConnect::SetRoleControlsEnabled(bool enabled)
{
    for (int id : {1054, 1055, 1056, 1060})
        Control(id)->setEnabled(enabled);
}

void CDlgConnect::OnConfigureRole()
{
    if (m_roleTask.busy())
        return;
    // Standalone holds when neither the client nor the server button is checked.
    int role = kWayStandalone;
    if (qobject_cast<QAbstractButton*>(Control(1055))->isChecked())
        role = kWayClient;
    else if (qobject_cast<QAbstractButton*>(Control(1056))->isChecked())
        role = kWayServer;

    std::optional<QByteArray> address;
    if (role == kWayClient) {
        std::array<int, 4> o{};
        m_address->GetAddress(o);
        address = QStringLiteral("%1.%2.%3.%4").arg(o[0]).arg(o[1]).arg(o[2]).arg(o[3]).toUtf8();
    }
    if (m_roleTask.start(address, role))
        SetRoleControlsEnabled(false);
}

void CDlgConnect::OnRoleApplied(int way, bool applied)
{
    SetRoleControlsEnabled(true);
    // A failed change to standalone shows no box, but roleApplied still reports it.
    if (!applied && (way == kWayClient || way == kWayServer)) {
        platform::warningBox(this, kTips,
                             way == kWayClient ? failureText(m_roleTask.failure())
                                               : QString(GetLanStr(72)));
        // The buttons still show the role that failed, so the page is set back.
        ShowRole(StationRoleInForce());
    }
    emit roleApplied(way, applied);
}

void CDlgConnect::WriteDwellTime()
{
    const auto seconds = settings_page::DwellTime(m_dwellEdit->text());
    // The rejected text stays in the box, while the member and the file keep the last accepted
    // number.
    if (!seconds) {
        platform::warningBox(this, kTips,
                             QStringLiteral("请输入%1到%2之间的整数")
                                 .arg(settings_page::kDwellMin)
                                 .arg(settings_page::kDwellMax));
        return;
    }
    m_dwellTime = *seconds;
    CIni(kConfigFile).WriteValue(section::kConnect, key::kTimeWritten, m_dwellTime);
}

void CDlgConnect::WriteZoomPercent()
{
    const int percent = settings_page::ZoomPercent(m_zoomEdit->text());
    if (!settings_page::ZoomPercentInRange(percent)) {
        platform::warningBox(this, kTips, GetLanStr(99));
        return;
    }
    m_zoomPercent = percent;
    CIni(kConfigFile).WriteValue(section::kConnect, key::kPercent, percent);
    ShowPhotoSize();
}

void CDlgConnect::ShowPhotoSize()
{
    const QSize size = GetAdjustPhotoSize();
    QString text = GetLanStr(101);
    // Each pass fills the first %d still left: "%d x %d" with 640 and 480 becomes "640 x %d", then
    // "640 x 480". A text with one %d shows the width alone.
    for (int value : {size.width(), size.height()}) {
        const qsizetype at = text.indexOf(QStringLiteral("%d"));
        if (at >= 0)
            text.replace(at, 2, QString::number(value));
    }
    qobject_cast<QLabel*>(Control(1072))->setText(text);
}

void CDlgConnect::ToggleAutoStart()
{
    auto* button = qobject_cast<QAbstractButton*>(Control(1076));
    m_autoStart = !m_autoStart;
    if (m_autoStart) {
        if (platform::enableAutoStart(QCoreApplication::applicationFilePath(),
                                      settings_page::kAutoStartName)) {
            // Text 113 names switching on and 114 switching off: the box says what was done, the
            // button what the next press does.
            platform::warningBox(this, kTips, GetLanStr(113));
            button->setText(GetLanStr(114));
        } else {
            // The flag goes back and the caption stays, so the next press tries again.
            m_autoStart = false;
        }
    } else {
        platform::disableAutoStart(settings_page::kAutoStartName);
        platform::warningBox(this, kTips, GetLanStr(114));
        button->setText(GetLanStr(113));
    }
}

void CDlgConnect::SelectDisplayType(int type)
{
    CIni(kConfigFile).WriteValue(section::kVersion, key::kDisplayType, type);
    SetDisplayType(type);
}

void CDlgConnect::OnDestroy()
{
    // A role task still running has to end before the page's members are destroyed.
    m_roleTask.wait();
}
