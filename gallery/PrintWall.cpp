/*
 * Keeps the ordered list of picture paths, paints one page of it and turns clicks into actions for
 * the window. Pictures enter through LoadPictureList or, one at a time, through OnCopyData, and
 * both count them for paging. PaintWall draws the thumbnails the cache already holds, requests
 * those of this page and its neighbours, and records which path lies in which rectangle.
 * OnLButtonDown relies on that record, so a click refers to the page as last painted.
 */
#include "PrintWall.h"

#include "ListFilesRecursive.h"
#include "Paths.h"
#include "PictureFile.h"
#include "StorageTree.h"

#include <QFileInfo>
#include <QPainter>

namespace {

QImage readPicture(const QString& path)
{
    pictures::DecodeOptions options;
    options.upright = true;
    return pictures::decode(path, options);
}

bool isFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

// m_paging and m_thumbnails take their sizes from m_layout, so m_layout must stay declared before
// them in the class.
PrintWall::PrintWall(const PrintWallLayout::Settings& settings, QSize client)
    : m_client(client), m_layout(settings, client), m_paging(m_layout.PageSize()),
      m_thumbnails(kPagesKept * m_layout.PageSize())
{
    m_thumbnails.setSize(m_layout.ThumbnailSize());
}

QString PrintWall::PictureFolder(const QString& storageRoot, const QDate& day, bool saveOneFolder,
                                 bool noTemplate)
{
    return storage::subFolder(storage::dayFolder(storageRoot, day, saveOneFolder),
                              noTemplate ? storage::kNoTemplate : storage::kWithTemplate);
}

void PrintWall::LoadSkins(const QString& skinFolder)
{
    const QString dir = skinFolder + u'/';
    if (QFileInfo::exists(dir + QLatin1String("background.jpg")))
        m_background = readPicture(dir + QLatin1String("background.jpg"));
    if (QFileInfo::exists(dir + QLatin1String("topbar.jpg")))
        m_topBar = readPicture(dir + QLatin1String("topbar.jpg"));
    m_next.LoadBmpFile(dir + QLatin1String("next.bmp"));
    m_last.LoadBmpFile(dir + QLatin1String("last.bmp"));
    m_back.LoadBmpFile(dir + QLatin1String("back.bmp"));
}

void PrintWall::LoadPictureList(const QString& folder)
{
    m_pictures.clear();
    ListFilesRecursive(folder, m_pictures, ListKeep::Pictures);
    ComputeCellScale();
    // Runs over a copy of the list, so the loop does not depend on m_pictures staying unchanged.
    for (const QString& path : QStringList(m_pictures))
        AddThumbnail(path);
}

// The first picture alone sets the scale for the whole grid. An empty list leaves the layout as it
// was, and OnCopyData calls this again when the first picture arrives.
void PrintWall::ComputeCellScale()
{
    if (m_pictures.isEmpty())
        return;
    // The size alone is enough; an unreadable picture gives an empty size.
    m_layout.ComputeCellScale(pictures::sizeOf(m_pictures.front(), true));
    // The thumbnail size is read again here because the layout has just been rescaled.
    m_thumbnails.setSize(m_layout.ThumbnailSize());
}

// Makes no image: it only counts the picture for paging. The thumbnail itself is requested later
// by PaintWall. A path that is not an existing file is not counted.
void PrintWall::AddThumbnail(const QString& path)
{
    if (!isFile(path))
        return;
    m_paging.Count();
}

bool PrintWall::OnCopyData(const QByteArray& data)
{
    // The path ends at the first zero byte, if there is one: "/a/b.jpg" followed by a zero and
    // further bytes gives "/a/b.jpg".
    const qsizetype nul = data.indexOf('\0');
    const QString text = QString::fromUtf8(nul < 0 ? data : data.left(nul));
    if (text.startsWith(QLatin1String("add#")))
        return false;
    // Kept as sent: file names on Linux are case-sensitive.
    const QString path = platform::toSlashes(text);
    if (!isFile(path))
        return false;
    // The newest picture goes first and moves the others back one place. It must be in the list
    // before ComputeCellScale, which reads the front entry.
    m_pictures.prepend(path);
    if (m_pictures.size() == 1)
        ComputeCellScale();
    AddThumbnail(path);
    return true;
}

void PrintWall::PaintWall(QPainter& painter)
{
    const int w = m_client.width();
    const int h = m_client.height();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_topBar.isNull())
        painter.drawImage(QRect(0, 0, w, PrintWallLayout::kTopBarPx), m_topBar);
    if (!m_background.isNull())
        painter.drawImage(QRect(0, PrintWallLayout::kTopBarPx, w, h - PrintWallLayout::kTopBarPx),
                          m_background);

    // Rebuilt on every paint, so that it names just the pictures of the current page.
    m_shown.clear();
    m_drawn = 0;
    const std::vector<int> entries = m_paging.PageEntries(m_pageStart, int(m_pictures.size()));
    for (int pos = 0; pos < int(entries.size()); ++pos) {
        const QString& path = m_pictures[entries[pos]];
        const QRect rect = m_layout.SlotRect(pos);
        const QImage thumbnail = m_thumbnails.find(path);
        if (!thumbnail.isNull()) {
            painter.drawImage(rect, thumbnail);
            ++m_drawn;
        }
        // Recorded even when the thumbnail is still missing, so the slot can already be clicked.
        // Entries of earlier pages stay in this map, which is why OnLButtonDown also checks
        // m_shown.
        m_hitRects[path] = rect;
        m_shown.append(path);
    }
    // This page first, then the pages the buttons lead to.
    QStringList wanted = m_shown;
    for (const int start : {m_paging.Next(m_pageStart), m_paging.Previous(m_pageStart)})
        for (const int index : m_paging.PageEntries(start, int(m_pictures.size())))
            wanted.append(m_pictures[index]);
    m_thumbnails.request(wanted);

    // The width of the `last` face spaces all three buttons: with w = 1600 and b = 120 they start
    // at x = 400, 620 and 840.
    const int b = m_last.image().width();
    m_last.DrawAt(w / 4, &painter);
    m_next.DrawAt(w / 4 + b + 100, &painter);
    m_back.DrawAt(w / 4 + 2 * b + 200, &painter);
}

PrintWall::ClickResult PrintWall::OnLButtonDown(QPoint point)
{
    // A button whose face did not load is skipped, here and for the two below. Buttons are tested
    // before pictures, so they win where both overlap.
    if (!m_next.image().isNull() && m_next.HitTest(point)) {
        m_pageStart = m_paging.Next(m_pageStart);
        return {Click::Repaint, {}};
    }
    if (!m_last.image().isNull() && m_last.HitTest(point)) {
        m_pageStart = m_paging.Previous(m_pageStart);
        return {Click::Repaint, {}};
    }
    if (!m_back.image().isNull() && m_back.HitTest(point))
        return {Click::Close, {}};
    for (const auto& [path, rect] : m_hitRects) {
        if (rect.contains(point) && m_shown.contains(path)) {
            // The file may have been removed since the page was painted; in that case no preview
            // is offered.
            if (isFile(path))
                return {Click::Preview, path};
            break;
        }
    }
    return {};
}
