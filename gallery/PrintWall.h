#pragma once

#include "CBitmapEx.h"
#include "PrintWallLayout.h"
#include "ThumbnailCache.h"

#include <QDate>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <map>

class QPainter;

// The print wall without its window: the picture list (index 0 the front, newest first), the
// thumbnails, the paging state and the skins, drawn by PaintWall into any painter. The window
// turns its events into calls here. GUI thread.
//
// A picture is counted when it joins the list, but its thumbnail is made only when a page
// shows it: each paint asks for the page's thumbnails first, then for the pages on either
// side, on a few threads, and keeps kPagesKept pages' worth, so opening and memory do not
// grow with the day's pictures. Thumbnails() tells when one is ready.
class PrintWall {
public:
    enum class Click { None, Repaint, Close, Preview };
    struct ClickResult {
        Click action = Click::None;
        QString path; // the picture to preview
    };

    static constexpr int kPagesKept = 5;

    PrintWall(const PrintWallLayout::Settings& settings, QSize client);

    // The folder whose pictures the wall lists: the day folder of `root` (or the storage
    // folder itself with saveonefolder) + "/NoTemplate" or "/WithTemplate".
    static QString PictureFolder(const QString& storageRoot, const QDate& day, bool saveOneFolder,
                                 bool noTemplate);

    // background.jpg, topbar.jpg, next.bmp, last.bmp and back.bmp of `skinFolder`; a missing
    // one is simply not drawn (and a missing button cannot be clicked).
    void LoadSkins(const QString& skinFolder);

    // Lists `folder` afresh and counts every picture.
    void LoadPictureList(const QString& folder);
    // Margins from the front picture; nothing with an empty list.
    void ComputeCellScale();
    // Counts an existing file (its thumbnail comes when a page shows it); nothing for a
    // missing file.
    void AddThumbnail(const QString& path);
    // A picture sent by another program: UTF-8 path, up to its first NUL. True when it was
    // added; a path naming no file, or an "add#" message of the 3D wall, changes nothing.
    bool OnCopyData(const QByteArray& data);

    void PaintWall(QPainter& painter);
    // Thumbnails the last paint drew (the others were not made yet).
    int DrawnOnLastPaint() const { return m_drawn; }
    ClickResult OnLButtonDown(QPoint point);

    QSize Client() const { return m_client; }
    const PrintWallLayout& Layout() const { return m_layout; }
    const PrintWallPaging& Paging() const { return m_paging; }
    const QStringList& Pictures() const { return m_pictures; }
    const QStringList& Shown() const { return m_shown; }
    int PageStart() const { return m_pageStart; }
    // The thumbnail of a picture, null while it is not made.
    QImage Thumbnail(const QString& path) const { return m_thumbnails.find(path); }
    ThumbnailCache& Thumbnails() { return m_thumbnails; }

private:
    QSize m_client;
    PrintWallLayout m_layout;
    PrintWallPaging m_paging;
    QStringList m_pictures;
    ThumbnailCache m_thumbnails;
    std::map<QString, QRect> m_hitRects;
    QStringList m_shown;
    int m_drawn = 0;
    int m_pageStart = 0;
    QImage m_background;
    QImage m_topBar;
    CBitmapEx m_next;
    CBitmapEx m_last;
    CBitmapEx m_back;
};
