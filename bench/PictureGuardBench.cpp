// Pictures from outside as every program reads them (platform::picture::read, or a reader at a
// thumbnail's size): time and peak memory of ordinary pictures, honest progressive photos and
// forged ones, each read in a fresh process, medians of several runs. Honest pictures are read
// by Qt's reader alone too. "x reference" is the time against Qt's reader on an honest
// progressive 2048x2048 picture, measured in the same run, at as many pixels (at least its
// own): the guard's tests hold every row to ten times it. The budgets of the last round:
// 1 s plus 20 ns a pixel the picture has, and four bytes a pixel plus 32 MB.
//   build/bench/picture_guard_bench [--runs 5] [--unguarded] [--print-wall]
// --unguarded adds Qt's reader alone on the forged files too (once each), capped at --cap-s
// seconds (default 30) and --cap-mb MB of address space (default 3072): unguarded, a forged file
// takes minutes and gigabytes.
// --print-wall (run under xvfb-run) starts the real print wall on a page of 12 ordinary
// pictures and on a page of 12 forged ones: time to the full page and peak memory.
#include "PictureGuard.h"

#include "BenchStats.h"
#include "ForgedPictures.h"
#include "HonestPictures.h"
#include "PhotoLike.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <sys/resource.h>

namespace {

using namespace testsupport::forged;

// Reads one figure in kB out of a /proc status file. With the key "VmRSS:" the line "VmRSS:   5120
// kB" loses its key and padding, and the part before the next space gives 5120. A file that cannot
// be opened, as after its process has gone, or a key that is not there gives 0.
long statusKb(const QString& statusFile, const char* key)
{
    QFile f(statusFile);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// A frame template: a decorated border around a transparent hole.
QImage frameTemplate(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(250, 230, 235));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(180, 40, 90), 6));
    // The centres lie between 40 and 119 from the top, so the circles reach down to 139 and the
    // hole cut below takes off whatever hangs under 120.
    for (int i = 0; i < 60; ++i)
        painter.drawEllipse(QPoint(40 + i * 31 % size.width(), 40 + i * 17 % 80), 20, 20);
    // In Clear mode the fill sets pixels and alpha to zero. Under the default mode, painting with
    // a transparent colour would leave the border colour as it is and there would be no hole.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(image.rect().adjusted(120, 120, -120, -120), Qt::transparent);
    return image;
}

// A zlib stream of `bytes` zero bytes, made without holding them.
QByteArray zeroBomb(qint64 bytes)
{
    z_stream z{};
    deflateInit(&z, 9);
    const QByteArray block(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    // Input goes in as blocks of up to 1 MB and output leaves through a 64 KB buffer, so 1 GB of
    // zeros takes 1024 refills of the same block. A refill waits until deflate has used up the
    // last one, since one call may stop early on a full output buffer.
    for (qint64 left = bytes; left > 0 || z.avail_in > 0;) {
        if (z.avail_in == 0) {
            const qint64 n = std::min<qint64>(left, block.size());
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.constData()));
            z.avail_in = uInt(n);
            left -= n;
        }
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        // Once the last block is handed over, left is 0 and the flush mode turns to Z_FINISH. From
        // then on zlib accepts only Z_FINISH until the stream has ended.
        deflate(&z, left > 0 ? Z_NO_FLUSH : Z_FINISH);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    }
    int rc = Z_OK;
    // The input may be used up while compressed bytes and the checksum still wait inside zlib, so
    // this drains them until Z_STREAM_END. If the stream has already ended above, the extra call
    // returns Z_STREAM_END again and adds nothing.
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = deflate(&z, Z_FINISH);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    }
    deflateEnd(&z);
    return out;
}

// One row of the table. The size in pixels is that of the whole picture, as its file states it,
// and sets the budgets even when the read is scaled. The forged flag decides whether Qt's reader
// alone runs on it without --unguarded.
struct Sample {
    QString what;
    QString file;
    QSize pixels;
    bool forged = false;
    QSize scaled; // read at this size; whole when empty
};

