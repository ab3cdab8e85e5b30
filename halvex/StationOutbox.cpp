#include "StationOutbox.h"

#include "FileStatus.h"
#include "Paths.h"
#include "SafeWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>

using namespace std::chrono;
using station_protocol::Kind;

namespace {

const QString kSuffix = QStringLiteral(".signin");

std::optional<Kind> kindNamed(const QString& name)
{
    for (const Kind kind : {Kind::WithTemplate, Kind::Leaf, Kind::Audio, Kind::NoTemplate}) {
        if (station_protocol::kindFolder(kind) == name)
            return kind;
    }
    return std::nullopt;
}

QByteArray manifest(const QByteArray& id, const SignInFiles& files)
{
    QJsonArray list;
    for (const auto& [kind, path] : files) {
        list.append(QJsonObject{{QStringLiteral("kind"), station_protocol::kindFolder(kind)},
                                {QStringLiteral("path"), path}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id.toHex())},
                                     {QStringLiteral("files"), list}})
        .toJson();
}

bool parseManifest(const QByteArray& bytes, QByteArray& id, SignInFiles& files)
{
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    id = QByteArray::fromHex(object.value(QStringLiteral("id")).toString().toLatin1());
    files.clear();
    for (const QJsonValue& entry : object.value(QStringLiteral("files")).toArray()) {
        const auto kind = kindNamed(entry[QStringLiteral("kind")].toString());
        const QString path = entry[QStringLiteral("path")].toString();
        if (!kind || path.isEmpty())
            return false;
        files.emplace_back(*kind, path);
    }
    return id.size() == station_protocol::kIdBytes && !files.empty();
}

// "WithTemplate/14-5-7.jpg": what an operator finds in the storage tree.
QString describe(const SignInFiles& files)
{
    if (files.empty())
        return QStringLiteral("(no files)");
    const QFileInfo first(files.front().second);
    return first.dir().dirName() + QLatin1Char('/') + first.fileName();
}

// The names below the storage root R of a file the station saved for a sign-in:
// "Storage", the day folder "Y-M-D" (none with [config] saveonefolder), the kind's folder
// and "H-M-S" (or "H-M-S_N" when taken) with the kind's extension. Empty for any other path.
QStringList treeNames(const QString& root, const QString& path, Kind kind)
{
    static const QRegularExpression day(QStringLiteral("^[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}$"));
    static const QRegularExpression name(
        QStringLiteral("^[0-9]{1,2}-[0-9]{1,2}-[0-9]{1,2}(_[0-9]{1,6})?\\.([a-z]{3})$"));
    if (root.isEmpty() || !path.startsWith(root))
        return {};
    const QStringList names = path.mid(root.size()).split(QLatin1Char('/'));
    if (names.size() != 3 && names.size() != 4)
        return {};
    if (names.front() != QLatin1String("Storage") ||
        (names.size() == 4 && !day.match(names[1]).hasMatch()) ||
        names[names.size() - 2] != station_protocol::kindFolder(kind))
        return {};
    const auto match = name.match(names.back());
    if (!match.hasMatch() || match.captured(2) != station_protocol::kindExtension(kind))
        return {};
    return names;
}

// A file of a sign-in that cannot go to the server: why, and whether it is there at all (one
// that is there must not be given up).
struct Refusal {
    QString text;
    bool present = true;
};

