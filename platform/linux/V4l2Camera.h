#pragma once

#include "Camera.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace platform::v4l2 {

class V4l2Capture;
class V4l2Device;

// The webcam kit on V4L2: the devices are the video-capture nodes "video<n>" of a folder
// (metadata and output nodes are left out), in the order of n; each listing looks again,
// so a camera plugged in later is found by the next count.
class V4l2Camera final : public Camera {
public:
    explicit V4l2Camera(QString deviceFolder);
    ~V4l2Camera() override;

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

    // The node of a listed device ("/dev/video0"); empty outside the list.
    QString nodePath(int device) const;

private:
    struct Node {
        QString path;
        QString name;
    };
    struct Opened;

    void list();
    Opened* opened(int device) const;

    QString m_folder;
    std::vector<Node> m_nodes;
    bool m_listed = false;
    std::map<int, std::unique_ptr<Opened>> m_open;
    std::map<int, QString> m_openErrors;
};

} // namespace platform::v4l2