// Writes the pictures into dir and returns them in table order. The order matters beyond the
// table: main takes entry 0, the JPEG photo, and entry 4, the PNG with 100 zTXt chunks, for the
// print wall, so a new entry before those changes what the wall shows.
std::vector<Sample> makeSamples(const QString& dir)
{
    std::vector<Sample> samples;
    const auto add = [&](const char* what, const char* name, const QByteArray& bytes, QSize pixels,
                         bool forged, QSize scaled = {}) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(name);
        // The file is closed when the lambda returns, so its bytes are on disk before a child
        // process opens it.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        samples.push_back({QString::fromUtf8(what), path, pixels, forged, scaled});
    };
    const QSize hd(1920, 1080);
    const QImage camera = benchpictures::photoLike(hd, 0);
    add("photo 1920x1080 JPEG", "photo.jpg", encoded(camera, "JPG"), hd, false);
    add("photo 1920x1080 PNG", "photo.png", encoded(camera, "PNG"), hd, false);
    add("frame template 1920x1080 PNG", "template.png", encoded(frameTemplate(hd), "PNG"), hd,
        false);
    add("icon 64x64 PNG", "icon.png", encoded(benchpictures::photoLike(QSize(64, 64), 1), "PNG"),
        QSize(64, 64), false);

    // Each text or profile inflates to 7.9 MB, just below what the decoder takes from a chunk.
    const QByteArray bomb = deflated(QByteArray(7'900'000, 'a'));
    // The explicit length keeps the zero bytes, at which a plain C string would end: 7 letters,
    // the zero closing the keyword and the compression method make 9. The iTXt chunk below has 12,
    // with its compression flag set to 1 and an empty language and translated keyword.
    const QByteArray zText = chunk("zTXt", QByteArray("Comment\0\0", 9) + bomb);
    const QByteArray iText = chunk("iTXt", QByteArray("Comment\0\1\0\0\0", 12) + bomb);
    const QSize one(1, 1);
    // The file stays small because the text repeats one letter, yet 100 chunks of 7.9 MB inflate
    // to 790 MB for a picture of one pixel.
    add("1x1 PNG, 100 zTXt chunks", "ztxt.png", png(1, 1, repeated(zText, 100)), one, true);
    add("1x1 PNG, 100 compressed iTXt chunks", "itxt.png", png(1, 1, repeated(iText, 100)), one,
        true);
    add("1x1 PNG, 100 iCCP profiles", "iccp.png",
        png(1, 1, repeated(chunk("iCCP", QByteArray("icc\0\0", 5) + bomb), 100)), one, true);
    add("1x1 PNG, 1,000 tEXt chunks of 10 KB", "text-large.png",
        png(1, 1,
            repeated(chunk("tEXt", QByteArray("Comment\0", 8) + QByteArray(10000, 'x')), 1000)),
        one, true);
    // Here the number of chunks is the load, not their content: 3 bytes of data and 12 of framing
    // make 15 bytes a chunk, about 12 MB in all.
    add("1x1 PNG, 800,000 tEXt chunks", "text-many.png",
        png(1, 1, repeated(chunk("tEXt", QByteArray("k\0v", 3)), 800'000)), one, true);
    add("1x1 PNG, 600,000 gAMA chunks", "gamma.png",
        png(1, 1, repeated(chunk("gAMA", be32(45455)), 600'000)), one, true);
    // The 800,000 chunks in front are empty and only the last IDAT carries the pixel, so a decoder
    // has to walk through all of them to reach it.
    add("1x1 PNG, image data in 800,000 chunks", "idat-many.png",
        kPngSignature + header(1, 1) + repeated(chunk("IDAT", {}), 800'000) +
            chunk("IDAT", deflated(QByteArray("\0\x33\x66\xCC\xFF", 5))) + chunk("IEND", {}),
        one, true);
    add("1x1 PNG, image data inflating to 1 GB", "idat-bomb.png",
        kPngSignature + header(1, 1) + chunk("IDAT", zeroBomb(1LL << 30)) + chunk("IEND", {}), one,
        true);
    // The file is named .jpg though its content is an icon, so the name does not tell a reader the
    // format.
    add("1x1 PNG of 100 zTXt inside an icon", "icon-bomb.jpg",
        icon(png(1, 1, repeated(zText, 100))), one, true);
    // A JPEG segment states its length in 16 bits, so 10 MB cannot go into one comment; 160
    // segments of 65,000 bytes make 10.4 MB.
    add("1x1 JPEG, 10 MB of comments", "comments.jpg",
        withSegments(encoded(benchpictures::photoLike(one, 2), "JPG"),
                     repeated(segment(0xFE, QByteArray(65000, 'c')), 160)),
        one, true);
    add("64x64 progressive JPEG, 10 MB of comments between its scans", "scans.jpg",
        betweenScans(progressiveJpeg(benchpictures::photoLike(QSize(64, 64), 3)),
                     repeated(segment(0xFE, QByteArray(65000, 'c')), 160)),
        QSize(64, 64), true);
    // A real picture with the chunks of the first forged one.
    QByteArray big = encoded(camera, "PNG");
    // Offset 33 is just behind the 8 byte signature and the 25 byte IHDR chunk (length 4, type 4,
    // data 13, checksum 4). IHDR has to stay the first chunk, so nothing may go in earlier.
    big.insert(33, repeated(zText, 100));
    add("photo 1920x1080 PNG, 100 zTXt chunks", "photo-ztxt.png", big, hd, true);

    // Few bytes that cost a decoder time: frames outside the screen, frames without end, scans.
    add("GIF of 16x16, one frame of 65535x65535", "frame.gif", gifOf(16, 16, 65535, 65535),
        QSize(16, 16), true);
    // The frame holds 256 pixels while its data codes 1LL << 32, that is 4,294,967,296 of them.
    add("GIF of 16x16, one 16x16 frame coded as 4 G pixels", "frame-data.gif",
        gifOf(16, 16, 16, 16, 1, 1LL << 32), QSize(16, 16), true);
    add("GIF of 1000x1000, 1,100 frames", "frames.gif", gifOf(1000, 1000, 1, 1, 1100),
        QSize(1000, 1000), true);
    // An ordinary animation, marked as not forged, so that the GIF rows also have one with Qt's
    // reader beside it by default.
    add("GIF of 640x480, 20 frames", "animation.gif", gifOf(640, 480, 640, 480, 20),
        QSize(640, 480), false);
    const QSize most(8192, 8192);
    QImage flat(most, QImage::Format_RGB32);
    flat.fill(QColor(90, 140, 200));
    const QByteArray flatJpeg = progressiveJpeg(flat);
    // Frees the 256 MB of pixels (8192 x 8192 x 4 bytes); the rows below need only the encoded
    // bytes.
    flat = QImage();
    add("progressive JPEG 8192x8192, 1,000 refinement scans more", "refine.jpg",
        withScans(flatJpeg, 1000, false), most, true);
    add("progressive JPEG 8192x8192, 10,000 refinement scans more", "refine-many.jpg",
        withScans(flatJpeg, 10000, false), most, true);
    add("progressive JPEG 8192x8192, 1,000 empty scans", "empty.jpg",
        withScans(flatJpeg, 1000, true), most, true);
    // The file name counts the scans in total: the flat picture's own 10 and 54 more make 64, and
    // the row below reaches 20 with 10 more.
    add("progressive JPEG 8192x8192, 54 refinement scans more (64)", "refine-64.jpg",
        withScans(flatJpeg, 54, false), most, true);
    add("progressive JPEG 8192x8192, 10 refinement scans more", "refine-20.jpg",
        withScans(flatJpeg, 10, false), most, true);
    // Few bytes that cost a decoder memory: 64 bits a pixel, palettes, coefficients kept.
    const QSize wide(8192, 4096);
    const QSize thumb(320, 160);
    // Sixteen bits in four channels are 8 bytes a pixel, so fully decoded this picture takes 256
    // MB, while its budget is 4 x 33,554,432 bytes plus 32 MB, or 160 MB.
    const QByteArray png16 = pngOf(8192, 4096, 16, 6);
    add("16-bit RGBA PNG 8192x4096", "deep.png", png16, wide, true);
    // The same bytes under a second name, read at 320x160. The budget still goes by the 8192x4096
    // of the file, not by the thumbnail.
    add("16-bit RGBA PNG 8192x4096, thumbnail", "deep-thumb.png", png16, wide, true, thumb);
    const QByteArray palette = pngOf(8192, 8192, 8, 3);
    add("palette PNG 8192x8192", "palette.png", palette, most, true);
    add("palette PNG 8192x8192, thumbnail", "palette-thumb.png", palette, most, true, thumb);
    add("RLE BMP 8192x8192, thumbnail", "rle.bmp", rleBmp(8192, 8192), most, true, thumb);
    add("RLE BMP 4096x4096, thumbnail", "rle-small.bmp", rleBmp(4096, 4096), QSize(4096, 4096),
        true, thumb);
    add("progressive JPEG 8192x8192 (photo)", "progressive.jpg",
        progressiveJpeg(benchpictures::photoLike(most, 4)), most, false);
    // Honest progressive photos as cameras, phones and editors write them.
    using testsupport::honest::JpegKind;
    using testsupport::honest::libjpegEncoded;
    const QSize twelve(4000, 3000);
    const QSize fortyEight(8000, 6000);
    const QImage phone = benchpictures::photoLike(twelve, 6);
    add("phone photo 12 MP baseline JPEG", "phone.jpg",
        libjpegEncoded(phone, JpegKind::Colour420, 92, false), twelve, false);
    add("progressive 4:2:0 JPEG 12 MP", "p420-12.jpg", libjpegEncoded(phone, JpegKind::Colour420),
        twelve, false);
    add("progressive 4:4:4 JPEG 12 MP", "p444-12.jpg", libjpegEncoded(phone, JpegKind::Colour444),
        twelve, false);
    add("progressive CMYK JPEG 12 MP", "cmyk-12.jpg", libjpegEncoded(phone, JpegKind::Cmyk), twelve,
        false);
    add("progressive grey JPEG 12 MP", "grey-12.jpg", libjpegEncoded(phone, JpegKind::Grey), twelve,
        false);
    add("progressive 4:2:0 JPEG 12 MP, thumbnail", "p420-12-thumb.jpg",
        libjpegEncoded(phone, JpegKind::Colour420), twelve, false, QSize(400, 300));
    // At 4 bytes a pixel this holds about 183 MB, but in the parent process, so it does not enter
    // the peaks measured in the children.
    const QImage large = benchpictures::photoLike(fortyEight, 7);
    add("progressive 4:2:0 JPEG 48 MP", "p420-48.jpg", libjpegEncoded(large, JpegKind::Colour420),
        fortyEight, false);
    add("progressive 4:4:4 JPEG 48 MP", "p444-48.jpg", libjpegEncoded(large, JpegKind::Colour444),
        fortyEight, false);
    add("progressive grey JPEG 48 MP, 30 scans", "grey-48.jpg",
        libjpegEncoded(large, JpegKind::Grey, 95, true, 30), fortyEight, false);
    // The data is that of a 64x64 picture under a header that states 8192x8192. The row carries
    // the stated size, so its budgets are those of a full 8192x8192 picture.
    add("progressive JPEG claiming 8192x8192", "claiming.jpg",
        claiming(progressiveJpeg(benchpictures::photoLike(QSize(64, 64), 5)), 8192, 8192), most,
        true);
    return samples;
}

// ---- one read in a process of its own ------------------------------------------------------

int readOnce(bool guarded, const QString& file, QSize scaled)
{
    platform::picture::setDecodeLimits();
    // Qt's image plugins and the guard's first calls before the measurement.
    QImage warm(8, 8, QImage::Format_RGB32);
    warm.fill(Qt::red);
    for (const char* format : {"PNG", "JPG"}) {
        const QByteArray bytes = encoded(warm, format);
        if (guarded)
            platform::picture::fromData(bytes);
        else
            QImage::fromData(bytes);
    }
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5"); // the peak starts again from here
    // QFile buffers the write, and closing passes it to the kernel. The peak is thereby reset
    // before the base is taken, and the warm-up above stays out of VmHWM.
    clear.close();
    const QString status = QStringLiteral("/proc/self/status");
    const long baseKb = statusKb(status, "VmRSS:");
    QElapsedTimer clock;
    clock.start();
    QImage image;
    if (guarded) {
        // The clock covers opening the file and the check in admit as well as the decoding, so a
        // refusal has its time too. An empty scaled size leaves the picture whole.
        platform::picture::Reader reader(file);
        reader.setAutoTransform(true);
        reader.setScaledSize(scaled);
        if (reader.admit())
            image = reader.read();
    } else {
        QImageReader reader(file);
        reader.setAutoTransform(true);
        reader.setScaledSize(scaled);
        image = reader.read();
    }
    // The time is taken before the status file is read, so that reading it does not count.
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    std::printf("%.3f %ld %d %d\n", ms, statusKb(status, "VmHWM:") - baseKb, image.width(),
                image.height());
    return 0;
}

// Both lists get one entry per finished run. When a run ends early the earlier entries stay and
// the text says why, so empty lists mean that the first run already failed.
struct Outcome {
    std::vector<double> ms;
    std::vector<double> peakMb;
    QString shown; // "1920x1080", "refused", or why the run ended
};

// Starts this same program with --read once per run, so that no run inherits memory or loaded
// state from another. The first run that exceeds the time or fails ends the series, as further
// ones would cost as much again.
Outcome measure(const QString& self, bool guarded, const Sample& s, int runs, int capS, int capMb)
{
    Outcome o;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        QStringList args{QStringLiteral("--read"),
                         guarded ? QStringLiteral("guarded") : QStringLiteral("qt"), s.file};
        // A default QSize is -1 x -1 and not valid, so a whole read gets no option; a thumbnail is
        // passed as "--scaled 320x160".
        if (s.scaled.isValid())
            args << QStringLiteral("--scaled")
                 << QStringLiteral("%1x%2").arg(s.scaled.width()).arg(s.scaled.height());
        // Only Qt's reader alone runs under the address space limit; the guarded read gets none,
        // so its peak is its own doing.
        if (!guarded)
            args << QStringLiteral("--cap-mb") << QString::number(capMb);
        // Warnings go to stderr and stay out of the result line, which must split into exactly
        // four fields.
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(self, args);
        if (!child.waitForFinished(capS * 1000)) {
            child.kill();
            child.waitForFinished(10000);
            o.shown = QStringLiteral("> %1 s").arg(capS);
            return o;
        }
        const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
        // A child that crashed or printed nothing ends here: empty output still splits into one
        // field, not four. Running out of the capped address space is the likely cause, hence the
        // text.
        if (child.exitStatus() != QProcess::NormalExit || f.size() != 4) {
            o.shown = QStringLiteral("failed (over %1 MB?)").arg(capMb);
            return o;
        }
        o.ms.push_back(f[0].toDouble());
        o.peakMb.push_back(f[1].toDouble() / 1024.0);
        o.shown = f[2].toInt() > 0
                      ? QStringLiteral("%1x%2").arg(int(f[2].toInt())).arg(f[3].toInt())
                      : QStringLiteral("refused");
    }
    return o;
}

// ---- the real print wall ------------------------------------------------------------------

struct WallRun {
    // Stays -1 when no full page was seen in time; main then leaves the time out but still counts
    // the memory.
    double pageMs = -1;
    double peakMb = 0;
};

// Builds a suite folder of its own around the given pictures, starts the wall there, and follows
// its frame log and its memory from outside until the page is full.
WallRun printWall(const QString& pictures)
{
    QTemporaryDir suite;
    const QString built = QStringLiteral(SUITE_DIR);
    QDir(suite.path()).mkpath(QStringLiteral("Bin"));
    QFile::copy(built + QStringLiteral("/Dunmere"), suite.filePath(QStringLiteral("Dunmere")));
    QFile::copy(built + QStringLiteral("/Bin/language.ini"),
                suite.filePath(QStringLiteral("Bin/language.ini")));
    QFile::link(built + QStringLiteral("/images"), suite.filePath(QStringLiteral("images")));
    const QString storage = suite.filePath(QStringLiteral("Data/签到照片/Storage"));
    QDir().mkpath(storage);
    QFile::link(pictures, storage + QStringLiteral("/WithTemplate"));
    QFile config(suite.filePath(QStringLiteral("Bin/config.ini")));
    config.open(QIODevice::WriteOnly);
    // Four columns by three rows give 12 slots, as many as the pictures main puts into the folder.
    // Change one and the other has to follow, or the page may not fill.
    config.write(
        QStringLiteral("[STORAGEPATH]\nLastPath=Data/签到照片/\n[config]\nsaveonefolder=1\n"
                       "[Dunmere]\nleft=0\ntop=100\nright=1920\nbottom=1080\ncol_num=4\n"
                       "row_num=3\ncol_space=10\nrow_space=10\npercentZoom=80\n")
            .toUtf8());
    // Closing writes the buffered settings out before the wall starts and reads them.
    config.close();
    const QString log = suite.filePath(QStringLiteral("frames.log"));
    QProcess wall;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A platform set for this benchmark, such as offscreen, would otherwise be inherited and keep
    // the wall off the X display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
    env.insert(QStringLiteral("SUITE_FRAME_LOG"), log);
    wall.setProcessEnvironment(env);
    wall.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    wall.start(suite.filePath(QStringLiteral("Dunmere")), {});
    // The process id used in the path below is valid only once the process runs.
    wall.waitForStarted();
    const QString status = QStringLiteral("/proc/%1/status").arg(wall.processId());
    WallRun run;
    // A page line "<ms> page <drawn> <slots>" with every slot drawn.
    while (clock.elapsed() < 120000 && run.pageMs < 0) {
        // A sample about every 10 ms, so a shorter peak between two samples can go unseen. Should
        // the wall exit, statusKb gives 0 and the highest value so far stays.
        run.peakMb = std::max(run.peakMb, statusKb(status, "VmRSS:") / 1024.0);
        QFile f(log);
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : f.readAll().split('\n')) {
                const QList<QByteArray> p = line.split(' ');
                // "840 page 7 12" is a page still filling and "910 page 12 12" a full one; the
                // test for more than 0 keeps out an empty page with 0 of 0. The time kept is this
                // process's clock, which includes the start of the program, not the figure in the
                // line.
                if (p.size() >= 4 && p[1] == "page" && p[2].toInt() > 0 && p[2] == p[3])
                    run.pageMs = double(clock.elapsed());
            }
        }
        QThread::msleep(10);
    }
    for (int i = 0; i < 100; ++i) { // what follows the page
        run.peakMb = std::max(run.peakMb, statusKb(status, "VmRSS:") / 1024.0);
        QThread::msleep(10);
    }
    // The wall would run on by itself. Waiting for its end comes before the temporary folder it
    // works in is removed on return.
    wall.kill();
    wall.waitForFinished(10000);
    return run;
}

} // namespace

// Serves as both parent and child: with --read it does one read and leaves, otherwise it makes the
// pictures and starts itself for every measurement.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("runs"), QStringLiteral("runs per picture"),
                      QStringLiteral("n"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("unguarded"), QStringLiteral("also Qt's reader alone")});
    parser.addOption({QStringLiteral("cap-s"), QStringLiteral("seconds per unguarded run"),
                      QStringLiteral("s"), QStringLiteral("30")});
    parser.addOption({QStringLiteral("cap-mb"), QStringLiteral("address space of an unguarded run"),
                      QStringLiteral("mb"), QStringLiteral("3072")});
    parser.addOption({QStringLiteral("print-wall"), QStringLiteral("the real print wall")});
    parser.addOption(
        {QStringLiteral("read"), QStringLiteral("internal: one read"), QStringLiteral("mode")});
    parser.addOption({QStringLiteral("scaled"), QStringLiteral("internal: read at WxH"),
                      QStringLiteral("size")});
    parser.addOption({QStringLiteral("only"), QStringLiteral("pictures whose name holds this"),
                      QStringLiteral("text")});
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("internal"));
    parser.process(app);
    // This has to come before makeSamples, or every child would build the whole set of pictures
    // again.
    if (parser.isSet(QStringLiteral("read"))) {
        if (parser.isSet(QStringLiteral("cap-mb"))) {
            // Megabytes to bytes: 3072 << 20 is 3,221,225,472. With the hard limit equal to the
            // soft one, allocations beyond it fail in the child instead of filling the machine.
            const rlim_t cap = rlim_t(parser.value(QStringLiteral("cap-mb")).toLongLong()) << 20;
            const rlimit limit{cap, cap};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        // Without the option the value is empty and splits into one part, not two, which gives the
        // invalid size that means a whole read.
        const QStringList scaled = parser.value(QStringLiteral("scaled")).split(u'x');
        return readOnce(parser.value(QStringLiteral("read")) == u"guarded",
                        parser.positionalArguments().value(0),
                        scaled.size() == 2 ? QSize(scaled[0].toInt(), scaled[1].toInt()) : QSize());
    }

    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    const int capS = parser.value(QStringLiteral("cap-s")).toInt();
    const int capMb = parser.value(QStringLiteral("cap-mb")).toInt();
    const bool unguarded = parser.isSet(QStringLiteral("unguarded"));
    QTemporaryDir dir;
    const std::vector<Sample> samples = makeSamples(dir.path());
    const QString self = QCoreApplication::applicationFilePath();

    std::printf("Each picture read in a fresh process through platform::picture::read, median of "
                "%d runs; peak = resident memory above the process before the read.\n\n",
                runs);
    // The reference: Qt's reader alone on an honest progressive picture.
    QImage flatReference(2048, 2048, QImage::Format_RGB32);
    flatReference.fill(QColor(90, 140, 200));
    const Sample reference{QStringLiteral("reference"), dir.filePath(QStringLiteral("ref.jpg")),
                           QSize(2048, 2048), false, QSize()};
    {
        // The inner block closes the file, so the reference is complete on disk before the
        // children read it.
        QFile f(reference.file);
        f.open(QIODevice::WriteOnly);
        f.write(progressiveJpeg(flatReference));
    }
    // Milliseconds per pixel; times 1e6 it prints as nanoseconds. A median of 41.9 ms over
    // 4,194,304 pixels is about 10 ns a pixel. At least three runs are made, as every row is
    // divided by this figure.
    const double referenceMsPerPixel =
        benchstats::median(measure(self, false, reference, std::max(runs, 3), capS, capMb).ms) /
        (2048.0 * 2048.0);
    std::printf("reference: Qt's reader on a progressive 2048x2048 JPEG, %.2f ns a pixel\n\n",
                referenceMsPerPixel * 1e6);
    std::printf("| picture | file | read as | ms | x reference | budget ms | peak MB | budget MB "
                "| Qt's reader alone: ms | peak MB | read as | guard / Qt |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    const QString only = parser.value(QStringLiteral("only"));
    for (const Sample& s : samples) {
        // Matches the description in the first column, with its case, not the file name.
        if (!only.isEmpty() && !s.what.contains(only))
            continue;
        // The guarded read gets four times the limit of an unguarded one, 120 s by default, so
        // that a slow row still shows its time.
        const Outcome g = measure(self, true, s, runs, capS * 4, capMb);
        const double pixels = double(s.pixels.width()) * s.pixels.height();
        // For 8192x8192, or 67,108,864 pixels, the budgets come to 256 + 32 = 288 MB and 1000 +
        // 1342 = 2342 ms.
        const double budgetMb = 4.0 * pixels / 1048576.0 + 32;
        const double budgetMs = 1000 + 20 * pixels / 1e6;
        // Small pictures are compared as if they had the reference's pixels. For a 1x1 picture the
        // fixed cost of a read would otherwise make the ratio huge.
        const double referenceMs = referenceMsPerPixel * std::max(pixels, 2048.0 * 2048.0);
        std::printf("| %s | %.2f MB | %s | %.1f | %.2f | %.0f | %.1f | %.0f |",
                    qUtf8Printable(s.what), double(QFileInfo(s.file).size()) / 1048576.0,
                    qUtf8Printable(g.shown), benchstats::median(g.ms),
                    benchstats::median(g.ms) / referenceMs, budgetMs, benchstats::median(g.peakMb),
                    budgetMb);
        if (unguarded || !s.forged) {
            const Outcome q = measure(self, false, s, s.forged ? 1 : runs, capS, capMb);
            if (q.ms.empty())
                std::printf(" %s | | | |", qUtf8Printable(q.shown));
            else
                std::printf(" %.1f | %.1f | %s | %.2f |", benchstats::median(q.ms),
                            benchstats::median(q.peakMb), qUtf8Printable(q.shown),
                            benchstats::median(g.ms) / benchstats::median(q.ms));
        } else {
            std::printf(" | | | |");
        }
        std::printf("\n");
        // Into a pipe or file the output would be buffered in full; this way a finished row can be
        // read while the slow ones still run.
        std::fflush(stdout);
    }

    if (parser.isSet(QStringLiteral("print-wall"))) {
        // Fills a folder with 12 copies of one picture, named 12-0-0 to 12-0-11. The suffix has to
        // suit the source, since the name is built from it alone.
        const auto page = [&](const QString& name, const QString& source, const char* suffix) {
            const QString folder = dir.filePath(name);
            QDir().mkpath(folder);
            for (int i = 0; i < 12; ++i)
                QFile::copy(source,
                            folder +
                                QStringLiteral("/12-0-%1%2").arg(i).arg(QLatin1String(suffix)));
            return folder;
        };
        const QString ordinary = page(QStringLiteral("wall-ordinary"), samples[0].file, ".jpg");
        const QString forged = page(QStringLiteral("wall-forged"), samples[4].file, ".png");
        std::printf("\nThe print wall (Dunmere), start to the full first page of 12 pictures, "
                    "median of %d runs:\n\n| page | first page ms | peak MB |\n|---|---|---|\n",
                    runs);
        for (const auto& [what, folder] :
             {std::pair{"12 photos 1920x1080 JPEG", ordinary},
              std::pair{"12 forged PNG, 100 zTXt chunks each", forged}}) {
            std::vector<double> ms, mb;
            for (int i = 0; i < runs; ++i) {
                const WallRun r = printWall(folder);
                if (r.pageMs >= 0)
                    ms.push_back(r.pageMs);
                // The peak counts even for a run whose page did not fill, so the two medians can
                // rest on different numbers of runs.
                mb.push_back(r.peakMb);
            }
            std::printf("| %s | %.0f | %.0f |\n", what, benchstats::median(ms),
                        benchstats::median(mb));
        }
    }
    return 0;
}