// What of a sign-in's files may go to the server, read through the handles that were
// examined, so that what was examined is what is sent, whatever the names in the storage tree
// lead to by then. The storage root, "Storage" and the day folder may be reached through
// links (an operator moves the pictures to a bigger disk and links them back); the kind's
// folder and the file, which the station makes itself, may not. Files that are missing are
// left out quietly (a voice note never written); every other file left out is in `refused`.
SignInContents heldContents(const QString& root, const SignInFiles& files,
                            std::vector<Refusal>& refused)
{
    SignInContents contents;
    for (const auto& [kind, path] : files) {
        const QStringList names = treeNames(root, path, kind);
        if (names.isEmpty()) {
            const QFileInfo info(path);
            refused.push_back({QStringLiteral("%1 (not a %2 file of the storage tree)")
                                   .arg(path, station_protocol::kindFolder(kind)),
                               info.exists() || info.isSymLink()});
            continue;
        }
        const QString start = root + names.mid(0, names.size() - 2).join(QLatin1Char('/'));
        platform::PathWalk walk = platform::walkDown(start, names.mid(names.size() - 2));
        if (walk.end == platform::PathWalk::End::Missing ||
            (walk.folders.empty() && !QFileInfo(start).isDir()))
            continue;
        QByteArray bytes;
        QString reason;
        if (walk.end == platform::PathWalk::End::Link)
            reason = QStringLiteral("reached through a link at %1").arg(walk.path);
        else if (walk.end != platform::PathWalk::End::Opened)
            reason = walk.error;
        else
            platform::readHeldFile(walk.file, station_protocol::kMaxFileBytes, bytes, reason);
        if (!reason.isEmpty()) {
            refused.push_back({QStringLiteral("%1 (%2)").arg(path, reason)});
            continue;
        }
        contents.push_back({kind, names.back(), std::move(bytes)});
    }
    return contents;
}

} // namespace

StationOutbox::StationOutbox(QString folder, TargetFn target, OutcomeFn outcome)
    : m_folder(std::move(folder)), m_target(std::move(target)), m_outcome(std::move(outcome))
{
    load();
    m_thread = std::thread([this] { run(); });
}

StationOutbox::~StationOutbox()
{
    stop();
}

void StationOutbox::load()
{
    if (m_folder.isEmpty())
        return;
    // Names begin with the time they were kept, so the listing is oldest first.
    const QStringList names =
        QDir(m_folder).entryList({QLatin1Char('*') + kSuffix}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString path = m_folder + QLatin1Char('/') + name;
        QFile file(path);
        Item item;
        if (!file.open(QIODevice::ReadOnly) ||
            !parseManifest(file.readAll(), item.id, item.files)) {
            qWarning("station service: %s names no sign-in; left as it is", qUtf8Printable(path));
            continue;
        }
        item.file = path;
        item.earlier = true;
        m_items.push_back(std::move(item));
    }
}

bool StationOutbox::add(const SignInFiles& files)
{
    bool kept = false;
    send(keep(files, &kept));
    return kept;
}

QByteArray StationOutbox::keep(const SignInFiles& files, bool* keptOnDisk)
{
    Item item;
    item.id = station_protocol::newSignInId();
    item.files = files;
    bool kept = false;
    QString reason = QStringLiteral("no storage folder");
    QString why;
    if (!m_folder.isEmpty() && platform::makePath(m_folder, &why)) {
        const QString path = m_folder +
                             QStringLiteral("/%1-%2")
                                 .arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
                                 .arg(QString::fromLatin1(item.id.toHex())) +
                             kSuffix;
        kept = platform::writeWholeFile(path, manifest(item.id, files), {}, &reason);
        if (kept)
            item.file = path;
    } else if (!m_folder.isEmpty()) {
        reason = QStringLiteral("its folder %1 cannot be made: %2").arg(m_folder, why);
    }
    if (!kept) {
        qWarning("station service: sign-in %s cannot be kept for the server station on disk (%s); "
                 "it is sent while the station runs",
                 qUtf8Printable(describe(files)), qUtf8Printable(reason));
    }
    if (keptOnDisk)
        *keptOnDisk = kept;
    const QByteArray id = item.id;
    const std::lock_guard lock(m_mutex);
    m_held.emplace(id, std::move(item));
    return id;
}

