/*
 * Fills the "%d" marks of a translated format by hand from left to right, so a text with too few
 * or too many marks does no harm.
 */
#include "PictureTips.h"

#include <array>

QString PictureTipsText(const QString& format, QSize screen, QSize picture, QSize templateList)
{
    const std::array<int, 6> values = {screen.width(),       screen.height(),
                                       picture.width(),      picture.height(),
                                       templateList.width(), templateList.height()};
    QString out;
    size_t next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A seventh "%d" stays as typed, and "%%d" gives a "%" followed by a number.
        if (format.at(i) == u'%' && i + 1 < format.size() && format.at(i + 1) == u'd' &&
            next < values.size()) {
            out += QString::number(values[next++]);
            ++i;
        } else {
            out += format.at(i);
        }
    }
    return out;
}
