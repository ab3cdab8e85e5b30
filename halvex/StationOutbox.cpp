#include "StationOutbox.h"

#include "Paths.h"
#include "SafeWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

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

} // namespace

StationOutbox::StationOutbox(QString folder, TargetFn target)
    : m_folder(std::move(folder)), m_target(std::move(target))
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
    {
        const std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
        m_woken = true;
    }
    m_wake.notify_all();
    return kept;
}

void StationOutbox::wake()
{
    {
        const std::lock_guard lock(m_mutex);
        m_woken = true;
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
    std::unique_lock lock(m_mutex);
    auto nextTry = steady_clock::now();
    bool untilWoken = false; // no target: the next try waits for wake() or add()
    const auto woken = [this] { return m_stop || m_woken; };
    while (!m_stop) {
        if (m_items.empty()) {
            m_woken = false;
            m_wake.wait(lock, woken);
            continue;
        }
        if (!m_woken && (untilWoken || steady_clock::now() < nextTry)) {
            if (untilWoken)
                m_wake.wait(lock, woken);
            else
                m_wake.wait_until(lock, nextTry, woken);
            continue;
        }
        untilWoken = false;
        m_woken = false;
        const Item item = m_items.front();
        lock.unlock();

        // The target function may take locks of its own: never under m_mutex.
        const std::optional<Target> target = m_target ? m_target() : std::nullopt;
        const bool anyFile = std::any_of(item.files.begin(), item.files.end(),
                                         [](const auto& f) { return QFileInfo::exists(f.second); });
        QString error;
        bool sent = false;
        if (target && anyFile) {
            const StationClient client(target->key, &m_stop);
            sent = client.send(target->address, target->port, item.files, item.id, &error);
        }
        lock.lock();
        if (!target) {
            untilWoken = true;
            continue;
        }
        const QString where =
            QStringLiteral("%1:%2").arg(target->address.toString()).arg(target->port);
        if (sent || !anyFile) {
            if (!item.file.isEmpty() && !QFile::remove(item.file) && QFile::exists(item.file))
                qWarning("station service: %s cannot be removed; the server station will "
                         "confirm that sign-in again",
                         qUtf8Printable(item.file));
            if (!anyFile) {
                qWarning("station service: sign-in %s dropped: none of its files is left",
                         qUtf8Printable(describe(item.files)));
            } else if (item.failures > 0 || item.earlier) {
                QString how = QStringLiteral("after %1 failed tries").arg(item.failures);
                if (item.earlier)
                    how = item.failures > 0 ? how + QStringLiteral(", kept from an earlier run")
                                            : QStringLiteral("kept from an earlier run");
                qInfo("station service: sign-in %s handed to the server station %s (%s)",
                      qUtf8Printable(describe(item.files)), qUtf8Printable(where),
                      qUtf8Printable(how));
            }
            m_items.pop_front();
            m_retry = milliseconds(kFirstRetryMs);
            nextTry = steady_clock::now();
            continue;
        }
        if (m_stop)
            break; // cut off by stop(): kept for the next run
        m_items.front().failures = item.failures + 1;
        qWarning("station service: sign-in %s not handed to the server station %s (try %d: "
                 "%s); next try in %lld s, %d waiting",
                 qUtf8Printable(describe(item.files)), qUtf8Printable(where), item.failures + 1,
                 qUtf8Printable(error), static_cast<long long>(m_retry.count() / 1000),
                 static_cast<int>(m_items.size()));
        nextTry = steady_clock::now() + m_retry;
        m_retry = std::min(m_retry * 2, milliseconds(kLastRetryMs));
    }
}