void StationOutbox::send(const QByteArray& id)
{
    {
        const std::lock_guard lock(m_mutex);
        const auto held = m_held.find(id);
        if (held == m_held.end())
            return;
        m_items.push_back(std::move(held->second));
        m_held.erase(held);
        m_woken = true;
    }
    m_wake.notify_all();
}

void StationOutbox::discard(const QByteArray& id)
{
    Item item;
    {
        const std::lock_guard lock(m_mutex);
        const auto held = m_held.find(id);
        if (held == m_held.end())
            return;
        item = std::move(held->second);
        m_held.erase(held);
    }
    if (!item.file.isEmpty())
        QFile::remove(item.file);
}

int StationOutbox::waiting()
{
    const std::lock_guard lock(m_mutex);
    return int(m_items.size() + m_held.size() + m_refused.size());
}

int StationOutbox::refused()
{
    const std::lock_guard lock(m_mutex);
    return int(m_refused.size());
}

int StationOutbox::inMemoryOnly()
{
    const std::lock_guard lock(m_mutex);
    const auto inMemory = [](const Item& item) { return item.file.isEmpty(); };
    int count = int(std::count_if(m_items.begin(), m_items.end(), inMemory) +
                    std::count_if(m_refused.begin(), m_refused.end(), inMemory));
    for (const auto& held : m_held)
        count += inMemory(held.second);
    return count;
}

void StationOutbox::forget(const Item& item)
{
    if (!item.file.isEmpty() && !QFile::remove(item.file) && QFile::exists(item.file))
        qWarning("station service: %s cannot be removed; the server station will "
                 "confirm that sign-in again",
                 qUtf8Printable(item.file));
}

void StationOutbox::wake()
{
    {
        const std::lock_guard lock(m_mutex);
        m_woken = true;
        for (Item& item : m_refused)
            item.lookAgain = steady_clock::now();
    }
    m_wake.notify_all();
}

