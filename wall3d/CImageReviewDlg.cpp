/*
 * Shows a folder's pictures as a grid of thumbnails from which several can be chosen. PickerModel
 * holds the paths, the top row and the selection; mouse and scroll bar events become calls on it,
 * and painting reads it back. Thumbnails are decoded when first painted and kept by path until a
 * list is loaded again. The folder must be set before exec(), which loads it, and OnOK copies the
 * selection out before the dialog closes.
 */
#include "CImageReviewDlg.h"

#include "Controls.h"
#include "PictureFile.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

using vemo::wall::PickerModel;

namespace {
constexpr int kGridWidth = PickerModel::kColumns * PickerModel::kCellPx;
constexpr int kGridHeight = PickerModel::kRows * PickerModel::kCellPx;
constexpr int kScrollBarPx = 20;
constexpr int kButtonRowPx = 44;
} // namespace

CImageReviewDlg::CImageReviewDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("图片选择"));
    // Qt no longer clears the window before painting, so paintEvent has to fill all of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The grid and its scroll bar fit the window, the two buttons below them.
    setFixedSize(kGridWidth + kScrollBarPx, kGridHeight + kButtonRowPx);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    SetDlgItemId(m_scrollBar, kScrollBarId);
    m_scrollBar->setGeometry(kGridWidth, 0, kScrollBarPx, kGridHeight);
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setPageStep(PickerModel::kPageRows);
    m_scrollBar->hide();
    connect(m_scrollBar, &QScrollBar::actionTriggered, this, &CImageReviewDlg::onScrollAction);
    auto* ok = new QPushButton(QStringLiteral("确认"), this);
    SetDlgItemId(ok, 1);
    auto* cancel = new QPushButton(QStringLiteral("退出"), this);
    SetDlgItemId(cancel, 2);
    const int buttonTop = kGridHeight + 8;
    // Both buttons are placed from the right edge: this one ends 8 pixels before it, and the other
    // ends at width - 106, 8 pixels left of this one's start at width - 98.
    cancel->setGeometry(width() - 8 - 90, buttonTop, 90, kButtonRowPx - 16);
    ok->setGeometry(width() - 16 - 180, buttonTop, 90, kButtonRowPx - 16);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CImageReviewDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CImageReviewDlg::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

void CImageReviewDlg::OnInitDialog()
{
    // After a cancelled run the list is then empty and does not repeat the choice accepted last
    // time.
    m_chosen.clear();
    if (!m_folder.isEmpty())
        loadPictureList(m_folder);
}

void CImageReviewDlg::loadPictureList(const QString& folder)
{
    m_model.loadPictureList(folder);
    m_thumbnails.clear();
    if (m_model.scrolls()) {
        m_scrollBar->setRange(0, m_model.lastTopRow());
        m_scrollBar->setValue(0);
        m_scrollBar->show();
    } else {
        m_scrollBar->hide();
    }
    update();
}

// The reference points into the cache and holds until loadPictureList clears it. A file that
// cannot be decoded is cached as a null image, so it is not tried again at each repaint.
const QImage& CImageReviewDlg::thumbnail(int index)
{
    const QString& path = m_model.path(index);
    auto it = m_thumbnails.find(path);
    if (it == m_thumbnails.end()) {
        pictures::DecodeOptions options;
        options.sizeFor = [](QSize) { return QSize(PickerModel::kCellPx, PickerModel::kCellPx); };
        QImage cell = pictures::decode(path, options);
        // The decoder may return another size than the one asked for, so the cell size is enforced
        // here, without keeping the picture's shape.
        if (!cell.isNull() && cell.size() != QSize(PickerModel::kCellPx, PickerModel::kCellPx))
            cell = cell.scaled(PickerModel::kCellPx, PickerModel::kCellPx, Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
        it = m_thumbnails.emplace(path, cell).first;
    }
    return it->second;
}

void CImageReviewDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int cell = PickerModel::kCellPx;
    for (int row = 0; row < PickerModel::kRows; ++row) {
        for (int column = 0; column < PickerModel::kColumns; ++column) {
            const int index = m_model.indexAt(column, row);
            // Cells past the last picture have no index and stay white.
            if (index < 0)
                continue;
            const QRect box(column * cell, row * cell, cell, cell);
            const QImage& picture = thumbnail(index);
            if (!picture.isNull())
                p.drawImage(box, picture); // an unreadable file leaves its cell white
            if (m_model.selected(index)) {
                p.setPen(QPen(QColor(0, 255, 255), 2));
                p.setBrush(Qt::NoBrush);
                p.drawRect(box);
            }
        }
    }
}

void CImageReviewDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_model.press(event->position().toPoint()))
        update();
    QDialog::mousePressEvent(event);
}

void CImageReviewDlg::onScrollAction(int action)
{
    PickerModel::Scroll code = PickerModel::Scroll::Other;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = PickerModel::Scroll::LineUp;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = PickerModel::Scroll::LineDown;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = PickerModel::Scroll::PageUp;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = PickerModel::Scroll::PageDown;
        break;
    case QAbstractSlider::SliderMove:
        code = PickerModel::Scroll::ThumbTrack;
        break;
    default:
        break;
    }
    // The signal arrives when the slider position has already moved but value() still has the old
    // row, so the model gets both the row it leaves and the row the thumb was dragged to.
    const int top = m_model.scroll(code, m_scrollBar->value(), m_scrollBar->sliderPosition());
    // The model's row replaces the position Qt worked out; Qt takes it over as the value once this
    // slot returns.
    m_scrollBar->setSliderPosition(top);
    update();
}

void CImageReviewDlg::OnOK()
{
    m_chosen = m_model.chosen();
    accept();
}
