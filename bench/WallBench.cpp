// The wall's frame rate with 50, 500 and 2,000 pictures and the time to build a wall from 500
// camera-sized JPEGs beside plain decoding of the same files. Run under xvfb-run with Mesa:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/wall_bench
#include "CLocalImageSpider.h"
#include "CRenderContext.h"
#include "CWallManager.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <irrlicht.h>

#include <fstream>
#include <string>
#include <thread>

using namespace irr;

namespace {

// Resident memory of this process in kB, read from Linux's procfs. For "VmRSS:   123456 kB",
// substr(6) drops the label and stol skips the blanks and stops before the unit, giving 123456.
// Without the file or the line the result is 0.
long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Registers the device in the CRenderContext singleton as well as returning it. The caller owns it
// and must clear the singleton before dropping it, as both wall benchmarks do.
IrrlichtDevice* openDevice()
{
    SIrrlichtCreationParameters p;
    // Without DISPLAY the null driver is used, which draws nothing; frame rates from such a run
    // say nothing about rendering.
    p.DriverType = getenv("DISPLAY") ? video::EDT_OPENGL : video::EDT_NULL;
    p.WindowSize = core::dimension2d<u32>(1920, 1080);
    p.Bits = 32;
    p.LoggingLevel = ELL_ERROR;
    IrrlichtDevice* device = createDeviceEx(p);
    CRenderContext::getInstance().setDevice(device);
    CRenderContext::getInstance().setPhotoSize(QSize(1536, 864));
    return device;
}

// Fills dir with numbered pictures and returns its path, which is valid only while dir lives.
// Names are padded to five digits (7 becomes 00007.png), so name order equals number order.
QString folderOf(int count, QSize size, const char* format, QTemporaryDir& dir)
{
    for (int i = 0; i < count; ++i) {
        QImage image(size, QImage::Format_RGB32);
        // 37 and 360 share no factor, so a hue returns only after 360 pictures: number 10 gets 370
        // % 360 = 10.
        image.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
        // Every 16th row gets a gradient with the picture's number in blue. Pictures 1 and 361
        // share a hue, but their blue values are 1 and 361 & 255 = 105.
        for (int y = 0; y < size.height(); y += 16)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(x & 255, y & 255, i & 255));
        image.save(
            dir.filePath(
                QStringLiteral("%1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(QLatin1String(format))),
            format, 90);
    }
    return dir.path();
}

// Writing the pictures and building the wall happen before the timed loop, so an iteration is one
// drawn frame. The inner block destroys the wall while its device still exists.
void BM_WallFrames(benchmark::State& state)
{
    const int pictures = int(state.range(0));
    QTemporaryDir dir;
    const QString folder = folderOf(pictures, QSize(160, 120), "png", dir);
    IrrlichtDevice* device = openDevice();
    {
        vemo::wall::CWallManager wall(device, 1920);
        wall.setFolder(folder);
        const int extent = wall.buildWall();
        scene::ISceneManager* smgr = device->getSceneManager();
        // Camera and target share the same x, half the extent, so the view is straight on to the
        // middle: an extent of 19200 puts both at 9600.
        scene::ICameraSceneNode* camera = smgr->addCameraSceneNode(
            nullptr, core::vector3df(extent / 2.0f, 0, -700), core::vector3df(extent / 2.0f, 0, 0));
        video::IVideoDriver* driver = device->getVideoDriver();
        for (auto _ : state) {
            device->run();
            driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
            smgr->drawAll();
            driver->endScene();
        }
        // kIsRate divides the count by the elapsed time: 300 frames in 3 seconds show as 100.
        state.counters["fps"] =
            benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["driver"] = driver->getDriverType();
        camera->remove();
    }
    // The singleton is cleared first so that it keeps no pointer to a freed device. closeDevice
    // only requests the close, run processes it, and drop releases the reference from
    // createDeviceEx.
    CRenderContext::getInstance().setDevice(nullptr);
    device->closeDevice();
    device->run();
    device->drop();
}
// Real time also counts waits for the display or driver, which CPU time would miss.
BENCHMARK(BM_WallFrames)
    ->Arg(50)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

struct CameraFolder {
    CameraFolder() { folder = folderOf(500, QSize(1920, 1080), "jpg", dir); }
    QTemporaryDir dir;
    QString folder;
};
// The 500 JPEGs are written on the first call, shared by both benchmarks that use them, and
// removed with the static at program exit.
CameraFolder& cameraFolder()
{
    static CameraFolder f;
    return f;
}

// Decodes the files one after another on the calling thread. The scan stays outside the timing,
// and one iteration covers all 500 files, so it compares directly with one wall build.
void BM_PlainDecode500(benchmark::State& state)
{
    vemo::spider::CLocalImageSpider spider(cameraFolder().folder);
    spider.scanFolder();
    for (auto _ : state)
        for (vemo::wall::IImageItem* item : spider.getItems())
            benchmark::DoNotOptimize(
                QImage(cameraFolder().folder + "/" + QString::fromUtf8(item->getPath().c_str()))
                    .width());
}
BENCHMARK(BM_PlainDecode500)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_BuildWall500(benchmark::State& state)
{
    IrrlichtDevice* device = openDevice();
    {
        vemo::wall::CWallManager wall(device, 1920);
        // Taken once the device and the empty wall exist, so their own memory isn't charged to the
        // pictures.
        const long before = residentKb();
        for (auto _ : state) {
            // Both iterations use the same wall, so the second one builds on a wall that has been
            // filled already.
            wall.setFolder(cameraFolder().folder);
            benchmark::DoNotOptimize(wall.buildWall());
        }
        // Drivers upload textures lazily: one drawn frame makes them count.
        device->getSceneManager()->addCameraSceneNode(nullptr, core::vector3df(0, 0, -700),
                                                      core::vector3df(0, 0, 0));
        device->getVideoDriver()->beginScene(true, true, video::SColor(255, 0, 0, 0));
        device->getSceneManager()->drawAll();
        device->getVideoDriver()->endScene();
        // The divisor must match the count in CameraFolder. Growth from 200000 to 1200000 kB would
        // give 2000 per picture.
        state.counters["KB_per_picture"] = double(residentKb() - before) / 500.0;
        state.counters["threads"] = std::thread::hardware_concurrency();
    }
    CRenderContext::getInstance().setDevice(nullptr);
    device->closeDevice();
    device->run();
    device->drop();
}
BENCHMARK(BM_BuildWall500)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