void StationOutbox::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void StationOutbox::run()
{
    // The storage root whose "Outbox" this is, ending with "/": as written, since the saved
    // paths it is compared with are formed from the same text.
    const QString root = m_folder.left(m_folder.lastIndexOf(u'/') + 1);
    std::unique_lock lock(m_mutex);
    auto nextTry = steady_clock::now();
    bool untilWoken = false; // no target: the next try waits for wake() or add()
    const auto woken = [this] { return m_stop || m_woken; };
    const auto lookedAt = [](const Item& a, const Item& b) { return a.lookAgain < b.lookAgain; };
    while (!m_stop) {
        const auto now = steady_clock::now();
        const auto firstRefused = std::min_element(m_refused.begin(), m_refused.end(), lookedAt);
        const bool refusedDue = firstRefused != m_refused.end() && firstRefused->lookAgain <= now;
        if (m_items.empty() && !refusedDue) {
            m_woken = false;
            if (firstRefused == m_refused.end()) {
                m_wake.wait(lock, woken);
            } else {
                const auto until = firstRefused->lookAgain;
                m_wake.wait_until(lock, until, woken);
            }
            continue;
        }
        if (!m_woken && (untilWoken || now < nextTry)) {
            if (untilWoken)
                m_wake.wait(lock, woken);
            else
                m_wake.wait_until(lock, nextTry, woken);
            continue;
        }
        untilWoken = false;
        m_woken = false;
        // Those kept back whose time has come are the oldest: they go first, in their order.
        std::deque<Item> due;
        for (auto it = m_refused.begin(); it != m_refused.end();) {
            if (it->lookAgain <= now) {
                due.push_back(std::move(*it));
                it = m_refused.erase(it);
            } else {
                ++it;
            }
        }
        m_items.insert(m_items.begin(), std::make_move_iterator(due.begin()),
                       std::make_move_iterator(due.end()));
        const Item item = m_items.front();
        lock.unlock();

        // The target function may take locks of its own: never under m_mutex.
        const std::optional<Target> target = m_target ? m_target() : std::nullopt;
        QString error;
        bool sent = false;
        bool anyFile = false;
        bool keptBack = false; // a file of it is there but cannot be sent
        if (target) {
            std::vector<Refusal> refused;
            const SignInContents contents = heldContents(root, item.files, refused);
            for (const Refusal& refusal : refused) {
                keptBack = keptBack || refusal.present;
                if (!item.keptBack)
                    qWarning("station service: %s refused for the server station: only this "
                             "station's pictures and voice notes of its storage tree are sent",
                             qUtf8Printable(refusal.text));
            }
            anyFile = !contents.empty();
            // The server has what could go: it is sent again once all of it can.
            if (anyFile && !(keptBack && item.confirmed)) {
                const StationClient client(target->key, &m_stop);
                sent =
                    client.sendContents(target->address, target->port, contents, item.id, &error);
            }
        }
        lock.lock();
        if (!target) {
            // Nothing was looked at: those kept back stay counted as such.
            while (!m_items.empty() && m_items.front().keptBack) {
                m_refused.push_back(std::move(m_items.front()));
                m_items.pop_front();
            }
            untilWoken = true;
            continue;
        }
        const QString where =
            QStringLiteral("%1:%2").arg(target->address.toString()).arg(target->port);
        if (keptBack && (sent || !anyFile || item.confirmed)) {
            // Never given up while its files are there: the operator may mend the tree.
            Item back = std::move(m_items.front());
            m_items.pop_front();
            if (!back.keptBack) {
                qWarning("station service: sign-in %s stays in the outbox: files of it that are "
                         "in the storage tree cannot be sent (see above)%s; it is sent once they "
                         "can be",
                         qUtf8Printable(describe(back.files)),
                         sent ? ", the rest was handed over" : "");
            }
            back.keptBack = true;
            back.confirmed = back.confirmed || sent;
            back.lookAgain = steady_clock::now() + milliseconds(kLastRetryMs);
            m_refused.push_back(std::move(back));
            if (sent && m_outcome) {
                lock.unlock();
                m_outcome(true);
                lock.lock();
            }
            continue;
        }
        if (sent || !anyFile) {
            forget(item);
            if (!anyFile) {
                qWarning("station service: sign-in %s dropped: none of its files is left to send",
                         qUtf8Printable(describe(item.files)));
            } else if (item.failures > 0 || item.earlier || item.keptBack) {
                QStringList how;
                if (item.failures > 0)
                    how << QStringLiteral("after %1 failed tries").arg(item.failures);
                if (item.earlier)
                    how << QStringLiteral("kept from an earlier run");
                if (item.keptBack)
                    how << QStringLiteral("its files can be sent now");
                qInfo("station service: sign-in %s handed to the server station %s (%s)",
                      qUtf8Printable(describe(item.files)), qUtf8Printable(where),
                      qUtf8Printable(how.join(QStringLiteral(", "))));
            }
            m_items.pop_front();
            m_retry = milliseconds(kFirstRetryMs);
            nextTry = steady_clock::now();
            if (sent && m_outcome) {
                lock.unlock();
                m_outcome(true);
                lock.lock();
            }
            continue;
        }
        if (m_stop)
            break; // cut off by stop(): kept for the next run
        m_items.front().failures = item.failures + 1;
        qWarning("station service: sign-in %s not handed to the server station %s (try %d: "
                 "%s); next try in %lld s, %d waiting",
                 qUtf8Printable(describe(item.files)), qUtf8Printable(where), item.failures + 1,
                 qUtf8Printable(error), static_cast<long long>(m_retry.count() / 1000),
                 static_cast<int>(m_items.size() + m_refused.size()));
        nextTry = steady_clock::now() + m_retry;
        m_retry = std::min(m_retry * 2, milliseconds(kLastRetryMs));
        if (m_outcome) {
            lock.unlock();
            m_outcome(false);
            lock.lock();
        }
    }
}
