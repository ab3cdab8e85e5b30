#pragma once

#include "IImageItem.h"

#include <QString>

#include <atomic>

namespace vemo::wall {

// A picture file. `path` is kept as given (real case); relative paths are read below `folder`.
class CLocalImageItem : public IImageItem {
public:
    explicit CLocalImageItem(QString path, QString folder = QString());

    bool isAvailable() override { return true; }
    bool isValid() override { return true; }
    float getAspectRatio() override { return m_aspectRatio.load(); }
    irr::video::IImage* makeThumbnail() override;
    irr::video::IImage* loadImage() override;
    irr::core::stringc getPath() override;
    QImage decodeThumbnail(QSize photo) override;

    // The file read: the path itself when absolute or without a folder, else folder/path.
    QString filePath() const;

    // Decodes a picture file scaled to fit `box` by the wall's quotient rule (the whole
    // picture with an empty box). Null when the file cannot be read. Any thread. Every
    // picture the wall shows is read here.
    static QImage decodeFitted(const QString& file, QSize box, float* aspectRatio = nullptr);

private:
    QString m_path;
    QString m_folder;
    std::atomic<float> m_aspectRatio{0.0f};
};

} // namespace vemo::wall
