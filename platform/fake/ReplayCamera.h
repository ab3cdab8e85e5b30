#pragma once

#include "Camera.h"

#include <QImage>
#include <QStringList>

#include <chrono>
#include <mutex>
#include <vector>

namespace platform::fake {

struct ReplayCameraOptions {
    QString name = QStringLiteral("Replay camera");
    int framePeriodMs = 1000; // how long each picture stays
};

// A camera that replays the pictures of a folder, sorted by name, in a loop. It is one
// device when the folder holds at least one file whose content is a picture (whatever its
// name), none otherwise. It delivers the size asked (16 to 4096 a side): each picture is
// scaled to cover it and centred. Pictures that fail to decode are skipped; when none
// decodes the device is lost.
class ReplayCamera final : public Camera {
public:
    explicit ReplayCamera(QString folder, ReplayCameraOptions options = {});
    ~ReplayCamera() override;

    // The picture files found, sorted by name.
    const QStringList& pictures() const { return m_pictures; }

    int deviceCount() override;
    QString deviceName(int device) override;
    bool open(int device, int width, int height) override;
    int width(int device) const override;
    int height(int device) const override;
    bool isFrameNew(int device) override;
    bool getPixels(int device, unsigned char* rgb, std::size_t size) override;
    bool isLost(int device) const override;
    QString errorText(int device) const override;
    QList<CameraControl> controls(int device) override;
    bool setControl(int device, quint32 id, int value) override;
    void close(int device) override;

private:
    bool decode(int index); // into m_frame; caller holds m_mutex

    QString m_folder;
    ReplayCameraOptions m_options;
    QStringList m_pictures;

    mutable std::mutex m_mutex;
    bool m_open = false;
    bool m_lost = false;
    int m_width = 0;
    int m_height = 0;
    std::chrono::steady_clock::time_point m_start;
    qint64 m_delivered = -1; // tick of the last frame reported new
    int m_decoded = -1;      // picture index held in m_frame
    std::vector<bool> m_broken;
    QImage m_frame; // RGB888, m_width x m_height
};

} // namespace platform::fake
