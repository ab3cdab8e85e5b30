/*
 * Keeps a written page in two forms: the surface that is shown, and photo-sized layers for the
 * eraser and the saves. begin() has to run before contacts are fed in, since the zones are empty
 * until then; press(), move() and release() paint strokes on both the surface and the stroke
 * layer, and move() marks the zones. saveWritingToTemp() takes its pixels from the surface for the
 * page file, while savePicture() takes the stroke layer for the day's picture and then reloads the
 * layers. The zone marks decide whether strokes outlast a page turn and whether a save has work.
 */
#include "WritingWall.h"

#include "CWave.h"
#include "Paths.h"
#include "PictureFile.h"
#include "StorageTree.h"
#include "TemplatePages.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <future>

namespace vemo::wall {

namespace {

QImage photoLayer(QSize photo)
{
    QImage layer(photo, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::white);
    return layer;
}

} // namespace

WritingFolders WritingFolders::below(const QString& startFolder)
{
    return {platform::resolveCase(startFolder, kPageFolder),
            platform::resolveCase(startFolder, kBlankFolder),
            platform::resolveCase(startFolder, kWorkCopyFolder)};
}

WritingWall::WritingWall(const Setup& setup)
    : m_photo(setup.photo), m_folders(setup.folders), m_zoneCount(setup.zoneCount),
      m_zoneRule(setup.zoneRule), m_screenWidth(setup.screenWidth),
      m_strokeLayer(photoLayer(setup.photo)), m_pageLayer(photoLayer(setup.photo)),
      m_blankLayer(photoLayer(setup.photo))
{
    // Targets are set here, not in the initialiser list, because the pens are declared before the
    // images whose addresses they are given.
    m_pen.SetDibTarget(&m_surface, setup.client.width(), setup.client.height());
    m_strokePen.SetDibTarget(&m_strokeLayer, m_photo.width(), m_photo.height());
    for (CMyPen* pen : {&m_pen, &m_strokePen}) {
        pen->SetPenType(3);
        pen->SetColor(m_penColour);
    }
    setPenWidthFactor(m_penWidthFactor);
    resetWritingRect();
    m_pageRect = QRect(QPoint(0, 0), m_photo);
}

void WritingWall::setPenColour(const QColor& colour)
{
    m_penColour = colour;
    m_pen.SetColor(colour);
    m_strokePen.SetColor(colour);
}

void WritingWall::setPenWidthFactor(double factor)
{
    m_penWidthFactor = factor;
    m_pen.SetWidth(int(factor * 4.0));
    m_strokePen.SetWidth(int(factor * 4.0));
}

void WritingWall::begin(const QString& name, QPoint pageTopLeft, const QImage& around)
{
    m_pageRect = QRect(pageTopLeft, m_photo);
    // The qualified name is needed: inside the class, zoneWidths() finds the member getter, as
    // zoneRects() does below.
    m_zoneWidths = vemo::wall::zoneWidths(m_zoneRule, m_zoneCount, m_photo.width(), m_screenWidth,
                                          pageTopLeft.x());
    m_zoneRects = vemo::wall::zoneRects(m_pageRect, m_zoneWidths);
    const QString pageFile = m_folders.pages + QLatin1Char('/') + name;
    // The page decodes on another thread while composeLayers() reads the other two files. When a
    // waiting picture is shown instead, get() is skipped and the future's destructor waits for the
    // decode as begin() ends.
    auto page = std::async(std::launch::async, [pageFile] { return pictures::decode(pageFile); });
    // Back on a page whose writing no save has taken yet: its strokes stay for that save.
    turnTo(name);
    composeLayers(name, m_zoneBits == 0);
    m_pen.SetBkImage(around);
    m_pen.Clear();
    m_lastPoints.clear();
    const auto unwritten = m_unwritten.find(name);
    const QImage shown = unwritten != m_unwritten.end() ? unwritten->second : page.get();
    if (!shown.isNull()) {
        QPainter p(&m_surface);
        p.drawImage(pageTopLeft, shown);
    }
}

QRect WritingWall::press(QPoint at, quint32 contact)
{
    // Kept whatever the tool, and outside the page too, because a later pen move() draws from this
    // point.
    m_lastPoints[contact] = at;
    if (!m_pageRect.contains(at) || !m_brush || m_eraser)
        return {};
    // The stroke layer has its origin at the page corner: with the page at (200, 100), a touch at
    // (250, 180) becomes (50, 80).
    m_strokePen.PushStart(at - m_pageRect.topLeft(), contact);
    m_pen.PushStart(at, contact);
    return m_pen.LastDirtyRect();
}

QRect WritingWall::move(QPoint at, quint32 contact)
{
    // Marked before the tool is looked at, so erasing counts as a change to save as well.
    m_zoneBits |= zoneBitAt(m_zoneRects, at);
    if (!m_pageRect.contains(at))
        return {};
    if (m_eraser)
        return erase(at);
    const auto last = m_lastPoints.find(contact);
    if (last == m_lastPoints.end()) {
        m_lastPoints[contact] = at; // a stroke starts
        return {};
    }
    if (!m_brush) {
        const QRect painted = drawPenLine(last->second, at);
        last->second = at;
        return painted;
    }
    m_strokePen.Push(at - m_pageRect.topLeft(), contact);
    m_pen.Push(at, contact);
    last->second = at;
    return m_pen.LastDirtyRect();
}

QRect WritingWall::release(QPoint at, quint32 contact)
{
    m_lastPoints.erase(contact);
    if (!m_brush || !m_pen.IsStrokeRunning(contact))
        return {};
    m_strokePen.PushEnd(at - m_pageRect.topLeft(), contact);
    m_pen.PushEnd(at, contact);
    return m_pen.LastDirtyRect();
}

void WritingWall::endStrokes()
{
    m_lastPoints.clear();
}

QRect WritingWall::drawPenLine(QPoint from, QPoint to)
{
    const QPen pen(m_penColour, m_penWidthFactor, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    for (QImage* target : {&m_surface, &m_strokeLayer}) {
        QPainter p(target);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(pen);
        if (target == &m_strokeLayer)
            p.translate(-m_pageRect.topLeft());
        p.drawLine(from, to);
    }
    // Width 2.0 grows the rectangle by 4 on each side, covering the round caps and the antialiased
    // edge; normalized() sorts the corners of a line drawn leftwards or upwards.
    const int grow = int(m_penWidthFactor) + 2;
    return QRect(from, to).normalized().adjusted(-grow, -grow, grow, grow);
}

QRect WritingWall::erase(QPoint at)
{
    const QRect square = eraserSquare(at, m_penWidthFactor, m_pageRect);
    // Until a working copy has been read, the page layer is plain white and would be painted over
    // the surface.
    if (!m_working || square.isEmpty())
        return {};
    const QRect onPage = square.translated(-m_pageRect.topLeft());
    {
        QPainter p(&m_surface);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(square.topLeft(), m_pageLayer, onPage);
    }
    // The blank page goes in here, not the saved one, so the stroke layer does not pick up writing
    // that earlier saves have taken. Source mode replaces the pixels instead of blending them.
    QPainter p(&m_strokeLayer);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(onPage.topLeft(), m_blankLayer, onPage);
    return square;
}

// Replaces only the writing rectangle, at the same pixels in source and layer. After a save of one
// zone, strokes in the other zones therefore stay in the stroke layer.
void WritingWall::loadLayer(QImage& layer, const QImage& source) const
{
    if (source.isNull())
        return; // an unreadable file leaves the layer as it was
    QPainter p(&layer);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(m_writingRect.topLeft(), source, m_writingRect);
}

void WritingWall::composeTemplatePicture(const QString& name)
{
    // For the page already open the marks are kept: savePicture() comes through here with the
    // marks of zones still to be saved.
    if (name != m_pageName) {
        turnTo(name);
        m_zoneBits = 0;
    }
    composeLayers(name, true);
}

// Swaps only strokes and marks. When nothing waits for `name`, the stroke layer still holds the
// page just left, so composeLayers() with `strokes` true must follow; the zero marks left here
// make begin() ask for that.
void WritingWall::turnTo(const QString& name)
{
    if (name == m_pageName)
        return;
    // The marks are of the page they were made on, and go with its strokes.
    if (m_zoneBits != 0 && !m_pageName.isEmpty())
        m_unsaved[m_pageName] = {m_strokeLayer, m_zoneBits};
    m_zoneBits = 0;
    m_pageName = name;
    const auto waiting = m_unsaved.find(name);
    if (waiting == m_unsaved.end())
        return;
    m_strokeLayer = waiting->second.strokes;
    m_zoneBits = waiting->second.zoneBits;
    m_unsaved.erase(waiting);
}

void WritingWall::composeLayers(const QString& name, bool strokes)
{
    const QString blankFile = m_folders.blank + QLatin1Char('/') + blankPageName(name);
    const QString workFile = m_folders.work + QLatin1Char('/') + name;
    if (!QFileInfo::exists(workFile)) {
        platform::makePathOrWarn(m_folders.work);
        QFile::copy(blankFile, workFile);
    }
    auto blank =
        std::async(std::launch::async, [blankFile] { return pictures::decode(blankFile); });
    const QImage work = pictures::decode(workFile);
    const QImage blankPage = blank.get();
    if (!work.isNull())
        m_working = true;
    if (strokes)
        loadLayer(m_strokeLayer, blankPage);
    loadLayer(m_pageLayer, work);
    loadLayer(m_blankLayer, blankPage);
}

bool WritingWall::saveWritingToTemp(bool force, const QString& name, QString* failure)
{
    if ((!force && m_zoneBits == 0 && m_unwritten.count(name) == 0) || name.isEmpty())
        return false;
    const QString page = m_folders.pages + QLatin1Char('/') + name;
    if (!getEncoderByExtension(QFileInfo(page).fileName(), nullptr))
        return false; // a page no encoder writes stays as it is
    const QString work = m_folders.work + QLatin1Char('/') + name;
    // Copied before the page is overwritten, so a new working copy holds the page without the new
    // writing.
    if (!QFileInfo::exists(work)) {
        platform::makePathOrWarn(m_folders.work);
        QFile::copy(page, work);
    }
    // Outside the writing rectangle the page keeps its last saved pixels. A rectangle at (760, 0)
    // with the page at (200, 90) is read from the surface at (960, 90).
    QImage written = m_pageLayer.convertToFormat(QImage::Format_RGB32);
    {
        QPainter p(&written);
        p.drawImage(m_writingRect.topLeft(), m_surface,
                    m_writingRect.translated(m_pageRect.topLeft()));
    }
    if (QString reason; !writePicture(written, page, &reason)) {
        // begin() prefers this picture to the file, and the entry lets a later unforced call go on
        // even without marks.
        m_unwritten[name] = written;
        const QString text = page + QStringLiteral(": ") + reason;
        if (failure)
            *failure = text;
        else
            qWarning("the page could not be written back: %s", qUtf8Printable(text));
        return false;
    }
    m_unwritten.erase(name);
    return true;
}

QStringList WritingWall::writeBackWaitingPages()
{
    QStringList failures;
    for (auto it = m_unwritten.begin(); it != m_unwritten.end();) {
        const QString page = m_folders.pages + QLatin1Char('/') + it->first;
        if (QString reason; !writePicture(it->second, page, &reason)) {
            failures << page + QStringLiteral(": ") + reason;
            ++it;
        } else {
            it = m_unwritten.erase(it);
        }
    }
    return failures;
}

// Only the surface gets the picture: a write-back takes the part inside the writing rectangle into
// the page, whereas the day's picture comes from the stroke layer and lacks it.
QRect WritingWall::drawOnPage(const QString& file)
{
    const QImage picture = pictures::decode(file);
    if (picture.isNull())
        return {};
    QPainter p(&m_surface);
    p.drawImage(m_pageRect.topLeft(), picture);
    return QRect(m_pageRect.topLeft(), picture.size());
}

std::optional<WritingWall::Saved> WritingWall::savePicture(const QString& name,
                                                           const QString& storageRoot,
                                                           const QDateTime& now, CWave* recorder)
{
    // The layers and marks are of the page last written on; another page has nothing to save.
    if (name.isEmpty() || name != m_pageName || storageRoot.isEmpty())
        return std::nullopt;
    const ZoneSave decision =
        decideZoneSave(m_writingRect, m_photo.width(), m_zoneWidths, m_zoneBits);
    if (!decision.save)
        return std::nullopt;

    // The day's picture first: a save that cannot be written changes nothing, so the marks
    // and the strokes wait for the next press.
    Saved saved;
    const QString day = storage::dayFolder(storageRoot, now.date(), false);
    const QString folder = storage::subFolder(day, storage::kWithTemplate);
    if (QString reason; !platform::makePath(folder, &reason)) {
        saved.error = folder + QStringLiteral(": the folder cannot be made: ") + reason;
        return saved;
    }
    // Two saves in one second get two names, as at the station.
    const QString base = storage::freeSaveName(day, storage::timeName(now.time()));
    // Only the writing rectangle brings strokes; zones outside it show the blank layer, even when
    // they hold unsaved writing.
    QImage picture = m_blankLayer.convertToFormat(QImage::Format_RGB32);
    {
        QPainter p(&picture);
        p.drawImage(m_writingRect.topLeft(), m_strokeLayer, m_writingRect);
    }
    const QString file = folder + QLatin1Char('/') + base + QStringLiteral(".jpg");
    if (QString reason; !writePicture(picture, file, &reason)) {
        saved.error = file + QStringLiteral(": ") + reason;
        return saved;
    }
    saved.picture = file;

    // The order matters from here: the page is written from the surface, copied to the working
    // copy, and read back as the page layer, which the eraser then restores. The write is forced
    // because the marks may just have dropped to 0.
    m_zoneBits = decision.bits;
    saveWritingToTemp(true, name);
    const QString page = m_folders.pages + QLatin1Char('/') + name;
    const QString work = m_folders.work + QLatin1Char('/') + name;
    // QFile::copy() does not overwrite, so the old working copy has to go first.
    QFile::remove(work);
    QFile::copy(page, work);
    composeTemplatePicture(name);
    if (recorder && recorder->IsRecording()) {
        const QString audio = storage::subFolder(day, storage::kAudio);
        platform::makePathOrWarn(audio);
        // Sharing `base` lets voiceNotePath() get from the picture's path to the note by swapping
        // folder and extension.
        const QString note = audio + QLatin1Char('/') + base + QStringLiteral(".wav");
        if (recorder->StopRecord(note))
            saved.voiceNote = note;
    }
    return saved;
}

} // namespace vemo::wall
