#pragma once

#include "CMyPen.h"
#include "WritingGeometry.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

class CWave;

namespace vemo::wall {

// The pages' folders: shown pages, blank pages, working copies (absolute, no trailing "/").
struct WritingFolders {
    QString pages;
    QString blank;
    QString work;
    // The three folders below a start folder, by their existing spelling.
    static WritingFolders below(const QString& startFolder);
};

// What the guest writes on one page of the writing wall, without any widget: the surface the
// window shows while writing (what the wall showed around the page, the page flat at its
// place, the strokes), and three photo-sized layers of the page: the strokes over the blank
// page, the page as last saved (what the eraser brings back) and the blank page. Pen, brush
// and eraser draw here; the saves write the page back and the day's picture from here.
// GUI thread.
class WritingWall {
public:
    struct Setup {
        QSize photo;
        QSize client;
        WritingFolders folders;
        int zoneCount = 1;
        int zoneRule = 1;
        int screenWidth = 1920;
    };
    explicit WritingWall(const Setup& setup);

    // Pen tools.
    bool eraser() const { return m_eraser; }
    bool brush() const { return m_brush; }
    void setEraser(bool on) { m_eraser = on; }
    void setBrush(bool on) { m_brush = on; }
    QColor penColour() const { return m_penColour; }
    void setPenColour(const QColor& colour);
    double penWidthFactor() const { return m_penWidthFactor; }
    // The brush strokes trunc(factor x 4) wide; the pen's line `factor` wide.
    void setPenWidthFactor(double factor);

    // Lays the page `name` out at its place on the screen over the picture of what the wall
    // showed around it: the page rectangle and the zones, the layers, and the page drawn flat.
    void begin(const QString& name, QPoint pageTopLeft, const QImage& around);
    QRect pageRect() const { return m_pageRect; }
    const QString& pageName() const { return m_pageName; }
    int zoneCount() const { return m_zoneCount; }
    const ZoneWidths& zoneWidths() const { return m_zoneWidths; }
    const ZoneRects& zoneRects() const { return m_zoneRects; }
    int zoneBits() const { return m_zoneBits; }
    void setZoneBits(int bits) { m_zoneBits = bits; }

    // The part of the page (page pixels) that saves take from the screen.
    QRect writingRect() const { return m_writingRect; }
    void setWritingRect(const QRect& rect) { m_writingRect = rect; }
    void resetWritingRect() { m_writingRect = QRect(QPoint(0, 0), m_photo); }

    // A contact touches down inside or outside the page; returns what was painted.
    QRect press(QPoint at, quint32 contact);
    // A contact moves with the button down; returns what was painted (empty: nothing).
    QRect move(QPoint at, quint32 contact);
    QRect release(QPoint at, quint32 contact);
    // Forgets every contact's last point.
    void endStrokes();

    // Loads the page's layers (the writing rectangle's part of each) from its files; makes
    // the working copy from the blank page when it has none. Another page's writing that no
    // save has taken waits for that page; the page loaded here starts without writing.
    void composeTemplatePicture(const QString& name);
    // Writes the page with what the screen shows of it in the writing rectangle back to the
    // page folder: always with `force`, else only when a zone holds writing or an earlier
    // write-back of the page failed. False when nothing was written. A page that cannot be
    // written (a full disk) also sets `failure` to the path and the system's reason; the page
    // as it should have been waits: the next `begin` on it shows it and the next write-back
    // writes it.
    bool saveWritingToTemp(bool force, const QString& name, QString* failure = nullptr);
    // Writes every page whose write-back failed as it should have been. The pages that still
    // cannot be written wait for the next try; returned as their paths and the reasons.
    QStringList writeBackWaitingPages();
    // The pages whose write-back failed are given up (their folder went).
    void forgetWaitingPages() { m_unwritten.clear(); }
    // Draws a picture file unscaled at the page's place on the surface.
    QRect drawOnPage(const QString& file);

    struct Saved {
        QString picture;   // the day's picture
        QString voiceNote; // its voice note, when a recording ran
        QString error;     // set when the picture could not be written: the path and why
    };
    // The save of the writing rectangle into the day's "WithTemplate" below `storageRoot`
    // (ending with "/"), named after `now` (a suffix when the name is taken): nothing when no
    // zone holds writing, the rectangle's zone holds none or `name` is not the page written
    // on last (the zone marks and the strokes not yet saved follow their page, also across a
    // leave, visits to other pages and a return). The recording, when one runs, ends into
    // the day's "Audio" under the picture's name. A picture that cannot be written comes back
    // as `error` and changes nothing: the page, the marks, the strokes and a recording stay
    // for the next save.
    std::optional<Saved> savePicture(const QString& name, const QString& storageRoot,
                                     const QDateTime& now, CWave* recorder);

    const QImage& surface() const { return m_surface; }
    const QImage& strokeLayer() const { return m_strokeLayer; }
    const QImage& pageLayer() const { return m_pageLayer; }
    const QImage& blankLayer() const { return m_blankLayer; }
    const WritingFolders& folders() const { return m_folders; }
    QSize photo() const { return m_photo; }

private:
    // Makes `name` the page written on: the writing of the page left that no save has taken
    // waits for it, and what waited for `name` comes back.
    void turnTo(const QString& name);
    // composeTemplatePicture; `strokes` false keeps the stroke layer as it is.
    void composeLayers(const QString& name, bool strokes);
    QRect drawPenLine(QPoint from, QPoint to);
    QRect erase(QPoint at);
    void loadLayer(QImage& layer, const QImage& source) const;

    QSize m_photo;
    WritingFolders m_folders;
    int m_zoneCount;
    int m_zoneRule;
    int m_screenWidth;

    bool m_eraser = false;
    bool m_brush = true;
    QColor m_penColour = Qt::black;
    double m_penWidthFactor = 2.0;
    CMyPen m_pen;       // draws on the surface
    CMyPen m_strokePen; // the same strokes on the stroke layer

    QImage m_surface;
    QImage m_strokeLayer;
    QImage m_pageLayer;
    QImage m_blankLayer;
    bool m_working = false; // a page has been composed: the eraser has a page to bring back
    QString m_pageName;
    QRect m_pageRect;
    QRect m_writingRect;
    ZoneWidths m_zoneWidths{};
    ZoneRects m_zoneRects{};
    int m_zoneBits = 0;
    std::map<quint32, QPoint> m_lastPoints; // per contact: two guests' strokes never join
    std::map<QString, QImage> m_unwritten;  // pages whose write-back failed, as written
    struct Unsaved {
        QImage strokes; // the stroke layer
        int zoneBits = 0;
    };
    std::map<QString, Unsaved> m_unsaved; // other pages' writing that no save has taken yet
};

} // namespace vemo::wall
