/*
 * Lets a guest look up a table by part of a name in a modeless dialog over a parsed seat list.
 * ShowSearchDlg() makes or reuses the dialog, has it reload the list from the configured file,
 * then shows it; each edit of the query runs ShowMatches(), which refills the tree from
 * SeatList::Find(). Names and queries are compared in the same comparable() form, which is stored
 * beside the seats so that names are converted once per load.
 */
#include "SeatGuide.h"

#include "CIni.h"
#include "OnScreenKeyboard.h"
#include "Paths.h"

#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Applied to both sides of a comparison: "Li Ming" becomes "liming", so the query "im" finds it
// across the blank.
QString comparable(const QString& text)
{
    QString key = text.toCaseFolded();
    key.removeIf([](QChar c) { return c.isSpace(); });
    return key;
}

class SeatGuideDialog : public QDialog {
public:
    explicit SeatGuideDialog(QWidget* parent) : QDialog(parent)
    {
        setWindowTitle(kSeatGuideTitle);
        // Closing deletes the dialog, which empties g_dialog, so the next ShowSearchDlg() builds a
        // new one.
        setAttribute(Qt::WA_DeleteOnClose);
        QFont big = font();
        big.setPointSize(20);
        setFont(big);
        auto* layout = new QVBoxLayout(this);
        m_query = new QLineEdit(this);
        m_query->setPlaceholderText(QStringLiteral("请输入姓名中的字"));
        m_query->setObjectName(QStringLiteral("query"));
        m_found = new QTreeWidget(this);
        m_found->setObjectName(QStringLiteral("found"));
        m_found->setColumnCount(2);
        m_found->setHeaderLabels({QStringLiteral("姓名"), QStringLiteral("桌号")});
        m_found->setRootIsDecorated(false);
        m_found->header()->setSectionResizeMode(QHeaderView::Stretch);
        // Keeps the keyboard focus in the query field when a guest touches a result.
        m_found->setFocusPolicy(Qt::NoFocus);
        m_status = new QLabel(this);
        m_status->setObjectName(QStringLiteral("status"));
        auto* close = new QPushButton(QStringLiteral("关闭"), this);
        // Otherwise Enter in the query field would press this button and close the guide.
        close->setAutoDefault(false);
        layout->addWidget(m_query);
        layout->addWidget(m_found, 1);
        layout->addWidget(m_status);
        layout->addWidget(close);
        connect(m_query, &QLineEdit::textChanged, this, [this] { ShowMatches(); });
        connect(close, &QPushButton::clicked, this, &QDialog::close);
        resize(720, 560);
    }

    void Reload()
    {
        const QString path = SeatList::ConfiguredPath();
        m_list = path.isEmpty() ? SeatList() : SeatList::Load(path);
        ShowMatches();
    }

protected:
    void showEvent(QShowEvent* e) override
    {
        QDialog::showEvent(e);
        platform::OnScreenKeyboard::Show();
    }
    void hideEvent(QHideEvent* e) override
    {
        platform::OnScreenKeyboard::Hide();
        QDialog::hideEvent(e);
    }

private:
    void ShowMatches()
    {
        // Also deletes the old items, which the tree owns.
        m_found->clear();
        // A missing or empty list is told apart from a query without a match.
        if (m_list.seats().empty()) {
            m_status->setText(QStringLiteral("还没有座位表，请联系工作人员"));
            return;
        }
        const std::vector<Seat> seats = m_list.Find(m_query->text());
        for (const Seat& s : seats)
            new QTreeWidgetItem(m_found, {s.name, s.table});
        if (m_query->text().trimmed().isEmpty())
            m_status->setText(QStringLiteral("输入姓名即可查找座位"));
        else if (seats.empty())
            m_status->setText(QStringLiteral("没有找到，请换个字试试"));
        else
            m_status->clear();
    }

    SeatList m_list;
    QLineEdit* m_query = nullptr;
    QTreeWidget* m_found = nullptr;
    QLabel* m_status = nullptr;
};

QPointer<SeatGuideDialog> g_dialog;

} // namespace

SeatList SeatList::Parse(const QByteArray& utf8)
{
    SeatList list;
    QString text = QString::fromUtf8(utf8);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    for (const QString& line : text.split(u'\n')) {
        qsizetype comma = -1;
        // Stops at the first comma, so "Ann,3,window" gives the name "Ann" and the table
        // "3,window"; the trimming below also drops the carriage return of a CRLF line.
        for (qsizetype i = 0; i < line.size() && comma < 0; ++i) {
            if (line[i] == u',' || line[i] == QChar(0xFF0C))
                comma = i;
        }
        if (comma < 0)
            continue;
        Seat seat{line.left(comma).trimmed(), line.mid(comma + 1).trimmed()};
        if (seat.name.isEmpty() || seat.table.isEmpty())
            continue;
        // m_keys[i] belongs to m_seats[i], so both must grow together; the key is made first
        // because the seat is moved from next.
        list.m_keys.push_back(comparable(seat.name));
        list.m_seats.push_back(std::move(seat));
    }
    return list;
}

SeatList SeatList::Load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Parse(file.readAll());
}

QString SeatList::ConfiguredPath()
{
    const CIni ini(QStringLiteral("Bin/config.ini"));
    const QString name =
        platform::toSlashes(ini.GetSValue(QStringLiteral("Halvex"), kSeatListKey).trimmed());
    return name.isEmpty() ? QString() : platform::suitePath(name);
}

std::vector<Seat> SeatList::Find(const QString& part) const
{
    const QString key = comparable(part);
    std::vector<Seat> found;
    // An empty key is contained in every name and would list all guests.
    if (key.isEmpty())
        return found;
    for (size_t i = 0; i < m_seats.size(); ++i) {
        if (m_keys[i].contains(key))
            found.push_back(m_seats[i]);
    }
    return found;
}

void ShowSearchDlg(QWidget* parent)
{
    if (!g_dialog)
        g_dialog = new SeatGuideDialog(parent);
    // An open guide is reloaded too: its typed query stays and is matched against the new list.
    g_dialog->Reload();
    g_dialog->show();
    g_dialog->raise();
    g_dialog->activateWindow();
}

QDialog* SearchDlg()
{
    return g_dialog;
}
