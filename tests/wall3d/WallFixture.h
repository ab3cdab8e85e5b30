/*
 * Gives tests an Irrlicht device that draws nothing, published with its photo size through the
 * CRenderContext singleton while a NullEngine lives, and a helper that saves one-colour pictures.
 */
#pragma once

#include "CRenderContext.h"
#include "CWallManager.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <irrlicht.h>

#include <gtest/gtest.h>

// A NULL-driver engine of a given screen size and a folder of plain coloured pictures.
struct NullEngine {
    explicit NullEngine(QSize screen = QSize(1920, 1080), QSize photo = QSize(1440, 900))
    {
        irr::SIrrlichtCreationParameters p;
        p.DriverType = irr::video::EDT_NULL;
        p.WindowSize = irr::core::dimension2d<irr::u32>(screen.width(), screen.height());
        p.LoggingLevel = irr::ELL_NONE;
        device = irr::createDeviceEx(p);
        CRenderContext::getInstance().setDevice(device);
        CRenderContext::getInstance().setPhotoSize(photo);
    }
    ~NullEngine()
    {
        // Cleared before the drop so that the singleton never holds a freed device.
        CRenderContext::getInstance().setDevice(nullptr);
        if (device)
            device->drop();
    }
    irr::video::IVideoDriver* driver() const { return device->getVideoDriver(); }
    irr::scene::ISceneManager* smgr() const { return device->getSceneManager(); }
    irr::IrrlichtDevice* device = nullptr;
};

inline void writePicture(const QString& path, QSize size, QColor colour,
                         const char* format = nullptr)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // A failed ASSERT leaves just this helper; the calling test is marked failed but carries on.
    ASSERT_TRUE(image.save(path, format)) << path.toStdString();
}
